// The start dialog (the program's main window) and the About box.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace drilva {

extern char g_orderLetter;  // 's', 'b', 'r', or 0 (forward) — the last order button pressed

class CStartDialog : public platform::Dialog {
 public:
  CStartDialog();
  ~CStartDialog() override;

  void DoDataExchange(platform::DataExchange& dx) override;
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCommand(int controlId, std::uint32_t notification) override;
  void OnSysCommand(std::uint32_t commandId) override;

  void OnOrderForward();
  void OnOrderReverse();
  void OnOrderRandom();
  void OnChangeStartNumber();
  void OnHistory();  // the learning record of the table, in its window
  void OnReview();   // a lesson of the verbs most due for review
  // A start number that names no verb becomes 1, with a beep; true when it did.
  bool BringBackToOne();

  std::int16_t m_startNumber = 1;  // exchanged with control 1010
  int m_orderIndex = 0;            // 0 forward, 1 reverse, 2 random
  int m_hIcon = 0;                 // the application icon's resource id
  std::string m_title;             // UTF-8; its Shift_JIS form is at most 31 bytes
  std::string m_nextTable;         // a table made from the dialog, to open next; "" for none
};

class CAboutDialog : public platform::Dialog {
 public:
  explicit CAboutDialog(platform::Window* owner);
  bool OnInitDialog() override;
};

// The name the file system lists for the path, without its directory; "" when it is gone.
std::string LongFileName(const char* path);
// The part of a Shift_JIS file name after "語" at an even offset up to 12, to its first '.'.
std::string TitleSuffix(const std::string& shiftJisName);

}  // namespace drilva
