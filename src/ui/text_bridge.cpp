// The bridge between Qt's texts and the program's GBK bytes: what a control shows of the bytes it
// holds, the bytes of what the user typed, and which characters GBK can hold at all. A control
// keeps its bytes and comes here only to show them or to read back what was typed.
#include <QString>
#include <algorithm>
#include <string>

#include "text/gbk.h"
#include "ui/widgets.h"

namespace ui::detail {

bool gbk_holds(const QString& text) {
  return text.isEmpty() || !text::utf8_to_gbk(text.toStdString()).empty();
}

QString keep_gbk(const QString& text, int* pos) {
  if (gbk_holds(text)) return text;
  QString kept;
  kept.reserve(text.size());
  int moved = pos ? *pos : 0;
  for (qsizetype i = 0; i < text.size();) {
    const bool pair =
        text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
    const qsizetype n = pair ? 2 : 1;
    const QString character = text.mid(i, n);
    if (gbk_holds(character))
      kept += character;
    else if (pos && i < *pos)
      moved -= static_cast<int>(std::min<qsizetype>(n, *pos - i));
    i += n;
  }
  if (pos) *pos = moved;
  return kept;
}

QString shown(const std::string& gbk) {
  if (gbk.empty()) return {};
  // Most cells are numbers and Latin names: ASCII is the same in GBK.
  if (std::all_of(gbk.begin(), gbk.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    return QString::fromLatin1(gbk.data(), static_cast<qsizetype>(gbk.size()));
  return QString::fromStdString(text::gbk_to_utf8_lenient(gbk));
}

QString shown_lines(const std::string& gbk) {
  QString s = shown(gbk);
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return s;
}

std::string gbk_of(const QString& text) {
  // The boxes take in nothing GBK cannot hold; should anything else come, it is left out rather
  // than turned into another character.
  return text::utf8_to_gbk(keep_gbk(text).toStdString());
}

std::string gbk_literal(const char* utf8) {
  if (!utf8 || !*utf8) return {};
  std::string gbk = text::utf8_to_gbk(utf8);
  if (gbk.empty()) fatal(std::string("layout text is not representable in GBK: ") + utf8);
  return gbk;
}

}  // namespace ui::detail
