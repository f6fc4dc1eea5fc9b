/*
 * Turns UTF-8 titles and categories into text that fits a record's fixed-width Windows-1252
 * fields, and builds the keys and numbered suffixes that keep names and titles apart. Text is
 * first tested against the code page, transliterated if it does not fit, and then cut by
 * characters, so the transliteration must come before the cut. Names are keyed by upper-cased code
 * page bytes and whole titles by case-folded UTF-8, so the two kinds of key are not comparable.
 * The set of lacking characters is built once and shared, while transliterators belong to one
 * thread.
 */
#include "book/recordname.h"

#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/uniset.h>
#include <unicode/unistr.h>

#include <memory>
#include <stdexcept>

#include "storage/ansi.h"
#include "storage/error.h"
#include "storage/records.h"

namespace book {

namespace {

// The characters Windows-1252 lacks: every character but the 256 its bytes decode to.
const icu::UnicodeSet &lacking() {
  static const icu::UnicodeSet set = [] {
    icu::UnicodeSet held;
    for (int b = 0; b < 256; ++b) {
      const char byte = static_cast<char>(b);
      held.add(icu::UnicodeString::fromUTF8(storage::fromAnsi(std::string_view(&byte, 1))).char32At(0));
    }
    held.complement();
    // Freezing makes the set immutable, so threads can read it at the same time without a lock.
    held.freeze();
    return held;
  }();
  return set;
}

std::unique_ptr<icu::Transliterator> transliterator(const char *id) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Transliterator> t(
      icu::Transliterator::createInstance(icu::UnicodeString(id), UTRANS_FORWARD, status));
  if (U_FAILURE(status) || !t)
    throw std::runtime_error(std::string("the transliteration ") + id +
                             " is not there: " + u_errorName(status));
  // Only what the code page lacks is written anew: "Crème brûlée" and "½" stay as they are.
  t->adoptFilter(lacking().clone());
  return t;
}

// A transliterator is not to be shared between threads: each thread makes its own when it first needs them.
struct Transliterators {
  std::unique_ptr<icu::Transliterator> anyLatin = transliterator("Any-Latin");
  std::unique_ptr<icu::Transliterator> latinAscii = transliterator("Latin-ASCII");
};

const icu::Normalizer2 &nfc() {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2 *n = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status) || !n) throw std::runtime_error(std::string("no NFC: ") + u_errorName(status));
  // ICU owns this instance, so it is handed out by reference and not deleted.
  return *n;
}

bool ansiHolds(std::string_view text) {
  if (storage::asciiRun(text) == text.size()) return true;
  try {
    storage::toAnsi(text);
    return true;
  } catch (const storage::UnmappableText &) {
    return false;
  }
}

icu::UnicodeString normalized(const icu::UnicodeString &s) {
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString out = nfc().normalize(s, status);
  // On failure the text goes on unnormalized instead of being lost.
  return U_FAILURE(status) ? s : out;
}

// The text in Latin letters, what Windows-1252 still lacks dropped.
std::string transliterated(std::string_view text) {
  thread_local Transliterators t;
  icu::UnicodeString s = normalized(
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size()))));
  t.anyLatin->transliterate(s);
  // Composes again before the ASCII step: a combining accent left after its letter is outside the
  // code page and would be dropped, turning "é" into "e".
  s = normalized(s);
  t.latinAscii->transliterate(s);
  // What is dropped leaves no blank of its own: "Chili 🌶️ con carne" is "Chili con carne".
  icu::UnicodeString kept;
  const icu::UnicodeSet &lacks = lacking();
  bool dropped = false;
  // Steps by whole code points, since an emoji takes two UTF-16 units.
  for (int32_t i = 0; i < s.length(); i = s.moveIndex32(i, 1)) {
    const UChar32 c = s.char32At(i);
    if (lacks.contains(c)) {
      dropped = true;
      continue;
    }
    // In the chili example `kept` ends in a blank when the emoji goes, so the blank after it is
    // skipped. `dropped` stays set across blanks and is cleared by the next kept letter.
    if (c == ' ' && dropped && (kept.isEmpty() || kept.endsWith(icu::UnicodeString(u' ')))) continue;
    if (c != ' ') dropped = false;
    kept.append(c);
  }
  std::string out;
  kept.toUTF8String(out);
  return out;
}

// The first `width` characters of text that Windows-1252 holds (one byte each there), trailing blanks
// removed.
std::string cut(std::string_view text, std::size_t width) {
  // Steps over UTF-8 continuation bytes so that no character is split: "Crème" at width 3 gives
  // "Crè", which is four bytes here but three once stored.
  std::size_t at = 0;
  for (std::size_t n = 0; at < text.size() && n < width; ++n) {
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  }
  return std::string(storage::trimRight(text.substr(0, at)));
}

std::string fieldText(std::string_view text, std::size_t width, const char *empty) {
  text = storage::trimRight(text);
  // Blank text leaves here, before the fallback: a blank title stays empty, while one made up of
  // emoji alone becomes `empty`.
  if (text.empty()) return {};
  std::string out = cut(ansiHolds(text) ? std::string(text) : transliterated(text), width);
  return out.empty() ? empty : out;
}

std::string suffix(std::size_t n) {
  return " (" + std::to_string(n) + ")";
}

// Whether the name is `base`, or `base` with a suffix " (N)" (N from 2).
bool comesFrom(std::string_view name, std::string_view base) {
  if (name == base) return true;
  if (!name.ends_with(')')) return false;
  const std::size_t open = name.rfind(" (");
  if (open == name.npos || open + 3 >= name.size()) return false;
  std::size_t n = 0;
  for (std::size_t i = open + 2; i + 1 < name.size(); ++i) {
    // The bound is tested before the multiplication, so a long run of digits cannot overflow `n`.
    if (name[i] < '0' || name[i] > '9' || n > 100000000) return false;
    n = n * 10 + static_cast<std::size_t>(name[i] - '0');
  }
  // Rebuilds the suffixed name instead of comparing prefixes, because a long base loses its end to
  // the suffix. For "Soup (2)" the loop reads 2 and suffixedName("Soup", 2) gives the same text.
  return n >= 2 && name[open + 2] != '0' && name == suffixedName(base, n);
}

}  // namespace

std::string recordText(std::string_view text, std::size_t width) {
  text = storage::trimRight(text);
  return cut(ansiHolds(text) ? std::string(text) : transliterated(text), width);
}

std::string recordName(std::string_view title) {
  return fieldText(title, storage::RecipeRecord::kNameWidth, kUnnamed);
}

std::string recordType(std::string_view category) {
  return fieldText(category, storage::RecipeRecord::width(storage::RecipeRecord::Field::Type), kUntyped);
}

std::string nameKey(std::string_view name) {
  name = storage::trimRight(name);
  std::string key;
  try {
    key = storage::toAnsi(name);
  } catch (const storage::UnmappableText &) {
    // Text the code page cannot hold is transliterated first, as recordText does for a record, so
    // that it still gets a key.
    key = storage::toAnsi(recordText(name, name.size()));
  }
  return storedKey(key);
}

std::string storedKey(std::string_view ansi) {
  std::string key(storage::trimRight(ansi));
  for (char &c : key) c = static_cast<char>(storage::ansiUpper(static_cast<unsigned char>(c)));
  return key;
}

std::string suffixedName(std::string_view name, std::size_t n) {
  const std::string s = suffix(n);
  // The suffix's length comes off the width first: " (2)" costs four characters and " (10)" five.
  // The cut also trims blanks, so none doubles up before the suffix.
  return cut(name, storage::RecipeRecord::kNameWidth - s.size()) + s;
}

std::string titleKey(std::string_view title) {
  title = storage::trimRight(title);
  std::string key(title);
  // For ASCII, lowering A to Z gives the same result as Unicode folding, so keys from both paths
  // can be compared.
  if (storage::asciiRun(title) == title.size()) {
    for (char &c : key)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return key;
  }
  icu::UnicodeString s =
      icu::UnicodeString::fromUTF8(icu::StringPiece(title.data(), static_cast<int32_t>(title.size())));
  // toUTF8String appends, so the copy of the title has to go first.
  key.clear();
  s.foldCase().toUTF8String(key);
  return key;
}

bool storedNameHasTitleKey(std::string_view storedName, std::string_view key) {
  // Most names differ from the key in their first letter.
  if (!key.empty() && !storedName.empty()) {
    char c = storedName[0];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // Decides only when both first bytes are ASCII. A stored "ß" folds to "ss", so its key starts
    // with an ASCII letter although the stored byte is not one.
    if (static_cast<unsigned char>(c) < 0x80 && static_cast<unsigned char>(key[0]) < 0x80 && c != key[0])
      return false;
  }
  const std::string_view name = storage::trimRight(storedName);
  if (storage::asciiRun(name) < name.size()) return titleKey(storage::fromAnsi(name)) == key;
  // ASCII folding keeps the length, so different sizes already mean different titles.
  if (name.size() != key.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != key[i]) return false;
  }
  return true;
}

std::string distinctName(std::string_view title, std::string_view current,
                         const std::function<bool(const std::string &name)> &taken) {
  const std::string base = recordName(title);
  const std::string now(storage::trimRight(current));
  // A record at "Soup (3)" keeps that name even when "Soup" is free, so saving it again does not
  // rename it.
  if (!now.empty() && comesFrom(now, base) && !taken(now)) return now;
  // An empty base, from a blank title, is returned without asking `taken`, so several records may
  // share it.
  if (base.empty() || !taken(base)) return base;
  for (std::size_t n = 2;; ++n)
    if (std::string name = suffixedName(base, n); !taken(name)) return name;
}

std::string distinctTitle(std::string_view title, const std::function<bool(const std::string &key)> &taken) {
  title = storage::trimRight(title);
  // Starts at " (2)" without trying the bare title, and cuts nothing, as whole titles have no
  // fixed width. `taken` receives the folded key, not the title, and the loop ends only when it
  // returns false.
  for (std::size_t n = 2;; ++n)
    if (std::string t = std::string(title) + suffix(n); !taken(titleKey(t))) return t;
}

}  // namespace book
