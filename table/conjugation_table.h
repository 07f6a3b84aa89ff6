// The conjugation table: one text buffer of terminated cells and the pointers
// to them, in file order, followed by one sentinel row of line-feed cells.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "table/text_scan.h"

namespace drilva {

constexpr int kMaxCells = 2040;
constexpr int kMaxColumns = 32;

struct ConjugationTable {
  char* textBuffer = nullptr;                           // file size + 65 bytes, owned (std::malloc)
  std::array<const char*, kMaxCells + kMaxColumns> cells{};  // cells, then the sentinel row
  std::int16_t cellCount = 0;                           // cells read, sentinel row excluded
  std::int16_t columnCount = 0;                         // columns, 0 to 32

  std::int16_t rowCount() const {
    return columnCount > 0 ? static_cast<std::int16_t>(cellCount / columnCount) : 0;
  }
  // The cell at a flat position; "" at or past cellCount (a position that holds nothing).
  const char* CellAt(int position) const;
};

extern ConjugationTable g_table;  // the one table of the run

// Loads the table once per run; false when the file cannot be opened or read
// into memory, or is a path that is never opened. On false a reason may be left
// in LoadFailureReason() for start-up to report (empty when "not found" says it all).
bool LoadConjugationTable(const char* path);
void FreeConjugationTable();
const std::string& LoadFailureReason();

// The open table file as the reader takes it: blocks of bytes, either straight
// from the file or from the converted text of a UTF-8 table.
class TableSource {
 public:
  virtual ~TableSource() = default;
  // Reads up to count bytes; the number read, 0 at the end, -1 on a read error.
  virtual long Read(unsigned char* buffer, std::size_t count) = 0;
  // The size measured at opening: the reader takes no more bytes than this.
  virtual std::size_t Size() const = 0;
  // The bytes of the last block read that the reader took, in file order: what
  // follows the last cell the table may hold is never handed here.
  virtual void Taken(const unsigned char* /*bytes*/, std::size_t /*count*/) {}
  // Goes back to the first byte; false when the source cannot.
  virtual bool Rewind() { return false; }
  // The most bytes the reader asks of one Read: the 4096-byte block unless the
  // source does better with larger reads (a file read in one call, memory).
  virtual std::size_t BlockSize() const { return 4096; }
};

// The block a file or memory source hands the reader at once: a real table in
// one read, and a byte past it only as far as this.
constexpr std::size_t kLargeTableBlock = 64 * 1024;

// Table text held in memory by the caller, handed out from its start.
class MemoryTableSource : public TableSource {
 public:
  explicit MemoryTableSource(std::string_view text) : text_(text) {}
  long Read(unsigned char* buffer, std::size_t count) override;
  std::size_t Size() const override { return text_.size(); }
  bool Rewind() override {
    offset_ = 0;
    return true;
  }
  std::size_t BlockSize() const override { return kLargeTableBlock; }

 private:
  std::string_view text_;
  std::size_t offset_ = 0;  // the next byte handed out
};

// Loads the table from an open source as LoadConjugationTable does from the file
// it opens: the reader takes what the cells need, a UTF-8 table among those
// bytes is converted, and a broken one refused; path names the table in the
// reasons. The source must rewind for a UTF-8 table, or a broken one, that takes
// more than its first block.
bool LoadTableFromSource(TableSource& file, const char* path);

// Fills g_table from the source into textBuffer, which it grows as the bytes taken
// need: at the end it holds at least the bytes taken + 65.
void ParseTableText(TableSource& file);
// Allocates textBuffer for the start of a file of fileSize bytes and reads the
// table from the source; false when the buffer cannot be allocated or grown.
bool ReadConjugationTable(TableSource& file, std::size_t fileSize);
std::size_t TableBufferSize();  // bytes allocated for textBuffer, 0 when none
std::size_t TableBytesTaken();  // bytes of the source the last read took
// Bytes of the table file the last load took: of the file itself, before a
// UTF-8 table's conversion (0 when none was loaded).
std::size_t TableFileBytesTaken();


}  // namespace drilva
