// Texts of the console: GBK <-> UTF-8, numbers in texts, numbers as texts, the time form.
#include "text/gbk.h"
#include "text/numbers.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <climits>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>

using namespace std::string_literals;
using text::literals::operator""_gbk;

namespace {

// Short, stable names for the cases in test listings.
std::string shown(const std::string& bytes) {
  // Keeps test names short: a 30-byte text prints its first 24 bytes followed by "...(30 bytes)".
  const std::string printed = testing::PrintToString(bytes.substr(0, 24));
  return bytes.size() > 24 ? printed + "...(" + std::to_string(bytes.size()) + " bytes)" : printed;
}

struct NumberCase {
  std::string text;
  double expected;
};
void PrintTo(const NumberCase& c, std::ostream* os) { *os << shown(c.text); }

class TextToNumber : public testing::TestWithParam<NumberCase> {};

TEST_P(TextToNumber, ReadsTheLongestLeadingNumber) {
  // A text with no number reads as 0, as the table's "no number at all" cases show.
  EXPECT_DOUBLE_EQ(text::text_to_number(GetParam().text), GetParam().expected)
      << "text: " << testing::PrintToString(GetParam().text);
}

// Spaces and tabs are skipped before the number, but a newline is not. A dangling exponent such as
// "1e" or "1e+" is left unread and gives 1. Full-width characters fold into ASCII and may mix with
// it. A double-byte pair, a lone lead byte or a stray high byte ends the number.
INSTANTIATE_TEST_SUITE_P(
    Table, TextToNumber,
    testing::Values(
        // plain ASCII, blanks, signs
        NumberCase{"123", 123}, NumberCase{"  -12.5abc", -12.5}, NumberCase{"\t+7", 7},
        NumberCase{"1.0-notes", 1.0}, NumberCase{"1.1", 1.1}, NumberCase{"0.9", 0.9},
        NumberCase{"007", 7}, NumberCase{"12 34", 12},
        // point and exponent forms
        NumberCase{"1.", 1}, NumberCase{".5", 0.5}, NumberCase{"-.25x", -0.25},
        NumberCase{"1e3", 1000}, NumberCase{"2E-2", 0.02}, NumberCase{"1e", 1},
        NumberCase{"1e+", 1}, NumberCase{"1ex5", 1}, NumberCase{"1.5e+2kg", 150},
        // no number at all
        NumberCase{"", 0}, NumberCase{"abc", 0}, NumberCase{"-", 0}, NumberCase{"+", 0},
        NumberCase{".", 0}, NumberCase{"-.", 0}, NumberCase{"\n5", 0}, NumberCase{"e5", 0},
        // no hexadecimal, infinity or NaN, unlike strtod
        NumberCase{"0x10", 0}, NumberCase{"inf", 0}, NumberCase{"nan", 0},
        NumberCase{"-infinity", 0},
        // full-width digits, signs and point (GBK A3B0-A3B9, A3AB, A3AD, A3AE)
        NumberCase{"\xA3\xB1\xA3\xB2\xA3\xB3", 123},
        NumberCase{"\xA3\xAD\xA3\xB4\xA3\xAE\xA3\xB5", -4.5}, NumberCase{"\xA3\xAB\xA3\xB3", 3},
        NumberCase{"1\xA3\xB2"
                   "3",
                   123},
        NumberCase{" \xA3\xB9\xA3\xAE"
                   "5\xCC\xE1",
                   9.5},
        // a full-width space is not a blank
        NumberCase{"\xA1\xA1"
                   "5",
                   0},
        // a double-byte character ends the number, and its trail byte is never a digit
        NumberCase{"\x81\x39"
                   "2",
                   0},
        NumberCase{"3\x81\x39", 3}, NumberCase{"1\xA3\xA3\xB2", 1},
        NumberCase{"\xC4\xA3\xB0\xA1", 0},
        // a lone lead byte at the end, a stray high byte
        NumberCase{"4\xA3", 4},
        NumberCase{"\x80"
                   "4",
                   0},
        NumberCase{"4\xFF"
                   "4",
                   4}));

TEST(TextToNumberRange, OverflowAndPrecisionFollowStrtod) {
  EXPECT_TRUE(std::isinf(text::text_to_number("1e999")));
  EXPECT_LT(text::text_to_number("-1e999"), 0);
  // Overflow gives infinity and underflow gives zero, as strtod does. 9007199254740993 is 2^53 +
  // 1, which a double cannot hold, so it rounds to 2^53.
  EXPECT_EQ(text::text_to_number("1e-999"), 0.0);
  EXPECT_EQ(text::text_to_number("1.00000005"), 1.00000005);
  EXPECT_EQ(static_cast<float>(text::text_to_number("1.00000005")), 1.0f);
  EXPECT_EQ(text::text_to_number("9007199254740993"), 9007199254740992.0);
}

// Switches LC_NUMERIC to a locale whose decimal point is "," (as Qt does with the user's locale),
// building one with localedef into a temporary directory when none is installed.
class CommaLocale {
 public:
  // Tries an installed de_DE.UTF-8 first. Failing that, it builds one with localedef and points
  // LOCPATH at the build directory. A nonzero exit status is still accepted when the locale output
  // exists.
  CommaLocale() {
    if (const char* now = std::setlocale(LC_NUMERIC, nullptr)) saved_ = now;
    if (try_set()) return;
    std::string dir = (std::filesystem::temp_directory_path() / "locale.XXXXXX").string();
    if (mkdtemp(dir.data()) == nullptr) return;
    dir_ = dir;
    const std::string command =
        "localedef -i de_DE -f UTF-8 '" + dir_ + "/de_DE.UTF-8' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0 && !std::filesystem::exists(dir_ + "/de_DE.UTF-8"))
      return;
    if (const char* old = std::getenv("LOCPATH")) old_locpath_ = old;
    setenv("LOCPATH", dir_.c_str(), 1);
    try_set();
  }
  // The locale is restored first, then LOCPATH, then the directory is deleted. An empty dir_ means
  // no locale was built, so LOCPATH was never touched.
  ~CommaLocale() {
    std::setlocale(LC_NUMERIC, saved_.c_str());
    if (!dir_.empty()) {
      if (old_locpath_)
        setenv("LOCPATH", old_locpath_->c_str(), 1);
      else
        unsetenv("LOCPATH");
      std::filesystem::remove_all(dir_);
    }
  }
  bool active() const { return active_; }

 private:
  bool try_set() {
    // A locale that loads but does not use a comma as its decimal point still counts as inactive.
    active_ = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr &&
              std::string(std::localeconv()->decimal_point) == ",";
    return active_;
  }
  // Falls back to "C" if querying the current locale returns null.
  std::string saved_ = "C";
  std::string dir_;
  std::optional<std::string> old_locpath_;
  bool active_ = false;
};

TEST(TextToNumberRange, IgnoresTheProcessLocale) {
  CommaLocale comma;
  if (!comma.active()) GTEST_SKIP() << "no locale with a decimal comma can be made here";
  EXPECT_DOUBLE_EQ(text::text_to_number("1.5"), 1.5);
  // With a comma locale, "1,5" still stops at the comma, and float_text still writes a point.
  EXPECT_DOUBLE_EQ(text::text_to_number("1,5"), 1.0);
  EXPECT_EQ(text::float_text(1.5), "1.5");
}

struct IntCase {
  std::string text;
  int expected;
};
void PrintTo(const IntCase& c, std::ostream* os) { *os << shown(c.text); }

class LeadingInt : public testing::TestWithParam<IntCase> {};

TEST_P(LeadingInt, ReadsSignAndDigitsOnly) {
  EXPECT_EQ(text::leading_int(GetParam().text), GetParam().expected)
      << "text: " << testing::PrintToString(GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LeadingInt,
    testing::Values(IntCase{"1", 1}, IntCase{"2", 2}, IntCase{"  0", 0}, IntCase{"\t-3x", -3},
                    IntCase{"+4", 4}, IntCase{" 1.9", 1}, IntCase{"", 0}, IntCase{"x1", 0},
                    IntCase{"-", 0}, IntCase{"+-1", 0}, IntCase{"0x1A", 0},
                    IntCase{"\xA3\xB1", 0},  // full-width digits are not folded here
                    IntCase{"2147483647", INT_MAX}, IntCase{"2147483648", INT_MAX},
                    IntCase{"-2147483648", INT_MIN}, IntCase{"-2147483649", INT_MIN},
                    IntCase{"99999999999999999999999999", INT_MAX},
                    IntCase{"-99999999999999999999999999", INT_MIN}));

TEST(IntText, PlainDecimal) {
  EXPECT_EQ(text::int_text(0), "0");
  EXPECT_EQ(text::int_text(-5), "-5");
  EXPECT_EQ(text::int_text(1234567890123LL), "1234567890123");
  // LLONG_MIN is written in full, although its magnitude does not fit in a long long.
  EXPECT_EQ(text::int_text(LLONG_MIN), "-9223372036854775808");
  EXPECT_EQ(text::int_text(LLONG_MAX), "9223372036854775807");
}

struct FloatCase {
  double value;
  std::string expected;
};
void PrintTo(const FloatCase& c, std::ostream* os) { *os << c.value; }

class FloatText : public testing::TestWithParam<FloatCase> {};

TEST_P(FloatText, ThirteenSignificantDigitsInPlainDecimal) {
  EXPECT_EQ(text::float_text(GetParam().value), GetParam().expected)
      << "value: " << testing::PrintToString(GetParam().value);
}

// Rounding is to 13 significant digits, never with an exponent. 12345678901234 rounds to
// 1234567890123 and keeps its magnitude as "12345678901230". 9999999999999.7 carries to
// "10000000000000". -0.0, NaN and both infinities all give "0".
INSTANTIATE_TEST_SUITE_P(
    Table, FloatText,
    testing::Values(
        FloatCase{0.0, "0"}, FloatCase{-0.0, "0"}, FloatCase{42.0, "42"}, FloatCase{100, "100"},
        FloatCase{-42.5, "-42.5"}, FloatCase{-0.5, "-0.5"}, FloatCase{0.1 + 0.2, "0.3"},
        FloatCase{123.456, "123.456"}, FloatCase{1e20, "100000000000000000000"},
        FloatCase{1e-5, "0.00001"}, FloatCase{2.5e-7, "0.00000025"},
        FloatCase{-1e-20, "-0.00000000000000000001"}, FloatCase{1e13, "10000000000000"},
        // cut to 13 significant digits, rounding (with carry) rather than truncating
        FloatCase{1234567890123.4, "1234567890123"}, FloatCase{12345678901234, "12345678901230"},
        FloatCase{0.1234567890123456, "0.1234567890123"},
        FloatCase{0.12345678901239, "0.1234567890124"},
        FloatCase{9999999999999.7, "10000000000000"}, FloatCase{2.0 / 3.0, "0.6666666666667"},
        FloatCase{1e-300, "0." + std::string(299, '0') + "1"},
        // values the database sends back as letter numbers and cera balances
        FloatCase{12345678, "12345678"}, FloatCase{4294967296.0, "4294967296"},
        // nothing that is not a number is ever written
        FloatCase{std::numeric_limits<double>::quiet_NaN(), "0"},
        FloatCase{std::numeric_limits<double>::infinity(), "0"},
        FloatCase{-std::numeric_limits<double>::infinity(), "0"}));

TEST(FloatText, ReadsBackAsTheSameThirteenDigitValue) {
  for (const double value : {3.14159265358979, -2.718281828459, 1e-9, 6.02214076e23, 0.001}) {
    const std::string text = text::float_text(value);
    EXPECT_EQ(text.find_first_of("eE"), std::string::npos) << text;
    // Thirteen digits keep the relative error under 5e-13, so reading the text back lands within
    // 1e-12 of the value.
    EXPECT_NEAR(text::text_to_number(text), value, std::fabs(value) * 1e-12) << text;
  }
}

TEST(TimeForm, NoZeroPadding) {
  // No field is zero-padded, so "2019-5-9" has single-digit month and day.
  EXPECT_EQ(text::time_form(2019, 5, 9, 8, 3, 7), "2019-5-9 8:3:7");
  EXPECT_EQ(text::time_form(2024, 12, 31, 23, 59, 59), "2024-12-31 23:59:59");
  EXPECT_EQ(text::time_form(2000, 1, 1, 0, 0, 0), "2000-1-1 0:0:0");
}

TEST(Encoding, ConvertsBothWays) {
  const std::string utf8 = "提示：账号ABC 123";
  const std::string gbk =
      "\xCC\xE1\xCA\xBE\xA3\xBA\xD5\xCB\xBA\xC5"
      "ABC 123";
  EXPECT_EQ(text::utf8_to_gbk(utf8), gbk);
  EXPECT_EQ(text::gbk_to_utf8(gbk), utf8);
  // The _gbk literal gives the same bytes as utf8_to_gbk at its call site; an empty literal gives
  // an empty string.
  EXPECT_EQ("提示："_gbk, "\xCC\xE1\xCA\xBE\xA3\xBA");
  EXPECT_EQ(""_gbk, "");
}

TEST(Encoding, EmptyAndEmbeddedZeroBytes) {
  EXPECT_EQ(text::gbk_to_utf8(""), "");
  EXPECT_EQ(text::utf8_to_gbk(""), "");
  // Embedded zero bytes are converted like any other byte, so the text is not cut at the first
  // NUL.
  EXPECT_EQ(text::gbk_to_utf8("a\0\xCC\xE1"s), "a\0提"s);
  EXPECT_EQ(text::utf8_to_gbk("a\0提\0"s), "a\0\xCC\xE1\0"s);
}

TEST(Encoding, LongTextsRoundTrip) {
  std::string utf8;
  // 6667 of the 20000 pieces are the three-character word, giving 6667 × 9 + 13333 = 73336 UTF-8
  // bytes, which checks that long input comes back whole.
  for (int i = 0; i < 20000; ++i) utf8 += (i % 3 == 0) ? "管理员" : "x";
  const std::string gbk = text::utf8_to_gbk(utf8);
  ASSERT_FALSE(gbk.empty());
  EXPECT_EQ(text::gbk_to_utf8(gbk), utf8);
}

TEST(Encoding, InvalidGbkGivesEmptyText) {
  for (const std::string& bad :
       {"\xCC"s, "abc\xCC"s, "\xCC\x20"s, "ok\xFF"s, "\xCC\xE1\xCA"s, "\xA3\x7F"s, "\xFF\xA1"s}) {
    // One bad byte anywhere empties the whole result. Empty output therefore stands for both empty
    // input and failure.
    EXPECT_EQ(text::gbk_to_utf8(bad), "") << testing::PrintToString(bad);
  }
}

TEST(Encoding, InvalidOrUnconvertibleUtf8GivesEmptyText) {
  for (const std::string& bad :
       {"\xC3"s, "ab\xE6\x8F"s, "\xC0\xAF"s, "\xED\xA0\x80"s, "\xFF"s,
        "ok \xF0\x9F\x98\x80"s /* emoji: not in GBK */, "\xE0\xB8\x81"s /* Thai: not in GBK */}) {
    // Both malformed UTF-8 and valid characters that GBK cannot hold give an empty result.
    EXPECT_EQ(text::utf8_to_gbk(bad), "") << testing::PrintToString(bad);
  }
}

TEST(Encoding, AFailedConversionDoesNotSpoilTheNext) {
  // Each failure is followed by a valid conversion in the same direction, which must still
  // succeed.
  EXPECT_EQ(text::gbk_to_utf8("\xCC"), "");
  EXPECT_EQ(text::gbk_to_utf8("\xCC\xE1"), "提");
  EXPECT_EQ(text::utf8_to_gbk("\xE6\x8F"), "");
  EXPECT_EQ(text::utf8_to_gbk("提"), "\xCC\xE1");
}

}  // namespace

// For display: a stray byte becomes U+FFFD and the rest of the text still shows; a strict
// conversion after it is not spoiled.
TEST(Encoding, LenientDecodingKeepsWhatItCan) {
  // The three bytes of U+FFFD in UTF-8.
  const std::string kReplacement = "\xEF\xBF\xBD";
  struct Case {
    std::string gbk, utf8;
  };
  const Case cases[] = {
      {"", ""},
      {"ABC 123", "ABC 123"},
      {"\xCC\xE1\xCA\xBE", "提示"},
      {"\xCC\xE1\xFF\xCA\xBE"s, "提" + kReplacement + "示"},
      {"ok\xCC"s, "ok" + kReplacement},
      {"\x81\x20\xff\xfe tail"s, kReplacement + " " + kReplacement + kReplacement + " tail"},
      {"a\0b"s, "a\0b"s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(shown(c.gbk));
    EXPECT_EQ(text::gbk_to_utf8_lenient(c.gbk), c.utf8);
  }
  // A strict call right after the lenient ones still works normally.
  EXPECT_EQ(text::gbk_to_utf8("\xCC\xE1"), "提");
}

// A part is found only where a whole character starts: the trail byte of one character and the
// lead byte of the next are not a character of their own.
TEST(Gbk, HoldsFromWholeCharacter) {
  struct Case {
    std::string name, part;
    bool held;
  };
  const std::string sword = "炽天使之剑"_gbk;
  // "\xB0\xA1" (啊) then "\xB0\xA1": the bytes "\xA1\xB0" stand across the two characters.
  const std::string two = "\xB0\xA1\xB0\xA1";
  // An empty part is held by a non-empty name but not by an empty one. In "a" + two the
  // single-byte 'a' shifts the boundaries, and the pair is still found. A lone byte at the very
  // end counts as a character start.
  const Case cases[] = {
      {sword, "天使"_gbk, true},
      {sword, "", true},
      {"", "", false},
      {"", "a", false},
      {sword, sword, true},
      {sword, sword + "x", false},
      {two, "\xA1\xB0", false},
      {two, "\xB0\xA1", true},
      {"a" + two, "\xB0\xA1", true},
      {"xyz", "yz", true},
      {"ab\xB0", "\xB0", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(shown(c.name) + " / " + shown(c.part));
    EXPECT_EQ(text::holds_from_whole_character(c.name, c.part), c.held);
  }
  // Lead bytes run from 0x81 to 0xFE, so 0x80, 0xFF and ASCII are not lead bytes.
  EXPECT_TRUE(text::is_lead_byte('\x81'));
  EXPECT_TRUE(text::is_lead_byte('\xFE'));
  EXPECT_FALSE(text::is_lead_byte('\x80'));
  EXPECT_FALSE(text::is_lead_byte('\xFF'));
  EXPECT_FALSE(text::is_lead_byte('A'));
}
