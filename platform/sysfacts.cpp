#include "platform/sysfacts.h"

#include <fcntl.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>

#include "host/hostpaths.h"

namespace platform {

namespace {

// Whether a program built like this one has a floating-point unit to run on, for a processor whose
// /proc/cpuinfo says nothing about one.
#if defined(__SOFTFP__) || (defined(__riscv) && !defined(__riscv_flen))
constexpr bool kBuiltForHardwareFloat = false;
#else
constexpr bool kBuiltForHardwareFloat = true;
#endif

std::string_view trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// The value of the first line "key : value" with this key (the first processor's, in /proc/cpuinfo).
std::optional<std::string_view> field(std::string_view text, std::string_view key) {
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    const std::size_t colon = line.find(':');
    if (colon != std::string_view::npos && trim(line.substr(0, colon)) == key)
      return trim(line.substr(colon + 1));
  }
  return std::nullopt;
}

bool hasWord(std::string_view words, std::string_view word) {
  while (!words.empty()) {
    const std::size_t end = std::min(words.find(' '), words.size());
    if (words.substr(0, end) == word) return true;
    words.remove_prefix(std::min(end + 1, words.size()));
  }
  return false;
}

std::string readAll(const char *path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The first processor's lines of /proc/cpuinfo, up to the empty line after them. The kernel makes the text
// as it is read, a block per processor, so on a machine with many processors reading all of it would
// cost milliseconds of the start.
std::string firstProcessor() {
  const int fd = ::open("/proc/cpuinfo", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string text;
  char buf[4096];
  while (text.find("\n\n") == std::string::npos && text.size() < 256 * 1024) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text.substr(0, text.find("\n\n"));
}

}  // namespace

std::uint32_t winFlagsFor(std::string_view cpuinfo) {
  std::uint32_t flags = SystemFacts::WF_PMODE | SystemFacts::WF_ENHANCED;
  bool fpu = kBuiltForHardwareFloat;
  if (const auto family = field(cpuinfo, "cpu family")) {  // an x86 processor
    int n = 0;
    std::from_chars(family->data(), family->data() + family->size(), n);
    if (n >= 4)
      flags |= SystemFacts::WF_CPU486;
    else if (n == 3)
      flags |= SystemFacts::WF_CPU386;
    fpu = hasWord(field(cpuinfo, "flags").value_or(""), "fpu");
  } else {
    // Every other processor that runs this program is newer than the 80486.
    flags |= SystemFacts::WF_CPU486;
    if (const auto features = field(cpuinfo, "Features"))  // ARM
      fpu = hasWord(*features, "fp") || hasWord(*features, "vfp") || hasWord(*features, "vfpv3") ||
            hasWord(*features, "vfpv4");
  }
  if (fpu) flags |= SystemFacts::WF_80x87;
  return flags;
}

std::optional<std::uint64_t> availableBytes(std::string_view meminfo) {
  const auto value = field(meminfo, "MemAvailable");  // "123456 kB"
  if (!value) return std::nullopt;
  std::uint64_t kb = 0;
  const auto [end, error] = std::from_chars(value->data(), value->data() + value->size(), kb);
  if (error != std::errc() || trim(std::string_view(end, value->data() + value->size() - end)) != "kB")
    return std::nullopt;
  return kb * 1024;
}

unsigned HostFacts::GetWindowsDirectory(char *buffer, unsigned size) {
  const std::string dir = host::HostMap::windowsDirectory();
  // As Windows does: a buffer too small gets nothing, and the answer is the size it would need.
  if (size <= dir.size()) return static_cast<unsigned>(dir.size() + 1);
  std::memcpy(buffer, dir.c_str(), dir.size() + 1);
  return static_cast<unsigned>(dir.size());
}

std::uint32_t HostFacts::GetWinFlags() {
  if (!winFlags_) winFlags_ = winFlagsFor(firstProcessor());
  return *winFlags_;
}

std::uint32_t HostFacts::GetFreeSpace(unsigned) {
  std::optional<std::uint64_t> bytes = availableBytes(readAll("/proc/meminfo"));
  if (!bytes) {
    struct sysinfo info {};
    bytes = sysinfo(&info) == 0 ? std::uint64_t{info.freeram} * info.mem_unit : 0;
  }
  // A 32-bit answer: more than 4 GB shows as the most it can say.
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>(*bytes, std::numeric_limits<std::uint32_t>::max()));
}

int HostFacts::GetKeyboardType(int which) {
  switch (which) {
    case 0:
      return 4;  // IBM enhanced, 101 or 102 keys
    case 2:
      return 12;  // function keys
    default:
      return 0;  // subtype and anything else
  }
}

}  // namespace platform
