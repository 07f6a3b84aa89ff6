// The look of the Qt backend's windows: the terminal's fixed-pitch font, the
// dialogs' UI font and the application icon.
#pragma once

#include <QFont>
#include <QIcon>

namespace platform::qt {

constexpr int kTerminalFontPixels = 16;  // pixel height of the terminal's fonts

// The terminal's family at a pixel height (kTerminalFontPixels when not positive).
QFont TerminalFont(int pixelHeight, bool fixedPitch);
// The dialogs' family at a point size (9 when not positive).
QFont DialogFont(int points);
// The application icon (32 x 32 and 16 x 16).
QIcon AppIcon();

}  // namespace platform::qt
