// UTF-8 table files: telling a UTF-8 table from one in the byte form while the
// reader takes the file, and converting a UTF-8 table to the byte form.
#pragma once

#include <cstddef>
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

// The table byte form of a whole UTF-8 table file (a leading byte-order mark
// dropped). On a character that has no such form returns false and sets reason
// to the message that names the character, its code and its line in path.
bool ConvertUtf8Table(std::string_view raw, std::string_view path, std::string& converted,
                      std::string& reason);

// The message for the first bad byte of a file meant as UTF-8, by its line and
// byte offset; before holds the file's bytes ahead of that byte.
std::string BrokenUtf8Message(std::string_view path, std::string_view before, const Utf8Scan& scan);

}  // namespace drilva
