// Two programs saving whole recipes into one book at the same time: every recipe each wrote is there once,
// whole, with its last change, and no record is out of step with its row.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>

#include "storage/lock.h"
#include "storage/recipefile.h"
#include "tests/book/bookfixture.h"
#include "tests/support/writers.h"

namespace booktest {
namespace {

TEST_F(BookTest, TwoProgramsSavingWholeRecipesAtOnceLoseNothing) {
  constexpr int kRounds = 15;
  const auto made = [](int p, int k) {
    exchange::Recipe r = recipe("P" + std::to_string(p) + " recipe " + std::to_string(k), 600 + k, 25);
    r.yield = std::to_string(k) + " servings";
    return r;
  };
  const auto edited = [&](int p, int k) {
    exchange::Recipe r = made(p, k);
    r.type = "Edited " + std::to_string(p);  // a new record
    r.preparation += " Edited.";
    return r;
  };
  const auto longer = [&](int p, int k) {
    exchange::Recipe r = edited(p, k);
    r.preparation += " Longer.";  // beyond the record
    return r;
  };
  const auto work = [&](int p) {
    for (int k = 0; k < kRounds; ++k) {
      book::append(file, prepared(made(p, k)));
      for (const auto &change : {edited(p, k), longer(p, k)}) {
        // Save as edited of the recipe this program just wrote, found by its name under one lock.
        const storage::DataLock lock(file, storage::LockMode::Exclusive);
        const auto found = storage::findRecipe(file, prepared(made(p, k)).recipe.name);
        if (!found) throw std::runtime_error("own recipe lost");
        const book::Loaded loaded = book::read(file, found->number);
        if (book::rewrite(file, found->number, prepared(change), &loaded) != book::Rewritten::Done)
          throw std::runtime_error("changed under the lock");
      }
    }
  };
  testsupport::runWriters(2, work);

  std::map<std::string, exchange::Recipe> expected;
  for (int p = 0; p < 2; ++p)
    for (int k = 0; k < kRounds; ++k) {
      const book::Entry e = prepared(longer(p, k));
      expected.emplace(e.recipe.name, e.recipe);
    }
  std::map<std::string, exchange::Recipe> found;
  for (const book::Loaded &l : readAll())
    EXPECT_TRUE(found.emplace(l.recipe.name, l.recipe).second) << "twice: " << l.recipe.name;
  EXPECT_EQ(found, expected);
  EXPECT_TRUE(book::check(file).empty());
}

}  // namespace
}  // namespace booktest
