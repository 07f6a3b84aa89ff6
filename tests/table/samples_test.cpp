#include <cstring>
#include <string>

#include "platform/encoding.h"
#include "table/conjugation_table.h"
#include "table/language_detection.h"
#include "tests/table/table_test_util.h"

namespace drilva {
namespace {

using tabletest::TableTest;

struct SampleCase {
  const char* file;
  LanguageCode language;
  TableEncoding encoding;
  bool cyrillic;
  bool utf8;  // written in UTF-8, converted on loading
};

constexpr SampleCase kSamples[] = {
    {"fkatuyou.txt", 1, TableEncoding::Windows, false, false},
    {"ikatuyou.txt", 2, TableEncoding::Windows, false, false},
    {"skatuyou.txt", 5, TableEncoding::Windows, false, false},
    {"pkatuyou.txt", 4, TableEncoding::Windows, false, false},
    {"dkatuyou.txt", 9, TableEncoding::Windows, false, false},
    {"ekatuyou.txt", 6, TableEncoding::Undecided, false, false},
    {"rkatuyou.txt", 3, TableEncoding::Undecided, true, false},
    {"french-utf8.txt", 1, TableEncoding::Windows, false, true},
};

TEST_F(TableTest, EverySampleLoadsAndIsRecognised) {
  for (const SampleCase& s : kSamples) {
    SCOPED_TRACE(s.file);
    FreeConjugationTable();
    const std::string path = tabletest::SourcePath(std::string("samples/") + s.file);
    const std::string bytes = tabletest::ReadFileBytes(path);
    // The byte-form samples must not pass for UTF-8, or they would be converted.
    EXPECT_EQ(platform::IsValidUtf8(bytes) && !platform::IsAscii(bytes), s.utf8);

    ASSERT_TRUE(LoadConjugationTable(path.c_str()));
    EXPECT_EQ(LoadFailureReason(), "");
    EXPECT_EQ(DetectLanguage(g_table), s.language);
    EXPECT_EQ(DetectTableEncoding(g_table, s.language), s.encoding);
    EXPECT_EQ(IsCyrillicTable(), s.cyrillic);
    ASSERT_EQ(g_table.columnCount, 8);
    EXPECT_GE(g_table.rowCount(), 21);
    EXPECT_EQ(g_table.cellCount % 8, 0);
    for (int c = 2; c < 8; ++c) {
      const std::size_t length = std::strlen(g_table.CellAt(c));
      EXPECT_GE(length, 1u) << "label " << c;
      EXPECT_LE(length, 11u) << "label " << c;  // a lesson shows 11 bytes of a label
      // A Cyrillic table prints labels in pairs: an odd byte would split a letter.
      if (s.cyrillic) {
        EXPECT_EQ(length % 2, 0u) << "label " << c;
      }
    }
    for (int row = 1; row < g_table.rowCount(); ++row) {
      for (int c = 0; c < 8; ++c)
        EXPECT_STRNE(g_table.CellAt(row * 8 + c), "") << "row " << row << " column " << c;
    }
  }
}

}  // namespace
}  // namespace drilva
