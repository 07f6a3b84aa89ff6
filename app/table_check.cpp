/*
 * Loads a table into the global g_table, prints what its bytes, shape, language, accents and verbs
 * are, and says whether a drill would start. Checker::Run drives the reports in order; they
 * collect errors, which refuse the table, and warnings, which do not affect the verdict. The
 * verdict becomes the exit status in RunCheckCommand. The reports read g_table as loaded, but the
 * search for the place where reading stopped reloads it with pieces of the text, so that step has
 * to come last. Run frees the table before and after.
 */
#include "app/table_check.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

#include "app/drill_app.h"
#include "drill/char_convert.h"
#include "drill/lesson.h"
#include "platform/encoding.h"
#include "res/resources.h"
#include "text/utf8.h"
#include "table/conjugation_table.h"
#include "table/language_detection.h"
#include "terminal/terminal_wnd.h"

namespace drilva {
namespace {

constexpr std::size_t kMaxTypedBytes = 79;  // the answer buffer without its terminator
constexpr int kMaxShapeColumns = 20;
constexpr int kMaxShapeRows = 257;          // the header row and 256 verbs
constexpr std::size_t kMaxListed = 8;       // problems of one kind listed before "and N more"
constexpr std::size_t kLabelBytes = kLabelLength - 1;  // bytes of a header cell a label shows
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

const char* EnglishLanguageName(LanguageCode code) {
  switch (code) {
    case 1: return "French";
    case 2: return "Italian";
    case 3: return "Russian";
    case 4: return "Portuguese";
    case 5: return "Spanish";
    case 6: return "Anglo-Saxon";
    case 9: return "German";
    default: return "none";
  }
}

// The word whose bytes tell the accent set of a language's table.
const char* AccentMarkerWord(LanguageCode code) {
  // The words are only for the printed report; FindEncodingMarker does the matching. Null, as for
  // Russian and Anglo-Saxon, makes the report say that accents are not tested.
  switch (code) {
    case 1: return "être";
    case 2: return "è";
    case 4: return "é";
    case 5: return "está";
    case 9: return "heiß...";
    default: return nullptr;
  }
}

// Table bytes as the terminal shows them: a Cyrillic table's text as Shift_JIS
// pairs, any other as Windows-1252 bytes up to a Japanese note's marker and
// Shift_JIS pairs from there on.
std::string Shown(std::string_view bytes, bool cyrillic) {
  using platform::Charset;
  // The marker itself is decoded with the Shift_JIS part, since the split falls just before it. A
  // negative position means no note, and then the whole cell is Windows-1252.
  if (cyrillic) return platform::BytesToUtf8(bytes, Charset::ShiftJis);
  std::string text(bytes);
  int marker = FindJapaneseMarker(text.c_str());
  if (marker < 0) return platform::BytesToUtf8(text, Charset::Ansi);
  std::size_t at = static_cast<std::size_t>(marker);
  return platform::BytesToUtf8(text.substr(0, at), Charset::Ansi) +
         platform::BytesToUtf8(text.substr(at), Charset::ShiftJis);
}

using platform::PathForDisplay;

std::string Quoted(std::string_view bytes, bool cyrillic) { return "\"" + Shown(bytes, cyrillic) + "\""; }

// With 5 columns, position 12 is row 2, column 2. Without columns there is nothing to divide by,
// so the bare cell number is given.
std::string RowAndColumn(const ConjugationTable& table, int position) {
  if (table.columnCount <= 0) return "cell " + std::to_string(position);
  return "row " + std::to_string(position / table.columnCount) + ", column " +
         std::to_string(position % table.columnCount);
}

// The 1-based line of a byte offset: after each LF, and after each CR not followed by LF.
std::size_t LineOfOffset(std::string_view text, std::size_t offset) {
  std::size_t line = 1;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')))
      ++line;
  }
  return line;
}

// What the bytes of the file are, line by line: a line is UTF-8 when it has
// bytes beyond ASCII and they all make valid UTF-8 sequences, and "other" when
// some byte begins no such sequence (Windows-1252 and Shift_JIS text nearly
// always has one on every line that is not ASCII).
struct ByteForm {
  bool ascii = true;
  std::vector<std::size_t> utf8Lines;   // 1-based
  std::vector<std::size_t> otherLines;  // 1-based
  // Pure ASCII is not called UTF-8, as it needs no conversion, and a single line of other bytes is
  // enough to make the answer false.
  bool IsUtf8Table() const { return !ascii && otherLines.empty(); }
};

// Also moves pos: past the whole sequence when it is valid, by one byte when it is not. It
// therefore always advances, which ScanByteForm's loop needs to end, and a good sequence right
// after a bad byte is still recognized.
bool IsBadByteAt(std::string_view bytes, std::size_t& pos) {
  const std::size_t length = drilva::Utf8SequenceLength(bytes, pos);
  pos += length == 0 ? 1 : length;
  return length == 0;
}

ByteForm ScanByteForm(std::string_view bytes) {
  ByteForm form;
  std::size_t line = 1;
  bool beyondAscii = false;
  bool bad = false;
  auto endLine = [&] {
    // A bad byte outweighs valid sequences on the same line, so a line enters at most one list; an
    // ASCII line enters neither.
    if (bad) form.otherLines.push_back(line);
    else if (beyondAscii) form.utf8Lines.push_back(line);
    beyondAscii = bad = false;
    ++line;
  };
  for (std::size_t pos = 0; pos < bytes.size();) {
    const auto byte = static_cast<unsigned char>(bytes[pos]);
    if (byte == '\n' || (byte == '\r' && (pos + 1 >= bytes.size() || bytes[pos + 1] != '\n'))) {
      endLine();
      ++pos;
    } else if (byte < 0x80) {
      ++pos;
    } else {
      form.ascii = false;
      beyondAscii = true;
      if (IsBadByteAt(bytes, pos)) bad = true;
    }
  }
  // A last line without a line break is closed here. Testing beyondAscii is enough, because bad is
  // only set together with it.
  if (beyondAscii) endLine();
  return form;
}

// Ten lines give the first eight and "and 2 more". The callers pass a list that is not empty.
std::string LineList(const std::vector<std::size_t>& lines) {
  std::string text = lines.size() == 1 ? "line " : "lines ";
  for (std::size_t i = 0; i < lines.size() && i < kMaxListed; ++i)
    text += (i ? ", " : "") + std::to_string(lines[i]);
  if (lines.size() > kMaxListed) text += " and " + std::to_string(lines.size() - kMaxListed) + " more";
  return text;
}

// Counts by really reading the text, which overwrites g_table. A text that cannot be read counts
// as 0 cells.
int CellsOf(std::string_view text) {
  MemoryTableSource source(text);
  if (!ReadConjugationTable(source, text.size())) return 0;
  return g_table.cellCount;
}

// Where the reader stops in a text that gives it the most cells it takes: the
// length of the shortest beginning that holds them all. Replaces g_table.
std::size_t CutOffset(std::string_view text) {
  // A binary search that relies on a longer beginning never giving fewer cells. high stays a
  // length that reaches kMaxCells, which the caller has established for the whole text, and low
  // moves past lengths that fall short. Each step parses a beginning anew, so 64 KB cost about 16
  // reads.
  std::size_t low = 0;
  std::size_t high = text.size();
  while (low < high) {
    std::size_t mid = low + (high - low) / 2;
    if (CellsOf(text.substr(0, mid)) >= kMaxCells) high = mid;
    else low = mid + 1;
  }
  // The shortest such beginning ends with the last cell's text, which the end
  // of the data closes; in the file the next separator closes it.
  std::size_t separator = text.find(',', low);
  return separator == std::string_view::npos ? text.size() : separator + 1;
}

// Collects the problems of one kind, listing the first few.
class ProblemList {
 public:
  explicit ProblemList(std::string heading) : heading_(std::move(heading)) {}
  // Counts past the limit without storing: after 11 calls there are eight items, and WriteTo ends
  // with "and 3 more".
  void Add(std::string item) {
    if (items_.size() < kMaxListed) items_.push_back(std::move(item));
    ++count_;
  }
  // Adds nothing when no problem was found, so callers need not ask first.
  void WriteTo(std::vector<std::string>& warnings) const {
    if (count_ == 0) return;
    std::string text = heading_ + ": ";
    for (std::size_t i = 0; i < items_.size(); ++i) text += (i ? "; " : "") + items_[i];
    if (count_ > items_.size()) text += "; and " + std::to_string(count_ - items_.size()) + " more";
    warnings.push_back(text);
  }

 private:
  std::string heading_;
  std::vector<std::string> items_;
  std::size_t count_ = 0;
};

class Checker {
 public:
  Checker(const std::string& path, std::ostream& out) : path_(path), out_(out) {}

  // An error does not stop the run. A path that is too long is noted and loading is still tried,
  // so one run can show several reasons. Only the errors decide the returned value.
  bool Run() {
    out_ << "table: " << PathForDisplay(path_) << "\n";
    if (path_.size() > kTablePathSize - 1u)
      errors_.push_back("the path is longer than " + std::to_string(kTablePathSize - 1) + " bytes");
    FreeConjugationTable();
    if (!LoadConjugationTable(path_.c_str())) {
      const std::string& reason = LoadFailureReason();
      // An empty reason from the loader is reported as a table that was not found.
      errors_.push_back(reason.empty() ? res::FormatString(res::kIdsTableNotFound, {PathForDisplay(path_)}) : reason);
    } else {
      ReportTable();
    }
    FreeConjugationTable();
    for (const std::string& e : errors_) out_ << "error: " << e << "\n";
    for (const std::string& w : warnings_) out_ << "warning: " << w << "\n";
    bool starts = errors_.empty();
    out_ << (starts ? "result: a drill would start\n" : "result: the program refuses this table\n");
    return starts;
  }

 private:
  // Reads the file again because the byte form and the cut are judged on the text of the file, not
  // on the cells in g_table.
  void ReportTable() {
    std::ifstream file(path_, std::ios::binary);
    std::string raw((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::string_view text(raw);
    if (text.starts_with(kUtf8Bom)) text.remove_prefix(kUtf8Bom.size());
    ByteForm form = ScanByteForm(text);
    ReportByteForm(form);
    // Set before ReportLines and CheckRows, which choose the decoding of cells by it.
    cyrillic_ = IsCyrillicTable();
    ReportShape();
    ReportLanguage();
    out_ << "cyrillic: "
         << (cyrillic_ ? "yes (the first verb is Cyrillic: answers are typed on the Russian layout)"
                       : "no")
         << "\n";
    ReportLines();
    CheckRows();
    // Last: the search for the cut replaces the loaded table.
    if (g_table.cellCount >= kMaxCells) ReportCut(form, text);
  }

  void ReportByteForm(const ByteForm& form) {
    out_ << "bytes: ";
    if (form.ascii) out_ << "ASCII\n";
    else if (form.IsUtf8Table()) out_ << "UTF-8, converted to Windows-1252 and Shift_JIS\n";
    else out_ << "Windows-1252, with Shift_JIS for Japanese and Cyrillic\n";
    // Warns only when both kinds of line occur; a table wholly in either form passes without a
    // word.
    if (!form.utf8Lines.empty() && !form.otherLines.empty()) {
      warnings_.push_back("a mix of UTF-8 and other bytes: " + LineList(form.utf8Lines) +
                          " in UTF-8, " + LineList(form.otherLines) +
                          " not; save the whole table in one encoding");
    }
  }

  void ReportShape() {
    const int columns = g_table.columnCount;
    const int rows = g_table.rowCount();
    out_ << "columns: " << columns << "\n";
    out_ << "verbs: " << std::max(rows - 1, 0) << "\n";
    if (columns < 1) {
      errors_.push_back("the first line has no comma (or is a comment): the table has no columns");
    } else if (columns > kMaxShapeColumns) {
      errors_.push_back(std::to_string(columns) + " columns: at most " +
                        std::to_string(kMaxShapeColumns) + " are accepted");
    }
    // Asked only when there are columns, so a missing first comma is not reported a second time as
    // missing verbs. The header is one of the rows: 258 rows are 257 verbs, one too many.
    if (columns >= 1 && rows < 2) errors_.push_back("no verb row: a header row alone is no table");
    if (rows > kMaxShapeRows)
      errors_.push_back(std::to_string(rows - 1) + " verbs: at most " +
                        std::to_string(kMaxShapeRows - 1) + " are accepted");
    if (columns >= 1 && columns <= 2) warnings_.push_back("no person columns: a lesson asks nothing");
    // With 5 columns and 23 cells, 3 are left over and the first of them is cell 20. The test on
    // columns avoids a division by zero.
    int loose = columns > 0 ? g_table.cellCount % columns : 0;
    if (loose > 0) {
      int first = g_table.cellCount - loose;
      warnings_.push_back("the last " + std::to_string(loose) + " cells (from " +
                          Quoted(g_table.CellAt(first), false) +
                          ") make no whole row and are never asked; a line without its final "
                          "comma runs two cells together");
    }
  }

  void ReportLanguage() {
    LanguageMarker language = FindLanguageMarker(g_table);
    language_ = language.language;
    // The accent test depends on the language, so without a marker the method ends here.
    if (language.language == 0) {
      out_ << "language: none\n";
      errors_.push_back(
          "no language marker: none of the cells 4, 8, 12, 16, 20, 24, nor column 0 of verb rows "
          "1 to 6, is avoir, avere, ter, tenho, haber, be, haben or a Cyrillic word");
      out_ << "accents: not tested\n";
      return;
    }
    // The marker's decoding follows the language found, not cyrillic_: only a Russian marker is
    // read as Shift_JIS.
    out_ << "language: " << EnglishLanguageName(language.language) << " ("
         << res::LoadString(res::kIdsLanguageNone + language.language) << "), marker "
         << Quoted(g_table.CellAt(language.position), language.language == 3) << " at "
         << RowAndColumn(g_table, language.position) << "\n";

    EncodingMarker accents = FindEncodingMarker(g_table, language.language);
    const char* word = AccentMarkerWord(language.language);
    out_ << "accents: ";
    // Macintosh accents are an error, undecided ones are merely printed. The first two cases print
    // word without a null test, so a language for which FindEncodingMarker can decide must also
    // have its word in AccentMarkerWord.
    switch (accents.encoding) {
      case TableEncoding::Windows:
        out_ << "Windows-1252 (" << word << " at " << RowAndColumn(g_table, accents.position) << ")\n";
        break;
      case TableEncoding::Macintosh:
        out_ << "Macintosh (" << word << " in Mac OS Roman bytes at "
             << RowAndColumn(g_table, accents.position) << ")\n";
        errors_.push_back("Macintosh accents: convert the table from Mac OS Roman to Windows-1252 "
                          "(or UTF-8)");
        break;
      case TableEncoding::Undecided:
        if (word == nullptr) out_ << "not tested for this language\n";
        else out_ << "undecided (no " << word << " among the cells 4 to 48 before the first empty one)\n";
        break;
    }
  }

  void ReportLines() {
    out_ << "persons:";
    // Person columns begin at 2. Each header is cut to the bytes a label shows, so the report
    // gives the shortened form.
    for (int c = 2; c < g_table.columnCount && c < kMaxLabels; ++c) {
      std::string_view header = g_table.CellAt(c);
      out_ << (c > 2 ? " |" : "") << " " << Shown(header.substr(0, kLabelBytes), cyrillic_);
    }
    out_ << "\n";
    if (g_table.rowCount() < 2) return;
    // Holds a label, the display text and the terminator. Row 1 must exist, which the test above
    // ensures.
    std::array<char, kLabelLength + kDisplayTextLength + 1> line{};
    BuildVerbLine(1, line.data(), static_cast<int>(line.size()));
    out_ << "first verb line: " << Shown(line.data(), cyrillic_) << "\n";
  }

  void CheckRows() {
    const int columns = g_table.columnCount;
    ProblemList noVerb("verb rows without a verb (a lesson that reaches one ends there)");
    ProblemList missing("verb rows with missing forms");
    ProblemList tooLong("forms longer than the " + std::to_string(kMaxTypedBytes) +
                        " bytes that can be typed");
    // Row 0 holds the headers and is not checked. A row without a verb is still searched for
    // missing and long forms, and is then named by its number alone.
    for (int row = 1; row < g_table.rowCount(); ++row) {
      const char* verb = g_table.CellAt(row * columns);
      std::string name = "row " + std::to_string(row);
      if (verb[0] == '\0') noVerb.Add(name);
      else name += " (" + Shown(verb, cyrillic_) + ")";
      std::string empty;
      for (int c = 2; c < columns; ++c) {
        std::string_view form = g_table.CellAt(row * columns + c);
        // Builds one item for the row: with columns 2 and 5 empty in row 3, the warning reads "row
        // 3 (avoir): column 2, 5". A form of 79 bytes passes the next test and one of 80 is
        // listed.
        if (form.empty()) empty += (empty.empty() ? "column " : ", ") + std::to_string(c);
        if (form.size() > kMaxTypedBytes)
          tooLong.Add(name + ", column " + std::to_string(c) + ": " + std::to_string(form.size()) +
                      " bytes");
      }
      if (!empty.empty()) missing.Add(name + ": " + empty);
    }
    noVerb.WriteTo(warnings_);
    missing.WriteTo(warnings_);
    tooLong.WriteTo(warnings_);
  }

  void ReportCut(const ByteForm& form, std::string_view text) {
    std::string converted;
    // The cut is sought in the converted bytes, as the conversion can change lengths and so
    // offsets. text then views converted, which must live until the method ends. If the conversion
    // fails, no cut is reported.
    if (form.IsUtf8Table()) {
      char32_t unmappable = 0;
      std::size_t offset = 0;
      if (!platform::Utf8ToTableBytes(text, converted, unmappable, offset)) return;
      text = converted;
    }
    const std::size_t cut = CutOffset(text);
    // This count stops at kMaxCells too, hence "at least" when it reaches that number. Zero means
    // the table holds just as many cells as are read, so nothing was lost.
    const int more = CellsOf(text.substr(cut));
    if (more == 0) return;
    warnings_.push_back("more than " + std::to_string(kMaxCells) +
                        " cells: reading stops after the " + std::to_string(kMaxCells) +
                        "th, on line " + std::to_string(LineOfOffset(text, cut)) + "; " +
                        (more >= kMaxCells ? "at least " : "") + std::to_string(more) +
                        " more cells after it are not read");
  }

  // Held by reference: the path and the stream must outlive the Checker, as they do in CheckTable,
  // which uses one for a single expression.
  const std::string& path_;
  std::ostream& out_;
  std::vector<std::string> errors_;    // why the program refuses the table
  std::vector<std::string> warnings_;  // what spoils a lesson
  LanguageCode language_ = 0;
  bool cyrillic_ = false;
};

// Lists the characters that may stand bare, so everything else is quoted, bytes beyond ASCII
// included. An empty text needs quotes too, or the shell would pass no argument at all.
bool NeedsShellQuotes(std::string_view text) {
  if (text.empty()) return true;
  return std::any_of(text.begin(), text.end(), [](char c) {
    return !((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
             std::string_view("_@%+=:,./-").find(c) != std::string_view::npos);
  });
}

}  // namespace

bool CheckTable(const std::string& path, std::ostream& out) { return Checker(path, out).Run(); }

// Returns 0 when a drill would start, 1 when the table is refused and 2 for a wrong number of
// arguments. The usage text goes to err, the report to out.
int RunCheckCommand(const CommandContext& context, const std::vector<std::string>& arguments) {
  if (arguments.size() != 1) {
    context.err << context.programName << ": --check takes one table\n"
                << "usage: " << context.programName << " --check TABLE\n";
    return 2;
  }
  return CheckTable(arguments[0], context.out) ? 0 : 1;
}

std::string CheckCommandHint(std::string_view programName, std::string_view path) {
  std::string quoted(path);
  if (NeedsShellQuotes(path)) {
    quoted = "'";
    // A single quote cannot stand inside single quotes, so each one closes the string, adds an
    // escaped quote and opens it again: it's.csv becomes 'it'\''s.csv'.
    for (char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    quoted += "'";
  }
  return "run: " + std::string(programName) + " --check " + quoted;
}

}  // namespace drilva
