#include "platform/qt/appearance.h"

#include <QPixmap>
#include <QString>

#include "res/resources.h"

namespace platform::qt {
namespace {

constexpr int kDefaultDialogPoints = 9;  // the dialogs' font when a template gives none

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

QIcon AppIcon() {
  QIcon icon;
  icon.addPixmap(QPixmap(res::AppIconXpm(32)));
  icon.addPixmap(QPixmap(res::AppIconXpm(16)));
  return icon;
}

QFont DialogFont(int points) {
  QFont font;
  font.setFamilies({QStringLiteral("IPAPGothic"), QStringLiteral("IPAGothic"),
                    QStringLiteral("Noto Sans CJK JP")});
  font.setPointSize(points > 0 ? points : kDefaultDialogPoints);
  return font;
}

}  // namespace platform::qt
