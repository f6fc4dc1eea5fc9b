#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "book/recipebook.h"
#include "exchange/recipe.h"
#include "tests/support/failingvfs.h"
#include "tests/support/tempdir.h"

namespace booktest {

// A recipe with `extra` bytes of preparation beyond what its record holds and `lines` lines; 0 and up to
// 21 lines make one that fits.
inline exchange::Recipe recipe(const std::string &name, std::size_t extra = 0, std::size_t lines = 2) {
  exchange::Recipe r;
  r.name = name;
  r.date = "12/05/94";
  r.type = "Soup";
  r.preparation = std::string(extra ? 390 : 40, 'p') + "\nStir." + std::string(extra, 'q');
  for (std::size_t i = 0; i < lines; ++i)
    r.lines.push_back({std::to_string(i + 1) + " cup", "Ingredient " + std::to_string(i + 1)});
  return r;
}

inline std::string bytesOf(const storage::RecipeRecord &record) {
  return {record.bytes.data(), record.bytes.size()};
}

inline book::Entry prepared(const exchange::Recipe &r) {
  std::vector<std::string> notes;
  return book::prepare(r, notes);
}

// A data folder holding recipe.sfn as the program names it, with the store beside it.
class BookTest : public testing::Test {
 protected:
  BookTest() { testsupport::installFailingVfs(); }

  std::filesystem::path storePath() const { return dir / "recipe.db"; }
  std::filesystem::path journalPath() const { return dir / "recipe.db-journal"; }

  // Appends each recipe through the book; returns what each is stored as.
  std::vector<book::Entry> fill(const std::vector<exchange::Recipe> &recipes) {
    std::vector<book::Entry> out;
    for (const auto &r : recipes) {
      out.push_back(prepared(r));
      book::append(file, out.back());
    }
    return out;
  }

  // Every record and the recipe read back for it, with nothing wrong with the store.
  std::vector<book::Loaded> readAll() {
    std::vector<book::Loaded> out;
    const std::uint32_t n =
        static_cast<std::uint32_t>(std::filesystem::exists(file.host)
                                       ? std::filesystem::file_size(file.host) / storage::RecipeRecord::kSize
                                       : 0);
    for (std::uint32_t r = 1; r <= n; ++r) {
      out.push_back(book::read(file, r));
      EXPECT_FALSE(out.back().storeProblem) << out.back().storeProblem->reason();
    }
    return out;
  }

  testsupport::TempDir dir;
  storage::DataFile file{"C:\\SAFFREL\\RECIPE.SFN", dir / "recipe.sfn"};
  storage::DataFile ingredients{"C:\\SAFFREL\\INGREDS.SFN", dir / "ingreds.sfn"};
};

}  // namespace booktest
