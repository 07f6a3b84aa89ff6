// The dialogs' look: the font's advances read from its tables against what Qt's
// text engine lays out, the dialog units made of them, the icon read from its
// XPM rows, and the application's font left as it was by a dialog's creation.
#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QImage>
#include <QLineEdit>
#include <QString>

#include <numeric>
#include <vector>

#include "platform/qt/appearance.h"
#include "res/resources.h"
#include "tests/qt/qt_test_support.h"

namespace {

using platform::qt::DesignAdvances;
using platform::qt::DialogBaseUnits;
using platform::qt::ImageFromXpm;
using platform::qt::TableTextWidths;

const QString kLetters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");

QFont Font(const char* family, int pixels) {
  QFont font{QString::fromLatin1(family)};
  font.setPixelSize(pixels);
  return font;
}

bool Installed(const char* family) {
  return QFontDatabase::families().contains(QString::fromLatin1(family), Qt::CaseInsensitive);
}

// The dialog units as the letters shaped by Qt give them.
QSize ShapedBaseUnits(const QFont& font) {
  const QFontMetrics metrics(font);
  return {std::max((metrics.horizontalAdvance(kLetters) / 26 + 1) / 2, 1), std::max(metrics.height(), 1)};
}

class AppearanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qttest::EnsureApplication();
    if (!Installed("IPAPGothic")) GTEST_SKIP() << "IPAPGothic is not installed";
  }
};

// The fonts' tables give, glyph by glyph, the advances Qt lays out (a sixty-fourth
// of a pixel off is a failure), over the sizes a dialog font takes and more,
// Latin letters and the start dialog's Japanese texts alike.
TEST_F(AppearanceTest, TableAdvancesAreTheLaidOutOnes) {
  const QString texts[] = {kLetters, QStringLiteral("開始番号(&K)順序正逆ランダム学習の記録復習実行終了")};
  for (const char* family : {"IPAPGothic", "IPAGothic"}) {
    if (!Installed(family)) continue;
    for (int pixels = 6; pixels <= 40; ++pixels) {
      const QFont font = Font(family, pixels);
      const QFontMetricsF metrics(font);
      for (const QString& text : texts) {
        SCOPED_TRACE(testing::Message() << family << " " << pixels << " px: " << text.toStdString());
        const std::vector<int> advances = DesignAdvances(font, text);
        ASSERT_EQ(advances.size(), static_cast<std::size_t>(text.size()));
        for (qsizetype i = 0; i < text.size(); ++i)
          EXPECT_EQ(advances[i], qRound(metrics.horizontalAdvance(text[i]) * 64)) << "at " << i;
        EXPECT_EQ(std::accumulate(advances.begin(), advances.end(), 0),
                  qRound(metrics.horizontalAdvance(text) * 64));
      }
    }
  }
}

// Where the tables do not give what is laid out, nothing is read from them, and
// the dialog units still come out as the shaped letters give them.
TEST_F(AppearanceTest, FontsTheTablesDoNotDescribeAreShaped) {
  QFont bold = Font("IPAPGothic", 12);
  bold.setBold(true);  // the family has no bold face: it is synthesized, wider
  QFont italic = Font("IPAPGothic", 12);
  italic.setItalic(true);
  QFont spaced = Font("IPAPGothic", 12);
  spaced.setLetterSpacing(QFont::AbsoluteSpacing, 1);
  struct Case {
    const char* name;
    QFont font;
    QString text;
  } cases[] = {
      {"synthesized bold", bold, kLetters},
      {"synthesized italic", italic, kLetters},
      {"letter spacing", spaced, kLetters},
      {"a character the font lacks", Font("IPAPGothic", 12), QStringLiteral("abc\u0E01")},
      {"kerning pairs (kern and GPOS)", Font("DejaVu Sans", 12), kLetters},
      {"a positioning table alone (GPOS)", Font("DejaVu Sans Mono", 12), kLetters},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!Installed(c.font.family().toLatin1().constData())) continue;
    EXPECT_TRUE(DesignAdvances(c.font, c.text).empty());
    EXPECT_EQ(DialogBaseUnits(c.font), ShapedBaseUnits(c.font));
  }
}

TEST_F(AppearanceTest, DialogUnitsAreTheShapedLettersOnes) {
  for (const char* family : {"IPAPGothic", "IPAGothic"}) {
    if (!Installed(family)) continue;
    for (int pixels = 6; pixels <= 60; ++pixels) {
      const QFont font = Font(family, pixels);
      SCOPED_TRACE(testing::Message() << family << " " << pixels << " px");
      ASSERT_FALSE(DesignAdvances(font, kLetters).empty()) << "the font is read from its tables";
      ASSERT_GE(TableTextWidths(font).Advance(kLetters), 0) << "the letters' advances come from the tables";
      EXPECT_EQ(DialogBaseUnits(font), ShapedBaseUnits(font));
    }
  }
  // The start dialog's font on the test's 96 dpi screen (as on the X server's).
  EXPECT_EQ(DialogBaseUnits(platform::qt::DialogFont(9)), QSize(7, 13));
}

// A line's width from the tables bounds the one Qt lays it out in, closely (an "f"
// at the end reaches past its advance, the furthest of IPA's glyphs, and Qt makes
// room for that), and
// where a text may be laid out otherwise the tables tell nothing:
// IPA's fonts join a kana with a following sound mark (a substitution starting at
// the kana), a mark combines, a tab and a line break are not one line of glyphs.
TEST_F(AppearanceTest, LineWidthsFromTheTablesAreTheLaidOutOnesOrNone) {
  const QString laidOut[] = {QStringLiteral("開始番号(&K)"), QStringLiteral("ランダム(R)"),
                             QStringLiteral("学習の記録(H)"), QStringLiteral("Drilva Version 1.8"),
                             QStringLiteral("OK"), QStringLiteral("Half")};
  for (const char* family : {"IPAPGothic", "IPAGothic"}) {
    if (!Installed(family)) continue;
    for (int pixels : {8, 11, 12, 13, 16, 21, 27, 40, 60}) {
      SCOPED_TRACE(testing::Message() << family << " " << pixels << " px");
      const QFont font = Font(family, pixels);
      const TableTextWidths widths(font);
      const QFontMetrics metrics(font);
      for (const QString& text : laidOut) {
        const TableTextWidths::Range range = widths.Width(text);
        const int width = metrics.size(0, text).width();
        EXPECT_LE(range.least, width) << text.toStdString();
        EXPECT_GE(range.most, width) << text.toStdString();
        EXPECT_LE(range.most - range.least, pixels / 8 + 4) << text.toStdString();
      }
      for (const QString& text : {QString(), QStringLiteral("カナ"), QStringLiteral("か\u3099"),
                                  QStringLiteral("a\tb"), QStringLiteral("a\nb"), QStringLiteral("abc\u0E01")})
        EXPECT_EQ(widths.Width(text).most, -1) << text.toStdString();
    }
  }
  QFont bold = Font("IPAPGothic", 12);
  bold.setBold(true);
  EXPECT_EQ(TableTextWidths(bold).Width(u"OK").most, -1) << "a synthesized bold";
  if (Installed("DejaVu Sans")) {
    EXPECT_EQ(TableTextWidths(Font("DejaVu Sans", 12)).Width(u"OK").most, -1) << "kerning";
  }
}

// The width a line is laid out in, from the tables and its last glyph's bearing, is
// Qt's to the pixel, in the sizes where the tables' bounds leave a pixel or two
// open: texts ending in an outline that reaches past its advance ("f", "K", a
// parenthesis) or not, Latin or Japanese, with inner spaces; where the bounds tell
// nothing, or the text ends in a space (left out of a line's width), nothing.
TEST_F(AppearanceTest, LaidOutWidthsAreQtsOrNone) {
  const QString laidOut[] = {QStringLiteral("開始番号(&K)"), QStringLiteral("開始番号(K)"), QStringLiteral("実行"),
                             QStringLiteral("Drilva Version 1.8"), QStringLiteral("OK"),
                             QStringLiteral("Half"), QStringLiteral("of"), QStringLiteral(" j"),
                             QStringLiteral("学習の記録(H)")};
  for (const char* family : {"IPAPGothic", "IPAGothic"}) {
    if (!Installed(family)) continue;
    for (int pixels = 6; pixels <= 48; ++pixels) {
      SCOPED_TRACE(testing::Message() << family << " " << pixels << " px");
      const QFont font = Font(family, pixels);
      const TableTextWidths widths(font);
      const QFontMetrics metrics(font);
      for (const QString& text : laidOut)
        EXPECT_EQ(widths.LaidOutWidth(text), metrics.size(0, text).width()) << text.toStdString();
      for (const QString& text : {QString(), QStringLiteral("OK "), QStringLiteral("カナ"), QStringLiteral("a\tb")})
        EXPECT_EQ(widths.LaidOutWidth(text), -1) << text.toStdString();
    }
  }
}

// Our icon read from its rows is the picture Qt's XPM reader makes of it.
TEST(AppIcon, XpmRowsReadAsQtReadsThem) {
  qttest::EnsureApplication();
  for (int size : {32, 16}) {
    SCOPED_TRACE(size);
    const char* const* xpm = res::AppIconXpm(size);
    const QImage ours = ImageFromXpm(xpm);
    ASSERT_FALSE(ours.isNull());
    EXPECT_EQ(ours, QImage(xpm).convertToFormat(QImage::Format_ARGB32));
  }
}

TEST(AppIcon, OtherXpmFormsAreLeftToQt) {
  const char* const twoPerPixel[] = {"2 1 2 2", "aa c #000000", "bb c #FFFFFF", "aabb"};
  const char* const namedColour[] = {"2 1 2 1", "a c black", "b c #FFFFFF", "ab"};
  const char* const unknownKey[] = {"2 1 2 1", "a c #000000", "b c #FFFFFF", "ac"};
  const char* const shortRow[] = {"2 1 2 1", "a c #000000", "b c #FFFFFF", "a"};
  for (const char* const* xpm : {twoPerPixel, namedColour, unknownKey, shortRow})
    EXPECT_TRUE(ImageFromXpm(xpm).isNull()) << xpm[0] << " / " << xpm[1] << " / " << xpm[3];
  const char* const plain[] = {"2 1 2 1", "a c None", "b c #12AB34", "ab"};
  const QImage image = ImageFromXpm(plain);
  ASSERT_EQ(image.size(), QSize(2, 1));
  EXPECT_EQ(image.pixel(0, 0), qRgba(0, 0, 0, 0));
  EXPECT_EQ(image.pixel(1, 0), qRgb(0x12, 0xAB, 0x34));
}

}  // namespace
