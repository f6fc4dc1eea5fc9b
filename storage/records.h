#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

// The two record layouts. Each record keeps the bytes as they are on disk; the accessors convert between
// those bytes and program (UTF-8) text. Text is left-aligned, filled with spaces and cut at the field width.
namespace storage {

class RecipeRecord {
 public:
  static constexpr std::size_t kSize = 1155;
  static constexpr int kLines = 21;
  static constexpr std::size_t kAmountWidth = 10;
  static constexpr std::size_t kIngredientWidth = 20;
  static constexpr std::size_t kNameWidth = 35;  // the name is at offset 0

  enum class Field { Name, Date, Type, OvenTemp, CookingType, PrepTime, CookTime, Preparation };

  RecipeRecord();  // every byte a space

  static std::size_t width(Field f);  // in bytes
  // How many bytes the text takes in the field before it is cut at the width ("\n" in Preparation takes
  // two). Throws UnmappableText when Windows-1252 cannot hold the text.
  static std::size_t storedSize(Field f, std::string_view utf8);

  // The text as stored, padding included. In Preparation the stored CR LF reads as "\n".
  std::string get(Field f) const;
  // Sets the text, cut at the width and filled with spaces; "\n" in Preparation is stored as CR LF.
  // Throws UnmappableText and leaves the field unchanged when Windows-1252 cannot hold the text.
  void set(Field f, std::string_view utf8);
  std::string_view raw(Field f) const;
  // get() without the padding at the end.
  std::string text(Field f) const;

  // Ingredient line i (0 to 20): its amount and its ingredient name.
  std::string amount(int i) const;
  std::string ingredient(int i) const;
  void setAmount(int i, std::string_view utf8);
  void setIngredient(int i, std::string_view utf8);
  std::string_view rawAmount(int i) const;
  std::string_view rawIngredient(int i) const;
  // A line whose amount and ingredient are both blanks only: the one kind of line a recipe does not show.
  bool lineIsBlank(int i) const;
  // The last line (0 to 20) that is not blank, -1 when all are.
  int lastLine() const;

  std::array<char, kSize> bytes;
};

class IngredientRecord {
 public:
  static constexpr std::size_t kSize = 22;
  static constexpr std::size_t kNameWidth = 20;  // the name at 0, the flag after it

  IngredientRecord();  // every byte a space

  std::string name() const;  // as stored, padding included
  void setName(std::string_view utf8);
  std::string flag() const;  // the two flag characters, e.g. "N "
  void setFlag(std::string_view utf8);
  std::string_view rawName() const;
  std::string_view rawFlag() const;

  std::array<char, kSize> bytes;
};

}  // namespace storage
