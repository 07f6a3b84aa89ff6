// The table reader from raw file bytes: the bytes are loaded from memory through
// the reader's source interface as start-up loads a file (UTF-8 tables
// included), detected and shape-checked, every cell and the sentinel row walked,
// and the table freed. (fuzz_table_file takes the same bytes through a file.) Besides the sanitizers, the cells,
// the column count and the three detections are compared with a small model of
// the reader written here from the file format, so a wrong cell is a finding too.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "app/drill_app.h"
#include "fuzz/fuzz_support.h"
#include "platform/encoding.h"
#include "table/conjugation_table.h"
#include "table/language_detection.h"

namespace {

using drilva::g_table;

// The model and the checks are the harness, not code under test. The model's
// branches are no coverage of the reader, and the sanitizers have nothing to
// find in it: leaving both out keeps the fuzzer's attention, and its time, on
// the reader. The checks keep the sanitizers, for the reader's buffer they read.
#if defined(__clang__)
#define MODEL_CODE __attribute__((no_sanitize("coverage", "address", "undefined")))
#define CHECK_CODE __attribute__((no_sanitize("coverage")))
#else
#define MODEL_CODE
#define CHECK_CODE
#endif

// The reader's model: the stored bytes, with a 0 in place of each separator.
// Its room is kept from run to run: a run allocates nothing once the largest
// input has been seen.
struct ModelTable {
  std::vector<char> stored;             // the bytes stored, up to file size + 1
  std::vector<std::string_view> cells;  // kMaxCells; each cell up to its first 0 byte, in stored
  int cellCount = 0;
  int columns = 0;
  std::size_t taken = 0;                // bytes read: up to the separator of the 2040th cell
};

MODEL_CODE void ModelParse(std::string_view file, ModelTable& table) {
  enum { Text, Slash, Block, Line, BlockStar } state = Text;
  if (table.stored.size() < file.size() + 1) table.stored.resize(file.size() + 1);
  table.cells.resize(drilva::kMaxCells);
  std::string_view* const cells = table.cells.data();
  table.cellCount = 0;
  table.columns = 0;
  table.taken = 0;
  char* const stored = table.stored.data();
  std::size_t length = 0;     // bytes stored so far
  std::size_t cellStart = 0;  // where the current cell begins in stored
  bool firstLine = true;
  auto close = [&](bool atSeparator) MODEL_CODE {
    if (atSeparator && firstLine && table.columns < 32) ++table.columns;
    stored[length++] = '\0';
    const char* cell = stored + cellStart;
    const auto end = static_cast<const char*>(std::memchr(cell, 0, length - cellStart));
    cells[table.cellCount++] = std::string_view(cell, static_cast<std::size_t>(end - cell));
    cellStart = length;
  };
  auto text = [&](unsigned char b) MODEL_CODE {
    if (b == '"' || b == '\t') return;
    if (b == ',') close(true);
    else stored[length++] = static_cast<char>(b);
  };
  const auto* const bytes = reinterpret_cast<const unsigned char*>(file.data());
  for (std::size_t i = 0; i < file.size(); ++i) {
    const unsigned char b = bytes[i];
    if (table.cellCount >= 2040) break;
    ++table.taken;
    const bool lineEnd = b == '\r' || b == '\n';
    if (lineEnd) firstLine = false;
    switch (state) {
      case Text:
        if (lineEnd) break;
        if (b == '/') state = Slash;
        else text(b);
        break;
      case Slash:
        if (lineEnd) break;
        if (b == '/') state = Line;
        else if (b == '*') state = Block;
        else {
          stored[length++] = '/';
          state = Text;
          text(b);
        }
        break;
      case Block:
        if (b == '*') state = BlockStar;
        break;
      case Line:
        if (lineEnd) state = Text;
        break;
      case BlockStar:
        if (lineEnd) break;
        state = b == '/' ? Text : Block;
        break;
    }
  }
  if (length > 0 && stored[length - 1] != '\0') close(false);
}

MODEL_CODE std::string_view ModelCell(const ModelTable& t, int position) {
  if (position < 0 || position >= t.cellCount) return {};
  return t.cells[static_cast<std::size_t>(position)];
}

MODEL_CODE int ModelLanguageOf(std::string_view c) {
  if (c.size() >= 2 && static_cast<unsigned char>(c[0]) == 0x84) return 3;
  if (c == "be") return 6;
  if (c == "avoir") return 1;
  if (c == "avere") return 2;
  if (c == "ter" || c == "tenho") return 4;
  if (c == "haber") return 5;
  if (c == "haben") return 9;
  return 0;
}

// The marker cells first, then column 0 of the first six verb rows.
MODEL_CODE int ModelLanguage(const ModelTable& t) {
  for (int p : {4, 8, 12, 16, 20, 24})
    if (int language = ModelLanguageOf(ModelCell(t, p))) return language;
  for (int row = 1; row <= 6 && t.columns > 0; ++row)
    if (int language = ModelLanguageOf(ModelCell(t, row * t.columns))) return language;
  return 0;
}

MODEL_CODE drilva::TableEncoding ModelEncoding(const ModelTable& t, int language) {
  using drilva::TableEncoding;
  struct Markers {
    int language;
    std::string_view mac, win;
    bool prefix;
  };
  static const Markers kMarkers[] = {{1, "\x90tre", "\xEAtre", false},
                                     {2, "\x8F", "\xE8", false},
                                     {4, "\x8E", "\xE9", false},
                                     {5, "est\x87", "est\xE1", false},
                                     {9, "hei\xA7", "hei\xDF", true}};
  if (language == 3 || language == 6) return TableEncoding::Undecided;
  for (int p = 4; p <= 48; ++p) {
    std::string_view c = ModelCell(t, p);
    if (c.empty()) break;
    for (const Markers& m : kMarkers) {
      if (m.language != language) continue;
      std::string_view head = m.prefix ? c.substr(0, 4) : c;
      if (head == m.mac) return TableEncoding::Macintosh;
      if (head == m.win) return TableEncoding::Windows;
    }
  }
  return TableEncoding::Undecided;
}

// Every cell pointer lies in the buffer with its terminator; returns the cell's length.
CHECK_CODE std::size_t CheckedCellLength(const char* cell) {
  const char* begin = g_table.textBuffer;
  const char* end = begin + drilva::TableBufferSize();
  FUZZ_CHECK(cell != nullptr && cell >= begin && cell < end);
  const std::size_t length = strnlen(cell, static_cast<std::size_t>(end - cell));
  FUZZ_CHECK(cell + length < end);
  return length;
}

CHECK_CODE void CheckLoadedTable(const ModelTable& model) {
  FUZZ_CHECK(g_table.cellCount >= 0 && g_table.cellCount <= drilva::kMaxCells);
  FUZZ_CHECK(g_table.columnCount >= 0 && g_table.columnCount <= drilva::kMaxColumns);
  FUZZ_CHECK(g_table.cellCount == model.cellCount);
  FUZZ_CHECK(g_table.columnCount == model.columns);
  const std::string_view* const expected = model.cells.data();
  for (int i = 0; i < g_table.cellCount; ++i) {
    const char* cell = g_table.cells[static_cast<std::size_t>(i)];
    const std::size_t length = CheckedCellLength(cell);
    FUZZ_CHECK(length == expected[i].size() && std::memcmp(cell, expected[i].data(), length) == 0);
  }
  for (int c = 0; c < g_table.columnCount; ++c) {
    const char* cell = g_table.cells[static_cast<std::size_t>(g_table.cellCount + c)];
    CheckedCellLength(cell);
    FUZZ_CHECK(std::strcmp(cell, "\n") == 0);
  }
  const drilva::LanguageCode language = drilva::DetectLanguage(g_table);
  FUZZ_CHECK(language == ModelLanguage(model));
  FUZZ_CHECK(drilva::DetectTableEncoding(g_table, language) == ModelEncoding(model, language));
  std::string_view firstVerb = ModelCell(model, model.columns);
  FUZZ_CHECK(drilva::IsCyrillicTable() ==
             (firstVerb.size() >= 2 && static_cast<unsigned char>(firstVerb[0]) == 0x84));
  const int rows = model.columns > 0 ? model.cellCount / model.columns : 0;
  FUZZ_CHECK(drilva::CheckTableShape() ==
             (model.columns >= 1 && model.columns <= 20 && rows >= 2 && rows <= 257));
  FUZZ_CHECK(g_table.rowCount() == rows);
}

// What a file holds as UTF-8, from the encoding's own rules: each byte of 0x80 or
// above begins a valid sequence of two to four bytes (no overlong form, no
// surrogate, nothing past U+10FFFF) or is a bad byte.
struct Utf8Count {
  std::size_t sequences = 0;
  std::size_t bad = 0;
};

MODEL_CODE Utf8Count CountUtf8(std::string_view text) {
  Utf8Count count;
  const auto* const bytes = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char b = bytes[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    const std::size_t length = b >= 0xF8 ? 0 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
    char32_t cp = b & (length == 4 ? 0x07 : length == 3 ? 0x0F : 0x1F);
    bool valid = length > 0 && i + length <= text.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
      const unsigned char c = bytes[i + k];
      valid = (c & 0xC0) == 0x80;
      cp = cp << 6 | (c & 0x3F);
    }
    static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    valid = valid && cp >= kSmallest[length] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
    if (valid) {
      ++count.sequences;
      i += length;
    } else {
      ++count.bad;
      ++i;
    }
  }
  return count;
}

// A valid UTF-8 text's table byte form, as platform::Utf8ToTableBytes gives it:
// that conversion goes character by character, so each character's form is
// asked of it once, alone, and kept. False when a character has no form.
struct CharacterForm {
  std::int8_t length = -1;  // bytes of the form; -1 not asked yet, -2 none
  char bytes[4] = {};
};

CHECK_CODE const CharacterForm& FormOf(char32_t cp, std::string_view utf8) {
  static std::vector<CharacterForm> forms(0x110000);
  CharacterForm& form = forms[cp];
  if (form.length == -1) {
    std::string bytes;
    char32_t unmappable = 0;
    std::size_t offset = 0;
    if (platform::Utf8ToTableBytes(utf8, bytes, unmappable, offset)) {
      FUZZ_CHECK(bytes.size() <= utf8.size());  // a byte form never grows
      form.length = static_cast<std::int8_t>(bytes.size());
      std::memcpy(form.bytes, bytes.data(), bytes.size());
    } else {
      FUZZ_CHECK(unmappable == cp && offset == 0);
      form.length = -2;
    }
  }
  return form;
}

MODEL_CODE bool ModelByteForm(std::string_view text, std::string& out) {
  out.resize(text.size());
  const auto* const bytes = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t length = 0;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char b = bytes[i];
    const std::size_t size = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t cp = size == 1 ? b : b & (size == 2 ? 0x1F : size == 3 ? 0x0F : 0x07);
    for (std::size_t k = 1; k < size; ++k) cp = cp << 6 | (bytes[i + k] & 0x3F);
    const CharacterForm& form = FormOf(cp, text.substr(i, size));
    if (form.length < 0) return false;
    std::memcpy(out.data() + length, form.bytes, static_cast<std::size_t>(form.length));
    length += static_cast<std::size_t>(form.length);
    i += size;
  }
  out.resize(length);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static ModelTable raw, converted;  // the model of the bytes, and of a UTF-8 table's byte form
  static std::string form;           // a UTF-8 table's byte form
  const std::string_view file(reinterpret_cast<const char*>(data), size);
  ModelParse(file, raw);
  // Only the bytes up to the last cell the table may hold are read and judged.
  const std::string_view bytes = file.substr(0, raw.taken);

  // A file meant as UTF-8 (a byte-order mark, or more valid sequences than bad
  // bytes) with a bad byte is refused; a valid one beyond ASCII is converted.
  const Utf8Count utf8 = CountUtf8(bytes);
  const bool broken =
      utf8.bad > 0 && (bytes.substr(0, 3) == "\xEF\xBB\xBF" || utf8.sequences > utf8.bad);
  // What the reader must see: the bytes as they are, or a UTF-8 table's byte form.
  bool convertible = !broken;
  const bool isUtf8 = utf8.bad == 0 && utf8.sequences > 0;
  if (isUtf8) {
    std::string_view text = bytes;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    convertible = ModelByteForm(text, form);
  }

  drilva::FreeConjugationTable();
  drilva::MemoryTableSource source(file);
  const bool loaded = drilva::LoadTableFromSource(source, "table.txt");
  FUZZ_CHECK(loaded == convertible);
  FUZZ_CHECK(drilva::TableBytesTaken() <= size);
  if (loaded) {
    FUZZ_CHECK(drilva::LoadFailureReason().empty());
    // A buffer for what was read: the first buffer of a short input is all of
    // it; a UTF-8 table's is for the bytes taken.
    FUZZ_CHECK(drilva::TableBufferSize() == (isUtf8 ? bytes.size() : size) + 65);
    if (isUtf8) ModelParse(form, converted);
    CheckLoadedTable(isUtf8 ? converted : raw);
  } else {
    FUZZ_CHECK(!drilva::LoadFailureReason().empty());
    FUZZ_CHECK(platform::IsValidUtf8(drilva::LoadFailureReason()));
  }
  drilva::FreeConjugationTable();
  FUZZ_CHECK(g_table.textBuffer == nullptr && g_table.cellCount == 0 && g_table.columnCount == 0);
  return 0;
}
