// The file chooser on Qt, offscreen: where it starts, a file chosen, Cancel,
// and an entry of the program's own.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "platform/file_chooser.h"
#include "platform/qt/file_chooser.h"
#include "tests/qt/qt_test_support.h"
#include "tests/support/test_support.h"

namespace {

using platform::FileChoice;

class FileChooserTest : public qttest::QtBackendTest {
 protected:
  // The base SetUp runs first, so the application and the installed backend exist before the rest.
  // Everything the start folder can depend on is then redirected under temp_, so a folder
  // remembered by the user's own settings cannot decide where the dialog opens.
  void SetUp() override {
    QtBackendTest::SetUp();
    // QSettings takes a new path only for objects created afterwards, so this must come before any
    // chooser runs.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(temp_.File("config")));
    setenv("XDG_DATA_HOME", temp_.File("data").c_str(), 1);
    setenv("XDG_DATA_DIRS", temp_.File("system").c_str(), 1);
    // This is the system data directory followed by request_.dataFolder; the two must agree for
    // the samples to be found.
    samples_ = temp_.File("system/drilva/samples");
    std::filesystem::create_directories(samples_);
    std::filesystem::create_directories(temp_.File("mine"));
    // The table lies outside the samples, so a remembered folder can be told from the default one.
    table_ = temp_.Write("mine/verbs.txt", "avoir,\r\n");
    request_.caption = "活用表を開く";
    request_.filters = {{"活用表 (*.txt)", "*.txt"}, {"すべてのファイル (*)", "*"}};
    request_.settingsKey = "chooser/lastTableFolder";
    request_.dataFolder = "drilva/samples";
  }
  void TearDown() override {
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_DATA_DIRS");
    QtBackendTest::TearDown();
  }

  // Runs the chooser; act is called once the dialog is on the screen.
  FileChoice Run(std::function<void(QFileDialog&)> act) {
    // The timer keeps firing every 10 ms while the dialog is open; this flag makes act run once.
    bool acted = false;
    QTimer poll;
    // ChooseFile returns only after the dialog has closed, so the test drives it from a timer
    // served by the dialog's own event loop.
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      // Ticks that come before the dialog is visible do nothing and leave the work to a later
      // tick.
      if (!dialog || acted || !dialog->isVisible()) return;
      acted = true;
      act(*dialog);
    });
    poll.start(10);
    FileChoice choice = platform::ChooseFile(request_);
    // Without this, a chooser that returned at once would skip every check inside act unnoticed.
    EXPECT_TRUE(acted) << "the chooser was never shown";
    return choice;
  }

  testsupport::TempDir temp_;
  std::string samples_;
  std::string table_;
  platform::FileChooserRequest request_;
};

TEST_F(FileChooserTest, StartsInTheSamplesAndRemembersTheFolderOfTheChosenFile) {
  QString shownIn;
  QStringList filters;
  FileChoice chosen = Run([&](QFileDialog& dialog) {
    shownIn = dialog.directory().absolutePath();
    filters = dialog.nameFilters();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("活用表を開く"));
    // The absolute path takes the dialog out of the samples into "mine"; Return then accepts it.
    dialog.selectFile(QString::fromStdString(table_));
    QTest::keyClick(&dialog, Qt::Key_Return);
  });
  EXPECT_EQ(shownIn, QString::fromStdString(samples_));
  EXPECT_EQ(filters, (QStringList{QStringLiteral("活用表 (*.txt)"), QStringLiteral("すべてのファイル (*)")}));
  EXPECT_EQ(chosen.outcome, FileChoice::Outcome::Chosen);
  EXPECT_EQ(chosen.path, table_);

  // The next time it starts where the last table was; Escape cancels.
  FileChoice cancelled = Run([&](QFileDialog& dialog) {
    // The second run overwrites shownIn, so the check below sees the remembered folder and not the
    // first one.
    shownIn = dialog.directory().absolutePath();
    QTest::keyClick(&dialog, Qt::Key_Escape);
  });
  EXPECT_EQ(shownIn, QString::fromStdString(temp_.File("mine")));
  EXPECT_EQ(cancelled.outcome, FileChoice::Outcome::Cancelled);
  EXPECT_EQ(cancelled.path, "");
}

TEST_F(FileChooserTest, WithoutSamplesOrAMemoryItStartsInTheWorkingDirectory) {
  // No such folder exists under the data directories and nothing has been remembered in this
  // test's settings, so only the working directory is left.
  request_.dataFolder = "drilva/none";
  EXPECT_EQ(platform::qt::ChooserStartFolder(request_), QDir::currentPath());
}

TEST_F(FileChooserTest, AnEntryOfTheProgramEndsTheChooserWithItsId) {
  // The id 7 must come back twice: in the button's object name, chooserAction7, and in
  // choice.action.
  request_.actions = {{7, "活用表を作る(&M)…"}};
  FileChoice choice = Run([&](QFileDialog& dialog) {
    auto* button = dialog.findChild<QPushButton*>(QStringLiteral("chooserAction7"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("活用表を作る(&M)…"));
    QTest::mouseClick(button, Qt::LeftButton);
  });
  EXPECT_EQ(choice.outcome, FileChoice::Outcome::Action);
  EXPECT_EQ(choice.action, 7);
}

}  // namespace
