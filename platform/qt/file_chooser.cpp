#include "platform/qt/file_chooser.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

#include "platform/qt/appearance.h"

namespace platform::qt {
namespace {

// The dialog's result for an entry of the request: past Accepted and Rejected.
constexpr int kFirstActionResult = 100;

QString FromUtf8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QSettings Settings() { return QSettings(QStringLiteral("drilva"), QStringLiteral("drilva")); }

QStringList NameFilters(const FileChooserRequest& request) {
  QStringList filters;
  for (const auto& [name, patterns] : request.filters) {
    // Qt reads the patterns from the parentheses of the name; add them where the name has none.
    QString filter = FromUtf8(name);
    if (!filter.contains(QLatin1Char('('))) filter += QStringLiteral(" (") + FromUtf8(patterns) + QLatin1Char(')');
    filters << filter;
  }
  return filters;
}

// The request's entries as buttons in the dialog's button row, each ending the
// dialog with its own result.
void AddActionButtons(QFileDialog& dialog, const FileChooserRequest& request) {
  auto* buttons = dialog.findChild<QDialogButtonBox*>();
  for (std::size_t i = 0; i < request.actions.size() && buttons; ++i) {
    auto* button = buttons->addButton(FromUtf8(request.actions[i].label), QDialogButtonBox::ActionRole);
    button->setObjectName(QStringLiteral("chooserAction%1").arg(request.actions[i].id));
    const int result = kFirstActionResult + static_cast<int>(i);
    QObject::connect(button, &QPushButton::clicked, &dialog, [&dialog, result] { static_cast<QDialog&>(dialog).done(result); });
  }
}

}  // namespace

QString ChooserStartFolder(const FileChooserRequest& request) {
  if (!request.settingsKey.empty()) {
    QString last = Settings().value(FromUtf8(request.settingsKey)).toString();
    if (!last.isEmpty() && QFileInfo(last).isDir()) return last;
  }
  if (!request.dataFolder.empty()) {
    QString found = QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                           FromUtf8(request.dataFolder), QStandardPaths::LocateDirectory);
    if (!found.isEmpty()) return found;
  }
  return QDir::currentPath();
}

FileChoice RunFileChooser(const FileChooserRequest& request, QWidget* parent) {
  // Qt's own dialog, the same on every desktop, so that entries can be added to it.
  QFileDialog dialog(parent, FromUtf8(request.caption), ChooserStartFolder(request));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setNameFilters(NameFilters(request));
  dialog.setWindowIcon(AppIcon());
  AddActionButtons(dialog, request);

  const int result = dialog.exec();
  FileChoice choice;
  choice.outcome = FileChoice::Outcome::Cancelled;
  if (result >= kFirstActionResult &&
      result < kFirstActionResult + static_cast<int>(request.actions.size())) {
    choice.outcome = FileChoice::Outcome::Action;
    choice.action = request.actions[static_cast<std::size_t>(result - kFirstActionResult)].id;
  } else if (result == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
    const QString file = dialog.selectedFiles().first();
    choice.outcome = FileChoice::Outcome::Chosen;
    choice.path = QFile::encodeName(file).toStdString();
    if (!request.settingsKey.empty())
      Settings().setValue(FromUtf8(request.settingsKey), QFileInfo(file).absolutePath());
  }
  return choice;
}

}  // namespace platform::qt
