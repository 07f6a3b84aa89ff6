// Which code the table reader scans bytes with: the widest the processor runs is
// chosen, up to a limit that tests lower to run each one; all give the same results.
#pragma once

namespace drilva {

enum class TextScan { Baseline, Avx2, Avx512 };
void LimitTextScan(TextScan widest);  // for tests
TextScan WidestTextScan();

}  // namespace drilva
