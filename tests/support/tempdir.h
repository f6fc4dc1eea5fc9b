#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "storage/recordfile.h"
#include "storage/records.h"

namespace testsupport {

// A fresh folder under the system's temporary directory, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;

  const std::filesystem::path &path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }
  // A data file in this folder, named as it is called here.
  storage::DataFile file(std::string_view name) const { return {std::string(name), path_ / name}; }

 private:
  std::filesystem::path path_;
};

// Whole files, read and written directly (not through the storage layer).
std::string readBytes(const std::filesystem::path &p);
void writeBytes(const std::filesystem::path &p, std::string_view bytes);

// Record builders: a record whose other fields are all spaces.
storage::RecipeRecord recipe(std::string_view name);
storage::IngredientRecord ingredient(std::string_view name, std::string_view flag = "N");
// Writes the records end to end, replacing the file.
void writeRecipes(const std::filesystem::path &p, const std::vector<storage::RecipeRecord> &records);
void writeIngredients(const std::filesystem::path &p, const std::vector<storage::IngredientRecord> &records);

}  // namespace testsupport
