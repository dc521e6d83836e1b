// Numbers read from texts and written as texts, and the time form.
#include "text/numbers.h"

#include <locale.h>

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

#include "text/gbk.h"

namespace text {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The text with full-width digits, signs and point turned into ASCII. Every other double-byte
// character becomes one byte that is neither a digit nor a sign, so its trail byte can never be
// taken for a digit.
std::string fold_full_width(std::string_view text) {
  std::string folded;
  folded.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      folded += text[i++];
      continue;
    }
    if (!is_lead_byte(text[i]) || i + 1 >= text.size()) {
      folded += '\x80';
      ++i;
      continue;
    }
    const auto trail = static_cast<unsigned char>(text[i + 1]);
    char ascii = '\x80';
    if (byte == 0xA3) {
      if (trail >= 0xB0 && trail <= 0xB9)
        ascii = static_cast<char>('0' + (trail - 0xB0));
      else if (trail == 0xAB)
        ascii = '+';
      else if (trail == 0xAD)
        ascii = '-';
      else if (trail == 0xAE)
        ascii = '.';
    }
    folded += ascii;
    i += 2;
  }
  return folded;
}

// The length of the decimal number at the start of text: sign, digits, point, digits, exponent;
// 0 when there is no digit in the mantissa.
std::size_t number_length(std::string_view text) {
  std::size_t at = 0;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
  std::size_t digits = 0;
  while (at < text.size() && is_digit(text[at])) ++at, ++digits;
  if (at < text.size() && text[at] == '.') {
    ++at;
    while (at < text.size() && is_digit(text[at])) ++at, ++digits;
  }
  if (digits == 0) return 0;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    std::size_t exponent = at + 1;
    if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) ++exponent;
    if (exponent < text.size() && is_digit(text[exponent])) {
      while (exponent < text.size() && is_digit(text[exponent])) ++exponent;
      at = exponent;
    }
  }
  return at;
}

// strtod under the "C" locale: the GUI sets the user's locale, whose decimal point may be ",".
locale_t c_locale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}

}  // namespace

double text_to_number(std::string_view text) {
  const std::string folded = fold_full_width(text);
  std::string_view rest = folded;
  while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
  const std::size_t length = number_length(rest);
  if (length == 0) return 0.0;
  const std::string number(rest.substr(0, length));
  if (c_locale() == static_cast<locale_t>(nullptr)) return std::strtod(number.c_str(), nullptr);
  return strtod_l(number.c_str(), nullptr, c_locale());
}

int leading_int(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  long long value = 0;
  for (; at < text.size() && is_digit(text[at]); ++at) {
    value = value * 10 + (text[at] - '0');
    if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

std::string int_text(long long value) { return std::to_string(value); }

std::string float_text(double value) {
  if (!std::isfinite(value)) return "0";
  // Thirteen significant digits, rounded, in scientific form; to_chars ignores the locale.
  char buffer[64];
  const auto [end, error] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 12);
  if (error != std::errc()) return "0";
  const std::string_view scientific(buffer, static_cast<std::size_t>(end - buffer));
  const std::size_t e = scientific.find('e');
  std::string digits;
  for (char c : scientific.substr(0, e))
    if (is_digit(c)) digits += c;
  int exponent = 0;
  std::from_chars(scientific.data() + e + 1 + (scientific[e + 1] == '+' ? 1 : 0),
                  scientific.data() + scientific.size(), exponent);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  if (digits == "0") return "0";  // also -0 and values that round to nothing

  std::string text = value < 0 ? "-" : "";
  if (exponent >= 0) {
    const auto whole = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() <= whole) {
      text += digits + std::string(whole - digits.size(), '0');
    } else {
      text += digits.substr(0, whole) + "." + digits.substr(whole);
    }
  } else {
    text += "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  }
  return text;
}

std::string time_form(int year, int month, int day, int hour, int minute, int second) {
  return std::to_string(year) + "-" + std::to_string(month) + "-" + std::to_string(day) + " " +
         std::to_string(hour) + ":" + std::to_string(minute) + ":" + std::to_string(second);
}

}  // namespace text
