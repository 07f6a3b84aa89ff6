// The table reader through its file paths: each input is written to a memory
// file and loaded by its path as start-up loads a table (open, the size, the
// blocks, going back to the start for a UTF-8 table), then loaded again from
// memory through the reader's source interface. Both must give the same table,
// the same buffer and the same reason; fuzz_table checks what that table holds.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "table/conjugation_table.h"

namespace {

using drilva::g_table;

struct Loaded {
  bool ok = false;
  std::vector<std::string> cells;  // the cells and the sentinel row
  int columns = 0;
  std::size_t buffer = 0;
  std::string reason;
};

Loaded Snapshot(bool ok) {
  Loaded l;
  l.ok = ok;
  for (int i = 0; i < g_table.cellCount + g_table.columnCount; ++i)
    l.cells.emplace_back(g_table.cells[static_cast<std::size_t>(i)]);
  l.columns = g_table.columnCount;
  l.buffer = drilva::TableBufferSize();
  l.reason = drilva::LoadFailureReason();
  return l;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const int fd = memfd_create("table.txt", MFD_CLOEXEC);
  static const std::string path = "/proc/self/fd/" + std::to_string(fd);
  FUZZ_CHECK(fd >= 0);
  FUZZ_CHECK(ftruncate(fd, 0) == 0);
  FUZZ_CHECK(pwrite(fd, data, size, 0) == static_cast<ssize_t>(size));

  drilva::FreeConjugationTable();
  const Loaded fromFile = Snapshot(drilva::LoadConjugationTable(path.c_str()));
  drilva::FreeConjugationTable();
  drilva::MemoryTableSource source(std::string_view(reinterpret_cast<const char*>(data), size));
  const Loaded fromMemory = Snapshot(drilva::LoadTableFromSource(source, path.c_str()));
  drilva::FreeConjugationTable();

  FUZZ_CHECK(fromFile.ok == fromMemory.ok);
  FUZZ_CHECK(fromFile.cells == fromMemory.cells);
  FUZZ_CHECK(fromFile.columns == fromMemory.columns);
  FUZZ_CHECK(fromFile.buffer == fromMemory.buffer);
  FUZZ_CHECK(fromFile.reason == fromMemory.reason);
  return 0;
}
