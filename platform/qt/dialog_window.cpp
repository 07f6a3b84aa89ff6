#include "platform/qt/dialog_window.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>
#include <functional>

#include "platform/qt/appearance.h"

namespace platform::qt {

namespace {

Qt::WindowFlags DialogFlags(const DialogTemplate& t, QWidget* owner) {
  Qt::WindowFlags flags = (owner || !t.listedInTaskbar) ? Qt::Dialog : Qt::Window;
  return flags | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
         Qt::WindowCloseButtonHint;
}

// Makes a font the application's for as long as it lives, then gives the
// application its font back. (Qt then counts that font as the program's choice:
// a change of the desktop's font during the run no longer reaches the windows
// that take the application's font.)
class ScopedApplicationFont {
 public:
  explicit ScopedApplicationFont(const QFont& font)
      : previous_(QApplication::font()), changed_(font != previous_) {
    if (changed_) QApplication::setFont(font);
  }
  ~ScopedApplicationFont() {
    if (changed_) QApplication::setFont(previous_);
  }
  ScopedApplicationFont(const ScopedApplicationFont&) = delete;
  ScopedApplicationFont& operator=(const ScopedApplicationFont&) = delete;

 private:
  QFont previous_;
  bool changed_;
};

// A text as a button shows it, an access key's "&" left out; empty for an "&&" or
// a last "&", which the text engine may show or not.
QString ShownText(const QString& text) {
  QString shown;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == QLatin1Char('&')) {
      if (++i == text.size() || text[i] == QLatin1Char('&')) return {};
    }
    shown += text[i];
  }
  return shown;
}

// Push and radio buttons that tell the size their hints give a text of a size, as
// those hints ask their style for it, without laying the text out.
class DialogPushButton : public QPushButton {
 public:
  using QPushButton::QPushButton;
  QSize HintForText(QSize text) const {
    ensurePolished();
    QStyleOptionButton option;
    initStyleOption(&option);
    option.rect.setSize(text);
    return style()->sizeFromContents(QStyle::CT_PushButton, &option, text, this);
  }
};

class DialogRadioButton : public QRadioButton {
 public:
  using QRadioButton::QRadioButton;
  QSize HintForText(QSize text) const {
    ensurePolished();
    QStyleOptionButton option;
    initStyleOption(&option);
    return style()->sizeFromContents(QStyle::CT_RadioButton, &option, text, this);
  }
};

bool TakesFocus(ControlKind kind) {
  return kind == ControlKind::PushButton || kind == ControlKind::Edit ||
         kind == ControlKind::RadioButton;
}

}  // namespace

DialogWindow::DialogWindow(WindowId id, PostFunction post, const DialogTemplate& dialogTemplate,
                           QWidget* owner, Fitting fitting)
    : QWidget(owner, DialogFlags(dialogTemplate, owner)), id_(id), post_(std::move(post)) {
  setAttribute(Qt::WA_QuitOnClose, false);
  // While the dialog is shown its owner takes no input.
  if (owner) setWindowModality(Qt::WindowModal);
  setWindowTitle(QString::fromStdString(dialogTemplate.caption));
  setFont(DialogFont(dialogTemplate.fontPoints));
  Build(dialogTemplate, fitting);
}

// The height of one line of text in the dialog's font; how much more a radio
// button's hint counts for its text (the style's room for a disabled text's
// etching); and what a plain label needs beyond its text (its margins), measured
// on a label of one letter. -1 until measured.
struct DialogWindow::Chromes {
  int lineHeight = -1;
  QSize radioText;  // what a radio button's hint takes its text's size to be, beyond it
  int labelExtra = -1;
  int labelHeight = -1;
};

void DialogWindow::Build(const DialogTemplate& t, Fitting fitting) {
  // Dialog units: a quarter of the font's average letter width, an eighth of its height.
  const TableTextWidths widths(font());
  const QSize base = DialogBaseUnits(font(), widths);
  const int baseX = base.width();
  const int baseY = base.height();
  auto px = [baseX](int du) { return (du * baseX + 2) / 4; };
  auto py = [baseY](int du) { return (du * baseY + 4) / 8; };

  Chromes chromes;
  QButtonGroup* group = nullptr;
  int right = px(t.width);
  int bottom = py(t.height);
  for (const ControlTemplate& c : t.controls) {
    QWidget* w = MakeControl(c, group);
    const QRect templateBox(px(c.x), py(c.y), px(c.width), py(c.height));
    const QRect box = fitting == Fitting::BySizeHints ? FitToHint(c.kind, w, templateBox)
                                                      : FitToContent(c.kind, w, templateBox, widths, chromes);
    w->setGeometry(box);
    right = std::max(right, box.right() + 1 + px(4));
    bottom = std::max(bottom, box.bottom() + 1 + py(4));
    items_.push_back({c, w});
  }
  setFixedSize(right, bottom);
  WireOrder();
}

QRect DialogWindow::FitToHint(ControlKind kind, QWidget* w, QRect box) {
  if (kind == ControlKind::GroupBox || kind == ControlKind::Icon) return box;
  return FitToSize(kind, w->sizeHint(), box);
}

QRect DialogWindow::FitToSize(ControlKind kind, QSize hint, QRect box) {
  // Adapted to the toolkit: a control never gets less room than its text needs.
  if (kind != ControlKind::Edit && hint.width() > box.width()) box.setWidth(hint.width());
  if (hint.height() > box.height()) {
    const int grow = hint.height() - box.height();
    box.adjust(0, -grow / 2, 0, grow - grow / 2);
  }
  return box;
}

void DialogWindow::MeasureChrome(Chromes& chromes) {
  if (chromes.lineHeight >= 0) return;
  const QString oneLetter = QStringLiteral("X");
  const QSize text = QFontMetrics(font()).size(Qt::TextShowMnemonic, oneLetter);
  chromes.lineHeight = text.height();
  // A radio button measures its text as the style places a disabled one.
  chromes.radioText = style()->itemTextRect(QFontMetrics(font()), QRect(), Qt::TextShowMnemonic, false, oneLetter)
                          .size() - text;
  // A plain label's hint is its text's size and its margins (a label with another
  // margin, indent, alignment or frame is not fitted by it).
  QLabel probe(this);
  probe.setTextFormat(Qt::PlainText);
  probe.setText(oneLetter);
  const QSize hint = probe.sizeHint();
  chromes.labelExtra = hint.width() - text.width();
  chromes.labelHeight = hint.height();
}

QRect DialogWindow::FitToContent(ControlKind kind, QWidget* w, QRect box, const TableTextWidths& widths,
                                 Chromes& chromes) {
  // A size hint lays out the control's text, which loads each of its glyphs. The
  // text's width from the font's tables, within a pixel or two, bounds it, and the
  // control's style gives the size for a text of a width as the hint asks it (the
  // larger the text, the larger the size): where the bounds already fit the box, or
  // agree on the size it grows to, that is the box; where they do not, the text's
  // laid-out width (the tables' advances and its last glyph's overhang, one glyph
  // loaded) is.
  QString most, least;  // the texts as they may show: with an access key's "&" and without
  const QString* shown = &least;  // the one the control shows now
  std::function<QSize(int)> hintFor;  // the hint for a text of a width
  if (auto* button = dynamic_cast<DialogPushButton*>(w); button && kind == ControlKind::PushButton) {
    if (button->autoDefault() || button->menu() || !button->icon().isNull()) return FitToHint(kind, w, box);
    most = least = ShownText(button->text());
    hintFor = [button, &chromes](int width) { return button->HintForText(QSize(width, chromes.lineHeight)); };
  } else if (auto* radio = dynamic_cast<DialogRadioButton*>(w); radio && kind == ControlKind::RadioButton) {
    if (!radio->icon().isNull() || radio->style() != style()) return FitToHint(kind, w, box);
    most = least = ShownText(radio->text());
    hintFor = [radio, &chromes](int width) {
      return radio->HintForText(QSize(width, chromes.lineHeight) + chromes.radioText);
    };
  } else if (auto* label = qobject_cast<QLabel*>(w); label && kind == ControlKind::Label) {
    if (label->textFormat() != Qt::PlainText || label->wordWrap() || label->frameWidth() != 0 ||
        label->margin() != 0 || label->indent() >= 0 || !label->contentsMargins().isNull() ||
        label->alignment() != (Qt::AlignLeft | Qt::AlignVCenter) || !label->pixmap().isNull())
      return FitToHint(kind, w, box);
    // A label shows its access key's "&" until it has a control to lead to.
    most = label->text();
    least = ShownText(most);
    if (!label->buddy()) shown = &most;
    hintFor = [&chromes](int width) { return QSize(width + chromes.labelExtra, chromes.labelHeight); };
  } else {
    return FitToHint(kind, w, box);
  }
  const int mostWidth = (w->font() == font() && !least.isEmpty()) ? widths.Width(most).most : -1;
  const int leastWidth = mostWidth < 0 ? -1 : widths.Width(least).least;
  if (leastWidth < 0) return FitToHint(kind, w, box);
  MeasureChrome(chromes);
  const QSize atMost = hintFor(mostWidth), atLeast = hintFor(leastWidth);
  if (atMost.width() <= box.width() || atLeast == atMost) return FitToSize(kind, atMost, box);
  const int laidOut = widths.LaidOutWidth(*shown);
  if (laidOut < 0) return FitToHint(kind, w, box);
  return FitToSize(kind, hintFor(laidOut), box);
}

void DialogWindow::WireOrder() {
  // Creation order is tab order; group boxes lie under the controls they frame.
  QWidget* previous = nullptr;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    const Item& item = items_[i];
    if (item.control.kind == ControlKind::GroupBox) item.widget->lower();
    if (labels_.count(item.widget)) {
      if (QWidget* target = FocusTargetAfter(i)) static_cast<QLabel*>(item.widget)->setBuddy(target);
    }
    if (TakesFocus(item.control.kind)) {
      if (previous) setTabOrder(previous, item.widget);
      previous = item.widget;
    }
  }
}

QWidget* DialogWindow::MakeControl(const ControlTemplate& c, QButtonGroup*& group) {
  const QString text = QString::fromStdString(c.text);
  const Qt::FocusPolicy focus = (c.flags & kTabStop) ? Qt::StrongFocus : Qt::ClickFocus;
  const int id = c.id;
  if (c.flags & kGroupStart) group = nullptr;
  switch (c.kind) {
    case ControlKind::PushButton: {
      auto* button = new DialogPushButton(text, this);
      button->setAutoDefault(false);
      button->setDefault(c.flags & kDefaultButton);
      if (c.flags & kDefaultButton) defaultId_ = id;
      button->setFocusPolicy(focus);
      QObject::connect(button, &QPushButton::clicked, this, [this, id] { PostCommand(id, kClicked); });
      return button;
    }
    case ControlKind::Edit: {
      QLineEdit* edit = nullptr;
      {
        // A line edit lays out its text once in the application's font before it takes
        // the dialog's: with the dialog's font as the application's meanwhile, that first
        // layout loads no font of its own.
        const ScopedApplicationFont dialogFont(font());
        edit = new QLineEdit(text, this);
      }
      edit->setFrame(c.flags & kBorder);
      edit->setFocusPolicy(focus);
      edit->installEventFilter(this);
      // User edits only: the program's own SetControlText notifies nothing.
      QObject::connect(edit, &QLineEdit::textEdited, this, [this, id] { PostCommand(id, kChanged); });
      return edit;
    }
    case ControlKind::RadioButton: {
      auto* radio = new DialogRadioButton(text, this);
      radio->setFocusPolicy(focus);
      if (!group) {
        group = new QButtonGroup(this);
        group->setExclusive(true);
      }
      group->addButton(radio);
      QObject::connect(radio, &QRadioButton::clicked, this, [this, id] { PostCommand(id, kClicked); });
      return radio;
    }
    case ControlKind::GroupBox: {
      auto* box = new QGroupBox(text, this);
      box->setFocusPolicy(Qt::NoFocus);
      box->setAttribute(Qt::WA_TransparentForMouseEvents);
      return box;
    }
    case ControlKind::Icon: {
      auto* icon = new QLabel(this);
      icon->setPixmap(AppIcon().pixmap(32, 32));
      icon->setAlignment(Qt::AlignCenter);
      icon->setFocusPolicy(Qt::NoFocus);
      return icon;
    }
    case ControlKind::Label:
    default: {
      auto* label = new QLabel(this);
      label->setTextFormat(Qt::PlainText);  // a text from outside is never markup
      label->setText(text);
      label->setFocusPolicy(Qt::NoFocus);
      if (text.contains(QLatin1Char('&'))) {
        labels_[label] = items_.size();
        label->installEventFilter(this);
      }
      return label;
    }
  }
}

QWidget* DialogWindow::FocusTargetAfter(std::size_t index) const {
  for (std::size_t i = index + 1; i < items_.size(); ++i)
    if (TakesFocus(items_[i].control.kind)) return items_[i].widget;
  return nullptr;
}

QWidget* DialogWindow::Control(int controlId) const {
  if (controlId < 0) return nullptr;
  for (const Item& item : items_)
    if (item.control.id == controlId) return item.widget;
  return nullptr;
}

QString DialogWindow::ControlText(int controlId) const {
  QWidget* w = Control(controlId);
  if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->text();
  if (auto* button = qobject_cast<QAbstractButton*>(w)) return button->text();
  if (auto* label = qobject_cast<QLabel*>(w)) return label->text();
  if (auto* box = qobject_cast<QGroupBox*>(w)) return box->title();
  return {};
}

void DialogWindow::SetControlText(int controlId, const QString& text) {
  QWidget* w = Control(controlId);
  if (auto* edit = qobject_cast<QLineEdit*>(w)) edit->setText(text);
  else if (auto* button = qobject_cast<QAbstractButton*>(w)) button->setText(text);
  else if (auto* label = qobject_cast<QLabel*>(w)) label->setText(text);
  else if (auto* box = qobject_cast<QGroupBox*>(w)) box->setTitle(text);
}

bool DialogWindow::IsChecked(int controlId) const {
  auto* button = qobject_cast<QAbstractButton*>(Control(controlId));
  return button && button->isCheckable() && button->isChecked();
}

void DialogWindow::SetChecked(int controlId, bool checked) {
  auto* button = qobject_cast<QAbstractButton*>(Control(controlId));
  if (!button || !button->isCheckable()) return;
  if (checked) {
    button->setChecked(true);
    return;
  }
  // An exclusive group refuses to uncheck its checked button: lift that for the change.
  QButtonGroup* group = button->group();
  bool exclusive = group && group->exclusive();
  bool autoExclusive = button->autoExclusive();
  if (group) group->setExclusive(false);
  button->setAutoExclusive(false);
  button->setChecked(false);
  button->setAutoExclusive(autoExclusive);
  if (group) group->setExclusive(exclusive);
}

void DialogWindow::AppendMenuItem(std::uint32_t commandId, const QString& text) {
  if (!menu_) menu_ = new QMenu(this);
  QAction* action = menu_->addAction(text);
  QObject::connect(action, &QAction::triggered, this, [this, commandId] {
    Message m;
    m.window = id_;
    m.type = MessageType::SysCommand;
    m.code = commandId;
    post_(m);
  });
}

std::vector<QWidget*> DialogWindow::Controls() const {
  std::vector<QWidget*> widgets;
  for (const Item& item : items_) widgets.push_back(item.widget);
  return widgets;
}

std::vector<QAction*> DialogWindow::MenuActions() const {
  std::vector<QAction*> actions;
  if (menu_)
    for (QAction* a : menu_->actions()) actions.push_back(a);
  return actions;
}

void DialogWindow::PrepareFirstShow() {
  if (shownBefore_) return;
  shownBefore_ = true;
  QRect area;
  if (QWidget* owner = parentWidget(); owner && owner->isVisible()) {
    area = owner->frameGeometry();
  } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
    area = screen->availableGeometry();
  }
  if (area.isValid()) move(area.center() - QPoint(width() / 2, height() / 2));
  for (const Item& item : items_) {
    if (TakesFocus(item.control.kind) && (item.control.flags & kTabStop)) {
      item.widget->setFocus(Qt::OtherFocusReason);
      break;
    }
  }
}

bool DialogWindow::eventFilter(QObject* watched, QEvent* event) {
  // A label's access key moves the focus to the control after it (a radio group's
  // checked button), without pressing anything.
  if (event->type() == QEvent::Shortcut && labels_.count(watched)) {
    QWidget* target = FocusTargetAfter(labels_[watched]);
    if (auto* radio = qobject_cast<QAbstractButton*>(target); radio && radio->group()) {
      if (QAbstractButton* checked = radio->group()->checkedButton()) target = checked;
    }
    if (target) target->setFocus(Qt::ShortcutFocusReason);
    return true;
  }
  // The Menu key in the edit field opens the dialog's menu, as everywhere else.
  if (event->type() == QEvent::ContextMenu && qobject_cast<QLineEdit*>(watched)) {
    auto* menuEvent = static_cast<QContextMenuEvent*>(event);
    if (menuEvent->reason() == QContextMenuEvent::Keyboard && menu_) {
      ShowMenu(menuEvent->globalPos());
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void DialogWindow::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  const auto mods = event->modifiers() & ~Qt::KeypadModifier;
  if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !(mods & Qt::AltModifier)) {
    int id = defaultId_;
    // Enter presses the push button that has the focus, else the default one.
    if (auto* button = qobject_cast<QPushButton*>(focusWidget())) {
      for (const Item& item : items_)
        if (item.widget == button) id = item.control.id;
    }
    PostCommand(id, kClicked);
  } else if (key == Qt::Key_Escape && mods == Qt::NoModifier) {
    PostCommand(kIdCancel, kClicked);
  } else if (key == Qt::Key_Menu || (key == Qt::Key_F10 && mods == Qt::ShiftModifier)) {
    QWidget* anchor = focusWidget() ? focusWidget() : this;
    ShowMenu(anchor->mapToGlobal(anchor->rect().center()));
  } else {
    QWidget::keyPressEvent(event);
    return;
  }
  event->accept();
}

void DialogWindow::contextMenuEvent(QContextMenuEvent* event) { ShowMenu(event->globalPos()); }

void DialogWindow::ShowMenu(const QPoint& globalPos) {
  if (menu_ && !menu_->isEmpty()) menu_->popup(globalPos);
}

void DialogWindow::closeEvent(QCloseEvent* event) {
  event->ignore();
  Message m;
  m.window = id_;
  m.type = MessageType::Close;
  post_(m);
}

void DialogWindow::PostCommand(int controlId, std::uint32_t notification) {
  Message m;
  m.window = id_;
  m.type = MessageType::Command;
  m.code = static_cast<std::uint32_t>(controlId);
  m.notification = notification;
  post_(m);
}

}  // namespace platform::qt
