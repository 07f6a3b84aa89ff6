// Texts from outside (a table's path, a control text) are shown as they are:
// markup in them is never rendered.
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

#include <string>

#include "tests/qt/qt_test_support.h"

namespace {

// A legal file name that Qt's automatic text format would take for rich text and draw as a large
// heading.
const char kMarkup[] = "<h1>OK</h1>.txt";

// The height a label needs for the text, shown as markup or as plain text.
int LabelHeight(const QString& text, Qt::TextFormat format, const QFont& font = QFont()) {
  QLabel label;
  label.setFont(font);
  label.setTextFormat(format);
  label.setText(text);
  return label.sizeHint().height();
}

class PlainTextTest : public qttest::QtBackendTest {};

TEST_F(PlainTextTest, AMessageBoxShowsAFileNameAsItIs) {
  const QString text = QStringLiteral("活用表 [ %1 ] が見つかりません").arg(QLatin1String(kMarkup));
  // Proves first that the two renderings differ in height; if they did not, the comparison at the
  // end would mean nothing.
  ASSERT_LT(LabelHeight(text, Qt::PlainText), LabelHeight(text, Qt::RichText));
  // No label has this height, so the test fails if the text is never found.
  int shownHeight = -1;
  QString shownText;
  // Queued before the box opens and run by the box's own event loop, because ShowMessageBox blocks
  // until accept is called.
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    // A message box can hold other labels, such as its icon, so the right one is picked by its
    // markup.
    for (QLabel* label : box->findChildren<QLabel*>()) {
      if (!label->text().contains(QLatin1String("<h1>"))) continue;
      shownHeight = label->sizeHint().height();
      shownText = label->text();
    }
    box->accept();
  });
  backend().ShowMessageBox(platform::kNoWindow, text.toStdString(), "drilva",
                           platform::MessageBoxIcon::Warning);
  EXPECT_EQ(shownText, text);
  EXPECT_EQ(shownHeight, LabelHeight(text, Qt::PlainText)) << "rendered as a heading";
}

TEST_F(PlainTextTest, ADialogLabelShowsItsTextAsItIs) {
  platform::DialogTemplate t;
  t.id = 900;
  t.caption = "t";
  t.width = 200;
  t.height = 60;
  // The label starts empty, so the markup reaches it through SetControlText while the dialog runs.
  t.controls = {{7, platform::ControlKind::Label, "", 5, 5, 190, 40, 0},
                {platform::kIdOk, platform::ControlKind::PushButton, "OK", 5, 45, 40, 14, 0}};
  platform::Dialog dialog(t);
  int shownHeight = -1;
  QFont font;
  QTimer::singleShot(0, [&] {
    dialog.SetControlText(7, kMarkup);
    auto* label = qobject_cast<QLabel*>(backend().DialogControl(dialog.Id(), 7));
    if (label) {
      shownHeight = label->sizeHint().height();
      // The dialog may use another font than the default, so the expected heights are measured
      // with this one.
      font = label->font();
    }
    dialog.EndDialog(platform::kIdOk);
    // Posted after EndDialog, so the modal loop has a message to take once the dialog has been
    // ended.
    platform::Message wake;
    wake.window = dialog.Id();
    platform::PostMessage(wake);
  });
  dialog.DoModal();
  ASSERT_LT(LabelHeight(kMarkup, Qt::PlainText, font), LabelHeight(kMarkup, Qt::RichText, font));
  EXPECT_EQ(shownHeight, LabelHeight(kMarkup, Qt::PlainText, font)) << "rendered as a heading";
}

}  // namespace
