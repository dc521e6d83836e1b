// Numbers in the console's texts: read as the administrators type them (full-width digits too),
// written as the game and the audit tables expect them, and the one time form.
#pragma once
#include <string>
#include <string_view>

namespace text {

// A text read as a number: full-width digits, signs and point folded to ASCII, leading blanks
// skipped, the longest leading decimal number read; 0 when there is none.
double text_to_number(std::string_view text);

// The approval status rule: leading blanks, an optional sign and decimal digits; anything else 0.
int leading_int(std::string_view text);

// Integers in plain decimal.
std::string int_text(long long value);

// Floating values: at most 13 significant digits, plain decimal (never an exponent),
// no trailing zeros, no trailing point.
std::string float_text(double value);

// The time form of every time the console writes: 2019-5-9 8:3:7 (no zero padding).
std::string time_form(int year, int month, int day, int hour, int minute, int second);

}  // namespace text
