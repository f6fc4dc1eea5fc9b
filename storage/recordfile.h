#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace storage {

// A data file: the name as the user named it (used in error messages) and where it lives on this host.
struct DataFile {
  std::string name;
  std::filesystem::path host;
  // Opened read-only: a missing file reads as empty and is not created; a write is an error.
  bool readOnly = false;
};

// Finds an existing file or folder whose components differ only in letter case; components that do not
// exist keep the spelling given.
std::filesystem::path resolveNoCase(const std::filesystem::path &p);

// The file-system operations under the record files; tests replace it to inject failures.
class FileLayer {
 public:
  class File {
   public:
    virtual ~File() = default;
    virtual std::uint64_t size() = 0;
    // Reads up to n bytes at off; returns how many were read (fewer only at the end of the file).
    virtual std::size_t read(std::uint64_t off, char *buf, std::size_t n) = 0;
    virtual void write(std::uint64_t off, const char *buf, std::size_t n) = 0;
    virtual void sync() = 0;  // to the disk
    virtual void close() = 0;
  };
  virtual ~FileLayer() = default;
  // Opens for reading and writing, creating an absent file empty (or emptying it when truncate is set).
  virtual std::unique_ptr<File> open(const std::filesystem::path &p, bool truncate) = 0;
  virtual void rename(const std::filesystem::path &from, const std::filesystem::path &to) = 0;
  virtual void remove(const std::filesystem::path &p) = 0;  // an absent file is no error
  // Every operation reports a failure by throwing std::system_error with the system's error code.
};

FileLayer &fileLayer();
// Replaces the file layer until called again; nullptr restores the real one.
void setFileLayer(FileLayer *layer);

// A file of fixed-length records numbered from 1, without header, open while the object lives.
// Failures throw StorageError naming file.name.
class RecordFile {
 public:
  RecordFile(DataFile file, std::size_t recordLength, bool truncate = false);
  ~RecordFile();  // closes; errors there are lost, so writers call close() themselves
  RecordFile(const RecordFile &) = delete;
  RecordFile &operator=(const RecordFile &) = delete;

  // Whole records only: file length div record length.
  std::uint32_t count() const { return count_; }
  // 1 <= r <= count(); fills recordLength bytes.
  void read(std::uint32_t r, char *out);
  // 1 <= r <= count() + 1; r = count() + 1 appends.
  void write(std::uint32_t r, const char *in);

  // Bulk transfer for scans and copies, straight between the file and the caller's buffer.
  // Reads records first.. (at most n, fewer at the end) into out; returns how many. 1 <= first <= count()
  // + 1.
  std::uint32_t readRecords(std::uint32_t first, std::uint32_t n, char *out);
  // Writes n records from first on; 1 <= first <= count() + 1, and the file grows as needed.
  void writeRecords(std::uint32_t first, std::uint32_t n, const char *in);
  // How many records make one block of buffered I/O: the size worth passing to readRecords.
  std::uint32_t blockRecords() const;
  // Large enough that a scan costs about what one sequential read of the file costs.
  static constexpr std::size_t kBlockBytes = 256 * 1024;

  // Writes everything to the disk and closes; a record file is only known to be written after this.
  void close();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::uint32_t count_ = 0;
};

}  // namespace storage
