#pragma once

#include <cstdint>
#include <string>

// The benchmarks' MealMaster archive: `count` recipes of twenty types, three of each four beyond what a
// record holds (25 lines, about 1,100 bytes of directions, a yield and three categories), the rest plain
// with eight lines.
namespace bench {

inline std::string archiveOf(std::uint32_t count) {
  const char *const amounts[] = {"2 c", "1", "1 1/2 ts", "3 T", "1 pn", "1/2 lb", "2", "1 cn"};
  std::string archive;
  archive.reserve(std::size_t{count} * 2000);
  for (std::uint32_t i = 0; i < count; ++i) {
    const bool whole = i % 4 != 0;
    archive += "MMMMM----- Recipe via Meal-Master (tm) v8.05\r\n\r\n      Title: Recipe " +
               std::to_string(i) + "\r\n Categories: Type " + std::to_string(i % 20) +
               (whole ? ", Winter, Quick" : "") + "\r\n      Yield: " + (whole ? "6 servings" : "1 recipe") +
               "\r\n\r\n";
    for (int l = 0; l < (whole ? 25 : 8); ++l) {
      std::string amount = amounts[l % 8];
      amount.resize(7, ' ');
      archive += amount + " " + "   Ingredient " + std::to_string(l) + "\r\n";
    }
    archive += "\r\n";
    for (int p = 0; p < (whole ? 15 : 3); ++p)
      archive += "  Simmer everything with the stock for an hour, stirring now and then.\r\n\r\n";
    archive += "MMMMM\r\n\r\n";
  }
  return archive;
}

}  // namespace bench
