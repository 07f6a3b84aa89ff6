#include "platform/qt/appearance.h"

#include <QFontDatabase>
#include <QPixmap>
#include <QString>
#include <QStringList>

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

}  // namespace platform::qt
