// The floor for a keystroke: a bare Qt widget of the terminal's size that keeps
// a backing image, as the terminal does, and echoes each letter typed into the
// next cell of one row (Backspace whitens the last one), repainting only that
// cell. No platform layer, no message queue, no caret.
#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QWidget>

namespace {

class EchoWidget : public QWidget {
 public:
  EchoWidget() {
    font_.setFamilies({QStringLiteral("IPAGothic"), QStringLiteral("monospace")});
    font_.setPixelSize(16);
    QFontMetrics metrics(font_);
    cellWidth_ = std::max(9, metrics.horizontalAdvance(QLatin1Char('x')));
    cellHeight_ = std::max(18, metrics.height());
    ascent_ = metrics.ascent();
    setWindowTitle(QStringLiteral("bare_echo"));
    setFixedSize(5 + 40 * cellWidth_, 12 + 14 * cellHeight_);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    image_ = QImage(size(), QImage::Format_RGB32);
    image_.fill(Qt::white);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter painter(this);
    painter.drawImage(event->rect(), image_, event->rect());
  }

  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Backspace) {
      if (column_ == 0) return;
      --column_;
      Draw(QString());
    } else if (!event->text().isEmpty() && event->text()[0].isLetter() && column_ < 40) {
      Draw(event->text());
      ++column_;
    }
  }

 private:
  void Draw(const QString& text) {
    const QRect cell(5 + column_ * cellWidth_, 12 + kRow * cellHeight_, cellWidth_, cellHeight_);
    QPainter painter(&image_);
    painter.fillRect(cell, Qt::white);
    painter.setFont(font_);
    painter.setPen(Qt::black);
    if (!text.isEmpty()) painter.drawText(QPoint(cell.left(), cell.top() + ascent_), text);
    update(cell);
  }

  static constexpr int kRow = 2;  // where the letters go
  QFont font_;
  QImage image_;
  int cellWidth_ = 9, cellHeight_ = 18, ascent_ = 0;
  int column_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  EchoWidget widget;
  widget.show();
  widget.activateWindow();
  widget.setFocus();
  return app.exec();
}
