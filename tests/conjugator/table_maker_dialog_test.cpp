// The table-maker dialog from the start dialog's context menu: what it offers,
// the table it writes and opens, a cancel, and a request that makes nothing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/drill_app.h"
#include "conjugator/verb_tables.h"
#include "res/resources.h"
#include "tests/support/program_runner.h"
#include "tests/support/test_support.h"

#if DRILVA_HAVE_CONJUGATOR

namespace {

using platform::TableMakerChoice;

class TableMakerDialogTest : public testsupport::HeadlessTest {
 protected:
  void TearDown() override {
    drilva::ResetApplicationState();
    testsupport::HeadlessTest::TearDown();
  }
  std::string FrenchTable() {
    return temp().Write("fkatuyou.txt", testsupport::ReadFileBytes(testsupport::SourcePath("samples/fkatuyou.txt")));
  }
  // The title of the topmost visible window.
  std::string TopTitle() {
    std::string title;
    for (platform::WindowId id : backend().Windows())
      if (backend().State(id)->visible) title = backend().State(id)->title;
    return title;
  }
};

TEST_F(TableMakerDialogTest, TheMadeTableIsWrittenAndOpened) {
  std::string table = FrenchTable();
  std::string made = temp().File("italiano.txt");
  std::string menuText, firstTitle, secondTitle;
  backend().Call([&] {
    firstTitle = TopTitle();
    for (platform::WindowId id : backend().Windows())
      for (const auto& [command, text] : backend().State(id)->menuItems)
        if (command == res::kIdmMakeTable) menuText = text;
  });
  backend().ChooseMenuItem(res::kIdmMakeTable);
  backend().AnswerTableToMake(TableMakerChoice{"it", "presente", 25, "parlare essere", made});
  backend().AnswerMessageBox();  // avere is added
  backend().Call([&] { secondTitle = TopTitle(); });
  backend().DialogEscape();
  testsupport::ProgramResult result = testsupport::RunDrilva(table);
  EXPECT_EQ(result.status, 0);
  EXPECT_FALSE(backend().ScriptExhausted());

  EXPECT_EQ(menuText, "活用表を作る(&M)…");
  EXPECT_EQ(firstTitle, "フランス語");
  EXPECT_EQ(secondTitle, "イタリア語");  // the new table is the one open now
  ASSERT_EQ(backend().TableMakerAsks().size(), 1u);
  const auto& ask = backend().TableMakerAsks()[0];
  ASSERT_EQ(ask.languages.size(), 2u);
  EXPECT_EQ(ask.languages[0].code, "fr");
  EXPECT_EQ(ask.languages[0].name, "フランス語");
  EXPECT_EQ(ask.languages[1].name, "イタリア語");
  EXPECT_EQ(ask.languages[1].tenses, drilva::TenseNames("it"));
  EXPECT_EQ(ask.shown.path, temp().File("fr-présent.txt"));  // beside the open table
  ASSERT_EQ(backend().MessageBoxes().size(), 1u);
  EXPECT_EQ(backend().MessageBoxes()[0].text, "avere is added as the first verb, so that the table's language is found");
  EXPECT_EQ(backend().MessageBoxes()[0].icon, platform::MessageBoxIcon::Information);
  EXPECT_EQ(testsupport::ReadFileBytes(made).rfind("presente,modello,io,tu,lui/lei,noi,voi,loro,\n"
                                                   "avere,", 0), 0u);
}

TEST_F(TableMakerDialogTest, CancelOrARequestThatMakesNothingKeepsTheOpenTable) {
  std::string table = FrenchTable();
  std::string title;
  backend().ChooseMenuItem(res::kIdmMakeTable);
  // Nothing is made: the box says why and the dialog comes back as it was filled.
  backend().AnswerTableToMake(TableMakerChoice{"fr", "futur", 25, "xqzw", temp().File("t.txt")});
  backend().AnswerMessageBox();
  backend().CancelTableToMake();
  backend().Call([&] { title = TopTitle(); });
  backend().DialogEscape();
  EXPECT_EQ(testsupport::RunDrilva(table).status, 0);
  EXPECT_FALSE(backend().ScriptExhausted());

  EXPECT_EQ(title, "フランス語");
  ASSERT_EQ(backend().TableMakerAsks().size(), 2u);
  EXPECT_EQ(backend().TableMakerAsks()[1].shown.verbs, "xqzw");
  EXPECT_EQ(backend().TableMakerAsks()[1].shown.tense, "futur");
  ASSERT_EQ(backend().MessageBoxes().size(), 1u);
  EXPECT_EQ(backend().MessageBoxes()[0].text,
            "\"xqzw\" is not a verb the conjugator knows; left out\nno verb is left to make a table of");
  EXPECT_FALSE(std::filesystem::exists(temp().File("t.txt")));
}

// A start without a table, in a folder without the default one: the file
// chooser's own entry makes a table, and that table is opened.
TEST_F(TableMakerDialogTest, TheFileChoosersEntryMakesTheTableToOpen) {
  char* cwd = getcwd(nullptr, 0);
  std::string previous = cwd ? cwd : ".";
  std::free(cwd);
  ASSERT_EQ(chdir(temp().path().c_str()), 0);
  std::string made = temp().File("futur.txt");
  std::string title;
  backend().ChooseChooserAction(1);
  backend().CancelTableToMake();  // the chooser comes back
  backend().ChooseChooserAction(1);
  backend().AnswerTableToMake(TableMakerChoice{"fr", "futur", 10, "", made});
  backend().AnswerMessageBox();  // falloir left out, avoir first
  backend().Call([&] { title = TopTitle(); });
  backend().DialogEscape();
  testsupport::ProgramResult result = testsupport::RunDrilva("");
  EXPECT_EQ(chdir(previous.c_str()), 0);
  EXPECT_EQ(result.status, 0);
  EXPECT_FALSE(backend().ScriptExhausted());
  ASSERT_EQ(backend().FileChoosers().size(), 2u);
  ASSERT_EQ(backend().FileChoosers()[0].actions.size(), 1u);
  EXPECT_EQ(backend().FileChoosers()[0].actions[0].label, "活用表を作る(&M)…");
  EXPECT_EQ(backend().TableMakerAsks().size(), 2u);
  EXPECT_EQ(title, "フランス語");
  EXPECT_EQ(testsupport::ReadFileBytes(made).rfind("futur,modèle,", 0), 0u);
}

}  // namespace

#endif
