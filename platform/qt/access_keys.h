// A hidden window's access keys, taken off while it is hidden and given back
// when it shows again.
#pragma once

#include <QPointer>

#include <utility>
#include <vector>

class QAbstractButton;
class QLabel;
class QWidget;

namespace platform::qt {

// Qt matches every key press, in any window, against every access key that any
// window holds, hidden or not. The start dialog stays hidden while a lesson
// runs, and its access keys would cost each typed key that matching; a hidden
// window cannot take them anyway.
class HeldAccessKeys {
 public:
  // Takes the access keys off the buttons and labels of window.
  void Release(QWidget* window);
  // Gives them back, each button's from its text as it is now. Nothing when none is held.
  void Restore();

 private:
  std::vector<QPointer<QAbstractButton>> buttons_;
  std::vector<std::pair<QPointer<QLabel>, QPointer<QWidget>>> labels_;  // label and its buddy
};

}  // namespace platform::qt
