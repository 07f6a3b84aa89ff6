// The look of the Qt backend's windows: the terminal's fixed-pitch font, the
// dialogs' UI font, the dialogs' units and the application icon.
#pragma once

#include <QFont>
#include <QIcon>
#include <QImage>
#include <QSize>
#include <QStringView>

#include <memory>
#include <vector>

namespace platform::qt {

constexpr int kTerminalFontPixels = 16;  // pixel height of the terminal's fonts

// The terminal's family at a pixel height (kTerminalFontPixels when not positive).
QFont TerminalFont(int pixelHeight, bool fixedPitch);
// The dialogs' family at a point size (9 when not positive).
QFont DialogFont(int points);
// The advance of each character of the text in the font at its size, in 1/64
// pixel, read from the font's own tables (TrueType outlines: the horizontal
// metrics, as the font engine scales them) without shaping or loading a glyph.
// Empty when the tables do not give what the text engine lays out: no such
// tables, positioning or variation tables (kerning, other instances), a style
// the engine synthesizes, a size that is not a whole number of pixels, or a
// character the font lacks.
std::vector<int> DesignAdvances(const QFont& font, QStringView text);

// The widths the text engine lays lines of text out in, in a font, read from the
// font's tables without shaping the texts: for fonts whose advances DesignAdvances
// gives and the engine lays out as they are (one letter shaped alone tells), and
// texts no substitution of the font may change.
class TableTextWidths {
 public:
  explicit TableTextWidths(const QFont& font);
  ~TableTextWidths();
  TableTextWidths(const TableTextWidths&) = delete;
  TableTextWidths& operator=(const TableTextWidths&) = delete;

  // Whole pixels; -1 each when not known.
  struct Range {
    int least = -1;
    int most = -1;
  };
  // Bounds of the width of the text laid out as one line: its advances, and room
  // for an outline that reaches past them, with a pixel or two for the engine's
  // rounding; not known for an empty text, a control
  // character or line break, a combining mark, a character outside the font, or
  // one a substitution of the font may start at.
  Range Width(QStringView text) const;
  // The advances of the text's glyphs added up, in 1/64 pixel, as the engine lays
  // them out; -1 where Width tells nothing.
  int Advance(QStringView text) const;
  // The width the text engine lays the text out in as one line, whole pixels: its
  // advances, and the room the engine makes for the last glyph's outline reaching
  // past its advance, which it takes from that glyph as it hints it (so the glyph is
  // loaded). -1 where Width tells nothing, or for a text that ends in a space.
  int LaidOutWidth(QStringView text) const;

 private:
  struct Tables;
  std::unique_ptr<Tables> tables_;  // null when the font's tables cannot tell
};

// What a dialog unit is made of: the average advance of the Latin letters in
// the font (a unit across is a quarter of it) and the font's line height (a
// unit down is an eighth of it), in pixels, at least 1 each.
QSize DialogBaseUnits(const QFont& font);
// The same, with the font's table widths at hand (made for that font).
QSize DialogBaseUnits(const QFont& font, const TableTextWidths& widths);

// The picture of an XPM image of one character a pixel whose colours are
// "#RRGGBB" or "None", read straight from its rows; a null image for any other
// XPM (QPixmap reads those).
QImage ImageFromXpm(const char* const* xpm);

// The application icon (32 x 32 and 16 x 16).
QIcon AppIcon();

}  // namespace platform::qt
