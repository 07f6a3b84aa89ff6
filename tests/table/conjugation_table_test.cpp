#include "table/conjugation_table.h"

#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "table/language_detection.h"
#include "tests/table/table_test_util.h"

namespace drilva {
namespace {

using tabletest::ExpectSentinelRow;
using tabletest::LoadedCells;
using tabletest::TableTest;
using tabletest::Bytes;

struct ReaderCase {
  const char* name;
  std::string contents;
  std::vector<std::string> cells;
  int columnCount;
};

const std::vector<ReaderCase>& ReaderCases() {
  static const std::vector<ReaderCase> cases = {
      {"two lines", "a,b,c,\nd,e,f,\n", {"a", "b", "c", "d", "e", "f"}, 3},
      {"CR LF line ends", "a,b,\r\nc,d,\r\n", {"a", "b", "c", "d"}, 2},
      {"header without final comma", "a,b,c\nd,e,f,\n", {"a", "b", "cd", "e", "f"}, 2},
      {"last cell without comma", "x,y", {"x", "y"}, 1},
      {"empty file", "", {}, 0},
      {"only comments and line ends", "/* one */\n// two\n\r\n", {}, 0},
      {"first line a comment", "// persons\na,b,c,\n", {"a", "b", "c"}, 0},
      {"first line end inside a block comment", "a,/* x\n */b,c,\n", {"a", "b", "c"}, 1},
      {"blanks stay", "a, b,", {"a", " b"}, 2},
      {"quotes and TABs dropped", "\"a\",b\tc,\t\n", {"a", "bc"}, 2},
      {"single slash inside a cell", "a/b,", {"a/b"}, 1},
      {"slash before a separator", "a/,b,", {"a/", "b"}, 2},
      {"slash at a line end joins the next line", "a/\nb,", {"a/b"}, 0},
      {"slash at a line end then a slash", "a/\n/x,\nc,", {"ac"}, 0},
      {"slash as the last byte is lost", "a,b/", {"a", "b"}, 1},
      {"block comment", "x/* note */y,", {"xy"}, 1},
      {"line comment", "x// note\ny,", {"xy"}, 0},
      {"comma inside a comment", "a/*,*/b,c,", {"ab", "c"}, 2},
      {"comment with slashes and stars inside", "a/* / * // */b,", {"ab"}, 1},
      {"one star ends a comment", "a/* x */b,", {"ab"}, 1},
      {"two stars do not end a comment", "a/* x **/b,*/c,", {"ac"}, 1},
      {"three stars end a comment", "a/* x ***/b,", {"ab"}, 1},
      {"star outside a comment is text", "a*b,", {"a*b"}, 1},
      {"unclosed block comment", "a,/* b,c,", {"a"}, 1},
      {"NUL byte inside a cell", std::string("a\0b,c,", 6), {"a", "c"}, 2},
  };
  return cases;
}

TEST_F(TableTest, ReaderCases) {
  for (const ReaderCase& c : ReaderCases()) {
    SCOPED_TRACE(c.name);
    FreeConjugationTable();
    ASSERT_TRUE(LoadBytes(c.contents));
    EXPECT_EQ(LoadedCells(), c.cells);
    EXPECT_EQ(g_table.cellCount, static_cast<int>(c.cells.size()));
    EXPECT_EQ(g_table.columnCount, c.columnCount);
    ExpectSentinelRow();
    EXPECT_EQ(TableBufferSize(), c.contents.size() + 65);
  }
}

TEST_F(TableTest, SentinelStartsInsideAnIncompleteRow) {
  ASSERT_TRUE(LoadBytes("a,b,c\nd,e,f,\n"));
  EXPECT_EQ(g_table.rowCount(), 2);
  EXPECT_EQ(g_table.cellCount, 5);
  EXPECT_STREQ(g_table.cells[5], "\n");
  EXPECT_STREQ(g_table.cells[6], "\n");
  EXPECT_EQ(g_table.cells[7], nullptr);
}

TEST_F(TableTest, CellAtGivesEmptyAtOrPastTheEnd) {
  ASSERT_TRUE(LoadBytes("a,b,\nc,d,\n"));
  EXPECT_STREQ(g_table.CellAt(3), "d");
  EXPECT_STREQ(g_table.CellAt(4), "");  // the sentinel cell is not a cell
  EXPECT_STREQ(g_table.CellAt(2100), "");
  EXPECT_STREQ(g_table.CellAt(-1), "");
}

// A one-line file of separators and a last cell without one stores every byte,
// a terminator and the 64 bytes of a 32-column sentinel row: file size + 65.
TEST_F(TableTest, BufferHoldsTheLongestContentsExactly) {
  for (int commas : {32, 40}) {
    SCOPED_TRACE(commas);
    FreeConjugationTable();
    const std::string contents = std::string(static_cast<std::size_t>(commas), ',') + "z";
    ASSERT_TRUE(LoadBytes(contents));
    ASSERT_EQ(TableBufferSize(), contents.size() + 65);
    EXPECT_EQ(g_table.columnCount, 32);
    EXPECT_EQ(g_table.cellCount, commas + 1);
    EXPECT_STREQ(g_table.cells[static_cast<std::size_t>(commas)], "z");
    ExpectSentinelRow();
    // The last sentinel cell's terminator is the buffer's last byte.
    const char* last = g_table.cells[static_cast<std::size_t>(g_table.cellCount + 31)];
    EXPECT_EQ(last + 2, g_table.textBuffer + TableBufferSize());
  }
}

TEST_F(TableTest, FortySeparatorsInTheFirstLineGiveThirtyTwoColumns) {
  ASSERT_TRUE(LoadBytes(std::string(40, ',') + "\n" + std::string(40, ',') + "\n"));
  EXPECT_EQ(g_table.columnCount, 32);
  EXPECT_EQ(g_table.cellCount, 80);  // still split at every separator
  ExpectSentinelRow();
}

TEST_F(TableTest, ReadingStopsAfter2040Cells) {
  std::string contents;
  for (int i = 0; i < 3000; ++i) contents += std::to_string(i) + (i % 8 == 7 ? ",\n" : ",");
  ASSERT_TRUE(LoadBytes(contents));
  EXPECT_EQ(g_table.cellCount, 2040);
  EXPECT_EQ(g_table.columnCount, 8);
  EXPECT_STREQ(g_table.cells[0], "0");
  EXPECT_STREQ(g_table.cells[2039], "2039");
  ExpectSentinelRow();
}

// What follows the 2040th cell is never read: it costs no buffer, and it has no
// say in whether the table is UTF-8. The tail here is bytes that are not UTF-8.
TEST_F(TableTest, NothingAfterThe2040thCellIsTakenOrJudged) {
  std::string utf8;
  std::string windows1252;
  for (int i = 0; i < kMaxCells; ++i) {
    utf8 += "\xC3\xA9,";  // é in UTF-8
    windows1252 += "\xE9,";
  }
  const std::string tail(300 * 1024, '\xFF');
  struct ExtentCase {
    const char* name;
    std::string contents;
    std::string cell;    // every cell, as read
    std::size_t buffer;  // textBuffer's size
  };
  const ExtentCase cases[] = {
      // Converted from the bytes taken, into a buffer for them alone.
      {"a UTF-8 table", utf8 + tail, Bytes({0xE9}), utf8.size() + 65},
      // The first buffer of a long file, never grown.
      {"the same in Windows-1252", windows1252 + tail, Bytes({0xE9}), 64 * 1024 + 65},
  };
  for (const ExtentCase& c : cases) {
    SCOPED_TRACE(c.name);
    FreeConjugationTable();
    ASSERT_TRUE(LoadBytes(c.contents));
    EXPECT_EQ(LoadFailureReason(), "");
    ASSERT_EQ(g_table.cellCount, kMaxCells);
    EXPECT_EQ(std::string(g_table.cells[0]), c.cell);
    EXPECT_EQ(std::string(g_table.cells[kMaxCells - 1]), c.cell);
    EXPECT_EQ(TableBufferSize(), c.buffer);
    ExpectSentinelRow();
  }
}

// A UTF-8 table that goes on past its 2040th cell: the bytes taken are counted
// in the file whatever follows (a little or much more text, characters of two,
// three and four bytes), a character without byte form past the last cell is
// never judged, and the buffer is for the bytes taken.
TEST_F(TableTest, TheBytesTakenOfAUtf8TableAreThoseOfTheFile) {
  std::string table = "présent,意味,\r\n";
  for (int i = 2; i < kMaxCells; i += 2) table += i % 3 == 0 ? "フé,x," : "ab,ñ,\r\n";
  const std::string row = "フé,ñ😀,\r\n";
  for (const int rows : {0, 1, 3000}) {
    SCOPED_TRACE(testing::Message() << rows << " rows after the last cell");
    std::string contents = table;
    for (int i = 0; i < rows; ++i) contents += row;
    FreeConjugationTable();
    ASSERT_TRUE(LoadBytes(contents)) << LoadFailureReason();
    ASSERT_EQ(g_table.cellCount, kMaxCells);
    EXPECT_EQ(TableFileBytesTaken(), table.rfind(',') + 1);  // to the 2040th separator
    EXPECT_EQ(TableBufferSize(), TableFileBytesTaken() + 65);
    EXPECT_EQ(std::string(g_table.cells[1]), Bytes({0x88, 0xD3, 0x96, 0xA1}));
    ExpectSentinelRow();
  }
}

// The separator of the 2040th cell ends the reading wherever it falls: here in
// a run of empty cells that ends the bytes read sixteen at a time at each offset
// in turn, followed by bytes that would refuse a UTF-8 table if they were judged.
TEST_F(TableTest, TheLastSeparatorEndsTheReadingWhereverItFalls) {
  for (int before = 2000; before < 2016; ++before) {
    SCOPED_TRACE("cells before the run: " + std::to_string(before + 1));
    std::string contents = "h,\r\n";
    for (int i = 0; i < before; ++i) contents += "\xC3\xA9,";  // é in UTF-8
    contents += "\r\n" + std::string(static_cast<std::size_t>(kMaxCells - 1 - before), ',');
    const std::size_t taken = contents.size();
    contents += std::string(40, '\xFF') + ",z,\r\n";
    FreeConjugationTable();
    ASSERT_TRUE(LoadBytes(contents)) << LoadFailureReason();
    EXPECT_EQ(TableFileBytesTaken(), taken);
    ASSERT_EQ(g_table.cellCount, kMaxCells);
    EXPECT_STREQ(g_table.cells[kMaxCells - 1], "");
    ExpectSentinelRow();
  }
}

// A table longer than the first buffer grows it: the cells read before stay whole.
TEST_F(TableTest, CellsSurviveTheBufferGrowing) {
  std::string contents;
  for (int i = 0; i < 1000; ++i) contents += "c" + std::to_string(i) + ",";
  const std::string longCell(150 * 1024, 'x');  // past the first 64 KiB and its double
  contents += longCell + ",last,";
  ASSERT_TRUE(LoadBytes(contents));
  ASSERT_EQ(g_table.cellCount, 1002);
  EXPECT_EQ(TableBufferSize(), contents.size() + 65);
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(std::string(g_table.cells[i]), "c" + std::to_string(i));
  EXPECT_EQ(std::string(g_table.cells[1000]), longCell);
  EXPECT_STREQ(g_table.cells[1001], "last");
  ExpectSentinelRow();
}

// Only the file name's first '.' counts: a directory name with ".r" is no reason.
TEST_F(TableTest, FileNamesWhoseFirstDotIsFollowedByRAreNeverOpened) {
  struct PathCase {
    const char* name;
    bool loads;
  };
  const PathCase cases[] = {{"table.rus", false},   {"table.r", false},
                            {"table.Rus", true},    {"table.txt.r", true},
                            {"my.rep/table.txt", true}, {"my.rep/table.rtf", false},
                            {"my.txt/.rc", false}};
  ASSERT_EQ(mkdir(temp().File("my.rep").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(temp().File("my.txt").c_str(), 0700), 0);
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.name);
    FreeConjugationTable();
    const std::string path = temp().Write(c.name, "a,b,\n");
    EXPECT_EQ(LoadConjugationTable(path.c_str()), c.loads);
    EXPECT_EQ(g_table.cellCount, c.loads ? 2 : 0);
    EXPECT_EQ(LoadFailureReason(),
              c.loads ? "" : "活用表 [ " + path + " ] は拡張子が r で始まるため、活用表として開きません");
  }
}

// Runs body in a child process, without root's right to read every file when
// the tests run as root; the child's exit status is what body returns.
int RunUnprivileged(const std::function<int()>& body) {
  const pid_t child = fork();
  if (child == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(99);
    _exit(body());
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

TEST_F(TableTest, RefusalsSayWhyTheFileCannotBeRead) {
  const std::string fifo = temp().File("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct RefusalCase {
    std::string path;
    std::string reason;  // "" : start-up says "not found"
  };
  const RefusalCase cases[] = {
      {temp().File("missing"), ""},
      {temp().File("missing/t.txt"), ""},
      {temp().Write("plain", "x") + "/t.txt", ""},  // a file where a directory should be
      {temp().path(), "活用表 [ " + temp().path() + " ] はディレクトリです"},
      {"/dev/null", "活用表 [ /dev/null ] は普通のファイルではありません"},
      {fifo, "活用表 [ " + fifo + " ] は普通のファイルではありません"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.path);
    alarm(10);  // opening a FIFO must not wait for a writer
    EXPECT_FALSE(LoadConjugationTable(c.path.c_str()));
    alarm(0);
    EXPECT_EQ(g_table.cellCount, 0);
    EXPECT_EQ(g_table.textBuffer, nullptr);
    EXPECT_EQ(LoadFailureReason(), c.reason);
  }
  EXPECT_FALSE(LoadConjugationTable(nullptr));
}

TEST_F(TableTest, AFileWithoutReadPermissionIsRefusedForThat) {
  ASSERT_EQ(chmod(temp().path().c_str(), 0755), 0);
  const std::string path = temp().Write("locked.txt", "a,b,\n");
  ASSERT_EQ(chmod(path.c_str(), 0200), 0);
  const std::string expected = "活用表 [ " + path + " ] を読む権限がありません";
  EXPECT_EQ(RunUnprivileged([&] {
              return !LoadConjugationTable(path.c_str()) && LoadFailureReason() == expected ? 0 : 1;
            }),
            0);
}

// A file over 64 MiB is refused from its size, before anything is read.
TEST_F(TableTest, AFileOver64MiBIsRefusedAtOnce) {
  const std::string path = temp().File("huge.txt");
  for (off_t size : {off_t{64} << 20, (off_t{64} << 20) + 1, off_t{8} << 30}) {
    SCOPED_TRACE(size);
    FreeConjugationTable();
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, size), 0);  // sparse: no disk space used
    close(fd);
    const bool fits = size <= (off_t{64} << 20);
    EXPECT_EQ(LoadConjugationTable(path.c_str()), fits);
    EXPECT_EQ(LoadFailureReason(),
              fits ? "" : "活用表 [ " + path + " ] は活用表としては大きすぎます (64 MiB まで)");
    EXPECT_EQ(TableBufferSize(), fits ? static_cast<std::size_t>(size) + 65 : 0u);
  }
  unlink(path.c_str());
}

// GCC says it builds with AddressSanitizer by a macro, clang by a feature.
#if defined(__SANITIZE_ADDRESS__)
#define DRILVA_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DRILVA_TEST_ASAN 1
#endif
#endif

TEST_F(TableTest, AFailedAllocationIsRefusedForLackOfMemory) {
#if defined(DRILVA_TEST_ASAN)
  GTEST_SKIP() << "an address-space limit cannot be set under AddressSanitizer";
#else
  const std::string path = temp().File("big.txt");
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, 48 << 20), 0);
  close(fd);
  const std::string expected = "活用表 [ " + path + " ] を読み込むメモリが足りません";
  const pid_t child = fork();
  if (child == 0) {
    // Room for the test itself, not for a buffer of 48 MiB.
    std::ifstream statm("/proc/self/statm");
    unsigned long pages = 0;
    statm >> pages;
    const rlim_t limit = pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (16 << 20);
    const struct rlimit rl = {limit, limit};
    if (setrlimit(RLIMIT_AS, &rl) != 0) _exit(2);
    const bool loaded = LoadConjugationTable(path.c_str());
    _exit(!loaded && LoadFailureReason() == expected && g_table.textBuffer == nullptr ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // Without the limit the same file loads.
  EXPECT_TRUE(LoadConjugationTable(path.c_str()));
#endif
}

TEST_F(TableTest, EmptyFileLoadsWithoutCells) {
  ASSERT_TRUE(LoadBytes(""));
  EXPECT_EQ(g_table.cellCount, 0);
  EXPECT_EQ(g_table.columnCount, 0);
  EXPECT_EQ(g_table.rowCount(), 0);
  EXPECT_EQ(TableBufferSize(), 65u);
}

TEST_F(TableTest, RandomBytesKeepTheInvariants) {
  std::mt19937 generator(20240613);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    FreeConjugationTable();
    std::string contents(static_cast<std::size_t>(generator() % 20000), '\0');
    for (char& b : contents) b = static_cast<char>(generator() % 256);
    ASSERT_TRUE(LoadBytes(contents));
    ASSERT_LE(g_table.cellCount, kMaxCells);
    ASSERT_LE(g_table.columnCount, kMaxColumns);
    const char* begin = g_table.textBuffer;
    const char* end = begin + TableBufferSize();
    for (int i = 0; i < g_table.cellCount + g_table.columnCount; ++i) {
      const char* cell = g_table.cells[static_cast<std::size_t>(i)];
      ASSERT_TRUE(cell >= begin && cell < end) << "cell " << i;
      ASSERT_NE(std::memchr(cell, '\0', static_cast<std::size_t>(end - cell)), nullptr);
    }
    ExpectSentinelRow();
  }
}

TEST_F(TableTest, FiftyMegabyteCellIsReadWhole) {
  const std::size_t size = 50u * 1024 * 1024;
  const std::string path = temp().File("big.txt");
  {
    std::ofstream out(path, std::ios::binary);
    const std::string chunk(1 << 20, 'x');
    for (std::size_t written = 0; written < size; written += chunk.size()) out << chunk;
  }
  ASSERT_TRUE(LoadConjugationTable(path.c_str()));
  EXPECT_EQ(TableBufferSize(), size + 65);
  ASSERT_EQ(g_table.cellCount, 1);
  EXPECT_EQ(std::strlen(g_table.cells[0]), size);
  FreeConjugationTable();
  unlink(path.c_str());
}

// Windows-1252 é and Shift_JIS 意味 are not UTF-8: the bytes stay as they are.
TEST_F(TableTest, NonUtf8BytesAreReadUnchanged) {
  const std::string cafe = Bytes({'c', 'a', 'f', 0xE9});
  const std::string imi = Bytes({0x88, 0xD3, 0x96, 0xA1});
  const std::string cyrillic = Bytes({0x84, 0x70});
  ASSERT_TRUE(LoadBytes(cafe + "," + imi + "," + cyrillic + ",\n"));
  EXPECT_EQ(LoadedCells(), (std::vector<std::string>{cafe, imi, cyrillic}));
  EXPECT_EQ(LoadFailureReason(), "");
}

// A file that is UTF-8 up to a bad byte inside its 2040th cell is judged on
// every byte taken: one good sequence and one bad byte, so read as it is.
TEST_F(TableTest, ABadByteInTheLastCellIsJudged) {
  std::string contents = "é,";
  for (int i = 2; i < kMaxCells; ++i) contents += i % 8 == 0 ? "x,\n" : "x,";
  contents += "x" + Bytes({0xEA}) + "tre,z,\n";
  ASSERT_TRUE(LoadBytes(contents)) << LoadFailureReason();
  ASSERT_EQ(g_table.cellCount, kMaxCells);
  EXPECT_EQ(std::string(g_table.cells[0]), "é");
  EXPECT_EQ(std::string(g_table.cells[kMaxCells - 1]), "x" + Bytes({0xEA}) + "tre");
  EXPECT_EQ(TableBufferSize(), contents.size() + 65);
}

// Expected bytes: é is 0xE9 in Windows-1252; フ is 83 74, а 84 70 and 意味
// 88 D3 96 A1 in code page 932 (iconv's CP1252 and CP932 tables).
TEST_F(TableTest, Utf8TableIsConvertedToTheByteForm) {
  struct Utf8Case {
    const char* name;
    std::string contents;
    std::vector<std::string> cells;
  };
  const Utf8Case cases[] = {
      {"Latin letters", "café,ß,ñ,\n", {Bytes({'c', 'a', 'f', 0xE9}), Bytes({0xDF}), Bytes({0xF1})}},
      {"Japanese", "フ,意味,\n", {Bytes({0x83, 0x74}), Bytes({0x88, 0xD3, 0x96, 0xA1})}},
      {"Cyrillic", "а,я,\n", {Bytes({0x84, 0x70}), Bytes({0x84, 0x91})}},
      {"BOM dropped", "\xEF\xBB\xBF" "a,é,\n", {"a", Bytes({0xE9})}},
      {"BOM before ASCII", "\xEF\xBB\xBF" "a,b,\n", {"a", "b"}},
      {"comments still work", "é/* ü */,// ñ\nа,", {Bytes({0xE9}), Bytes({0x84, 0x70})}},
      // ’ is 92 and € 80 in Windows-1252; ｱ is B1 in code page 932.
      {"one byte for three", "l’été,5€,ｱ,\n",
       {Bytes({'l', 0x92, 0xE9, 't', 0xE9}), Bytes({'5', 0x80}), Bytes({0xB1})}},
  };
  for (const Utf8Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreeConjugationTable();
    ASSERT_TRUE(LoadBytes(c.contents));
    EXPECT_EQ(LoadedCells(), c.cells);
    EXPECT_EQ(TableBufferSize(), c.contents.size() + 65);  // sized from the file itself
    EXPECT_EQ(LoadFailureReason(), "");
    ExpectSentinelRow();
  }
}

// The cells of a UTF-8 table move up as their text shrinks: first one letter
// shorter per cell, with ASCII runs longer than the shrink so far, then by
// hundreds of bytes; converted in the buffer that holds them (the table alone)
// and into a buffer of its own (the file goes on past the 2040th cell).
// Expected bytes: é is E9 in Windows-1252, フ 83 74 in code page 932.
TEST_F(TableTest, Utf8CellsMoveUpAsTheirTextShrinks) {
  std::string utf8;
  std::vector<std::string> cells;
  for (int i = 0; i < kMaxCells; ++i) {
    const std::string ascii(static_cast<std::size_t>(i < 24 ? 16 : i * 7 % 23), 'a' + i % 26);
    std::string text, bytes;
    for (int k = 0; k < (i < 24 ? 1 : i % 4); ++k) {
      text += i % 3 == 0 ? "フ" : "é";
      bytes += i % 3 == 0 ? Bytes({0x83, 0x74}) : Bytes({0xE9});
    }
    utf8 += text + ascii + (i % 8 == 7 && i + 1 < kMaxCells ? ",\r\n" : ",");
    cells.push_back(bytes + ascii);
  }
  for (const std::string& more : {std::string(), std::string("plus,one,row,\n")}) {
    SCOPED_TRACE(more.empty() ? "the table alone" : "more past the last cell");
    FreeConjugationTable();
    ASSERT_TRUE(LoadBytes(utf8 + more));
    EXPECT_EQ(LoadedCells(), cells);
    EXPECT_EQ(TableBufferSize(), utf8.size() + 65);
    ExpectSentinelRow();
  }
}

// The UTF-8 test reads the file in blocks: a character cut by a block end still counts.
TEST_F(TableTest, Utf8CharacterAcrossABlockEndIsConverted) {
  struct SplitCase {
    std::size_t offset;
    std::string utf8;
    std::string bytes;
  };
  const SplitCase cases[] = {
      {4095, "é", Bytes({0xE9})},
      {4094, "フ", Bytes({0x83, 0x74})},
      {4095, "フ", Bytes({0x83, 0x74})},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.offset);
    FreeConjugationTable();
    ASSERT_TRUE(LoadBytes(std::string(c.offset, 'x') + c.utf8 + ",\n"));
    ASSERT_EQ(g_table.cellCount, 1);
    EXPECT_EQ(std::string(g_table.cells[0]), std::string(c.offset, 'x') + c.bytes);
  }
}

TEST_F(TableTest, Utf8CharacterWithoutByteFormRefusesTheTable) {
  struct RefusalCase {
    const char* name;
    std::string contents;
    std::string shown;
  };
  const RefusalCase cases[] = {
      {"emoji on line 3", "a,b,\nc,d,\né,😀,\n", "に使えない文字「😀」(U+1F600) があります"},
      {"CR LF lines", "a,\r\nb,\r\nc,한,\r\n", "に使えない文字「한」(U+D55C) があります"},
      {"control character", "a,\nb,\né\xC2\x9F,\n", "に使えない文字 (U+009F) があります"},
      {"in a comment", "a,b,\n// é\n/* 😀 */c,\n", "に使えない文字「😀」(U+1F600) があります"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    FreeConjugationTable();
    EXPECT_FALSE(LoadBytes(c.contents));
    EXPECT_EQ(LoadFailureReason(), "活用表 [ " + lastPath() + " ] の 3 行目" + c.shown);
    EXPECT_EQ(TableBytesTaken(), c.contents.size());  // of the file, as for any refusal
    EXPECT_EQ(g_table.cellCount, 0);
    EXPECT_EQ(g_table.textBuffer, nullptr);
  }
  // The next load starts with no reason left over.
  EXPECT_TRUE(LoadBytes("a,b,\n", "good.txt"));
  EXPECT_EQ(LoadFailureReason(), "");
}

// A file meant as UTF-8 (a byte-order mark, or more valid sequences than bad
// bytes) with a bad byte is refused at that byte; Windows-1252 and Shift_JIS
// tables, whose bytes rarely form UTF-8, are read as they are.
TEST_F(TableTest, BrokenUtf8IsRefusedAtItsFirstBadByte) {
  struct BrokenCase {
    const char* name;
    std::string contents;
    int line;             // 0: the table loads
    std::size_t offset;
    const char* byte;
  };
  const std::string far(5000, 'x');
  const BrokenCase cases[] = {
      {"one Windows-1252 letter among UTF-8", "présent,x,\nêtre,y,\nfa\xE9t,z,\n", 3, 23, "E9"},
      {"CR LF and CR line ends", "é,\r\nê,\rà,\r\n\xFF,ü,\n", 4, 14, "FF"},
      {"a lead byte without its continuation", "é,ê,à,\xE3\x81,\n", 1, 9, "E3"},
      {"a bad byte in a later block", "é,ê,\n" + far + "\x80,\n", 2, 7 + far.size(), "80"},
      {"Windows-1252 after a byte-order mark", "\xEF\xBB\xBF" "caf\xE9,\n", 1, 6, "E9"},
      {"a bad byte after a character without byte form", "é,😀,\xE9,é,é,\n", 1, 8, "E9"},
      {"Windows-1252 alone", "caf\xE9,\xEAtre,na\xEF" "f,\n", 0, 0, ""},
      {"more bad bytes than good sequences", "é,\xE9,\xE8,\n", 0, 0, ""},
  };
  for (const BrokenCase& c : cases) {
    SCOPED_TRACE(c.name);
    FreeConjugationTable();
    EXPECT_EQ(LoadBytes(c.contents), c.line == 0);
    if (c.line == 0) {
      EXPECT_EQ(LoadFailureReason(), "");
      EXPECT_EQ(TableBufferSize(), c.contents.size() + 65);
      continue;
    }
    EXPECT_EQ(LoadFailureReason(), "活用表 [ " + lastPath() + " ] の " + std::to_string(c.line) +
                                       " 行目 (バイトオフセット " + std::to_string(c.offset) +
                                       ") に UTF-8 として正しくないバイト 0x" + c.byte + " があります");
    EXPECT_EQ(g_table.textBuffer, nullptr);
    EXPECT_EQ(g_table.cellCount, 0);
  }
}

TEST_F(TableTest, LoadsOnceUntilFreedThenLoadsAnother) {
  ASSERT_TRUE(LoadBytes("a,b,c,\nd,e,f,\n//x", "first.txt"));
  EXPECT_TRUE(LoadBytes("x,y,\n", "second.txt"));  // a table is already loaded
  EXPECT_EQ(LoadedCells(), (std::vector<std::string>{"a", "b", "c", "d", "e", "f"}));

  FreeConjugationTable();
  EXPECT_EQ(g_table.textBuffer, nullptr);
  EXPECT_EQ(g_table.cellCount, 0);
  EXPECT_EQ(g_table.columnCount, 0);
  EXPECT_EQ(g_table.cells[0], nullptr);
  EXPECT_EQ(TableBufferSize(), 0u);

  ASSERT_TRUE(LoadBytes("x,y,\n", "third.txt"));
  EXPECT_EQ(LoadedCells(), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(g_table.columnCount, 2);
  ExpectSentinelRow();
}

TEST_F(TableTest, TableWithoutCellsCanBeFollowedByAnother) {
  ASSERT_TRUE(LoadBytes("// nothing here", "empty.txt"));
  ASSERT_EQ(g_table.cellCount, 0);
  ASSERT_TRUE(LoadBytes("p,q,\n", "next.txt"));
  EXPECT_EQ(LoadedCells(), (std::vector<std::string>{"p", "q"}));
}

// A source that hands out its text in reads of what is asked, then fails.
class FailingSource : public TableSource {
 public:
  FailingSource(std::string text, std::size_t goodBytes) : text_(std::move(text)), good_(goodBytes) {}
  long Read(unsigned char* buffer, std::size_t count) override {
    requests.push_back(count);
    if (offset_ >= good_) return -1;
    std::size_t n = std::min(count, good_ - offset_);
    text_.copy(reinterpret_cast<char*>(buffer), n, offset_);
    offset_ += n;
    return static_cast<long>(n);
  }
  std::size_t Size() const override { return text_.size(); }
  std::vector<std::size_t> requests;

 private:
  std::string text_;
  std::size_t good_;
  std::size_t offset_ = 0;
};

TEST_F(TableTest, ReadErrorMidFileKeepsTheCellsReadSoFar) {
  std::string text;
  for (int i = 0; i < 1000; ++i) text += "abc,\n";  // 5 bytes a cell
  FailingSource source(text, 4096);
  ASSERT_TRUE(ReadConjugationTable(source, text.size()));
  EXPECT_EQ(g_table.columnCount, 1);
  // 819 cells of 5 bytes, then the 4096th byte begins a cell that the end closes.
  EXPECT_EQ(g_table.cellCount, 820);
  EXPECT_STREQ(g_table.cells[818], "abc");
  EXPECT_STREQ(g_table.cells[819], "a");
  ExpectSentinelRow();
  EXPECT_EQ(source.requests, (std::vector<std::size_t>{4096, 4096}));
}

TEST_F(TableTest, ReaderTakesNoMoreThanTheSizeMeasuredAtOpening) {
  // The source holds more than it says: the bytes beyond its size are not taken.
  class GrowingSource : public TableSource {
   public:
    long Read(unsigned char* buffer, std::size_t count) override {
      const std::string text = "a,b,c,d,";
      std::size_t n = std::min(count, text.size());
      text.copy(reinterpret_cast<char*>(buffer), n);
      return static_cast<long>(n);
    }
    std::size_t Size() const override { return 4; }
  } source;
  ASSERT_TRUE(ReadConjugationTable(source, 4));
  EXPECT_EQ(LoadedCells(), (std::vector<std::string>{"a", "b"}));
}

std::string Repeat(std::string_view unit, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += unit;
  return out;
}

// Tables of extreme shapes are read whole, within the limits, and detection
// finds what their first verb says. Cyrillic а is 84 70 in code page 932.
TEST_F(TableTest, ExtremeShapesLoadAndDetectCleanly) {
  struct Case {
    const char* what;
    std::string file;
    int cells;
    int columns;
    std::string cell;  // what every cell but the marker holds
    int marker;        // the position of a marker cell, -1 for none
    LanguageCode language;
    bool cyrillic;
  };
  std::string wide;  // 40 header cells, avoir at position 8
  for (int c = 0; c < 40; ++c) wide += c == 8 ? "avoir," : "h,";
  wide += "\r\n" + Repeat("h,", 40) + "\r\n";
  const std::string letter = Bytes({0x84, 0x70});
  const Case cases[] = {
      {"32 columns of 40 separators", wide, 80, 32, "h", 8, 1, false},
      {"2040 one-byte cells of 3000", Repeat(Repeat("x,", 8) + "\r\n", 375), 2040, 8, "x", -1, 0,
       false},
      {"one line of 5000 commas", std::string(5000, ','), 2040, 32, "", -1, 0, false},
      {"2040 Cyrillic letters", Repeat(Repeat(letter + ",", 8) + "\r\n", 255), 2040, 8, letter,
       -1, 3, true},
      {"one cell of a megabyte", std::string(1 << 20, 'm'), 1, 0, std::string(1 << 20, 'm'), -1,
       0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FreeConjugationTable();
    ASSERT_TRUE(LoadBytes(c.file));
    ASSERT_EQ(g_table.cellCount, c.cells);
    ASSERT_EQ(g_table.columnCount, c.columns);
    for (int i = 0; i < g_table.cellCount; ++i) {
      ASSERT_STREQ(g_table.cells[static_cast<std::size_t>(i)], i == c.marker ? "avoir" : c.cell.c_str())
          << "cell " << i;
    }
    ExpectSentinelRow();
    EXPECT_EQ(TableBufferSize(), c.file.size() + 65);
    const LanguageCode language = DetectLanguage(g_table);
    EXPECT_EQ(language, c.language);
    EXPECT_EQ(DetectTableEncoding(g_table, language), TableEncoding::Undecided);
    EXPECT_EQ(IsCyrillicTable(), c.cyrillic);
  }
}

}  // namespace
}  // namespace drilva
