// The web reader's process boundary: each page or file is read in a child process under memory and time
// limits, which hands back what it found through a pipe; and which files a folder and a file stand for.

#include "exchange/web/read.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <sstream>
#include <new>
#include <nlohmann/json.hpp>
#include <string>
#include <system_error>

#include "exchange/json/json.h"
#include "exchange/web/read_internal.h"
#include "exchange/web/write.h"

#if defined(__SANITIZE_ADDRESS__)
#define SAFFRONEL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SAFFRONEL_ASAN 1
#endif
#endif

namespace exchange::web {

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// What the child sends back: the recipes, each as the JSON backup writes it, and the notes.
std::string serialized(const Found &found) {
  const auto texts = [](const std::vector<std::string> &notes) {
    return json(notes).dump(-1, ' ', false, json::error_handler_t::replace);
  };
  std::string out = "{\"recipes\":[";
  for (const WebRecipe &w : found.recipes) {
    if (&w != &found.recipes.front()) out += ',';
    out += "{\"recipe\":";
    JsonWriter::appendRecipe(out, w.recipe);
    out += ",\"notes\":" + texts(w.notes) + ",\"own\":" + (w.own ? "true" : "false") + '}';
  }
  return out + "],\"notes\":" + texts(found.notes) + '}';
}

Found deserialized(const std::string &text) {
  const json j = json::parse(text);
  Found found;
  for (const json &o : j.at("recipes")) {
    WebRecipe w;
    w.recipe = readJsonRecipe(o.at("recipe").dump());
    w.notes = o.at("notes").get<std::vector<std::string>>();
    w.own = o.at("own").get<bool>();
    found.recipes.push_back(std::move(w));
  }
  found.notes = j.at("notes").get<std::vector<std::string>>();
  return found;
}

void writeAll(int fd, std::string_view s) {
  while (!s.empty()) {
    const ssize_t n = ::write(fd, s.data(), s.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ::_exit(1);
    s.remove_prefix(static_cast<std::size_t>(n));
  }
}

// A process's address space and resident memory, in bytes.
std::pair<std::size_t, std::size_t> memoryOf(const std::string &pid) {
  std::ifstream statm("/proc/" + pid + "/statm");
  std::size_t size = 0, resident = 0;
  statm >> size >> resident;
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return {size * page, resident * page};
}

// Runs `read` on `bytes` in a child process under `limits`. A child that ends before it has said what it
// found leaves a note on why; the caller goes on.
Found inChild(std::string_view bytes, const Limits &limits, Found (*read)(std::string_view)) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
  const pid_t pid = ::fork();
  if (pid < 0) {
    const int e = errno;
    ::close(fds[0]);
    ::close(fds[1]);
    throw std::system_error(e, std::generic_category(), "fork");
  }
  if (pid == 0) {
    ::close(fds[0]);
    const rlim_t cpu = static_cast<rlim_t>(limits.cpuSeconds);
    const rlimit time{cpu, cpu + 1};
    ::setrlimit(RLIMIT_CPU, &time);
#ifndef SAFFRONEL_ASAN
    // The page may take its limit beyond what the caller's copy already holds. (The sanitizer reserves more
    // address space than any limit allows; the parent watches the child's resident size then.)
    const rlim_t memory = memoryOf("self").first + limits.memoryBytes;
    const rlimit space{memory, memory};
    ::setrlimit(RLIMIT_AS, &space);
#endif
    try {
      writeAll(fds[1], serialized(read(bytes)));
    } catch (const std::bad_alloc &) {
      ::_exit(detail::kOutOfMemory);
    } catch (...) {
      ::_exit(1);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string answer;
  char buf[65536];
  bool killed = false;
  // The time limit counts processor time in the child; a child that waits instead is ended at twice that.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2 * limits.cpuSeconds + 1);
  for (;;) {
    pollfd p{fds[0], POLLIN, 0};
    const int ready = ::poll(&p, 1, 50);
    if (ready < 0 && errno == EINTR) continue;
    if (ready > 0) {
      const ssize_t n = ::read(fds[0], buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      answer.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      killed = true;
      break;
    }
#ifdef SAFFRONEL_ASAN
    if (memoryOf(std::to_string(pid)).second > limits.memoryBytes) {
      ::kill(pid, SIGKILL);
      killed = true;
      break;
    }
#endif
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  Found found;
  if (!killed && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    try {
      return deserialized(answer);
    } catch (const std::exception &) {
      found.notes.push_back("not read: its reader gave back what it cannot have written");
      return found;
    }
  }
  if (killed || (WIFSIGNALED(status) && (WTERMSIG(status) == SIGXCPU || WTERMSIG(status) == SIGKILL)))
    found.notes.push_back("not read: it takes longer or more memory than a page may (" +
                          std::to_string(limits.cpuSeconds) + " s, " +
                          std::to_string(limits.memoryBytes >> 20) + " MB)");
  else if (WIFEXITED(status) && WEXITSTATUS(status) == detail::kOutOfMemory)
    found.notes.push_back("not read: it needs more memory than a page may (" +
                          std::to_string(limits.memoryBytes >> 20) + " MB)");
  else if (WIFSIGNALED(status))
    found.notes.push_back("not read: its reader ended on signal " + std::to_string(WTERMSIG(status)) +
                          " (most likely out of memory, " + std::to_string(limits.memoryBytes >> 20) +
                          " MB)");
  else
    found.notes.push_back("not read: its reader failed");
  return found;
}

Found limited(std::string_view bytes, const Limits &limits, Found (*read)(std::string_view)) {
  if (bytes.size() > kMaxPageBytes) {
    Found found;
    found.notes.push_back("not read: over " + std::to_string(kMaxPageBytes >> 20) + " MB");
    return found;
  }
  return inChild(bytes, limits, read);
}

// Stops at the first member of the top-level object: whether it is a "recipes" array.
struct BackupProbe : nlohmann::json_sax<json> {
  int depth = 0;
  bool recipesNext = false, backup = false;
  // A value other than an array ends what a "recipes" key began.
  bool scalar() {
    recipesNext = false;
    return true;
  }
  bool null() override { return scalar(); }
  bool boolean(bool) override { return scalar(); }
  bool number_integer(number_integer_t) override { return scalar(); }
  bool number_unsigned(number_unsigned_t) override { return scalar(); }
  bool number_float(number_float_t, const string_t &) override { return scalar(); }
  bool string(string_t &) override { return scalar(); }
  bool binary(binary_t &) override { return scalar(); }
  bool start_object(std::size_t) override {
    recipesNext = false;
    ++depth;
    return true;
  }
  bool key(string_t &k) override {
    recipesNext = depth == 1 && k == "recipes";
    return true;
  }
  bool end_object() override { return --depth, true; }
  bool start_array(std::size_t) override {
    if (depth == 1 && recipesNext) {
      backup = true;
      return false;
    }
    recipesNext = false;
    return ++depth, true;
  }
  bool end_array() override { return --depth, true; }
  bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) override {
    return false;
  }
};

}  // namespace

Found readPage(std::string_view bytes, const Limits &limits) {
  return limited(bytes, limits, readPageHere);
}

Found readSchema(std::string_view bytes, const Limits &limits) {
  return limited(bytes, limits, readSchemaHere);
}

Format sniff(std::istream &in) {
  char head[4] = {};
  in.read(head, 3);
  const std::string_view start(head, static_cast<std::size_t>(in.gcount()));
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; };
  // In UTF-16 (after its byte-order mark) only a page is read: its first character that is not blank is "<".
  if (const bool little = start.starts_with("\xFF\xFE"); little || start.starts_with("\xFE\xFF")) {
    in.clear();
    in.seekg(2);
    // A last byte without its pair counts as a character of its own.
    for (char pair[2] = {}; in.read(pair, 2) || in.gcount() == 1; pair[0] = pair[1] = '\0') {
      const char high = pair[little ? 1 : 0], low = pair[little ? 0 : 1];
      if (high != '\0') break;
      if (low == '<') return Format::Html;
      if (!blank(low)) break;
    }
    return Format::Unknown;
  }
  in.clear();
  in.seekg(start.starts_with("\xEF\xBB\xBF") ? 3 : 0);
  for (char c; in.get(c);) {
    if (blank(c)) continue;
    if (c == '<') return Format::Html;
    if (c == '[') return Format::Schema;
    if (c != '{') return Format::Unknown;
    in.unget();
    BackupProbe probe;
    json::sax_parse(in, &probe, nlohmann::detail::input_format_t::json, false);
    return probe.backup ? Format::Backup : Format::Schema;
  }
  return Format::Unknown;
}

std::vector<fs::path> folderFiles(const fs::path &dir) {
  // The index of a site our export wrote lists the recipes; their pages carry them.
  const bool site = fs::exists(dir / kSiteMarker);
  std::vector<std::pair<std::string, fs::path>> found;
  for (const fs::directory_entry &e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (site && name == "index.html") continue;
    if (e.is_directory()) {
      if (name.ends_with("_files")) continue;
      const fs::path inside = e.path() / "recipe.json";
      if (fs::is_regular_file(inside)) found.emplace_back(name, inside);
    } else if (e.is_regular_file() &&
               (name.ends_with(".html") || name.ends_with(".htm") || name.ends_with(".json"))) {
      found.emplace_back(name, e.path());
    }
  }
  std::ranges::sort(found);
  if (site) {
    // The pages in the book's order, as the index numbers its links: href="NAME.html" data-order="N".
    std::map<std::string, long> order;
    std::ifstream index(dir / "index.html", std::ios::binary);
    std::string text;
    if (index) {
      std::ostringstream all;
      all << index.rdbuf();
      text = all.str();
    }
    constexpr std::string_view kHref = "<a href=\"", kOrder = "\" data-order=\"";
    for (std::size_t at = text.find(kHref); at != text.npos; at = text.find(kHref, at + 1)) {
      const std::size_t from = at + kHref.size(), to = text.find(kOrder, from);
      if (to == text.npos || text.find('"', from) != to) continue;
      order.emplace(text.substr(from, to - from), std::atol(text.c_str() + to + kOrder.size()));
    }
    std::ranges::stable_sort(found, {}, [&](const auto &f) {
      const auto it = order.find(f.first);
      return it == order.end() ? std::numeric_limits<long>::max() : it->second;
    });
  }
  std::vector<fs::path> out;
  for (auto &f : found) out.push_back(std::move(f.second));
  return out;
}

}  // namespace exchange::web
