#include "platform/qt/appearance.h"

#include <QByteArray>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QRawFont>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <string_view>

#include "res/resources.h"

namespace platform::qt {
namespace {

constexpr int kDefaultDialogPoints = 9;  // the dialogs' font when a template gives none

// A big-endian 16-bit field of a font table.
int TableU16(const QByteArray& table, qsizetype at) {
  return (static_cast<unsigned char>(table[at]) << 8) | static_cast<unsigned char>(table[at + 1]);
}

}  // namespace

QFont TerminalFont(int pixelHeight, bool fixedPitch) {
  QFont font;
  font.setFamilies({QStringLiteral("IPAGothic"), QStringLiteral("IPAexGothic"),
                    QStringLiteral("Noto Sans Mono CJK JP"), QStringLiteral("DejaVu Sans Mono"),
                    QStringLiteral("monospace")});
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(fixedPitch);
  font.setPixelSize(pixelHeight > 0 ? pixelHeight : kTerminalFontPixels);
  font.setKerning(false);
  return font;
}

QImage ImageFromXpm(const char* const* xpm) {
  int width = 0, height = 0, colours = 0, perPixel = 0;
  if (std::sscanf(xpm[0], "%d %d %d %d", &width, &height, &colours, &perPixel) != 4 || perPixel != 1 ||
      width <= 0 || height <= 0 || colours <= 0 || colours > 256)
    return {};
  std::array<QRgb, 256> table{};
  std::array<bool, 256> known{};
  for (int i = 1; i <= colours; ++i) {
    const std::string_view line(xpm[i]);
    if (line.size() < 5 || line.substr(1, 3) != " c ") return {};
    const std::string_view value = line.substr(4);
    const auto key = static_cast<unsigned char>(line[0]);
    unsigned rgb = 0;
    if (value == "None") {
      table[key] = qRgba(0, 0, 0, 0);
    } else if (value.size() == 7 && value[0] == '#' && std::sscanf(value.data() + 1, "%6x", &rgb) == 1) {
      table[key] = 0xff000000u | rgb;
    } else {
      return {};
    }
    known[key] = true;
  }
  QImage image(width, height, QImage::Format_ARGB32);
  for (int y = 0; y < height; ++y) {
    const std::string_view row(xpm[1 + colours + y]);
    if (row.size() != static_cast<std::size_t>(width)) return {};
    auto* pixels = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) {
      const auto key = static_cast<unsigned char>(row[x]);
      if (!known[key]) return {};
      pixels[x] = table[key];
    }
  }
  return image;
}

QIcon AppIcon() {
  QIcon icon;
  for (int size : {32, 16}) {
    const char* const* xpm = res::AppIconXpm(size);
    const QImage image = ImageFromXpm(xpm);
    icon.addPixmap(image.isNull() ? QPixmap(xpm) : QPixmap::fromImage(image));
  }
  return icon;
}

QFont DialogFont(int points) {
  // The first of the dialogs' families that is installed, alone: given a list,
  // Qt asks fontconfig for the fallbacks of each family for each script it
  // meets, a tenth of the start dialog's way to the screen. A character the
  // family lacks still comes from the system's fallbacks.
  static const QString family = [] {
    const QStringList installed = QFontDatabase::families();
    for (const char* name : {"IPAPGothic", "IPAGothic", "Noto Sans CJK JP"}) {
      const QString candidate = QString::fromLatin1(name);
      if (installed.contains(candidate, Qt::CaseInsensitive)) return candidate;
    }
    return QStringLiteral("IPAPGothic");  // none installed: Qt's substitutes decide
  }();
  QFont font;
  font.setFamily(family);
  font.setPointSize(points > 0 ? points : kDefaultDialogPoints);
  return font;
}

std::vector<int> DesignAdvances(const QFont& font, QStringView text) {
  // A bold or slanted face the family lacks is synthesized, which widens or leans its glyphs.
  if (font.weight() >= QFont::DemiBold || font.style() != QFont::StyleNormal) return {};
  if ((font.stretch() != QFont::AnyStretch && font.stretch() != QFont::Unstretched) ||
      font.letterSpacing() != 0 || font.wordSpacing() != 0 || font.capitalization() != QFont::MixedCase)
    return {};
  // The face the text engine takes for Latin text, already loaded for the dialog's first text.
  const QRawFont raw = QRawFont::fromFont(font, QFontDatabase::Latin);
  if (!raw.isValid()) return {};
  const qint64 size = qRound64(raw.pixelSize() * 64);  // 26.6 pixels, as the engine asks for it
  if (size <= 0 || size % 64 != 0) return {};
  const QByteArray head = raw.fontTable("head");
  const QByteArray hhea = raw.fontTable("hhea");
  const QByteArray maxp = raw.fontTable("maxp");
  const QByteArray hmtx = raw.fontTable("hmtx");
  // TrueType outlines (maxp 1.0), and no table that moves a glyph off its advance.
  if (head.size() < 54 || hhea.size() < 36 || maxp.size() < 6 || TableU16(maxp, 0) != 1) return {};
  for (const char* tag : {"GPOS", "kern", "fvar"})
    if (!raw.fontTable(tag).isEmpty()) return {};
  const int unitsPerEm = TableU16(head, 18);
  const int metricsCount = TableU16(hhea, 34);  // glyphs past the last entry take its advance
  if (unitsPerEm <= 0 || metricsCount <= 0 || hmtx.size() < 4 * qsizetype{metricsCount}) return {};
  const QList<quint32> glyphs = raw.glyphIndexesForString(text.toString());
  if (glyphs.size() != text.size()) return {};
  // The engine's scale (16.16, rounded) and each advance scaled by it (rounded), in 26.6.
  const qint64 scale = ((size << 16) + unitsPerEm / 2) / unitsPerEm;
  std::vector<int> advances;
  advances.reserve(glyphs.size());
  for (quint32 glyph : glyphs) {
    if (glyph == 0) return {};  // the font lacks it: another font would draw it
    const qint64 units = TableU16(hmtx, 4 * std::min<qint64>(glyph, metricsCount - 1));
    advances.push_back(static_cast<int>(((units * scale + 32) / 64) >> 10));
  }
  return advances;
}

QSize DialogBaseUnits(const QFont& font) {
  static constexpr QStringView kLetters = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  const QFontMetrics metrics(font);
  int lettersWidth = -1;  // the 52 letters' advance, whole pixels
  const std::vector<int> advances = DesignAdvances(font, kLetters);
  if (!advances.empty()) {
    // The text engine lays out these advances unless it rounds or hints them: the
    // letter whose advance is furthest from a whole pixel tells, shaped alone.
    auto offWhole = [](int advance) { return std::abs((advance & 63) - 32); };
    std::size_t probe = 0;
    for (std::size_t i = 1; i < advances.size(); ++i)
      if (offWhole(advances[i]) < offWhole(advances[probe])) probe = i;
    const qreal laidOut = QFontMetricsF(font).horizontalAdvance(QString(kLetters[probe]));
    if (qRound64(laidOut * 64) == advances[probe])
      lettersWidth = (std::accumulate(advances.begin(), advances.end(), 0) + 32) >> 6;
  }
  // Otherwise the letters are shaped, glyph by glyph.
  if (lettersWidth < 0) lettersWidth = metrics.horizontalAdvance(kLetters.toString());
  return {std::max((lettersWidth / 26 + 1) / 2, 1), std::max(metrics.height(), 1)};
}

}  // namespace platform::qt
