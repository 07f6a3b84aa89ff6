// The dialog window of the Qt backend, laid out after a dialog template.
#pragma once

#include <QString>
#include <QWidget>

#include <cstdint>
#include <map>
#include <vector>

#include "platform/platform.h"
#include "platform/qt/appearance.h"
#include "platform/qt/post_function.h"

class QAction;
class QButtonGroup;
class QMenu;

namespace platform::qt {

class DialogWindow : public QWidget {
 public:
  // How the controls' boxes are fitted to their texts: by each control's size hint
  // where bounds of it from the font's tables do not tell, or always by the hint.
  // The boxes are the same.
  enum class Fitting { ByBounds, BySizeHints };

  DialogWindow(WindowId id, PostFunction post, const DialogTemplate& dialogTemplate, QWidget* owner,
               Fitting fitting = Fitting::ByBounds);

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
  // The controls' widgets, in template order.
  std::vector<QWidget*> Controls() const;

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

  struct Chromes;  // a line's height and what a label needs beyond its text

  void Build(const DialogTemplate& dialogTemplate, Fitting fitting);
  // A control's box from its template, given the room its size hint asks for: a
  // control never gets less room than its text needs (an edit field only grows in
  // height; a group box and an icon keep their boxes).
  static QRect FitToHint(ControlKind kind, QWidget* widget, QRect box);
  static QRect FitToSize(ControlKind kind, QSize hint, QRect box);
  QRect FitToContent(ControlKind kind, QWidget* widget, QRect box, const TableTextWidths& widths,
                     Chromes& chromes);
  void MeasureChrome(Chromes& chromes);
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
