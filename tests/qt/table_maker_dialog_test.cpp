// The table-maker dialog as Qt widgets: filled from the choice it is given, the
// tenses following the language, and the learner's entries handed back as data.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QFile>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>

#include "platform/qt/table_maker_dialog.h"
#include "tests/qt/qt_test_support.h"

namespace {

using platform::TableMakerChoice;
using platform::TableMakerLanguage;
using platform::qt::TableMakerDialog;

// The tests pick languages by position, French 0 and Italian 1. Their different numbers of tenses,
// three and two, show whether the tense box was refilled.
const std::vector<TableMakerLanguage> kLanguages = {
    {"fr", "フランス語", {"présent", "futur", "impératif"}},
    {"it", "イタリア語", {"presente", "futuro"}},
};

class TableMakerQtTest : public qttest::QtBackendTest {};

TEST_F(TableMakerQtTest, TheDialogShowsTheChoiceAndHandsBackTheEntries) {
  // An empty verb list selects the common verbs, so the count is in use and the verb field is
  // disabled.
  TableMakerDialog dialog(kLanguages, TableMakerChoice{"it", "futuro", 40, "", "/tmp/t.txt"}, nullptr);
  EXPECT_EQ(dialog.LanguageBox()->currentText(), QStringLiteral("イタリア語"));
  ASSERT_EQ(dialog.TenseBox()->count(), 2);
  EXPECT_EQ(dialog.TenseBox()->currentText(), QStringLiteral("futuro"));
  EXPECT_TRUE(dialog.CommonButton()->isChecked());
  EXPECT_EQ(dialog.CountBox()->value(), 40);
  EXPECT_FALSE(dialog.VerbsEdit()->isEnabled());

  // Another language brings its own tenses.
  dialog.LanguageBox()->setCurrentIndex(0);
  ASSERT_EQ(dialog.TenseBox()->count(), 3);
  dialog.TenseBox()->setCurrentIndex(2);
  // Checking this button releases the common-verbs button, which swaps the two fields that can be
  // edited.
  dialog.ListButton()->setChecked(true);
  EXPECT_TRUE(dialog.VerbsEdit()->isEnabled());
  EXPECT_FALSE(dialog.CountBox()->isEnabled());
  dialog.VerbsEdit()->setText(QStringLiteral(" être  avoir "));
  dialog.PathEdit()->setText(QStringLiteral("/tmp/impératif.txt"));
  TableMakerChoice choice = dialog.Choice();
  EXPECT_EQ(choice.language, "fr");
  EXPECT_EQ(choice.tense, "impératif");
  // Blanks at the ends are trimmed, but the two between the verbs stay as typed.
  EXPECT_EQ(choice.verbs, "être  avoir");
  EXPECT_EQ(choice.path, "/tmp/impératif.txt");

  // Back to the common verbs: the list typed is not used.
  dialog.CommonButton()->setChecked(true);
  // The text is still in the field; Choice leaves it out because of the button, so an empty list
  // always means the common verbs here.
  EXPECT_EQ(dialog.Choice().verbs, "");
}

TEST_F(TableMakerQtTest, TheBackendRunsItModallyAndReportsOkOrCancel) {
  for (bool accept : {true, false}) {
    SCOPED_TRACE(accept ? "OK" : "Cancel");
    // A verb list that is not empty opens the dialog in list mode, which is why "parler" comes
    // back below.
    TableMakerChoice choice{"fr", "futur", 25, "parler", "/tmp/a.txt"};
    // Queued first, since AskTableToMake blocks; the dialog's event loop runs it once the dialog
    // is active.
    QTimer::singleShot(0, [accept] {
      auto* dialog = qobject_cast<TableMakerDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      dialog->PathEdit()->setText(QStringLiteral("/tmp/b.txt"));
      accept ? dialog->accept() : dialog->reject();
    });
    EXPECT_EQ(backend().AskTableToMake(platform::kNoWindow, kLanguages, choice), accept);
    // The entries are written back after Cancel too, so a caller must go by the return value and
    // not by a changed choice.
    EXPECT_EQ(choice.path, "/tmp/b.txt");
    EXPECT_EQ(choice.verbs, "parler");
  }
}

TEST_F(TableMakerQtTest, AnExistingFileIsReplacedOnlyWhenTheLearnerSaysSo) {
  QTemporaryDir dir;
  QString existing = dir.filePath(QStringLiteral("t.txt"));
  QFile file(existing);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // The file only has to exist for the question to be asked; its content does not matter.
  file.close();
  for (auto button : {QMessageBox::No, QMessageBox::Yes}) {
    TableMakerDialog dialog(kLanguages, TableMakerChoice{"fr", "futur", 25, "", existing.toStdString()}, nullptr);
    // Answers the question box that accept opens, which is the active modal widget by then
    // although the dialog itself was never shown.
    QTimer::singleShot(0, [button] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      box->button(button)->click();
    });
    dialog.accept();
    // Rejected is also the result a new dialog starts with, so after No it is enough that accept
    // has not completed.
    EXPECT_EQ(dialog.result(), button == QMessageBox::Yes ? QDialog::Accepted : QDialog::Rejected);
  }
}

}  // namespace
