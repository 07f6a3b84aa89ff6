// Helpers shared by the fuzz targets: a private scratch directory, files from
// bytes, and a check that stops the run with a message (a finding) when a
// property of the code under test does not hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace drilvafuzz {

// A directory of this process under /tmp, made on first use and removed at exit.
const std::string& ScratchDirectory();
std::string ScratchFile(std::string_view name);

// Writes the bytes as the whole file (created 0600 when missing).
void WriteWholeFile(const std::string& path, std::string_view bytes);
// The file's bytes; "" when it cannot be read. exists tells the two apart.
std::string ReadWholeFile(const std::string& path, bool* exists = nullptr);
void RemoveFile(const std::string& path);

// Reports a broken property and aborts, so that libFuzzer keeps the input.
[[noreturn]] void Fail(const char* file, int line, const char* what);

// Takes bytes off the front of a fuzz input.
class InputReader {
 public:
  InputReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  std::uint32_t U32() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | Byte();
    return v;
  }
  // The bytes up to the next 0 byte (which is used up) or the end.
  std::string_view UntilZero();
  std::string_view Rest();

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

}  // namespace drilvafuzz

#define FUZZ_CHECK(condition) \
  ((condition) ? (void)0 : ::drilvafuzz::Fail(__FILE__, __LINE__, #condition))
