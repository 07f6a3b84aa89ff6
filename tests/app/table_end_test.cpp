// The end of every shipped table can be passed: a lesson from its last verb asks
// that verb alone, scores it out of 100, and a full score takes the start number
// back to 1 (before, one verb could score 20 at most and the learner stayed there).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "res/resources.h"
#include "table/conjugation_table.h"
#include "tests/support/program_runner.h"
#include "tests/support/test_support.h"

namespace {

class TableEndTest : public testsupport::HeadlessTest {
 protected:
  int Saved() const {
    const std::string file = testsupport::ReadFileBytes(temp().File("progress/learner.qri"));
    return static_cast<unsigned char>(file[288]) << 8 | static_cast<unsigned char>(file[289]);
  }
};

TEST_F(TableEndTest, TheLastVerbOfEachSampleAloneMovesTheStartNumberBackToOne) {
  for (const char* sample : {"fkatuyou.txt", "ikatuyou.txt", "skatuyou.txt", "pkatuyou.txt",
                             "dkatuyou.txt", "ekatuyou.txt", "french-utf8.txt"}) {
    SCOPED_TRACE(sample);
    FreshProgram();
    // Every sample has 8 columns: 6 persons; "*" gives each one up without an error.
    const std::string path = testsupport::SourcePath(std::string("samples/") + sample);
    ASSERT_TRUE(drilva::LoadConjugationTable(path.c_str()));
    const int lastVerb = drilva::g_table.rowCount() - 1;
    drilva::FreeConjugationTable();
    backend().SetControlTextAction(res::kIdcStartNumber, std::to_string(lastVerb));
    backend().DialogEnter();
    for (int person = 0; person < 6; ++person) backend().Type("*\r");
    backend().PressEnter();  // the try-again prompt
    backend().PressEnter();  // the score
    backend().DialogEscape();
    EXPECT_EQ(testsupport::RunDrilva(path).status, 0);
    EXPECT_FALSE(backend().ScriptExhausted());
    EXPECT_GT(lastVerb, 20);
    const auto& lines = backend().StdoutLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Score: 100"), lines.end());
    EXPECT_EQ(Saved(), 1);
  }
}

}  // namespace
