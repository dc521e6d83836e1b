// GBK and UTF-8 through iconv, and the helpers that know where a GBK character starts.
#include "text/gbk.h"

#include <iconv.h>

#include <cerrno>
#include <string>
#include <string_view>

namespace text {

namespace {

iconv_t invalid() { return reinterpret_cast<iconv_t>(-1); }

// One converter per direction and thread, opened on first use and closed when the thread ends.
class Converter {
 public:
  Converter(const char* to, const char* from) : handle_(iconv_open(to, from)) {}
  ~Converter() {
    if (handle_ != invalid()) iconv_close(handle_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // The whole text or nothing: any invalid, incomplete or unconvertible sequence gives "".
  std::string convert(std::string_view input) {
    if (input.empty() || handle_ == invalid()) return {};
    iconv(handle_, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
    std::string output(input.size() * 2 + 16, '\0');
    char* in = const_cast<char*>(input.data());  // iconv's signature; it does not write here
    std::size_t in_left = input.size();
    std::size_t done = 0;
    while (in_left > 0) {
      char* out = output.data() + done;
      std::size_t out_left = output.size() - done;
      const std::size_t result = iconv(handle_, &in, &in_left, &out, &out_left);
      done = static_cast<std::size_t>(out - output.data());
      if (result != static_cast<std::size_t>(-1)) break;
      if (errno != E2BIG) return {};
      output.resize(output.size() * 2);
    }
    output.resize(done);
    return output;
  }

  // What can be decoded, and U+FFFD for each byte that cannot.
  std::string convert_leniently(std::string_view input) {
    if (handle_ == invalid()) return std::string(input);
    iconv(handle_, nullptr, nullptr, nullptr, nullptr);
    std::string out;
    char buffer[256];
    char* in = const_cast<char*>(input.data());
    std::size_t in_left = input.size();
    while (in_left > 0) {
      char* o = buffer;
      std::size_t o_left = sizeof buffer;
      const std::size_t r = iconv(handle_, &in, &in_left, &o, &o_left);
      out.append(buffer, static_cast<std::size_t>(o - buffer));
      if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
        out += "\xEF\xBF\xBD";
        ++in;
        --in_left;
        iconv(handle_, nullptr, nullptr, nullptr, nullptr);
      }
    }
    return out;
  }

 private:
  iconv_t handle_;
};

Converter& from_gbk() {
  thread_local Converter converter("UTF-8", "GBK");
  return converter;
}

}  // namespace

std::string gbk_to_utf8(std::string_view gbk) { return from_gbk().convert(gbk); }

std::string utf8_to_gbk(std::string_view utf8) {
  thread_local Converter converter("GBK", "UTF-8");
  return converter.convert(utf8);
}

std::string gbk_to_utf8_lenient(std::string_view gbk) {
  if (gbk.empty()) return {};
  std::string utf8 = gbk_to_utf8(gbk);
  if (!utf8.empty()) return utf8;
  return from_gbk().convert_leniently(gbk);
}

bool holds_from_whole_character(std::string_view name, std::string_view part) {
  if (part.empty()) return !name.empty();
  for (std::size_t at = 0; at + part.size() <= name.size();) {
    if (name.compare(at, part.size(), part) == 0) return true;
    at += is_lead_byte(name[at]) && at + 1 < name.size() ? 2 : 1;
  }
  return false;
}

namespace literals {
std::string operator""_gbk(const char* utf8, std::size_t size) {
  return utf8_to_gbk(std::string_view(utf8, size));
}
}  // namespace literals

}  // namespace text
