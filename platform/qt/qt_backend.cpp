#include "platform/qt/qt_backend.h"

#include "platform/qt/history_window.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMessageBox>
#include <QMetaObject>
#include <QObject>
#include <QWidget>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/encoding.h"
#include "platform/qt/event_sound.h"
#include "platform/qt/file_chooser.h"
#include "platform/qt/visible_bell.h"
#include "platform/qt/table_maker_dialog.h"
#include "res/resources.h"

namespace platform::qt {
namespace {

// Gives the keyboard back to a window when a box it opened has closed.
void TakeBackFocus(QWidget* window) {
  if (!window || !window->isVisible()) return;
  window->raise();
  window->activateWindow();
}

QString FromUtf8(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

Qt::WindowFlags PlainWindowFlags(bool minimizeBox) {
  // A caption with the system menu and the close box; no sizing, no maximize box.
  Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (minimizeBox) flags |= Qt::WindowMinimizeButtonHint;
  return flags;
}

QMessageBox::Icon BoxIcon(MessageBoxIcon icon) {
  switch (icon) {
    case MessageBoxIcon::Warning: return QMessageBox::Warning;
    case MessageBoxIcon::Information: return QMessageBox::Information;
    case MessageBoxIcon::Error: return QMessageBox::Critical;
    case MessageBoxIcon::None:
    default: return QMessageBox::NoIcon;
  }
}

TextMetrics MetricsOf(const QFont& font) {
  QFontMetrics metrics(font);
  TextMetrics m;
  // A fixed-pitch font's cell is the advance of one narrow character.
  m.averageWidth = font.fixedPitch() ? metrics.horizontalAdvance(QLatin1Char('x'))
                                     : metrics.averageCharWidth();
  m.height = metrics.height();
  return m;
}

}  // namespace

QtBackend::QtBackend() {
  // The program ends itself; closing its last window must not end Qt's loops.
  QApplication::setQuitOnLastWindowClosed(false);
  // Every window shows this icon unless it is given another.
  QApplication::setWindowIcon(AppIcon());
  // A termination request wakes the wait, and ends a message box shown in Qt's own loop.
  if (TerminationFd() >= 0) {
    termination_ = std::make_unique<QSocketNotifier>(TerminationFd(), QSocketNotifier::Read);
    QObject::connect(termination_.get(), &QSocketNotifier::activated, [] {
      char drained[64];
      while (read(TerminationFd(), drained, sizeof drained) > 0) {
      }
      for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) box->reject();
    });
  }
}

QtBackend::~QtBackend() {
  // Owned dialogs are Qt children of their owners: take them out before deleting.
  for (auto& [id, widget] : windows_) widget->setParent(nullptr, widget->windowFlags());
  canvases_.clear();
  windows_.clear();
}

void QtBackend::Post(const Message& message) {
  PostMessage(message);
  ++posted_;
}

void QtBackend::EndDrawing() {
  for (auto& [id, canvas] : canvases_) canvas->EndDrawing();
}

void QtBackend::Pump() {
  EndDrawing();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  // Objects Qt deleted later are freed here: there is no outer Qt loop to do it.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void QtBackend::WaitForEvents() {
  EndDrawing();
  // Sleeps in Qt's loop until something has been posted to the queue.
  while (QueueEmpty() && !TerminationRequested())
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

CanvasWindow* QtBackend::Canvas(WindowId id) const {
  auto it = canvases_.find(id);
  return it == canvases_.end() ? nullptr : it->second;
}

DialogWindow* QtBackend::DialogOf(WindowId id) const {
  auto it = windows_.find(id);
  return it == windows_.end() ? nullptr : dynamic_cast<DialogWindow*>(it->second.get());
}

QWidget* QtBackend::NativeWidget(WindowId id) const {
  auto it = windows_.find(id);
  return it == windows_.end() ? nullptr : it->second.get();
}

// ---------------------------------------------------------------------------
// Windows.

bool QtBackend::CreateWindow(WindowId id, const WindowSpec& spec) {
  if (!qApp || windows_.count(id)) return false;
  auto window = std::make_unique<CanvasWindow>(
      id, [this](const Message& m) { Post(m); }, PlainWindowFlags(spec.minimizeBox));
  window->setWindowTitle(FromUtf8(spec.title));
  // Before the window is mapped its frame is unknown: the outer size is the client size.
  window->setFixedSize(std::max(spec.width, 1), std::max(spec.height, 1));
  window->move(spec.left, spec.top);
  canvases_[id] = window.get();
  windows_[id] = std::move(window);
  StartPendingBell();  // its thread opens the sound while the window comes up
  return true;
}

void QtBackend::DestroyWindow(WindowId id) {
  auto it = windows_.find(id);
  if (it == windows_.end()) return;
  std::unique_ptr<QWidget> widget = std::move(it->second);
  windows_.erase(it);
  canvases_.erase(id);
  heldKeys_.erase(id);
  // Without a window manager nobody gives the keyboard back when a box closes:
  // the window that opened it takes it again.
  QWidget* owner = widget->isActiveWindow() ? widget->parentWidget() : nullptr;
  // A dialog owned by this window outlives it as a window of its own.
  for (auto& [otherId, other] : windows_)
    if (other->parentWidget() == widget.get()) other->setParent(nullptr, other->windowFlags());
  widget.reset();
  TakeBackFocus(owner);
  NotifyNativeWindowGone(id);
}

bool QtBackend::WindowExists(WindowId id) const { return windows_.count(id) != 0; }

void QtBackend::ShowWindow(WindowId id, bool visible) {
  QWidget* widget = NativeWidget(id);
  if (!widget) return;
  if (!visible) {
    if (widget->isVisible()) heldKeys_[id].Release(widget);
    widget->hide();
    return;
  }
  if (auto held = heldKeys_.find(id); held != heldKeys_.end()) {
    held->second.Restore();
    heldKeys_.erase(held);
  }
  if (DialogWindow* dialog = DialogOf(id)) dialog->PrepareFirstShow();
  widget->show();
  widget->raise();
  widget->activateWindow();
  // A plain window (the terminal) takes the keyboard at once.
  if (Canvas(id)) widget->setFocus(Qt::ActiveWindowFocusReason);
}

bool QtBackend::IsWindowVisible(WindowId id) const {
  QWidget* widget = NativeWidget(id);
  return widget && widget->isVisible();
}

void QtBackend::MoveWindow(WindowId id, int left, int top, int width, int height) {
  QWidget* widget = NativeWidget(id);
  if (!widget) return;
  // The frame is what the window manager added around the client (nothing before mapping).
  const QRect frame = widget->frameGeometry();
  const int frameWidth = frame.width() - widget->width();
  const int frameHeight = frame.height() - widget->height();
  widget->setFixedSize(std::max(width - frameWidth, 1), std::max(height - frameHeight, 1));
  widget->move(left, top);
}

Rect QtBackend::ClientRect(WindowId id) const {
  QWidget* widget = NativeWidget(id);
  if (!widget) return {};
  return {0, 0, widget->width(), widget->height()};
}

Rect QtBackend::WindowRect(WindowId id) const {
  QWidget* widget = NativeWidget(id);
  if (!widget) return {};
  const QRect frame = widget->frameGeometry();
  return {frame.x(), frame.y(), frame.x() + frame.width(), frame.y() + frame.height()};
}

void QtBackend::SetTitle(WindowId id, std::string_view utf8) {
  if (QWidget* widget = NativeWidget(id)) widget->setWindowTitle(FromUtf8(utf8));
}

std::string QtBackend::Title(WindowId id) const {
  QWidget* widget = NativeWidget(id);
  return widget ? widget->windowTitle().toStdString() : std::string();
}

void QtBackend::SetFocus(WindowId id) {
  QWidget* widget = NativeWidget(id);
  if (!widget) return;
  widget->raise();
  widget->activateWindow();
  if (Canvas(id)) widget->setFocus(Qt::OtherFocusReason);
}

void QtBackend::Invalidate(WindowId id) {
  if (Canvas(id)) {
    // The program repaints from its own record: a paint message, as a system would send.
    Message m;
    m.window = id;
    m.type = MessageType::Paint;
    Post(m);
  } else if (QWidget* widget = NativeWidget(id)) {
    widget->update();
  }
}

// ---------------------------------------------------------------------------
// Caret and drawing.

void QtBackend::CreateCaret(WindowId id, int width, int height) {
  if (CanvasWindow* canvas = Canvas(id)) canvas->CreateCaret(width, height);
}

void QtBackend::SetCaretPos(WindowId id, int x, int y) {
  if (CanvasWindow* canvas = Canvas(id)) canvas->SetCaretPos(x, y);
}

void QtBackend::ShowCaret(WindowId id, bool visible) {
  if (CanvasWindow* canvas = Canvas(id)) canvas->ShowCaret(visible);
}

Caret QtBackend::CaretOf(WindowId id) const {
  CanvasWindow* canvas = Canvas(id);
  return canvas ? canvas->CaretState() : Caret{};
}

QImage QtBackend::BackingImage(WindowId id) const {
  CanvasWindow* canvas = Canvas(id);
  return canvas ? canvas->Image() : QImage();
}

QFont QtBackend::FontFor(const FontSpec* font) {
  if (!font) return TerminalFont(kTerminalFontPixels, true);
  return TerminalFont(font->height, font->fixedPitch);
}

const QtBackend::MeasuredFont& QtBackend::Measured(const FontSpec* font) const {
  // Text is drawn a character at a time: measuring each one anew made a repaint slow.
  const std::pair<int, bool> key =
      font ? std::pair{font->height, font->fixedPitch} : std::pair{-1, true};
  auto it = fonts_.find(key);
  if (it == fonts_.end()) {
    MeasuredFont measured;
    measured.font = FontFor(font);
    measured.metrics = MetricsOf(measured.font);
    measured.ascent = QFontMetrics(measured.font).ascent();
    it = fonts_.emplace(key, std::move(measured)).first;
  }
  return it->second;
}

TextMetrics QtBackend::Metrics(WindowId, const FontSpec* font) const {
  return Measured(font).metrics;
}

const QtBackend::Glyph& QtBackend::GlyphFor(const FontSpec* font, std::string_view bytes) {
  // The font decides how the bytes read: Windows-1252 for Ansi, code page 932 otherwise.
  const Charset charset = font ? font->charset : Charset::Default;
  const auto byte = [&](std::size_t i) -> std::uint64_t {
    return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0;
  };
  const std::uint64_t key =
      static_cast<std::uint64_t>(font ? font->height & 0xFFFF : 0x10000) << 32 |
      static_cast<std::uint64_t>(font && font->fixedPitch) << 28 |
      static_cast<std::uint64_t>(charset) << 24 | static_cast<std::uint64_t>(bytes.size()) << 16 |
      byte(0) << 8 | byte(1);
  auto it = glyphs_.find(key);
  if (it != glyphs_.end()) return it->second;
  const MeasuredFont& measured = Measured(font);
  Glyph glyph;
  const QString text = FromUtf8(BytesToUtf8(bytes, charset));
  glyph.text.setText(text);
  glyph.text.setTextFormat(Qt::PlainText);
  glyph.text.prepare(QTransform(), measured.font);
  // A two-byte character whose glyph is narrower than its two cells (Cyrillic in
  // the Japanese fonts) is centred in them, as a full-width glyph would fill them.
  const int width = static_cast<int>(bytes.size()) * measured.metrics.averageWidth;
  if (bytes.size() == 2) {
    const int advance = QFontMetrics(measured.font).horizontalAdvance(text);
    if (advance < width) glyph.indent = (width - advance) / 2;
  }
  return glyphs_.emplace(key, std::move(glyph)).first->second;
}

void QtBackend::TextOut(WindowId id, const FontSpec* font, int x, int y, std::string_view bytes) {
  CanvasWindow* canvas = Canvas(id);
  if (!canvas || bytes.empty()) return;
  if (bytes.size() <= 2) {
    // Text is drawn a character at a time: each is converted and laid out once.
    const MeasuredFont& measured = Measured(font);
    const Glyph& glyph = GlyphFor(font, bytes);
    const QRect box(x, y, static_cast<int>(bytes.size()) * measured.metrics.averageWidth,
                    measured.metrics.height);
    canvas->DrawStaticText(box, glyph.text, measured.font, glyph.indent);
    return;
  }
  // The font decides how the bytes read: Windows-1252 for Ansi, code page 932 otherwise.
  const Charset charset = font ? font->charset : Charset::Default;
  const QString text = FromUtf8(BytesToUtf8(bytes, charset));
  const MeasuredFont& measured = Measured(font);
  const TextMetrics& m = measured.metrics;
  const QRect box(x, y, static_cast<int>(bytes.size()) * m.averageWidth, m.height);
  // A two-byte character whose glyph is narrower than its two cells (Cyrillic in
  // the Japanese fonts) is centred in them, as a full-width glyph would fill them.
  int indent = 0;
  if (bytes.size() == 2) {
    const int advance = QFontMetrics(measured.font).horizontalAdvance(text);
    if (advance < box.width()) indent = (box.width() - advance) / 2;
  }
  canvas->DrawText(box, text, measured.font, measured.ascent, indent);
}

void QtBackend::FillWhite(WindowId id, const Rect& rect) {
  if (CanvasWindow* canvas = Canvas(id))
    canvas->FillWhite(QRect(rect.left, rect.top, rect.Width(), rect.Height()));
}

bool QtBackend::ScrollUp(WindowId id, const Rect& area, int dy) {
  CanvasWindow* canvas = Canvas(id);
  return canvas && canvas->ScrollUp(QRect(area.left, area.top, area.Width(), area.Height()), dy);
}

// ---------------------------------------------------------------------------
// Dialogs.

bool QtBackend::CreateDialog(WindowId id, const DialogTemplate& dialogTemplate, WindowId owner) {
  if (!qApp || windows_.count(id)) return false;
  windows_[id] = std::make_unique<DialogWindow>(
      id, [this](const Message& m) { Post(m); }, dialogTemplate, NativeWidget(owner));
  return true;
}

std::string QtBackend::ControlText(WindowId id, int controlId) const {
  DialogWindow* dialog = DialogOf(id);
  return dialog ? dialog->ControlText(controlId).toStdString() : std::string();
}

void QtBackend::SetControlText(WindowId id, int controlId, std::string_view utf8) {
  if (DialogWindow* dialog = DialogOf(id)) dialog->SetControlText(controlId, FromUtf8(utf8));
}

bool QtBackend::IsButtonChecked(WindowId id, int controlId) const {
  DialogWindow* dialog = DialogOf(id);
  return dialog && dialog->IsChecked(controlId);
}

void QtBackend::CheckButton(WindowId id, int controlId, bool checked) {
  if (DialogWindow* dialog = DialogOf(id)) dialog->SetChecked(controlId, checked);
}

void QtBackend::AppendMenuItem(WindowId id, std::uint32_t commandId, std::string_view utf8) {
  if (DialogWindow* dialog = DialogOf(id)) dialog->AppendMenuItem(commandId, FromUtf8(utf8));
}

void QtBackend::SetIcon(WindowId id, int iconId) {
  QWidget* widget = NativeWidget(id);
  // A window with no icon of its own shows the application's, which is this one.
  if (widget && iconId == res::kIdiAppIcon && widget->testAttribute(Qt::WA_SetWindowIcon))
    widget->setWindowIcon(AppIcon());
}

QWidget* QtBackend::DialogControl(WindowId id, int controlId) const {
  DialogWindow* dialog = DialogOf(id);
  return dialog ? dialog->Control(controlId) : nullptr;
}

std::vector<QAction*> QtBackend::DialogMenuActions(WindowId id) const {
  DialogWindow* dialog = DialogOf(id);
  return dialog ? dialog->MenuActions() : std::vector<QAction*>{};
}

// ---------------------------------------------------------------------------
// Message boxes and the rest.

FileChoice QtBackend::ChooseFile(const FileChooserRequest& request) {
  if (!qApp) return {};
  return RunFileChooser(request, nullptr);
}

void QtBackend::ShowMessageBox(WindowId owner, std::string_view text, std::string_view caption,
                               MessageBoxIcon icon) {
  if (!qApp) return;
  QMessageBox box(BoxIcon(icon), FromUtf8(caption), FromUtf8(text), QMessageBox::Ok,
                  NativeWidget(owner));
  box.setTextFormat(Qt::PlainText);  // file names and other outside text are never markup
  box.setWindowIcon(AppIcon());
  QWidget* parent = NativeWidget(owner);
  QWidget* before = QApplication::activeWindow();
  // Without a window manager nothing places the box: centred over its owner.
  if (parent && parent->isVisible()) {
    box.adjustSize();
    box.move(parent->frameGeometry().center() - box.rect().center());
  }
  box.exec();
  TakeBackFocus(parent ? parent : before);
}

// ---------------------------------------------------------------------------
// The bell.

void QtBackend::StartBellWithFirstWindow(BellMode mode, std::function<std::string()> ownSound) {
  sound_.reset();
  bellMode_ = mode;
  pendingOwnSound_ = nullptr;
  if (ChooseBellAction(mode, SoundState::Usable).sound) pendingOwnSound_ = std::move(ownSound);
}

void QtBackend::StartPendingBell() {
  if (!pendingOwnSound_) return;
  const std::string ownSound = std::exchange(pendingOwnSound_, nullptr)();
  StartBell(bellMode_, ownSound);
}

void QtBackend::StartBell(BellMode mode, const std::string& ownSound) {
  bellMode_ = mode;
  sound_.reset();
  pendingOwnSound_ = nullptr;
  if (!ChooseBellAction(mode, SoundState::Usable).sound) return;
  if (!bellContext_) bellContext_ = std::make_unique<QObject>();
  // Called on the sound's thread: the visible bell is shown on this one.
  QObject* context = bellContext_.get();
  sound_ = std::make_unique<EventSound>(ownSound, [this, context] {
    QMetaObject::invokeMethod(
        context, [this] {
          if (FlashForFailedSound(bellMode_)) FlashVisibleBell();
        },
        Qt::QueuedConnection);
  });
}

void QtBackend::ShowHistory(WindowId owner, const HistoryView& view) {
  if (!qApp) return;
  HistoryWindow window(view, NativeWidget(owner));
  window.exec();
}

void QtBackend::Beep() {
  StartPendingBell();
  BellAction action =
      ChooseBellAction(bellMode_, sound_ ? sound_->State() : SoundState::Unavailable);
  if (action.sound) sound_->Play();
  if (action.flash) FlashVisibleBell();
}

void QtBackend::FlashVisibleBell() {
  QWidget* active = QApplication::activeWindow();
  auto* canvas = dynamic_cast<CanvasWindow*>(active);
  if (!active) {
    // No window has the focus: the newest canvas on the screen.
    for (const auto& [id, widget] : windows_)
      if (auto* c = dynamic_cast<CanvasWindow*>(widget.get()); c && c->isVisible()) canvas = c;
  }
  if (canvas) {
    const Caret& caret = canvas->CaretState();
    canvas->Bell().Flash(caret.created
                             ? QRect(0, caret.box.top(), canvas->width(), caret.box.height())
                             : canvas->rect());
  } else if (active) {
    FlashWidget(active->focusWidget() ? active->focusWidget() : active);
  }
}
bool QtBackend::AskTableToMake(WindowId owner, const std::vector<TableMakerLanguage>& languages,
                               TableMakerChoice& choice) {
  if (!qApp) return false;
  TableMakerDialog dialog(languages, choice, NativeWidget(owner));
  dialog.setWindowIcon(AppIcon());
  bool confirmed = dialog.exec() == QDialog::Accepted;
  choice = dialog.Choice();  // kept for the next time, whatever the answer
  return confirmed;
}


void QtBackend::Exit(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  // Ends at once: Qt's objects are left to the system rather than torn down mid-call.
  std::_Exit(status);
}

}  // namespace platform::qt
