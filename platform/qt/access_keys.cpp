/*
 * Strips the access keys from a window's buttons and labels, remembering the widgets in guarded
 * pointers so that Restore skips any deleted meanwhile.
 */
#include "platform/qt/access_keys.h"

#include <QAbstractButton>
#include <QKeySequence>
#include <QLabel>
#include <QWidget>

namespace platform::qt {

void HeldAccessKeys::Release(QWidget* window) {
  for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
    // Also keeps a repeated Release from listing a button twice.
    if (button->shortcut().isEmpty()) continue;
    button->setShortcut(QKeySequence());
    buttons_.emplace_back(button);
  }
  for (QLabel* label : window->findChildren<QLabel*>()) {
    QWidget* buddy = label->buddy();
    if (!buddy) continue;
    // A label's key exists only while it has a buddy.
    label->setBuddy(nullptr);
    labels_.emplace_back(label, buddy);
  }
}

void HeldAccessKeys::Restore() {
  // A text set while hidden has already given its button the key it names.
  for (const QPointer<QAbstractButton>& button : buttons_)
    if (button && button->shortcut().isEmpty())
      button->setShortcut(QKeySequence::mnemonic(button->text()));
  for (const auto& [label, buddy] : labels_)
    if (label && buddy) label->setBuddy(buddy);
  // Emptied so that a second Restore does nothing.
  buttons_.clear();
  labels_.clear();
}

}  // namespace platform::qt
