/*
 * Runs the lessons from one window: a start number and an order letter become a list of verb rows
 * in g_lessonOrder, RunLesson asks them, and a passed lesson moves the start number on. The number
 * moves between control and m_startNumber through UpdateData, and g_startNumber keeps it after the
 * dialog is gone. OnOK and OnReview share one sequence: fill the order, create g_terminal if there
 * is none, hide the dialog, tell the learning record, run, show the dialog again and delete the
 * terminal.
 */
#include "app/start_dialog.h"

#include <sys/stat.h>

#include <cstring>

#include "app/drill_app.h"
#include "app/learning_record.h"
#include "conjugator/table_maker_dialog.h"
#include "drill/lesson.h"
#include "drill/verb_order.h"
#include "platform/encoding.h"
#include "platform/file_io.h"
#include "res/resources.h"
#include "table/conjugation_table.h"
#include "terminal/terminal_wnd.h"

namespace drilva {

char g_orderLetter = 0;  // the order chosen last; 0 until a button is pressed (forward)

namespace {

constexpr std::size_t kTitleBytes = 31;  // the title's Shift_JIS form, terminator excluded

// The Shift_JIS form of a file name: a UTF-8 name converted, any other taken as it
// is when it reads as Shift_JIS text (so that the suffix never shows broken bytes).
bool ShiftJisName(const std::string& name, std::string& out) {
  // Bytes that are not UTF-8 pass only if decoding them and encoding them again gives the same
  // bytes; out then gets the name unchanged.
  if (!platform::IsValidUtf8(name)) {
    std::string back;
    if (!platform::Utf8ToShiftJis(platform::BytesToUtf8(name, platform::Charset::Default), back) ||
        back != name)
      return false;
    out = name;
    return true;
  }
  return platform::Utf8ToShiftJis(name, out);
}

// The title: the language's name, and the suffix of the table's name when both fit.
std::string BuildTitle() {
  std::string language = res::LoadString(res::kIdsLanguageNone + g_tableLanguage);
  std::string languageSjis;
  if (!platform::Utf8ToShiftJis(language, languageSjis)) return language;
  // The limit counts Shift_JIS bytes, so the cut is made on the converted form and decoded again
  // for the UTF-8 title.
  if (languageSjis.size() > kTitleBytes) {
    languageSjis.resize(kTitleBytes);
    language = platform::BytesToUtf8(languageSjis, platform::Charset::Default);
  }
  std::string sjisName;
  if (!ShiftJisName(LongFileName(g_tablePath.data()), sjisName)) return language;
  std::string suffix = TitleSuffix(sjisName);
  // The suffix is added whole or not at all: after an 8-byte language name, 23 bytes still fit and
  // 24 do not.
  if (suffix.empty() || languageSjis.size() + suffix.size() > kTitleBytes) return language;
  return language + platform::BytesToUtf8(suffix, platform::Charset::Default);
}

// Whether a start number is a verb row of the table (row 0 is the header row).
bool NamesAVerb(std::int16_t startNumber) {
  return startNumber >= 1 && startNumber < g_table.rowCount();
}

}  // namespace

// stat only tests that the path exists; the name itself is cut from the path as given. An empty
// result leaves the title without a suffix.
std::string LongFileName(const char* path) {
  struct stat st {};
  if (stat(path, &st) != 0) return {};
  return std::string(platform::FileNamePart(path));
}

// Looks for the bytes 8C EA in steps of two, the width of a Shift_JIS kanji or full-width kana. In
// "フランス語basic.csv" four characters fill offsets 0 to 7, the match is at 8, and "basic" is
// returned. One single-byte letter in front would put the pair at an odd offset, where it is not
// seen. With no '.' after it, the whole rest is taken.
std::string TitleSuffix(const std::string& name) {
  for (std::size_t j = 0; j <= 12; j += 2) {
    if (j >= name.size() || name[j] == '\0') return {};
    if (j + 1 < name.size() && static_cast<std::uint8_t>(name[j]) == 0x8C &&
        static_cast<std::uint8_t>(name[j + 1]) == 0xEA) {
      std::string rest = name.substr(j + 2);
      return rest.substr(0, rest.find('.'));
    }
  }
  return {};
}

// The title is built from g_tableLanguage and g_tablePath, so the table must be loaded before the
// dialog is constructed. The stored start number is copied unchecked; OnInitDialog checks it.
CStartDialog::CStartDialog() : Dialog(res::StartDialogTemplate(), nullptr) {
  m_startNumber = g_startNumber;
  m_orderIndex = 0;
  m_hIcon = res::kIdiAppIcon;
  m_title = BuildTitle();
}

CStartDialog::~CStartDialog() = default;

// m_orderIndex only carries the state of the radio buttons. The order of a lesson comes from
// g_orderLetter, which the click handlers set.
void CStartDialog::DoDataExchange(platform::DataExchange& dx) {
  platform::ExchangeInt16(dx, res::kIdcStartNumber, m_startNumber,
                           res::LoadString(res::kIdsPromptInteger));
  platform::ExchangeRadio(dx, res::kIdcOrderForward, m_orderIndex);
}

bool CStartDialog::OnInitDialog() {
  // A stored number that the table no longer reaches is shown as 1, with a beep.
  BringBackToOne();
  Dialog::OnInitDialog();
  std::string about = res::LoadString(res::kIdsAboutMenu);
  if (!about.empty()) AppendMenuItem(res::kIdmAboutBox, about);
  AppendMenuItem(res::kIdmMakeTable, res::LoadString(res::kIdsMakeTableMenu));
  SetIconResource(m_hIcon);
  if (!m_title.empty()) SetTitle(m_title);
  return true;
}

void CStartDialog::OnCommand(int controlId, std::uint32_t notification) {
  if (controlId == res::kIdcStartNumber && notification == platform::kChanged) {
    OnChangeStartNumber();
  } else if (notification == platform::kClicked && controlId == res::kIdcOrderForward) {
    OnOrderForward();
  } else if (notification == platform::kClicked && controlId == res::kIdcOrderReverse) {
    OnOrderReverse();
  } else if (notification == platform::kClicked && controlId == res::kIdcOrderRandom) {
    OnOrderRandom();
  } else if (notification == platform::kClicked && controlId == res::kIdcHistory) {
    OnHistory();
  } else if (notification == platform::kClicked && controlId == res::kIdcReview) {
    OnReview();
  } else {
    Dialog::OnCommand(controlId, notification);
  }
}

void CStartDialog::OnSysCommand(std::uint32_t commandId) {
  // The low four bits are masked off, so an id of 0x0010 would match 0x0010 to 0x001F. The table
  // maker's id is compared whole and must lie outside the About box's block of sixteen, or its
  // branch is never reached.
  if ((commandId & ~0xFu) == res::kIdmAboutBox) {
    CAboutDialog about(this);
    about.DoModal();
  } else if (commandId == res::kIdmMakeTable) {
    // A table made here is opened at once: the dialog ends and start-up takes it.
    m_nextTable = MakeTableFromDialog(Id(), g_tablePath.data());
    if (!m_nextTable.empty()) EndDialog(platform::kIdCancel);
  } else {
    Dialog::OnSysCommand(commandId);
  }
}

void CStartDialog::OnOrderForward() { g_orderLetter = 's'; }
void CStartDialog::OnOrderReverse() { g_orderLetter = 'b'; }
void CStartDialog::OnOrderRandom() { g_orderLetter = 'r'; }

// Changes the member only; a caller with the control on screen must follow with UpdateData(false).
// When the table has no verb row, even 1 names no verb, so this returns true every time and OnOK
// starts nothing.
bool CStartDialog::BringBackToOne() {
  if (NamesAVerb(m_startNumber)) return false;
  platform::Beep();
  m_startNumber = 1;
  return true;
}

void CStartDialog::OnChangeStartNumber() {
  if (!UpdateData(true)) return;
  if (BringBackToOne()) UpdateData(false);
}

// Does not call Dialog::OnOK, so the dialog stays for the next lesson.
void CStartDialog::OnOK() {
  if (!UpdateData(true)) return;
  // A lesson that would ask nothing is never run.
  if (BringBackToOne()) {
    UpdateData(false);
    return;
  }
  // Checked before the terminal is created and the dialog hidden, so a refused order leaves the
  // screen as it was.
  if (BuildOrder(g_lessonOrder.data(), kLessonVerbs, g_orderLetter, m_startNumber) != 1) return;
  if (!g_terminal) {
    g_terminal = new CTerminalWnd;
    g_terminal->CreateTerminal(m_title.c_str(), kTerminalCreateRect.left, kTerminalCreateRect.top,
                               kTerminalCreateRect.right, kTerminalCreateRect.bottom);
  }
  Show(false);
  if (LearningRecord* record = CurrentLearningRecord())
    record->Recorder().LessonBegins(m_startNumber, OrderKindFor(g_orderLetter));
  int percent = 0;
  int result = RunLesson(g_lessonOrder.data(), kLessonVerbs, percent);
  // With any other result the start number stays, as it does below the pass mark. If a lesson had
  // 10 verbs and the table 101 rows, a pass at 81 would lead to 91, and a pass at 91 back to 1,
  // since 101 is not below 101.
  if (result == 1) {
    if (percent >= kPassPercent) {
      if (m_startNumber + kLessonVerbs < g_table.rowCount())
        m_startNumber = static_cast<std::int16_t>(m_startNumber + kLessonVerbs);
      else
        m_startNumber = 1;
    }
    UpdateData(false);
    g_startNumber = m_startNumber;
  }
  Show(true);
  if (g_terminal) {
    delete g_terminal;
    g_terminal = nullptr;
  }
}

void CStartDialog::OnHistory() {
  LearningRecord* record = CurrentLearningRecord();
  history::Report report;
  if (!record || !record->LoadReport(report)) return;
  platform::ShowHistoryWindow(Id(), BuildHistoryView(report));
}

void CStartDialog::OnReview() {
  LearningRecord* record = CurrentLearningRecord();
  if (!record) return;
  bool readable = false;
  // Columns 0 and 1 are not person columns, hence the 2 taken off. An unreadable record ends the
  // review silently, while a readable one with nothing due gets a message.
  std::vector<int> rows = record->ReviewRows(g_table.rowCount(), g_table.columnCount - 2, readable);
  if (!readable) return;
  if (rows.empty()) {
    platform::ShowMessageBox(Id(), res::LoadString(res::kIdsReviewNothingDue), m_title,
                             platform::MessageBoxIcon::Information);
    return;
  }
  // The verbs in the order of their due-ness; the start number stays as it is.
  std::size_t i = 0;
  // Table rows count from 1 after the header and order entries from 0, so row 1 is stored as 0.
  // The -1 after the last entry ends a short list; with a full one it lands at index kLessonVerbs,
  // so the array needs one element more than that.
  for (; i < rows.size() && i < kLessonVerbs; ++i)
    g_lessonOrder[i] = static_cast<std::int16_t>(rows[i] - 1);
  g_lessonOrder[i] = -1;
  if (!g_terminal) {
    g_terminal = new CTerminalWnd;
    g_terminal->CreateTerminal(m_title.c_str(), kTerminalCreateRect.left, kTerminalCreateRect.top,
                               kTerminalCreateRect.right, kTerminalCreateRect.bottom);
  }
  Show(false);
  record->Recorder().LessonBegins(m_startNumber, LessonOrderKind::Review);
  int percent = 0;
  // The result and percentage are dropped: a review never moves the start number.
  RunLesson(g_lessonOrder.data(), kLessonVerbs, percent);
  Show(true);
  if (g_terminal) {
    delete g_terminal;
    g_terminal = nullptr;
  }
}

CAboutDialog::CAboutDialog(platform::Window* owner) : Dialog(res::AboutDialogTemplate(), owner) {}

bool CAboutDialog::OnInitDialog() {
  Dialog::OnInitDialog();
  SetIconResource(res::kIdiAppIcon);
  return true;
}

}  // namespace drilva
