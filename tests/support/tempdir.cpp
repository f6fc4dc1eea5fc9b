/*
 * Gives tests a scratch folder and plain stream access to whole files. The record writers join the
 * raw bytes of their records and hand them to writeBytes, which replaces the file. Failures to
 * create, open or write are thrown, while a failing cleanup is ignored.
 */
#include "tests/support/tempdir.h"

#include <stdlib.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace testsupport {

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "saffronel-test-XXXXXX").string();
  // mkdtemp fills in the X characters inside pattern itself, so path_ is set only afterwards.
  if (!::mkdtemp(pattern.data()))
    throw std::system_error(errno, std::generic_category(), "cannot make a temporary folder");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  fs::remove_all(path_, ec);
}

std::string readBytes(const fs::path &p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + p.string());
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const fs::path &p, std::string_view bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so the check after it also sees errors that appear only then.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + p.string());
}

storage::RecipeRecord recipe(std::string_view name) {
  storage::RecipeRecord r;
  r.set(storage::RecipeRecord::Field::Name, name);
  return r;
}

storage::IngredientRecord ingredient(std::string_view name, std::string_view flag) {
  storage::IngredientRecord r;
  r.setName(name);
  r.setFlag(flag);
  return r;
}

namespace {

template <typename Record>
void writeRecords(const fs::path &p, const std::vector<Record> &records) {
  std::string bytes;
  // Records follow each other without separators; an empty vector makes an empty file.
  for (const Record &r : records) bytes.append(r.bytes.data(), r.bytes.size());
  writeBytes(p, bytes);
}

}  // namespace

void writeRecipes(const fs::path &p, const std::vector<storage::RecipeRecord> &records) {
  writeRecords(p, records);
}

void writeIngredients(const fs::path &p, const std::vector<storage::IngredientRecord> &records) {
  writeRecords(p, records);
}

}  // namespace testsupport
