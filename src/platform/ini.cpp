// INI files in the Windows profile format, read and written byte for byte by hand so that a file
// the Windows console wrote reads the same here and the other way round.
//
// Reading follows the profile API: section and key names are trimmed and matched without regard
// to ASCII case (a GBK double-byte character is compared as it is), the first matching section
// and the first matching key in it win, a value is the text after the first "=" with blanks
// trimmed and one pair of matching quotes removed. Lines starting with ";" are comments.
//
// Writing changes one line, or adds one, and leaves every other byte of the file as it was.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "text/gbk.h"

namespace platform {

namespace {

// The console's INI files hold a handful of lines; anything far larger is not one of ours and is
// neither read nor rewritten.
constexpr std::size_t kFileMax = 64u * 1024u * 1024u;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

bool contains_any(std::string_view text, std::string_view bytes) {
  return text.find_first_of(bytes) != std::string_view::npos;
}

// ASCII letters match in either case; the two bytes of a GBK character must match exactly, so a
// trail byte that happens to be a letter is not folded.
bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size();) {
    if (text::is_lead_byte(a[i]) && i + 1 < a.size()) {
      if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
      i += 2;
    } else {
      if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
      ++i;
    }
  }
  return true;
}

// broken_section: "[" without "]" or "=", which the profile format ignores like any other line.
enum class Kind { blank, comment, section, broken_section, key, other };

struct Line {
  std::size_t begin = 0;        // first byte of the line
  std::size_t content_end = 0;  // end of the line without its "\r\n" or "\n"
  std::size_t next = 0;         // first byte of the next line
  Kind kind = Kind::other;
  std::string_view name;        // section or key name, trimmed; a broken header: the whole line
  std::size_t value_begin = 0;  // key lines: first byte after the "="
};

Line classify(std::string_view text, std::size_t begin) {
  Line line;
  line.begin = begin;
  const std::size_t newline = text.find('\n', begin);
  line.next = newline == std::string_view::npos ? text.size() : newline + 1;
  line.content_end = newline == std::string_view::npos ? text.size() : newline;
  if (line.content_end > begin && text[line.content_end - 1] == '\r') --line.content_end;

  std::size_t start = begin;
  // A UTF-8 byte-order mark in front of the first line is not part of its name.
  if (start == 0 && text.substr(0, 3) == "\xEF\xBB\xBF") start = 3;
  if (start > line.content_end) start = line.content_end;
  const std::string_view content = text.substr(start, line.content_end - start);
  const std::string_view trimmed = trim(content);
  if (trimmed.empty()) {
    line.kind = Kind::blank;
  } else if (trimmed.front() == ';') {
    line.kind = Kind::comment;
  } else if (trimmed.front() == '[' && trimmed.rfind(']') != std::string_view::npos) {
    line.kind = Kind::section;
    line.name = trim(trimmed.substr(1, trimmed.rfind(']') - 1));
  } else if (const std::size_t equals = content.find('='); equals != std::string_view::npos) {
    line.kind = Kind::key;
    line.name = trim(content.substr(0, equals));
    line.value_begin = start + equals + 1;
  } else if (trimmed.front() == '[') {
    line.kind = Kind::broken_section;
    line.name = trimmed;
  }
  return line;
}

// The last line of a file may end without a line break; a new line must not join it.
bool has_break(std::string_view text, const Line& line) {
  return line.next > line.begin && text[line.next - 1] == '\n';
}

std::vector<Line> split_lines(std::string_view text) {
  std::vector<Line> lines;
  for (std::size_t at = 0; at < text.size();) {
    lines.push_back(classify(text, at));
    at = lines.back().next;
  }
  return lines;
}

// Where a key stands: its section's header and last non-blank line, and its own line, as
// indices into the lines (npos when absent).
struct Place {
  static constexpr std::size_t none = static_cast<std::size_t>(-1);
  std::size_t section = none;
  std::size_t section_last = none;
  std::size_t key = none;
};

Place find(const std::vector<Line>& lines, std::string_view section, std::string_view key) {
  Place place;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Line& line = lines[i];
    if (place.section == Place::none) {
      if (line.kind == Kind::section && same_name(line.name, section)) {
        place.section = i;
        place.section_last = i;
      }
      continue;
    }
    if (line.kind == Kind::section) break;  // only the first matching section counts
    if (line.kind != Kind::blank) place.section_last = i;
    if (place.key == Place::none && line.kind == Kind::key && same_name(line.name, key))
      place.key = i;
  }
  return place;
}

std::string decode_value(std::string_view raw) {
  if (const std::size_t zero = raw.find('\0'); zero != std::string_view::npos)
    raw = raw.substr(0, zero);
  raw = trim(raw);
  if (raw.size() >= 2 && (raw.front() == '"' || raw.front() == '\'') && raw.back() == raw.front())
    raw = raw.substr(1, raw.size() - 2);
  // The cut never splits a double-byte character, so the value stays valid GBK.
  std::size_t end = 0;
  while (end < raw.size()) {
    const std::size_t width = (text::is_lead_byte(raw[end]) && end + 1 < raw.size()) ? 2 : 1;
    if (end + width > kIniValueMax) break;
    end += width;
  }
  return std::string(raw.substr(0, end));
}

// A value that would lose bytes on the way back (leading or trailing blanks, or a value that
// itself looks quoted) is written inside one pair of double quotes, which a read removes again.
std::string encode_value(std::string_view value) {
  const bool blanks = !value.empty() && (is_blank(value.front()) || is_blank(value.back()));
  const bool quoted = value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                      value.back() == value.front();
  if (!blanks && !quoted) return std::string(value);
  std::string wrapped;
  wrapped.reserve(value.size() + 2);
  wrapped += '"';
  wrapped.append(value);
  wrapped += '"';
  return wrapped;
}

enum class Loaded { ok, missing, failed };

// How a load went beyond its outcome, for the report of a read.
struct LoadInfo {
  int error = 0;      // failed: errno, or 0 when the path is no regular file
  unsigned mode = 0;  // ok: the permission bits
};

Loaded load(const std::string& path, std::string& text, LoadInfo* result = nullptr) {
  LoadInfo ignored;
  LoadInfo& out = result ? *result : ignored;
  text.clear();
  // O_NONBLOCK: a FIFO or a device in the file's place must not hold the program at its open.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    out.error = errno;
    return errno == ENOENT ? Loaded::missing : Loaded::failed;
  }
  struct stat info{};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
      static_cast<std::size_t>(info.st_size) > kFileMax) {
    out.error = S_ISREG(info.st_mode) ? EFBIG : 0;
    close(fd);
    return Loaded::failed;
  }
  out.mode = static_cast<unsigned>(info.st_mode & 07777);
  text.resize(static_cast<std::size_t>(info.st_size));
  std::size_t have = 0;
  for (;;) {
    if (have == text.size()) {
      // The file may have grown since fstat; keep reading up to the limit.
      if (text.size() >= kFileMax) {
        out.error = EFBIG;
        close(fd);
        return Loaded::failed;
      }
      text.resize(std::min(kFileMax, text.size() + 65536));
    }
    const ssize_t got = read(fd, text.data() + have, text.size() - have);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      out.error = errno;
      close(fd);
      return Loaded::failed;
    }
    if (got == 0) break;
    have += static_cast<std::size_t>(got);
  }
  close(fd);
  text.resize(have);
  return Loaded::ok;
}

std::string parent_dir(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

// A reader (or a crash) sees the old file or the new one, never a half-written one.
bool replace_file(const std::string& path, std::string_view content) {
  std::string temporary = path + ".XXXXXX";
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = fchmod(fd, 0600) == 0 && write_all(fd, content) && fsync(fd) == 0;
  ok = (close(fd) == 0) && ok;
  if (ok) ok = rename(temporary.c_str(), path.c_str()) == 0;
  if (!ok) {
    unlink(temporary.c_str());
    return false;
  }
  // Make the rename itself durable; a failure here does not undo the new file.
  const int dir = open(parent_dir(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return true;
}

}  // namespace

struct IniSectionReader {
  static void add(IniSection& section, std::string name, std::string value) {
    section.entries_.emplace_back(std::move(name), std::move(value));
  }
};

IniSection ini_read_section(const std::string& path, std::string_view section, IniReport* report) {
  IniSection found;
  IniReport unused;
  IniReport& seen = report ? *report : unused;
  seen = IniReport{};
  section = trim(section);
  if (section.empty()) return found;
  std::string text;
  LoadInfo info;
  switch (load(path, text, &info)) {
    case Loaded::missing:
      return found;
    case Loaded::failed:
      seen.file = info.error == 0 ? IniReport::File::not_a_file : IniReport::File::unreadable;
      seen.error = info.error;
      return found;
    case Loaded::ok:
      break;
  }
  seen.file = IniReport::File::read;
  seen.mode = info.mode;
  seen.others_may_read = (info.mode & 077) != 0;
  enum class Where { before, inside, after } where = Where::before;
  std::size_t number = 0;
  for (std::size_t at = 0; at < text.size();) {
    const Line line = classify(text, at);
    at = line.next;
    ++number;
    if (line.kind == Kind::section) {
      if (where == Where::inside) {
        where = Where::after;  // only the first matching section counts
        if (!report) break;    // the rest matters only to a report
      } else if (where == Where::before && same_name(line.name, section)) {
        where = Where::inside;
        seen.section_found = true;
      }
      continue;
    }
    if (line.kind == Kind::broken_section) {
      seen.broken_headers.emplace_back(number, std::string(line.name.substr(0, 80)));
      continue;
    }
    if (line.kind == Kind::other || (line.kind == Kind::key && line.name.empty())) {
      seen.stray_lines.push_back(number);
      continue;
    }
    if (where != Where::inside || line.kind != Kind::key) continue;
    seen.keys.emplace_back(std::string(line.name), number);
    IniSectionReader::add(found, std::string(line.name),
                          decode_value(std::string_view(text).substr(
                              line.value_begin, line.content_end - line.value_begin)));
  }
  return found;
}

std::string IniSection::get(std::string_view key) const {
  key = trim(key);
  if (key.empty()) return {};
  for (const auto& [name, value] : entries_)
    if (same_name(name, key)) return value;  // the first of a name wins
  return {};
}

std::string ini_read(const std::string& path, std::string_view section, std::string_view key) {
  return ini_read_section(path, section).get(key);
}

bool ini_write(const std::string& path, std::string_view section, std::string_view key,
               std::string_view value) {
  using namespace std::string_view_literals;
  section = trim(section);
  key = trim(key);
  // Names and values that could not be read back as written are refused, not mangled.
  if (section.empty() || key.empty() || path.empty()) return false;
  if (contains_any(section, "\r\n\0"sv) || contains_any(key, "\r\n\0="sv)) return false;
  if (key.front() == ';' || key.front() == '[') return false;
  if (contains_any(value, "\r\n\0"sv)) return false;

  if (!ensure_private_dir(parent_dir(path))) return false;
  std::string text;
  if (load(path, text) == Loaded::failed) return false;  // never replace what we could not read

  const std::vector<Line> lines = split_lines(text);
  const Place place = find(lines, section, key);
  const std::string encoded = encode_value(value);
  std::string updated;
  updated.reserve(text.size() + key.size() + encoded.size() + section.size() + 16);

  if (place.key != Place::none) {
    const Line& line = lines[place.key];
    updated.append(text, 0, line.value_begin);
    updated += encoded;
    updated.append(text, line.content_end, std::string::npos);
  } else if (place.section != Place::none) {
    const Line& last = lines[place.section_last];
    updated.append(text, 0, last.next);
    if (!has_break(text, last)) updated += "\r\n";
    updated.append(key);
    updated += '=';
    updated += encoded;
    updated += "\r\n";
    updated.append(text, last.next, std::string::npos);
  } else {
    updated = text;
    if (!lines.empty()) {
      if (!has_break(text, lines.back())) updated += "\r\n";
      if (lines.back().kind != Kind::blank) updated += "\r\n";
    }
    updated += '[';
    updated.append(section);
    updated += "]\r\n";
    updated.append(key);
    updated += '=';
    updated += encoded;
    updated += "\r\n";
  }
  return replace_file(path, updated);
}

}  // namespace platform
