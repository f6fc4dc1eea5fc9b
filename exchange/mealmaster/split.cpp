// Reading a whole MealMaster stream: the encoding found first where asked, then the stream cut into parts at
// headers, each part read on a thread of its own, the recipes handed on in file order.

#include <algorithm>
#include <cstdio>
#include <deque>
#include <future>
#include <istream>
#include <iterator>
#include <memory>
#include <thread>

#include "exchange/mealmaster/mealmaster.h"
#include "exchange/mealmaster/read.h"
#include "storage/workers.h"

namespace exchange::mealmaster {

namespace {

constexpr std::size_t kChunk = 1 << 16;

// Reads `in` to its end in pieces; false when it failed before.
template <typename Each>
bool eachPiece(std::istream &in, Each each) {
  std::string buffer(kChunk, '\0');
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    if (in.gcount() > 0) each(std::string_view(buffer.data(), static_cast<std::size_t>(in.gcount())));
  }
  return !in.bad();
}

// The LFs in `bytes`, counted in blocks of 64 bytes, which the compiler tests a block at a time.
std::size_t lineFeeds(std::string_view bytes) {
  const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t count = 0, i = 0;
  for (; i + 64 <= n; i += 64) {
    unsigned char block = 0;
    for (std::size_t j = 0; j < 64; ++j) block += p[i + j] == '\n';
    count += block;
  }
  for (; i < n; ++i) count += p[i] == '\n';
  return count;
}

struct FileCloser {
  void operator()(std::FILE *f) const { std::fclose(f); }
};

// Reads a file on several threads. The input is cut into parts at header lines, each part is read by a
// parser of its own on a thread of its own, and the recipes are handed on in file order. A parser starting
// at a header is where any parser is at a header, so the recipes and notes are those of one parser reading
// the whole file. Memory holds the parts being read, about 2 parts for each thread: a part ends at the first
// header after `partBytes`, and a run of more than 16 parts' bytes without a header is read here, as it
// comes.
class Splitter {
 public:
  Splitter(Encoding encoding, const Reader::OnEntry &onEntry, std::size_t partBytes)
      : encoding_(encoding),
        onEntry_(onEntry),
        partBytes_(std::max<std::size_t>(partBytes, 1)),
        threads_(storage::workerThreads()) {}

  void feed(std::string_view bytes) {
    const bool loneCr = hasLoneCr(bytes);
    while (!bytes.empty()) {
      if (afterCr_) {
        afterCr_ = false;
        if (bytes[0] == '\n') {  // the LF of a CR LF: the line before has ended
          part_ += '\n';
          lineStart_ = part_.size();
          bytes.remove_prefix(1);
          continue;
        }
      }
      if (const std::size_t whole = wholeLines(bytes, loneCr); whole > 0) {
        part_.append(bytes.data(), whole);
        lines_ += lineFeeds(bytes.substr(0, whole));
        lineStart_ = part_.size();
        bytes.remove_prefix(whole);
        continue;
      }
      const auto end = lineEnd(bytes, loneCr);
      const std::size_t body = end == bytes.npos ? bytes.size() : end;
      // A line over the bound is kept only as far as the parser needs to see that it is.
      const std::size_t have = part_.size() - lineStart_;
      if (have < kKeep) part_.append(bytes.data(), std::min(body, kKeep - have));
      if (end == bytes.npos) return;
      part_ += bytes[end];
      afterCr_ = bytes[end] == '\r';
      endLine();
      bytes.remove_prefix(end + 1);
    }
  }

  // Returns the notes about the file outside any recipe, in file order.
  std::vector<FileNote> finish() {
    if (direct_) {
      direct_->feed(part_);
      finishDirect();
    } else {
      // The last part (a small file's only one) is read here while the others are read on their threads.
      Done last = read(encoding_, std::move(part_), partLines_, true);
      while (!pending_.empty()) deliverOldest();
      deliver(std::move(last));
    }
    return std::move(fileNotes_);
  }

 private:
  static constexpr std::size_t kKeep = maxLineBytes + 2;

  struct Done {
    std::vector<Entry> entries;
    std::vector<FileNote> notes;
  };

  // How many bytes from the start of `bytes` are whole LF-ended lines that can go into part_ at once, as
  // they are: lines that neither end the part (they start before partBytes_) nor pass a line's bound.
  std::size_t wholeLines(std::string_view bytes, bool loneCr) const {
    const std::size_t room = std::min(partBytes_, kKeep);
    if (loneCr || direct_ || part_.size() >= room) return 0;
    const std::size_t last = bytes.substr(0, room - part_.size()).rfind('\n');
    return last == bytes.npos ? 0 : last + 1;
  }

  // The line from lineStart_ has ended: its line feed is the last byte of part_.
  void endLine() {
    ++lines_;
    const std::size_t at = lineStart_;
    lineStart_ = part_.size();
    if (lines_ > 1 && (direct_ || at >= partBytes_) && startsRecipe(std::string_view(part_).substr(at))) {
      std::string header;
      header.reserve(partBytes_ + partBytes_ / 4);  // a part's bytes, mostly, read into it without moving
      header.assign(part_, at);
      part_.resize(at);
      if (direct_) {
        direct_->feed(part_);
        atHeader_ = true;  // the recipe it ends in, if any, ends at this header
        finishDirect();
        atHeader_ = false;
      } else {
        start(std::move(part_));
      }
      part_ = std::move(header);
      lineStart_ = part_.size();
      partLines_ = lines_ - 1;
    } else if (direct_ ? part_.size() >= partBytes_ : part_.size() > 16 * partBytes_) {
      if (!direct_) {
        while (!pending_.empty()) deliverOldest();
        direct_ = std::make_unique<Reader>(
            encoding_,
            [this](Entry &&e) {
              if (atHeader_) e.endMarkMissing = false;
              onEntry_(std::move(e));
            },
            partLines_);
      }
      direct_->feed(part_);
      part_.clear();
      lineStart_ = 0;
      partLines_ = lines_;
    }
  }

  // A header the parser takes as one: a line of its bound at most, starting a recipe.
  bool startsRecipe(std::string_view line) {
    line.remove_suffix(1);  // its CR or LF
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.size() > maxLineBytes || !(line.starts_with("-----") || line.starts_with("MMMMM-")))
      return false;
    decode(encoding_, line, false, decoded_);
    return isHeader(decoded_);
  }

  // Reads the part on a thread of its own, once the parts being read leave room for it.
  void start(std::string part) {
    if (threads_ == 1) return deliver(read(encoding_, std::move(part), partLines_, false));
    const std::size_t room = 2 * threads_ * partBytes_;
    while (!pending_.empty() && (pending_.size() == 2 * threads_ || pendingBytes_ + part.size() > room))
      deliverOldest();
    pendingBytes_ += part.size();
    pending_.push_back({part.size(), storage::startWorker(
                                         [e = encoding_, p = std::move(part), lines = partLines_]() mutable {
                                           return read(e, std::move(p), lines, false);
                                         })});
  }

  // `last`: the part ends at the end of the file; any other ends before a header, which ends its last recipe.
  static Done read(Encoding encoding, std::string part, std::size_t linesBefore, bool last) {
    Done done;
    Reader parser(
        encoding, [&](Entry &&e) { done.entries.push_back(std::move(e)); }, linesBefore);
    parser.feed(part);
    parser.finish();
    if (!last && !done.entries.empty()) done.entries.back().endMarkMissing = false;
    done.notes = parser.fileNotes();
    return done;
  }

  void deliver(Done done) {
    for (Entry &e : done.entries) onEntry_(std::move(e));
    std::ranges::move(done.notes, std::back_inserter(fileNotes_));
  }

  // Hands on the recipes of the oldest part being read, once it is read.
  void deliverOldest() {
    Done done = pending_.front().done.get();
    pendingBytes_ -= pending_.front().bytes;
    pending_.pop_front();
    deliver(std::move(done));
  }

  void finishDirect() {
    direct_->finish();
    std::ranges::copy(direct_->fileNotes(), std::back_inserter(fileNotes_));
    direct_.reset();
  }

  Encoding encoding_;
  const Reader::OnEntry &onEntry_;
  std::size_t partBytes_;
  std::size_t threads_;
  std::string part_;           // whole lines, and the start of the next
  std::size_t lineStart_ = 0;  // where the line being read starts in part_
  std::size_t partLines_ = 0;  // the lines before part_
  std::size_t lines_ = 0;      // the lines ended so far
  std::u32string decoded_;
  bool afterCr_ = false;   // the last line ended in a CR
  bool atHeader_ = false;  // direct_ is finished because a header follows
  struct Pending {
    std::size_t bytes;
    std::future<Done> done;
  };
  std::deque<Pending> pending_;  // the parts being read, oldest first
  std::size_t pendingBytes_ = 0;
  std::unique_ptr<Reader> direct_;  // reads a long run without a header as it comes
  std::vector<FileNote> fileNotes_;
};

}  // namespace

ReadResult read(std::istream &in, Encoding encoding, const Reader::OnEntry &onEntry, std::size_t partBytes) {
  ReadResult result;
  std::unique_ptr<std::FILE, FileCloser> spool;
  std::istream::pos_type start = -1;
  if (encoding == Encoding::Auto) {
    EncodingGuess guess;
    start = in.tellg();
    if (start == std::istream::pos_type(-1)) {
      in.clear();
      spool.reset(std::tmpfile());
      if (!spool) {
        result.readError = true;
        return result;
      }
    }
    const bool ok = eachPiece(in, [&](std::string_view piece) {
      guess.feed(piece);
      if (spool && std::fwrite(piece.data(), 1, piece.size(), spool.get()) != piece.size())
        result.readError = true;
    });
    if (!ok || result.readError) {
      result.readError = true;
      return result;
    }
    encoding = guess.result();
    result.deciding = guess.deciding();
    in.clear();
    if (spool ? std::fseek(spool.get(), 0, SEEK_SET) != 0 : !in.seekg(start)) {
      result.readError = true;
      return result;
    }
  }
  result.encoding = encoding;
  const Reader::OnEntry counted = [&](Entry &&e) {
    if (!e.skipped.empty()) {
      ++result.skipped;
    } else {
      ++result.taken;
      if (!e.notes.empty()) ++result.changed;
    }
    onEntry(std::move(e));
  };
  Splitter reader(encoding, counted, partBytes);
  if (spool) {
    std::string buffer(kChunk, '\0');
    std::size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), spool.get())) > 0)
      reader.feed(std::string_view(buffer.data(), n));
    if (std::ferror(spool.get())) result.readError = true;
  } else if (!eachPiece(in, [&](std::string_view piece) { reader.feed(piece); })) {
    result.readError = true;
  }
  result.fileNotes = reader.finish();
  return result;
}

}  // namespace exchange::mealmaster
