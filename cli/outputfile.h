#pragma once

#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

namespace cli {

// Where an export goes. A regular file (or a new one) is written to a temporary file beside it, flushed to
// the disk and renamed over it by commit(), so it is never half written; an existing file that is not a
// regular one (a FIFO, a terminal, /dev/stdout) is written in place. Failures throw storage::StorageError
// naming the file as the user named it.
class OutputFile {
 public:
  explicit OutputFile(std::string name);
  ~OutputFile();  // without commit(): removes the temporary file
  OutputFile(const OutputFile &) = delete;
  OutputFile &operator=(const OutputFile &) = delete;

  std::ostream &stream() { return stream_; }
  void commit();

 private:
  class Buffer : public std::streambuf {
   public:
    int fd = -1;
    int error = 0;  // the first write's errno

   protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char *s, std::streamsize n) override;
    int sync() override;

   private:
    bool drain(const char *s, std::size_t n);
    std::vector<char> pending_;
  };

  [[noreturn]] void fail(int error);

  std::string name_;
  std::string temporary_;  // empty when written in place
  Buffer buffer_;
  std::ostream stream_;
};

}  // namespace cli
