// The dialog window of the Qt backend, laid out after a dialog template.
#pragma once

#include <QString>
#include <QWidget>

#include <cstdint>
#include <map>
#include <vector>

#include "platform/platform.h"
#include "platform/qt/post_function.h"

class QAction;
class QButtonGroup;
class QMenu;

namespace platform::qt {

class DialogWindow : public QWidget {
 public:
  DialogWindow(WindowId id, PostFunction post, const DialogTemplate& dialogTemplate,
               QWidget* owner);

  WindowId Id() const { return id_; }
  QWidget* Control(int controlId) const;
  std::vector<QAction*> MenuActions() const;

  QString ControlText(int controlId) const;
  void SetControlText(int controlId, const QString& text);
  bool IsChecked(int controlId) const;
  void SetChecked(int controlId, bool checked);
  void AppendMenuItem(std::uint32_t commandId, const QString& text);
  // Places the dialog and gives the focus to its first control that takes it.
  void PrepareFirstShow();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  struct Item {
    ControlTemplate control;
    QWidget* widget = nullptr;
  };

  void Build(const DialogTemplate& dialogTemplate);
  static QRect FitToContent(ControlKind kind, QWidget* widget, QRect box);
  void WireOrder();
  QWidget* MakeControl(const ControlTemplate& control, QButtonGroup*& group);
  QWidget* FocusTargetAfter(std::size_t index) const;
  void ShowMenu(const QPoint& globalPos);
  void PostCommand(int controlId, std::uint32_t notification);

  WindowId id_;
  PostFunction post_;
  std::vector<Item> items_;                   // in template order
  std::map<QObject*, std::size_t> labels_;    // labels with an access key, to their index
  QMenu* menu_ = nullptr;
  int defaultId_ = kIdOk;                     // what Enter sends when no push button has the focus
  bool shownBefore_ = false;
};

}  // namespace platform::qt
