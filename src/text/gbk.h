// Texts of the console are GBK byte strings; UTF-8 only where the game keeps UTF-8 and where the
// screen shows them. The conversions and the GBK-aware helpers live here, once, for every layer.
#pragma once
#include <string>
#include <string_view>

namespace text {

// Both directions through iconv; an invalid or unconvertible sequence gives the empty text.
std::string gbk_to_utf8(std::string_view gbk);
std::string utf8_to_gbk(std::string_view utf8);

// For display only: what iconv can decode, and U+FFFD for each byte it cannot, so a text with a
// stray byte still shows the rest of itself. ASCII passes as it is.
std::string gbk_to_utf8_lenient(std::string_view gbk);

// The first byte of a GBK double-byte character.
constexpr bool is_lead_byte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 0x81 && byte <= 0xFE;
}

// Whether |name| holds |part| as a run of bytes that starts on a whole character: the search steps
// over a lead byte together with its trail byte, so the trail byte of one character and the lead
// byte of the next never make a match. An empty part is held by every name that is not empty.
bool holds_from_whole_character(std::string_view name, std::string_view part);

namespace literals {
// "提示："_gbk: the GBK bytes of a text written in this UTF-8 source.
std::string operator""_gbk(const char* utf8, std::size_t size);
}  // namespace literals

}  // namespace text
