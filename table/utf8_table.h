// UTF-8 table files: telling a UTF-8 table from one in the byte form while the
// reader takes the file, and converting a UTF-8 table to the byte form.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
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

// The UTF-8 test on every byte a table took, handed at once (the first size
// bytes of a file hold them): the verdict of a Utf8TableScanner(size) handed the
// same bytes. Where a count of the bytes of 0x80 and above and of the lead bytes
// followed by a continuation byte already settles it (a byte-form table has
// many more of the first), no sequence is counted and scan keeps only
// byteOrderMark and ascii; otherwise scan is the scanner's result.
// With forms, every character of a table judged UTF-8 by a full count (a
// byte-order mark excepted) has been asked of forms.
class TableCharacterForms;
Utf8Verdict JudgeUtf8Table(std::string_view bytes, std::size_t size, Utf8Scan& scan,
                           TableCharacterForms* forms = nullptr);

// The byte forms of the characters of one table, each asked of the platform
// once (the same form as platform::Utf8ToTableBytes gives).
class TableCharacterForms {
 public:
  // Asks for the byte form of the valid UTF-8 character at text[pos]; the first
  // character noted that has none is kept.
  void Note(std::string_view text, std::size_t pos);
  // False when a character noted has no byte form, with reason set to the
  // message that names the first one and its line in text, the file path.
  bool AllFound(std::string_view text, std::string_view path, std::string& reason) const;
  // Writes the byte form of count bytes of valid UTF-8 at in, every character of
  // which has one, to out and returns its length (never more than count). out
  // is in or behind it, or (separate) a buffer of its own with 15 bytes to
  // spare past the form; in is readable 15 bytes past count. Each of starts,
  // ascending pointers into in..in + count, is moved to where its byte went.
  std::size_t ConvertMoving(const char* in, std::size_t count, char* out, bool separate,
                            const char** starts, std::size_t startCount);

 private:
  struct Form {
    char32_t character = 0;  // 0: an empty slot
    unsigned char length = 0;  // bytes of the form, 0 when there is none
    char bytes[4] = {};
  };
  // The form of a character, asked of the platform the first time.
  const Form& Find(char32_t character) {
    std::size_t slot = Slot(character);
    while (forms_[slot].character != character) {
      if (forms_[slot].character == 0) return Add(character, slot);
      slot = (slot + 1) % forms_.size();
    }
    return forms_[slot];
  }
  static std::size_t Slot(char32_t character) {
    return (static_cast<std::uint32_t>(character) * 2654435761u) >> 23;  // 9 bits: 512 slots
  }
  const Form& Add(char32_t character, std::size_t freeSlot);

  std::array<Form, 512> forms_{};  // open addressing by character
  std::size_t used_ = 0;
  bool missing_ = false;             // some character noted has no form
  char32_t missingCharacter_ = 0;    // the first of them
  std::size_t missingOffset_ = 0;    // and its offset in the text noted
  Form uncached_;                  // the form of a character found when the slots are full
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
