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
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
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
  // The pictures are read once (the application and its first window both take the
  // icon before that window shows); the pixmaps, which need the application, each time.
  static const std::array<QImage, 2> images = {ImageFromXpm(res::AppIconXpm(32)), ImageFromXpm(res::AppIconXpm(16))};
  QIcon icon;
  for (std::size_t i = 0; i < images.size(); ++i) {
    const char* const* xpm = res::AppIconXpm(i == 0 ? 32 : 16);
    icon.addPixmap(images[i].isNull() ? QPixmap(xpm) : QPixmap::fromImage(images[i]));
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

namespace {

// What the text engine's advances are made of, read from a font's tables.
struct FontTables {
  QRawFont raw;
  QByteArray hmtx;
  qint64 scale = 0;  // the engine's 16.16 scale from font units to 26.6 pixels
  int metricsCount = 0;
};

bool ReadTables(const QFont& font, FontTables& tables) {
  // A bold or slanted face the family lacks is synthesized, which widens or leans its glyphs.
  if (font.weight() >= QFont::DemiBold || font.style() != QFont::StyleNormal) return false;
  if ((font.stretch() != QFont::AnyStretch && font.stretch() != QFont::Unstretched) ||
      font.letterSpacing() != 0 || font.wordSpacing() != 0 || font.capitalization() != QFont::MixedCase)
    return false;
  // The face the text engine takes for Latin text, already loaded for the dialog's first text.
  tables.raw = QRawFont::fromFont(font, QFontDatabase::Latin);
  const QRawFont& raw = tables.raw;
  if (!raw.isValid()) return false;
  const qint64 size = qRound64(raw.pixelSize() * 64);  // 26.6 pixels, as the engine asks for it
  if (size <= 0 || size % 64 != 0) return false;
  const QByteArray head = raw.fontTable("head");
  const QByteArray hhea = raw.fontTable("hhea");
  const QByteArray maxp = raw.fontTable("maxp");
  tables.hmtx = raw.fontTable("hmtx");
  // TrueType outlines (maxp 1.0), and no table that moves a glyph off its advance.
  if (head.size() < 54 || hhea.size() < 36 || maxp.size() < 6 || TableU16(maxp, 0) != 1) return false;
  for (const char* tag : {"GPOS", "kern", "fvar"})
    if (!raw.fontTable(tag).isEmpty()) return false;
  const int unitsPerEm = TableU16(head, 18);
  tables.metricsCount = TableU16(hhea, 34);  // glyphs past the last entry take its advance
  if (unitsPerEm <= 0 || tables.metricsCount <= 0 || tables.hmtx.size() < 4 * qsizetype{tables.metricsCount})
    return false;
  tables.scale = ((size << 16) + unitsPerEm / 2) / unitsPerEm;  // rounded, as the engine rounds it
  return true;
}

// Each glyph's advance scaled as the engine scales it (rounded), in 26.6; empty
// when the font lacks a character (another font would draw it).
std::vector<int> TableAdvances(const FontTables& tables, const QList<quint32>& glyphs) {
  std::vector<int> advances;
  advances.reserve(glyphs.size());
  for (quint32 glyph : glyphs) {
    if (glyph == 0) return {};
    const qint64 units = TableU16(tables.hmtx, 4 * std::min<qint64>(glyph, tables.metricsCount - 1));
    advances.push_back(static_cast<int>(((units * tables.scale + 32) / 64) >> 10));
  }
  return advances;
}

constexpr QStringView kLetters = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// Whether the text engine lays out the tables' advances (it does unless it rounds
// or hints them): the letter whose advance is furthest from a whole pixel tells,
// shaped alone.
bool EngineLaysOutTableAdvances(const QFont& font, const std::vector<int>& letterAdvances) {
  if (letterAdvances.size() != static_cast<std::size_t>(kLetters.size())) return false;
  auto offWhole = [](int advance) { return std::abs((advance & 63) - 32); };
  std::size_t probe = 0;
  for (std::size_t i = 1; i < letterAdvances.size(); ++i)
    if (offWhole(letterAdvances[i]) < offWhole(letterAdvances[probe])) probe = i;
  const qreal laidOut = QFontMetricsF(font).horizontalAdvance(QString(kLetters[probe]));
  return qRound64(laidOut * 64) == letterAdvances[probe];
}

// The tags of the substitution features that no shaper applies to horizontal
// text unless asked: vertical forms, widths, alternates, figures, cases.
bool AppliedOnlyWhenAsked(std::string_view t) {
  static constexpr std::string_view kTags[] = {
      "vert", "vrt2", "vrtr", "vkna", "hwid", "fwid", "pwid", "qwid", "twid", "jp78", "jp83", "jp90",
      "jp04", "nlck", "trad", "smpl", "expt", "hojo", "hkna", "ruby", "aalt", "salt", "dlig", "hlig",
      "hist", "swsh", "titl", "zero", "sups", "subs", "sinf", "ordn", "onum", "lnum", "pnum", "tnum",
      "case", "smcp", "c2sc", "pcap", "c2pc", "unic", "ornm", "nalt", "afrc", "ital"};
  if (std::find(std::begin(kTags), std::end(kTags), t) != std::end(kTags)) return true;
  auto digits = [&] { return std::isdigit(static_cast<unsigned char>(t[2])) && std::isdigit(static_cast<unsigned char>(t[3])); };
  return (t.substr(0, 2) == "ss" || t.substr(0, 2) == "cv") && digits();
}

// The glyphs a substitution the shaper applies to horizontal text may start at
// (sorted), in *glyphs; false when the table has a substitution that cannot be
// told so (context, chaining, reverse) or is malformed.
bool SubstitutedGlyphs(const QByteArray& gsub, std::vector<quint32>* glyphs) {
  glyphs->clear();
  if (gsub.isEmpty()) return true;
  const qsizetype n = gsub.size();
  auto u16 = [&](qsizetype at, int* value) {
    if (at < 0 || at + 2 > n) return false;
    *value = TableU16(gsub, at);
    return true;
  };
  int features = 0, lookups = 0, featureCount = 0, lookupCount = 0;
  if (!u16(6, &features) || !u16(8, &lookups) || !u16(features, &featureCount) || !u16(lookups, &lookupCount))
    return false;
  // The coverage of one subtable: the glyphs its substitutions start at.
  auto cover = [&](qsizetype subtable) {
    int coverage = 0, format = 0, count = 0;
    if (!u16(subtable + 2, &coverage) || !u16(subtable + coverage, &format) ||
        !u16(subtable + coverage + 2, &count))
      return false;
    const qsizetype list = subtable + coverage + 4;
    for (int i = 0; i < count; ++i) {
      int first = 0, last = 0;
      if (format == 1) {
        if (!u16(list + 2 * i, &first)) return false;
        last = first;
      } else if (format == 2) {
        if (!u16(list + 6 * i, &first) || !u16(list + 6 * i + 2, &last) || last < first) return false;
      } else {
        return false;
      }
      for (int g = first; g <= last; ++g) glyphs->push_back(static_cast<quint32>(g));
    }
    return true;
  };
  for (int f = 0; f < featureCount; ++f) {
    const qsizetype record = features + 2 + 6 * qsizetype{f};
    if (record + 6 > n) return false;
    if (AppliedOnlyWhenAsked(std::string_view(gsub.constData() + record, 4))) continue;
    int feature = 0, indexCount = 0;
    if (!u16(record + 4, &feature) || !u16(features + feature + 2, &indexCount)) return false;
    for (int i = 0; i < indexCount; ++i) {
      int index = 0, lookup = 0, type = 0, subtableCount = 0;
      if (!u16(features + feature + 4 + 2 * i, &index) || index >= lookupCount ||
          !u16(lookups + 2 + 2 * index, &lookup) || !u16(lookups + lookup, &type) ||
          !u16(lookups + lookup + 4, &subtableCount))
        return false;
      for (int s = 0; s < subtableCount; ++s) {
        int offset = 0;
        if (!u16(lookups + lookup + 6 + 2 * s, &offset)) return false;
        qsizetype subtable = lookups + lookup + offset;
        int subtableType = type;
        if (type == 7) {  // an extension: the real subtable at a 32-bit offset
          int high = 0, low = 0;
          if (!u16(subtable + 2, &subtableType) || !u16(subtable + 4, &high) || !u16(subtable + 6, &low))
            return false;
          subtable += (qsizetype{high} << 16) | low;
        }
        // Single, multiple, alternate and ligature substitutions start at a covered glyph.
        if (subtableType < 1 || subtableType > 4 || !cover(subtable)) return false;
      }
    }
  }
  std::sort(glyphs->begin(), glyphs->end());
  return true;
}

}  // namespace

std::vector<int> DesignAdvances(const QFont& font, QStringView text) {
  FontTables tables;
  if (!ReadTables(font, tables)) return {};
  const QList<quint32> glyphs = tables.raw.glyphIndexesForString(text.toString());
  if (glyphs.size() != text.size()) return {};
  return TableAdvances(tables, glyphs);
}

struct TableTextWidths::Tables : FontTables {
  QFont font;
  std::vector<quint32> substituted;  // sorted
  int overhang = 0;  // 26.6: how far any glyph's outline reaches past its advance, at most
};

TableTextWidths::TableTextWidths(const QFont& font) {
  auto tables = std::make_unique<Tables>();
  if (!ReadTables(font, *tables)) return;
  const std::vector<int> letters =
      TableAdvances(*tables, tables->raw.glyphIndexesForString(kLetters.toString()));
  if (!EngineLaysOutTableAdvances(font, letters)) return;
  if (!SubstitutedGlyphs(tables->raw.fontTable("GSUB"), &tables->substituted)) return;
  // The font's least right side bearing: no outline reaches further past its advance.
  const qint64 leastBearing = static_cast<qint16>(TableU16(tables->raw.fontTable("hhea"), 14));
  tables->overhang = static_cast<int>((std::max<qint64>(-leastBearing, 0) * tables->scale + 0xffff) >> 16);
  tables->font = font;
  tables_ = std::move(tables);
}

TableTextWidths::~TableTextWidths() = default;

int TableTextWidths::Advance(QStringView text) const {
  if (!tables_ || text.isEmpty()) return -1;
  for (QChar c : text) {
    // One line of characters that each stand for a glyph of their own: no tab, line
    // break or other control, no mark that may combine with the character before it.
    const QChar::Category category = c.category();
    if (c.isSurrogate() || c.isMark() || category == QChar::Other_Control || category == QChar::Other_Format ||
        category == QChar::Separator_Line || category == QChar::Separator_Paragraph)
      return -1;
  }
  const QList<quint32> glyphs = tables_->raw.glyphIndexesForString(text.toString());
  if (glyphs.size() != text.size()) return -1;
  for (quint32 glyph : glyphs)
    if (std::binary_search(tables_->substituted.begin(), tables_->substituted.end(), glyph)) return -1;
  const std::vector<int> advances = TableAdvances(*tables_, glyphs);
  if (advances.empty()) return -1;
  return std::accumulate(advances.begin(), advances.end(), 0);
}

TableTextWidths::Range TableTextWidths::Width(QStringView text) const {
  const int sum = Advance(text);
  if (sum < 0) return {};
  // The line is as wide as its advances, and the engine makes room for an outline
  // that reaches past them at the end, as it draws it: whole pixels either side.
  return {std::max((sum + 63) / 64 - 1, 0), (sum + tables_->overhang + 63) / 64 + 2};
}

int TableTextWidths::LaidOutWidth(QStringView text) const {
  const int sum = Advance(text);
  // A line's trailing spaces are left out of its width.
  if (sum < 0 || text.back().isSpace()) return -1;
  // The engine reads the last glyph's bearing from its hinted outline and pixel box
  // (so it may differ from the tables' by a pixel), and adds it where it is negative.
  const qreal bearing = QFontMetricsF(tables_->font).rightBearing(text.back());
  return (sum + std::max(-qRound(bearing * 64), 0) + 63) / 64;
}

QSize DialogBaseUnits(const QFont& font) { return DialogBaseUnits(font, TableTextWidths(font)); }

QSize DialogBaseUnits(const QFont& font, const TableTextWidths& widths) {
  const QFontMetrics metrics(font);
  const int advance = widths.Advance(kLetters);  // the 52 letters', 26.6
  // Where the tables do not tell, the letters are shaped, glyph by glyph.
  const int lettersWidth = advance >= 0 ? (advance + 32) >> 6 : metrics.horizontalAdvance(kLetters.toString());
  return {std::max((lettersWidth / 26 + 1) / 2, 1), std::max(metrics.height(), 1)};
}

}  // namespace platform::qt
