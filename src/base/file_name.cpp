/*
 * Decides whether a name, in wide or narrow text, can become a single file or folder name. IsSafe
 * refuses empty names, control and reserved characters, and names made only of dots and spaces,
 * then passes the rest to IsDevice. IsDevice cuts the element at its first dot, drops trailing
 * spaces, and upper-cases at most seven characters. It compares the result with the fixed device
 * words, including COM and LPT followed by a digit or a superscript digit. The narrow Next lets
 * the same template read a UTF-8 superscript pair as one character.
 */
#include "base/file_name.h"

#include <cstddef>
#include <type_traits>

#include "base/device_name.h"

namespace orb {

namespace {

constexpr char32_t kSuperscriptOne = 0xB9;
constexpr char32_t kSuperscriptTwo = 0xB2;
constexpr char32_t kSuperscriptThree = 0xB3;

bool IsSuperscriptDigit(char32_t c) {
  return c == kSuperscriptOne || c == kSuperscriptTwo || c == kSuperscriptThree;
}

// The code point at name[*i], advancing *i past it. Wide text is taken unit
// by unit; narrow text reads the UTF-8 pair of a superscript digit as one
// character and every other byte as itself.
char32_t Next(std::wstring_view name, std::size_t* i) {
  return static_cast<char32_t>(static_cast<std::make_unsigned_t<wchar_t>>(name[(*i)++]));
}

char32_t Next(std::string_view name, std::size_t* i) {
  const auto lead = static_cast<unsigned char>(name[*i]);
  if (lead == 0xC2 && *i + 1 < name.size()) {
    const auto trail = static_cast<unsigned char>(name[*i + 1]);
    if (IsSuperscriptDigit(trail)) {
      *i += 2;
      return trail;
    }
  }
  ++*i;
  return lead;
}

template <typename Text>
bool IsDevice(Text element) {
  using Unit = typename Text::value_type;
  // Only the text before the first dot counts. With no dot, find gives npos and substr keeps the
  // whole element, so "nul.txt" and "NUL " both reduce to NUL.
  Text stem = element.substr(0, element.find(Unit('.')));
  while (!stem.empty() && stem.back() == Unit(' ')) stem.remove_suffix(1);
  constexpr std::size_t kLongest = 7;  // CONOUT$
  char upper[kLongest + 1] = {};
  char32_t last = 0;
  std::size_t count = 0;
  for (std::size_t i = 0; i < stem.size();) {
    // A stem that still has characters after seven is longer than any device word, so it is
    // refused before upper could overflow.
    if (count == kLongest) return false;
    const char32_t c = Next(stem, &i);
    last = c;
    if (c >= U'a' && c <= U'z') {
      upper[count++] = static_cast<char>(c - U'a' + U'A');
    } else if (c < 0x80) {
      upper[count++] = static_cast<char>(c);
    } else if (IsSuperscriptDigit(c)) {
      upper[count++] = '^';  // stands for any superscript digit below
    } else {
      return false;
    }
  }
  const std::string_view word(upper, count);
  if (word == "CON" || word == "PRN" || word == "AUX" || word == "NUL" || word == "CONIN$" || word == "CONOUT$") {
    return true;
  }
  // Only four-character words reach this point. For example, "com3" gives COM3, with base COM and
  // last '3', so it is a device; "COM0" is not, because '0' is outside 1..9.
  if (count != 4) return false;
  const std::string_view base = word.substr(0, 3);
  if (base != "COM" && base != "LPT") return false;
  return (last >= U'1' && last <= U'9') || IsSuperscriptDigit(last);
}

template <typename Text>
bool IsSafe(Text name) {
  if (name.empty()) return false;
  bool dotsAndSpacesOnly = true;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<char32_t>(static_cast<std::make_unsigned_t<typename Text::value_type>>(name[i]));
    if (c < 0x20 || c == 0x7F) return false;
    switch (c) {
      case U'/': case U'\\': case U':': case U'<': case U'>': case U'"': case U'|': case U'?': case U'*':
        return false;
      default:
        break;
    }
    // One character other than a dot or a space clears the flag, so "..." and " . " stay refused
    // while "a." passes.
    if (c != U'.' && c != U' ') dotsAndSpacesOnly = false;
  }
  return !dotsAndSpacesOnly && !IsDevice(name);
}

}  // namespace

bool IsWindowsDeviceName(std::string_view element) { return IsDevice(element); }
bool IsWindowsDeviceName(std::wstring_view element) { return IsDevice(element); }

bool IsSafeFileName(std::wstring_view name) { return IsSafe(name); }
bool IsSafeFileName(std::string_view name) { return IsSafe(name); }

}  // namespace orb
