#pragma once

#include <filesystem>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

namespace host {

// Where an export or a log goes. A regular file (or a new one) is written to a temporary file beside it,
// flushed to the disk and renamed over it by commit(), so it is never half written; a symbolic link to a
// regular file is replaced the same way at its target, so the link stays a link. An existing file that is
// not a regular one (a FIFO, a terminal, /dev/stdout) is written in place. Refused before anything is
// written: a link whose target does not exist, and an existing file that the user may not write.
// Failures throw storage::StorageError naming the file as the user named it.
class OutputFile {
 public:
  explicit OutputFile(std::string name);
  ~OutputFile();  // without commit(): removes the temporary file
  OutputFile(const OutputFile &) = delete;
  OutputFile &operator=(const OutputFile &) = delete;

  std::ostream &stream() { return stream_; }
  void commit();

  // The permission check of an existing output, access(2) by default; tests put another in its place,
  // since they run as root, who may write anything. nullptr restores access(2).
  using AccessCheck = int (*)(const char *path, int mode);
  static void setAccessCheck(AccessCheck check);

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

  [[noreturn]] void fail(const char *action, int error);

  std::string name_;
  std::string target_;     // the file the rename replaces: the name, or a link's target
  std::string temporary_;  // empty when written in place
  Buffer buffer_;
  std::ostream stream_;
};

// Refuses an output (`option` is --output or --log) that names, or would come to name, a file the program
// keeps in `dataDir` or one of the command's `inputs`: the same file through any link, or a name that the
// data directory's lookup without regard to letter case matches to a kept file, whether it exists or not.
// Throws storage::StorageError naming the output before anything is written.
void refuseKeptOrInput(const std::string &option, const std::string &output,
                       const std::filesystem::path &dataDir, const std::vector<std::string> &inputs);

}  // namespace host
