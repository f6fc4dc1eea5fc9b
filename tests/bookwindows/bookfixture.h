/*
 * Fills a recipe book with four recipes and gives tests the means to compare what the windows do
 * to it with what the command line does. Tests call startBook() first, then work the windows or
 * cli(), which runs in the same process. The byte and name readers go back to the stored book on
 * each call, so values taken before and after a step can be compared.
 */
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "exchange/recipe.h"
#include "mainwin/view.h"
#include "tests/support/env.h"
#include "tests/support/tempdir.h"
#include "tests/support/windowtest.h"

// A small book, stored whole, and the command line run beside the windows on it.
class BookWindowTest : public WindowTest {
 protected:
  static exchange::Recipe dish(const std::string &name, const std::string &type,
                               std::vector<exchange::Line> lines, const std::string &preparation,
                               const std::string &title = {}) {
    exchange::Recipe r;
    r.name = name;
    r.type = type;
    r.title = title;
    r.lines = std::move(lines);
    r.preparation = preparation;
    return r;
  }
  // The order fixes the record numbers, 1 to 4: tests delete record 3 for Shepherd's pie and
  // expect an import to begin at record 5.
  void startBook() {
    appendWhole(dish("Leek soup", "Soup", {{"2", "Leeks"}, {"1 l", "Stock"}}, "Simmer the leeks."));
    appendWhole(dish("Apple pie", "Pie", {{"3", "Apples"}, {"2 cups", "Flour"}}, "Bake until golden."));
    appendWhole(dish("Shepherd's pie", "Main", {{"500 g", "Lamb"}, {"1 kg", "Potatoes"}},
                     "Top with the mashed potatoes.", "Shepherd's pie as the farmhouse made it on a Sunday"));
    appendWhole(dish("Flatbread", "Bread", {{"2 cups", "Flour"}, {"1 cup", "Water"}}, "Knead and bake."));
  }
  // saffronel-cli ARGS..., run while the windows are open; its standard output and error.
  std::pair<std::string, std::string> cli(std::vector<std::string> args, int status = 0) {
    args.insert(args.begin(), "saffronel-cli");
    std::vector<const char *> argv;
    // These pointers refer into args, so the program name has to be inserted before this loop.
    for (const std::string &a : args) argv.push_back(a.c_str());
    std::ostringstream out, err;
    EXPECT_EQ(cli::run(static_cast<int>(argv.size()), argv.data(), out, err), status) << err.str();
    return {out.str(), err.str()};
  }
  std::string sfnBytes() const { return testsupport::readBytes(recipeFile().host); }
  std::string dbBytes() const { return testsupport::readBytes(dataDir() / "recipe.db"); }
  QStringList names() const {
    QStringList out;
    // Records count from 1, so the last number read equals the count.
    for (std::uint32_t n = 1; n <= storage::recipeCount(recipeFile()); ++n)
      out << QString::fromStdString(readWhole(n).name);
    return out;
  }

  const testsupport::EnvVar homeVar{"SAFFRONEL_HOME", home.path().toStdString()};
};
