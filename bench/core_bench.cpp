// In-process speed figures of the program's hot paths, each beside its limit
// where one exists: loading the tables against a plain read of the same file
// (and the same loads from memory), the answer clean-up and the three matchers
// on a long answer, one keystroke from the queue to the cell drawn, and a full
// repaint, on the headless backend.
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
#include "text/letter_bytes.h"

namespace {

// ---------------------------------------------------------------------------
// The tables. The real-verb table is made like a real one: a header row, then
// 254 French verbs of 8 short cells (2040 cells, the reader's limit), a Japanese
// meaning with a note per verb, a line comment before each group of verbs and
// one block comment; about 19 KB. The comment-heavy table holds the same 2040
// cells under block comments that fill it to 1 MiB, the best case for skipping
// comments; its starred form puts a star every 75 bytes or so into them, each of
// which the reader has to look at.

constexpr int kTableColumns = 8;
constexpr int kTableRows = drilva::kMaxCells / kTableColumns;  // the header row and 254 verbs
constexpr std::size_t kCommentHeavySize = 1 << 20;
constexpr std::size_t kLargeTableSize = 50'000'000;  // a table far past its 2040th cell

enum class TableForm { Windows1252, Ascii, Utf8, CommentHeavy, CommentHeavyStars };
constexpr TableForm kForms[] = {TableForm::Windows1252, TableForm::Ascii, TableForm::Utf8,
                                TableForm::CommentHeavy, TableForm::CommentHeavyStars};

const char* FormName(TableForm form) {
  switch (form) {
    case TableForm::Windows1252: return "cp1252";
    case TableForm::Ascii: return "ascii";
    case TableForm::Utf8: return "utf8";
    case TableForm::CommentHeavy: return "comments";
    case TableForm::CommentHeavyStars: return "comments-stars";
  }
  return "?";
}

enum class Encoding { Windows1252, Ascii, Utf8 };

Encoding EncodingOf(TableForm form) {
  if (form == TableForm::Ascii) return Encoding::Ascii;
  if (form == TableForm::Utf8) return Encoding::Utf8;
  return Encoding::Windows1252;
}

// Text written in UTF-8, in the table's encoding: Windows-1252 letters and
// Shift_JIS Japanese in the byte form, the same text in a UTF-8 table, and the
// given plain letters in an ASCII one.
std::string Encode(Encoding encoding, std::string_view utf8, std::string_view ascii) {
  if (encoding == Encoding::Ascii) return std::string(ascii);
  if (encoding == Encoding::Utf8) return std::string(utf8);
  std::string bytes;
  char32_t unmappable = 0;
  std::size_t offset = 0;
  platform::Utf8ToTableBytes(utf8, bytes, unmappable, offset);
  return bytes;
}

struct Verb {
  std::string_view stem;  // the infinitive without its ending, accents in UTF-8
  std::string_view plain; // the same in ASCII
  bool secondGroup;       // -ir verbs conjugated like finir; the others like parler
};

constexpr Verb kVerbs[] = {
    {"parl", "parl", false},     {"aim", "aim", false},       {"chant", "chant", false},
    {"donn", "donn", false},     {"écout", "ecout", false},   {"habit", "habit", false},
    {"jou", "jou", false},       {"march", "march", false},   {"pens", "pens", false},
    {"regard", "regard", false}, {"travaill", "travaill", false}, {"trouv", "trouv", false},
    {"arriv", "arriv", false},   {"entr", "entr", false},     {"rest", "rest", false},
    {"tomb", "tomb", false},     {"port", "port", false},     {"cherch", "cherch", false},
    {"demand", "demand", false}, {"montr", "montr", false},   {"pass", "pass", false},
    {"lav", "lav", false},       {"prépar", "prepar", false}, {"décid", "decid", false},
    {"étudi", "etudi", false},   {"expliqu", "expliqu", false}, {"fum", "fum", false},
    {"ferm", "ferm", false},     {"gard", "gard", false},     {"gagn", "gagn", false},
    {"oubli", "oubli", false},   {"pleur", "pleur", false},   {"prêt", "pret", false},
    {"rencontr", "rencontr", false}, {"rêv", "rev", false},   {"sembl", "sembl", false},
    {"tourn", "tourn", false},   {"vol", "vol", false},       {"accept", "accept", false},
    {"ajout", "ajout", false},   {"allum", "allum", false},   {"apport", "apport", false},
    {"brûl", "brul", false},     {"cass", "cass", false},     {"coup", "coup", false},
    {"dîn", "din", false},       {"dans", "dans", false},     {"quitt", "quitt", false},
    {"sauv", "sauv", false},     {"visit", "visit", false},   {"fin", "fin", true},
    {"chois", "chois", true},    {"réfléch", "reflech", true}, {"réuss", "reuss", true},
    {"grand", "grand", true},    {"obé", "obe", true},        {"bât", "bat", true},
    {"roug", "roug", true},      {"pâl", "pal", true},        {"rempl", "rempl", true},
    {"agr", "agr", true},        {"applaud", "applaud", true}, {"avert", "avert", true},
    {"blanch", "blanch", true},  {"fourn", "fourn", true},    {"guér", "guer", true},
    {"nourr", "nourr", true},    {"pun", "pun", true},        {"rag", "rag", true},
    {"ralent", "ralent", true},  {"salis", "salis", true},    {"trah", "trah", true},
    {"unis", "unis", true},      {"vieill", "vieill", true},  {"maigr", "maigr", true},
    {"grossi", "grossi", true},  {"jaun", "jaun", true},      {"mûr", "mur", true},
    {"rôt", "rot", true},        {"bond", "bond", true},      {"démol", "demol", true},
    {"enrich", "enrich", true},  {"fléch", "flech", true},    {"gém", "gem", true},
    {"pétr", "petr", true},
};
constexpr std::string_view kPrefixes[] = {"", "re", "dé"};
constexpr std::string_view kPlainPrefixes[] = {"", "re", "de"};
constexpr std::string_view kMeanings[] = {"話す", "愛する", "歌う", "与える", "聞く",
                                          "住む", "遊ぶ", "歩く", "考える", "見る"};
constexpr std::string_view kNotes[] = {"（他動詞）", "（自動詞）", "（規則変化）"};

// The table begins, as real ones do, with the irregular verbs that language
// detection looks for.
constexpr std::string_view kIrregularRows[][2] = {
    {"avoir,持っている（助動詞）,ai,as,a,avons,avez,ont,", "avoir,to have,ai,as,a,avons,avez,ont,"},
    {"être,である（助動詞）,suis,es,est,sommes,êtes,sont,",
     "etre,to be,suis,es,est,sommes,etes,sont,"},
    {"aller,行く（不規則動詞）,vais,vas,va,allons,allez,vont,",
     "aller,to go,vais,vas,va,allons,allez,vont,"},
};

// One verb row: the verb, its meaning with a note, the six present forms.
std::string VerbRow(Encoding encoding, int n) {
  if (n < static_cast<int>(std::size(kIrregularRows)))
    return Encode(encoding, kIrregularRows[n][0], kIrregularRows[n][1]) + "\r\n";
  const Verb& verb = kVerbs[n % std::size(kVerbs)];
  const std::size_t prefix = static_cast<std::size_t>(n) / std::size(kVerbs) % 3;
  const std::string stem = Encode(encoding, std::string(kPrefixes[prefix]) + std::string(verb.stem),
                                  std::string(kPlainPrefixes[prefix]) + std::string(verb.plain));
  static constexpr std::string_view kFirst[] = {"er", "e", "es", "e", "ons", "ez", "ent"};
  static constexpr std::string_view kSecond[] = {"ir", "is", "is", "it", "issons", "issez", "issent"};
  const auto& endings = verb.secondGroup ? kSecond : kFirst;
  const std::string meaning =
      encoding == Encoding::Ascii
          ? std::string("to do (regular)")
          : Encode(encoding, std::string(kMeanings[n % std::size(kMeanings)]) +
                                 std::string(kNotes[n % std::size(kNotes)]), "");
  std::string row = stem + std::string(endings[0]) + "," + meaning + ",";
  for (int p = 1; p <= 6; ++p) row += stem + std::string(endings[p]) + ",";
  return row + "\r\n";
}

std::string HeaderRow(Encoding encoding) {
  return Encode(encoding, "présent", "present") + "," + Encode(encoding, "意味", "meaning") +
         ",je,tu,il/elle,nous,vous,ils/elles,\r\n";
}

// The line comment before each group of verbs, and the one block comment.
std::string GroupComment(Encoding encoding, int n) {
  return "// " + Encode(encoding, "第" + std::to_string(n / 50 + 1) + "群の動詞", "verbs") + "\r\n";
}
constexpr std::string_view kBlockComment =
    "/* irregular forms are given in full; the notes say which verbs take etre */\r\n";

// Verb rows first..last-1 with their comments, as in the real-verb table.
std::string VerbRows(Encoding encoding, int first, int last) {
  std::string rows;
  for (int n = first; n < last; ++n) {
    if (n % 50 == 0) rows += GroupComment(encoding, n);
    if (n % 254 == 127) rows += kBlockComment;
    rows += VerbRow(encoding, n);
  }
  return rows;
}

std::string MakeRealVerbTable(Encoding encoding) {
  return HeaderRow(encoding) + VerbRows(encoding, 0, kTableRows - 1);
}

// The real-verb table followed by more verbs up to size bytes: nothing after
// the 2040th cell is a cell of the table.
std::string MakeLargeTable(Encoding encoding, std::size_t size) {
  std::string table = MakeRealVerbTable(encoding);
  const std::string more = VerbRows(encoding, kTableRows - 1, 2 * (kTableRows - 1));
  while (table.size() + more.size() <= size) table += more;
  table.append(more, 0, size - table.size());
  return table;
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

// The real-verb rows, each followed by a block comment, to 1 MiB in all.
std::string MakeCommentHeavyTable(bool starred) {
  std::string rows[kTableRows];
  rows[0] = HeaderRow(Encoding::Windows1252);
  std::size_t used = rows[0].size();
  for (int r = 1; r < kTableRows; ++r) {
    rows[r] = VerbRow(Encoding::Windows1252, r - 1);
    used += rows[r].size();
  }
  constexpr std::string_view kOpen = "/* ", kClose = " */\r\n";
  const std::size_t comments = kTableRows - 1;
  const std::size_t room = kCommentHeavySize - used - comments * (kOpen.size() + kClose.size());
  std::string table = rows[0];
  for (int r = 1; r < kTableRows; ++r) {
    std::size_t length = room / comments + (r == kTableRows - 1 ? room % comments : 0);
    table += rows[r];
    table += kOpen;
    table += CommentFiller(length, starred);
    table += kClose;
  }
  return table;
}

std::string MakeTable(TableForm form) {
  switch (form) {
    case TableForm::CommentHeavy: return MakeCommentHeavyTable(false);
    case TableForm::CommentHeavyStars: return MakeCommentHeavyTable(true);
    default: return MakeRealVerbTable(EncodingOf(form));
  }
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

// A private directory for the generated tables, removed at exit.
class TableFiles {
 public:
  TableFiles() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/drilva-bench-XXXXXX";
    if (mkdtemp(pattern.data())) dir_ = pattern;
    for (TableForm form : kForms) WriteFile(Path(form), MakeTable(form));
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
    ->DenseRange(0, static_cast<int>(std::size(kForms)) - 1)
    ->Unit(benchmark::kMicrosecond);

// The same loads from the file's bytes held in memory (LoadTableFromSource on
// a MemoryTableSource): what is left without opening and reading the file, the
// parse, the UTF-8 test and a UTF-8 table's conversion, with the copy of the
// bytes into the reader's block that stands in for the read.
void BM_LoadTableFromMemory(benchmark::State& state) {
  const auto form = static_cast<TableForm>(state.range(0));
  const std::string path = Tables().Path(form);
  std::string bytes;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char chunk[65536];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) bytes.append(chunk, n);
    std::fclose(f);
  }
  for (auto _ : state) {
    drilva::MemoryTableSource source(bytes);
    bool loaded = drilva::LoadTableFromSource(source, path.c_str());
    benchmark::DoNotOptimize(loaded);
    if (!loaded || drilva::g_table.cellCount != drilva::kMaxCells) {
      state.SkipWithError("the generated table did not load as 2040 cells");
      drilva::FreeConjugationTable();
      break;
    }
    drilva::FreeConjugationTable();
  }
  state.SetLabel(std::string(FormName(form)) + ", from memory");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_LoadTableFromMemory)
    ->DenseRange(0, static_cast<int>(std::size(kForms)) - 1)
    ->Unit(benchmark::kMicrosecond);

// What 4096-byte blocks cost by themselves: the file read block by block into
// one block buffer (the floor for a reader that kept that rule; the reader now
// reads a file in blocks of up to 64 KiB, a real table in one read).
void BM_BlockRead(benchmark::State& state) {
  const std::string path = Tables().Path(TableForm::CommentHeavy);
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
  state.SetLabel("comments, 4096-byte blocks");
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
    ->DenseRange(0, static_cast<int>(std::size(kForms)) - 1)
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

// The tables that start-up is measured with, written to a directory:
// fkatuyou.txt (the real-verb table), and the same followed by more verbs to
// 50 MB in the byte form (large-cp1252.txt) and in UTF-8 (large-utf8.txt).
int WriteStartupTables(const std::string& dir) {
  const bool ok = WriteFile(dir + "/fkatuyou.txt", MakeRealVerbTable(Encoding::Windows1252)) &&
                  WriteFile(dir + "/fkatuyou-utf8.txt", MakeRealVerbTable(Encoding::Utf8)) &&
                  WriteFile(dir + "/large-cp1252.txt",
                            MakeLargeTable(Encoding::Windows1252, kLargeTableSize)) &&
                  WriteFile(dir + "/large-utf8.txt", MakeLargeTable(Encoding::Utf8, kLargeTableSize));
  if (!ok) std::fprintf(stderr, "bench_core: cannot write the tables into %s\n", dir.c_str());
  return ok ? 0 : 1;
}

}  // namespace

//   bench_core [Google Benchmark options]
//   bench_core --write-tables DIR
int main(int argc, char** argv) {
  if (argc == 3 && std::string_view(argv[1]) == "--write-tables") return WriteStartupTables(argv[2]);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
