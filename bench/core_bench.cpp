// In-process speed figures of the program's hot paths, each beside its limit
// where one exists: loading the largest table against a plain read of the same
// file, the answer clean-up and the three matchers on a long answer, one
// keystroke from the queue to the cell drawn, and a full repaint, on the
// headless backend.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "drill/answer_check.h"
#include "drill/char_convert.h"
#include "platform/encoding.h"
#include "platform/headless/headless_backend.h"
#include "platform/platform.h"
#include "table/conjugation_table.h"
#include "terminal/keyboard_input.h"
#include "terminal/terminal_wnd.h"

namespace {

// ---------------------------------------------------------------------------
// The largest table: 255 rows of 8 cells (2040, the reader's limit), each verb
// row followed by a line comment and a block comment, 1 MiB in all.

constexpr int kTableColumns = 8;
constexpr int kTableRows = drilva::kMaxCells / kTableColumns;  // the header row and 254 verbs
constexpr std::size_t kTableFileSize = 1 << 20;

// Windows1252Stars: the same table whose comments hold a star every 75 bytes or so,
// each of which the reader has to look at (the slow case for comment skipping).
enum class TableForm { Windows1252, Ascii, Utf8, Windows1252Stars };
constexpr TableForm kForms[] = {TableForm::Windows1252, TableForm::Ascii, TableForm::Utf8,
                                TableForm::Windows1252Stars};

const char* FormName(TableForm form) {
  switch (form) {
    case TableForm::Windows1252: return "cp1252";
    case TableForm::Ascii: return "ascii";
    case TableForm::Utf8: return "utf8";
    case TableForm::Windows1252Stars: return "cp1252-stars";
  }
  return "?";
}

// The Japanese meaning cell: Shift_JIS in a Windows-1252 table, UTF-8 in a UTF-8 one.
std::string Meaning(TableForm form) {
  const std::string utf8 = "話す（他動詞）";
  if (form == TableForm::Ascii) return "to speak";
  if (form == TableForm::Utf8) return utf8;
  if (form == TableForm::Windows1252Stars) form = TableForm::Windows1252;
  std::string sjis;
  platform::Utf8ToShiftJis(utf8, sjis);
  return sjis;
}

std::string Accented(TableForm form, std::string_view cp1252, std::string_view utf8,
                     std::string_view ascii) {
  switch (form) {
    case TableForm::Windows1252:
    case TableForm::Windows1252Stars: return std::string(cp1252);
    case TableForm::Utf8: return std::string(utf8);
    case TableForm::Ascii: return std::string(ascii);
  }
  return {};
}

// Comment text of `length` bytes: notes in words, with one footnote star that
// does not end the comment, or with stars all through (starred).
std::string CommentFiller(std::size_t length, bool starred) {
  static constexpr std::string_view kWords =
      "usage note: the past participle agrees with a preceding direct object; "
      "irregular in the future and the conditional; compare the older forms. ";
  static constexpr std::string_view kStarredWords =
      "usage note: the past participle agrees with a preceding direct object * "
      "irregular in the future and the conditional; compare the older forms ** ";
  std::string text = "*1 ";
  while (text.size() < length) text += starred ? kStarredWords : kWords;
  text.resize(length);
  return text;
}

std::string MakeLargestTable(TableForm form) {
  const std::string e = Accented(form, "\xE9", "é", "e");
  const std::string header = "pr" + e + "sent," + Meaning(form) + ",je,tu,il,nous,vous,ils,\r\n";
  std::string rows[kTableRows];
  rows[0] = header;
  std::size_t used = header.size();
  for (int r = 1; r < kTableRows; ++r) {
    char number[8];
    std::snprintf(number, sizeof number, "%03d", r);
    const std::string stem = std::string("parl") + number;
    rows[r] = "c" + e + stem + "er," + Meaning(form) + "," + stem + "e," + stem + "es," + stem +
              "e," + stem + "ons," + stem + "ez," + stem + "ent,\r\n// " + e +
              "tymology and notes for this verb follow below\r\n";
    used += rows[r].size();
  }
  // The rest of the file is block comments, shared out over the verb rows.
  constexpr std::string_view kOpen = "/* ", kClose = " */\r\n";
  const std::size_t comments = kTableRows - 1;
  const std::size_t room = kTableFileSize - used - comments * (kOpen.size() + kClose.size());
  std::string table = rows[0];
  for (int r = 1; r < kTableRows; ++r) {
    std::size_t length = room / comments + (r == kTableRows - 1 ? room % comments : 0);
    table += rows[r];
    table += kOpen;
    table += CommentFiller(length, form == TableForm::Windows1252Stars);
    table += kClose;
  }
  return table;
}

// A private directory for the generated tables, removed at exit.
class TableFiles {
 public:
  TableFiles() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/drilva-bench-XXXXXX";
    if (mkdtemp(pattern.data())) dir_ = pattern;
    for (TableForm form : kForms) {
      std::string path = Path(form);
      std::string bytes = MakeLargestTable(form);
      if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
      }
    }
  }
  ~TableFiles() {
    for (TableForm form : kForms) unlink(Path(form).c_str());
    if (!dir_.empty()) rmdir(dir_.c_str());
  }
  std::string Path(TableForm form) const { return dir_ + "/" + FormName(form) + "katuyou.txt"; }

 private:
  std::string dir_;
};

const TableFiles& Tables() {
  static TableFiles files;
  return files;
}

std::size_t FileSize(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? static_cast<std::size_t>(st.st_size) : 0;
}

void BM_LoadTable(benchmark::State& state) {
  const auto form = static_cast<TableForm>(state.range(0));
  const std::string path = Tables().Path(form);
  for (auto _ : state) {
    bool loaded = drilva::LoadConjugationTable(path.c_str());
    benchmark::DoNotOptimize(loaded);
    if (!loaded || drilva::g_table.cellCount != drilva::kMaxCells ||
        drilva::g_table.columnCount != kTableColumns) {
      state.SkipWithError("the generated table did not load as 2040 cells of 8 columns");
      drilva::FreeConjugationTable();
      break;
    }
    drilva::FreeConjugationTable();
  }
  state.SetLabel(FormName(form));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * FileSize(path)));
}
BENCHMARK(BM_LoadTable)
    ->Arg(static_cast<int>(TableForm::Windows1252))
    ->Arg(static_cast<int>(TableForm::Ascii))
    ->Arg(static_cast<int>(TableForm::Utf8))
    ->Arg(static_cast<int>(TableForm::Windows1252Stars))
    ->Unit(benchmark::kMicrosecond);

// What the reader's 4096-byte blocks cost by themselves: the file read block by
// block into one block buffer (the floor for any reader that keeps that rule).
void BM_BlockRead(benchmark::State& state) {
  const std::string path = Tables().Path(TableForm::Windows1252);
  std::array<char, 4096> block{};
  for (auto _ : state) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::size_t total = 0;
    for (ssize_t n; (n = read(fd, block.data(), block.size())) > 0;) {
      benchmark::DoNotOptimize(block.data());
      total += static_cast<std::size_t>(n);
    }
    close(fd);
    benchmark::DoNotOptimize(total);
  }
  state.SetLabel("cp1252, 4096-byte blocks");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * FileSize(path)));
}
BENCHMARK(BM_BlockRead)->Unit(benchmark::kMicrosecond);

// The limit: the same file read whole into a buffer of the same size, and freed.
void BM_PlainRead(benchmark::State& state) {
  const auto form = static_cast<TableForm>(state.range(0));
  const std::string path = Tables().Path(form);
  for (auto _ : state) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    fstat(fd, &st);
    const auto size = static_cast<std::size_t>(st.st_size);
    char* buffer = new char[size + 65];
    std::size_t done = 0;
    while (done < size) {
      ssize_t n = read(fd, buffer + done, size - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    close(fd);
    benchmark::DoNotOptimize(buffer);
    benchmark::ClobberMemory();
    delete[] buffer;
    if (done != size) {
      state.SkipWithError("short read");
      break;
    }
  }
  state.SetLabel(FormName(form));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * FileSize(path)));
}
BENCHMARK(BM_PlainRead)
    ->Arg(static_cast<int>(TableForm::Windows1252))
    ->Arg(static_cast<int>(TableForm::Ascii))
    ->Arg(static_cast<int>(TableForm::Utf8))
    ->Arg(static_cast<int>(TableForm::Windows1252Stars))
    ->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------------------
// A long answer: 79 bytes, the most the answer buffer holds.

constexpr std::size_t kLongAnswer = drilva::kAnswerBufferSize - 1;

// The expected form, Windows-1252: accented letters of every kind the matchers know.
std::string LongExpected() {
  std::string text =
      "nous nous \xE9tions souvenus de la f\xEAte donn\xE9"
      "e \xE0 la gar\xE7onni\xE8re o\xF9 na\xEFve cr\xE9";
  text.resize(kLongAnswer, 'e');
  return text;
}

// The same form typed with display symbols for every accented letter.
std::string LongDisplayTyped() {
  std::string text = LongExpected();
  for (char& c : text) {
    const auto b = static_cast<std::uint8_t>(c);
    for (const auto& pair : drilva::DisplayCode)
      if (pair.letter == b) c = static_cast<char>(pair.symbol);
  }
  return text;
}

// The same form typed loosely: capitals, postfix marks for the grave and acute
// letters, display symbols for the others.
std::string LongLooseTyped() {
  std::string out;
  for (char c : LongExpected()) {
    const auto b = static_cast<std::uint8_t>(c);
    if (drilva::StripAcute(b) != b) {
      out += static_cast<char>(drilva::StripAcute(b));
      out += '\'';
    } else if (drilva::StripGrave(b) != b) {
      out += static_cast<char>(drilva::StripGrave(b));
      out += '`';
    } else if (c >= 'a' && c <= 'z' && out.size() % 2 == 0) {
      out += static_cast<char>(c - 'a' + 'A');
    } else {
      out += c;
      for (const auto& pair : drilva::DisplayCode)
        if (pair.letter == b) out.back() = static_cast<char>(pair.symbol);
    }
  }
  return out;
}

// A typed answer of 79 bytes with postfix marks and full-width letters to clean up.
std::string LongTypedForNormalize() {
  std::string text = "nous nous e'tions souvenus de la fe^te donne'e a` la garc,onnie`re ";
  std::string fullWidth;
  platform::Utf8ToShiftJis("ｏｕ", fullWidth);
  text += fullWidth;
  text.resize(kLongAnswer, 'e');
  return text;
}

void BM_NormalizeAnswer(benchmark::State& state) {
  const std::string typed = LongTypedForNormalize();
  std::array<char, drilva::kAnswerBufferSize> buffer{};
  for (auto _ : state) {
    std::memcpy(buffer.data(), typed.c_str(), typed.size() + 1);
    drilva::NormalizeAnswer(buffer.data());
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  state.SetLabel(std::to_string(typed.size()) + " bytes");
}
BENCHMARK(BM_NormalizeAnswer);

template <int (*Match)(const char*, const char*, int)>
void RunMatcher(benchmark::State& state, const std::string& typed) {
  const std::string expected = LongExpected();
  const int n = static_cast<int>(expected.size()) + 1;
  if (Match(typed.c_str(), expected.c_str(), n) != 0) {
    state.SkipWithError("the typed answer does not match: the figure would be for an early stop");
    return;
  }
  for (auto _ : state) {
    int left = Match(typed.c_str(), expected.c_str(), n);
    benchmark::DoNotOptimize(left);
  }
  state.SetLabel(std::to_string(expected.size()) + " bytes");
}

void BM_MatchExact(benchmark::State& state) {
  RunMatcher<drilva::MatchExact>(state, LongExpected());
}
void BM_MatchDisplayCode(benchmark::State& state) {
  RunMatcher<drilva::MatchDisplayCode>(state, LongDisplayTyped());
}
void BM_MatchLoose(benchmark::State& state) {
  RunMatcher<drilva::MatchLoose>(state, LongLooseTyped());
}
BENCHMARK(BM_MatchExact);
BENCHMARK(BM_MatchDisplayCode);
BENCHMARK(BM_MatchLoose);

// ---------------------------------------------------------------------------
// The terminal on the headless backend.

// A headless backend installed for one benchmark, with a terminal created.
class HeadlessTerminal {
 public:
  HeadlessTerminal() {
    platform::InstallBackend(&backend_);
    platform::ClearMessageQueue();
    drilva::g_terminal = new drilva::CTerminalWnd();
    drilva::g_terminal->CreateTerminal("bench", 20, 40, 320, 340);
  }
  ~HeadlessTerminal() {
    delete drilva::g_terminal;
    drilva::g_terminal = nullptr;
    drilva::g_charReady = false;
    platform::ClearMessageQueue();
    platform::InstallBackend(nullptr);
  }
  platform::headless::HeadlessBackend& backend() { return backend_; }
  drilva::CTerminalWnd& terminal() { return *drilva::g_terminal; }

  void MoveCursor(int row, int column) {
    drilva::CTerminalWnd& t = terminal();
    t.m_row = static_cast<std::int16_t>(row);
    t.m_col = static_cast<std::int16_t>(column);
    t.m_x = static_cast<std::int16_t>(drilva::kLeftMargin + column * t.m_cellWidth);
    t.m_y = static_cast<std::int16_t>(drilva::kTopMargin + row * t.m_cellHeight);
  }
  // A lesson's worth of screen: every row filled to its 40 columns.
  void FillScreen() {
    static constexpr std::string_view kRow = "tu parles    parl\xE9s, parlant; il parlait";
    for (int r = 0; r < drilva::kScreenRows; ++r)
      for (int c = 0; c < drilva::kScreenColumns; ++c)
        terminal().m_screen[r][c] = static_cast<std::uint8_t>(kRow[(c + r) % kRow.size()]);
  }

 private:
  platform::headless::HeadlessBackend backend_;
};

// The keys of one answer line: 39 letters typed ahead, then Enter.
constexpr std::string_view kTypedLine = "parlerionsnousdavantagedecettechosequan";

void BM_KeystrokeHeadless(benchmark::State& state) {
  HeadlessTerminal session;
  session.FillScreen();
  session.terminal().Repaint();
  std::array<char, drilva::kAnswerBufferSize> buffer{};
  const std::string keys = std::string(kTypedLine) + "\r";
  for (auto _ : state) {
    state.PauseTiming();
    session.MoveCursor(6, 0);
    session.backend().TypeAhead(keys);
    state.ResumeTiming();
    char* line = drilva::ReadLine(buffer.data(), drilva::kAnswerBufferSize - 1);
    benchmark::DoNotOptimize(line);
    if (!line) {
      state.SkipWithError("the line input ended without its line");
      break;
    }
  }
  // Each letter is in the grid and drawn: the line was echoed, not only stored.
  const auto& row = session.terminal().m_screen[6];
  const std::string_view typed(reinterpret_cast<const char*>(row.data()), kTypedLine.size());
  if (typed != kTypedLine ||
      session.backend().ItemsAt(session.terminal().Id(),
                                drilva::kTopMargin + 6 * session.terminal().m_cellHeight)
              .size() < kTypedLine.size())
    state.SkipWithError("the typed line is not on the screen");
  state.counters["keys"] = static_cast<double>(keys.size());
  state.counters["per_key"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * static_cast<double>(keys.size()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_KeystrokeHeadless)->Unit(benchmark::kMicrosecond);

void BM_RepaintHeadless(benchmark::State& state) {
  HeadlessTerminal session;
  session.FillScreen();
  for (auto _ : state) session.terminal().Repaint();
  const auto* window = session.backend().State(session.terminal().Id());
  const std::size_t cells = window ? window->surface.items.size() : 0;
  if (cells != static_cast<std::size_t>(drilva::kScreenRows * drilva::kScreenColumns))
    state.SkipWithError("the repaint did not draw every cell");
  state.counters["cells"] = static_cast<double>(cells);
}
BENCHMARK(BM_RepaintHeadless)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
