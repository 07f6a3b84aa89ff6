// UTF-8 table files: telling a UTF-8 table from one in the byte form while the
// reader takes the file, and converting a UTF-8 table to the byte form.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace drilva {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";  // dropped from the start of a UTF-8 table

// What the UTF-8 test has seen of a file so far.
struct Utf8Scan {
  bool ascii = true;                  // no byte of 0x80 or above
  bool byteOrderMark = false;         // the file begins with EF BB BF
  std::size_t sequences = 0;          // valid sequences of two to four bytes
  std::size_t invalid = 0;            // bytes that begin no valid sequence
  std::size_t firstInvalid = 0;       // file offset of the first of them
  unsigned char firstInvalidByte = 0;
};

// Counts the UTF-8 sequences of the first size bytes of a file as they are
// handed to it, block by block in file order; a sequence cut by the end of a
// block is judged with the next block.
class Utf8TableScanner {
 public:
  explicit Utf8TableScanner(std::size_t size) : left_(size) {}

  void Scan(const unsigned char* data, std::size_t n);
  std::size_t Left() const { return left_; }  // bytes of the first size still to be tested

  // Valid UTF-8 with some byte beyond ASCII: the table must be read converted.
  bool IsUtf8Table() const { return scan_.invalid == 0 && !scan_.ascii && carried_.empty(); }
  // Meant as UTF-8 (a byte-order mark, or more valid sequences than bad bytes)
  // but not valid: read as Windows-1252 its accented answers could not be typed.
  bool IsBrokenUtf8() const {
    return scan_.invalid > 0 && (scan_.byteOrderMark || scan_.sequences > scan_.invalid);
  }
  const Utf8Scan& Result() const { return scan_; }

 private:
  std::size_t left_;         // bytes of the first size not tested yet
  std::size_t scanned_ = 0;  // bytes of the file handed to Scan so far
  Utf8Scan scan_;
  std::string carried_;      // the start of a sequence cut by the end of the last block
};

// What the UTF-8 test makes of a table: read as it is, converted, or refused.
enum class Utf8Verdict { ByteForm, Utf8, Broken };

// The bytes of 0x80 and above in text, and the lead bytes C2 to F4 followed by
// a continuation byte (80 to BF), where any valid sequence of two to four bytes
// begins: what JudgeUtf8Table looks at first.
struct HighByteCounts {
  std::size_t high = 0;
  std::size_t leads = 0;
};
HighByteCounts CountHighBytes(std::string_view text);

// The UTF-8 test on every byte a table took, handed at once (the first size
// bytes of a file hold them): the verdict of a Utf8TableScanner(size) handed the
// same bytes. Where a count of the bytes of 0x80 and above and of the lead bytes
// followed by a continuation byte already settles it (a byte-form table has
// many more of the first), no sequence is counted and scan keeps only
// byteOrderMark and ascii; otherwise scan is the scanner's result.
Utf8Verdict JudgeUtf8Table(std::string_view bytes, std::size_t size, Utf8Scan& scan);

// The first block of a table file, converted where it stands from UTF-8 to the
// byte form when it looks like UTF-8: its first byte of 0x80 or above begins a
// valid character. The reader then takes the table's cells from the converted
// bytes (no byte the reader treats specially is part of a UTF-8 character or of
// a byte form, so they are the cells of the byte form), and only the bytes it
// took are judged: the conversion stops at the first byte that begins no valid
// character (or a character cut by the end of the block), and keeps a character
// with no byte form as it is, noting the first. A byte-order mark is dropped.
class Utf8FirstBlock {
 public:
  // Bytes of 0 that ConvertInto needs after a block's n: the conversion reads
  // a few bytes ahead of the character it converts.
  static constexpr std::size_t kReadSlack = 16;

  // Converts the first n bytes of a file of size bytes, read into block, when
  // they look like UTF-8; returns the bytes the block holds for the reader.
  std::size_t Convert(unsigned char* block, std::size_t n, std::size_t size);

  // The same in two steps, with the converted bytes written to a second
  // block: whether the n bytes at block look like UTF-8 (AsciiBlock set); if
  // so, ConvertInto(block, n, size, out) converts them into out (room for n
  // bytes) and returns the bytes out holds for the reader. block is not
  // changed; it must hold kReadSlack bytes of 0 after its n, and stay as it is
  // while this object is used (Original is that block).
  bool LooksLikeUtf8(const unsigned char* block, std::size_t n);
  std::size_t ConvertInto(const unsigned char* block, std::size_t n, std::size_t size, unsigned char* out);
  bool Converted() const { return converted_; }
  // Convert found no byte of 0x80 or above.
  bool AsciiBlock() const { return asciiBlock_; }

  // What the bytes the reader took of the converted block, taken of them, make
  // of the table; cellsDone when the reader stopped at its last cell.
  enum class Verdict {
    Ascii,       // every byte taken is before the first byte beyond ASCII: as it is
    Utf8,        // valid UTF-8, every character with a byte form: converted
    Unmappable,  // valid UTF-8 with a character that has no byte form
    Unsettled,   // the reader needed bytes not converted: judge the bytes as they are
  };
  Verdict Judge(std::size_t taken, bool cellsDone) const;
  // The bytes of the file that the reader took, for taken bytes of the converted
  // block (Judge not Unsettled).
  std::size_t FileBytesTaken(std::size_t taken) const;
  // The refusal for Unmappable, naming the character and its line in path.
  std::string UnmappableMessage(std::string_view path) const;
  // The block's bytes as they were read.
  std::string_view Original() const { return {reinterpret_cast<const char*>(original_), read_}; }

 private:
  struct Position {
    std::size_t r;  // in the block as read
    std::size_t w;  // in the converted block
  };
  static constexpr std::size_t kNoCharacter = static_cast<std::size_t>(-1);
  std::size_t ConvertAll(const unsigned char* block, std::size_t n, std::size_t size, unsigned char* out);
  void ConvertFrom(std::size_t r, std::size_t w);
  [[gnu::noinline]] Position ConvertOne(std::size_t r, std::size_t w);
  std::size_t ConvertedLength(std::size_t r, std::size_t length) const;

  bool converted_ = false;
  bool asciiBlock_ = false;
  unsigned char* block_ = nullptr;            // the converted block
  const unsigned char* original_ = nullptr;   // the block as read, with kReadSlack bytes of 0 after it
  std::unique_ptr<unsigned char[]> copy_;     // Convert's copy of the block as read, where original_ points
  std::size_t read_ = 0;           // bytes read into the block
  std::size_t fileSize_ = 0;
  std::size_t firstHigh_ = 0;      // the first byte of 0x80 or above: all before it stays
  std::size_t start_ = 0;          // where the conversion began (past a byte-order mark)
  std::size_t originalEnd_ = 0;    // bytes of the block converted
  std::size_t convertedEnd_ = 0;   // bytes of the byte form they gave
  std::size_t unmappableAt_ = std::string_view::npos;  // offset in the converted block
  char32_t unmappable_ = 0;        // the first character with no byte form
};

// The table byte form of a whole UTF-8 table file (a leading byte-order mark
// dropped). On a character that has no such form returns false and sets reason
// to the message that names the character, its code and its line in path.
bool ConvertUtf8Table(std::string_view raw, std::string_view path, std::string& converted,
                      std::string& reason);

// The message for the first bad byte of a file meant as UTF-8, by its line and
// byte offset; before holds the file's bytes ahead of that byte.
std::string BrokenUtf8Message(std::string_view path, std::string_view before, const Utf8Scan& scan);

}  // namespace drilva
