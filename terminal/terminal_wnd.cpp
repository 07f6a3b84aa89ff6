#include "terminal/terminal_wnd.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "res/resources.h"
#include "text/letter_bytes.h"

namespace drilva {

// ---------------------------------------------------------------------------
// Shared terminal state.

CTerminalWnd* g_terminal = nullptr;  // the one terminal, null when none exists
std::uint8_t g_lastChar = 0;         // the last character delivered by a character message
bool g_charReady = false;            // g_lastChar has not been taken by an input operation

namespace {

constexpr int kMinCellWidth = 9;    // pixels, whatever the fonts report
constexpr int kMinCellHeight = 18;  // pixels
constexpr int kFontHeight = 16;     // character height of the Latin and Japanese fonts

constexpr platform::FontSpec kLatinFont{platform::Charset::Ansi, kFontHeight, true};
constexpr platform::FontSpec kJapaneseFont{platform::Charset::ShiftJis, kFontHeight, true};

// The two-byte codes that begin Japanese text in a table cell.
constexpr std::uint8_t kMarkerCodes[][2] = {
    {0x81, 0x40}, {0x81, 0x69}, {0x81, 0x6B}, {0x81, 0x6D}, {0x82, 0xCC}, {0x89, 0xDF},
    {0x8C, 0xBB}, {0x8E, 0xE5}, {0x8F, 0x97}, {0x90, 0xB6}, {0x91, 0x4F}, {0x91, 0xA2},
    {0x91, 0xCE}, {0x92, 0x50}, {0x92, 0x6A}, {0x92, 0x86}, {0x94, 0x5C}, {0x94, 0xED},
    {0x95, 0x9B}, {0x95, 0xA1}, {0x96, 0xA2}, {0x96, 0xBD}, {0x97, 0x5E},
};

// Which bytes begin one of those codes: most bytes of a text begin none, and a
// repaint looks at every byte position of every row.
constexpr std::array<bool, 256> kMarkerLeads = [] {
  std::array<bool, 256> leads{};
  for (const auto& code : kMarkerCodes) leads[code[0]] = true;
  return leads;
}();

}  // namespace

bool IsJapaneseMarker(const char* text) {
  if (!text || !kMarkerLeads[static_cast<std::uint8_t>(text[0])] || text[1] == '\0') return false;
  auto lead = static_cast<std::uint8_t>(text[0]);
  auto trail = static_cast<std::uint8_t>(text[1]);
  return std::any_of(std::begin(kMarkerCodes), std::end(kMarkerCodes),
                     [&](const std::uint8_t(&code)[2]) { return code[0] == lead && code[1] == trail; });
}

int FindJapaneseMarker(const char* text) {
  if (!text) return -1;
  // Every byte position, so a code that starts on a trail byte is found too.
  for (int i = 0; text[i] != '\0'; ++i)
    if (IsJapaneseMarker(text + i)) return i;
  return -1;
}

// ---------------------------------------------------------------------------
// Construction and creation.

CTerminalWnd::CTerminalWnd() {
  ClearGrid();
  m_caretShown = false;
}

CTerminalWnd::~CTerminalWnd() {
  // The window base destroys the native window; a stale global must not outlive us.
  if (g_terminal == this) g_terminal = nullptr;
}

void CTerminalWnd::CreateTerminal(const char* title, int left, int top, int right, int bottom) {
  m_winWidth = static_cast<std::int16_t>(right - left);
  m_winHeight = static_cast<std::int16_t>(bottom - top);

  platform::WindowSpec spec;
  spec.title = title ? title : "";
  spec.left = left;
  spec.top = top;
  spec.width = m_winWidth;
  spec.height = m_winHeight;
  spec.minimizeBox = true;
  if (!CreateNativeWindow(spec)) {
    platform::ShowMessageBox(platform::kNoWindow, res::LoadString(res::kIdsNoTerminalWindow),
                             platform::ApplicationName(), platform::MessageBoxIcon::None);
    platform::PostQuitMessage(0);
    return;
  }

  platform::Rect client = ClientRect();
  MeasureCells();
  GrowToFit(left, top, m_winWidth - client.Width(), m_winHeight - client.Height());

  Show(true);
  ClearScreen();

  // The usual 1-pixel border gives a tall thin caret; a thicker one is used as it is.
  int borderX = platform::BorderWidth();
  int borderY = platform::BorderHeight();
  CreateCaret(borderX, borderY == 1 ? m_cellHeight - 4 : borderY);
  ShowCaret();
}

void CTerminalWnd::MeasureCells() {
  // Cells fit the larger of the default and the Latin font, and never shrink below 9 x 18.
  platform::DrawContext context(*this);
  platform::TextMetrics defaultMetrics = context.Metrics();
  context.SelectFont(kLatinFont);
  platform::TextMetrics latinMetrics = context.Metrics();
  context.SelectDefaultFont();
  m_cellWidth = static_cast<std::int16_t>(
      std::max({kMinCellWidth, defaultMetrics.averageWidth, latinMetrics.averageWidth}));
  m_cellHeight = static_cast<std::int16_t>(
      std::max({kMinCellHeight, defaultMetrics.height, latinMetrics.height}));
}

void CTerminalWnd::GrowToFit(int left, int top, int frameWidth, int frameHeight) {
  // The window only grows to hold the margins and 40 x 14 cells.
  int neededWidth = frameWidth + kScreenColumns * m_cellWidth + kLeftMargin;
  int neededHeight = frameHeight + kScreenRows * m_cellHeight + kTopMargin;
  bool grew = false;
  if (m_winWidth < neededWidth) {
    m_winWidth = static_cast<std::int16_t>(neededWidth);
    grew = true;
  }
  if (m_winHeight < neededHeight) {
    m_winHeight = static_cast<std::int16_t>(neededHeight);
    grew = true;
  }
  if (grew) MoveWindow(left, top, m_winWidth, m_winHeight);
}

// ---------------------------------------------------------------------------
// Screen operations.

void CTerminalWnd::ClearGrid() {
  for (auto& row : m_screen) row.fill(0);
  MarkAllRows(true);  // what the rows show no longer follows from the grid
}

void CTerminalWnd::FillWhite(const platform::Rect& rect) {
  platform::DrawContext context(*this);
  context.FillWhite(rect);
  MarkRows(rect.top, rect.bottom);
}

void CTerminalWnd::ClearClientArea() {
  FillWhite(platform::Rect{0, 0, m_winWidth, m_winHeight});
  m_row = 0;
  m_col = 0;
  m_y = kTopMargin;
  m_x = kLeftMargin;
}

void CTerminalWnd::ClearScreen() {
  ClearClientArea();
  ClearGrid();
  // A white window and an empty grid: what Repaint would draw.
  MarkAllRows(false);
  m_strayInk = false;
}

void CTerminalWnd::NewLine() {
  ++m_row;
  m_y = static_cast<std::int16_t>(m_y + m_cellHeight);
  if (m_row >= kScreenRows) {
    // Rows 2 to 14 move up onto 1 to 13; row 0 stays out of the scrolling region.
    std::memmove(&m_screen[1], &m_screen[2], (kGridRows - 2) * sizeof(m_screen[0]));
    m_screen[kGridRows - 1].fill(0);
    if (!ScrollRows()) Repaint();
    m_row = kScreenRows - 1;
    m_y = static_cast<std::int16_t>((kScreenRows - 1) * m_cellHeight + kTopMargin);
  }
  m_col = 0;
  m_x = kLeftMargin;
}

void CTerminalWnd::DrawByte(std::uint8_t byte, platform::DrawContext& context) {
  if (m_col < 0 || m_col >= kScreenColumns || m_row < 0 || m_row >= kScreenRows) return;
  char bytes[1] = {static_cast<char>(byte)};
  context.TextOut(m_x, m_y, std::string_view(bytes, 1));
  MarkText(m_y);
  m_screen[m_row][m_col] = byte;
  ++m_col;
  m_x = static_cast<std::int16_t>(m_x + m_cellWidth);
}

void CTerminalWnd::DrawPair(std::uint8_t lead, std::uint8_t trail, platform::DrawContext& context) {
  char bytes[2] = {static_cast<char>(lead), static_cast<char>(trail)};
  context.TextOut(m_x, m_y, std::string_view(bytes, 2));
  MarkText(m_y);
  if (m_col >= 0 && m_col < kScreenColumns && m_row >= 0 && m_row < kScreenRows) {
    m_screen[m_row][m_col] = lead;
    // A pair starting in column 39 keeps its lead byte only; a repaint shows that byte alone.
    if (m_col + 1 < kScreenColumns) m_screen[m_row][m_col + 1] = trail;
  }
  m_col = static_cast<std::int16_t>(m_col + 2);
  m_x = static_cast<std::int16_t>(m_x + 2 * m_cellWidth);
}

void CTerminalWnd::PutLatinChar(std::uint8_t byte) {
  platform::DrawContext context(*this);
  context.SelectFont(kLatinFont);
  DrawByte(byte, context);
}

void CTerminalWnd::PutJapanesePair(std::uint8_t lead, std::uint8_t trail) {
  platform::DrawContext context(*this);
  context.SelectFont(kJapaneseFont);
  DrawPair(lead, trail, context);
}

void CTerminalWnd::DrawDefaultText(const char* text) {
  platform::DrawContext context(*this);
  for (const char* p = text; p && *p; ++p) DrawByte(static_cast<std::uint8_t>(*p), context);
}

void CTerminalWnd::DrawCharsetText(const char* text, platform::Charset charset) {
  platform::DrawContext context(*this);
  context.SelectFont(platform::FontSpec{charset, kFontHeight, true});
  for (const char* p = text; p && *p; ++p) DrawByte(static_cast<std::uint8_t>(*p), context);
}

void CTerminalWnd::DrawPairText(const char* text) {
  if (!text) return;
  platform::DrawContext context(*this);
  std::size_t n = std::strlen(text);
  std::size_t i = 0;
  for (; i + 1 < n; i += 2)
    DrawPair(static_cast<std::uint8_t>(text[i]), static_cast<std::uint8_t>(text[i + 1]), context);
  if (i < n) DrawByte(static_cast<std::uint8_t>(text[i]), context);
}

void CTerminalWnd::Repaint() {
  if (!IsAlive()) return;
  std::int16_t savedX = m_x, savedY = m_y, savedCol = m_col, savedRow = m_row;
  bool caretWasShown = m_caretShown;
  if (caretWasShown) HideTerminalCaret();

  ClearClientArea();
  for (int r = 0; r < kScreenRows; ++r) {
    m_col = 0;
    m_x = kLeftMargin;
    m_row = static_cast<std::int16_t>(r);
    m_y = static_cast<std::int16_t>(kTopMargin + r * m_cellHeight);
    RepaintRow(r);
  }

  m_x = savedX;
  m_y = savedY;
  m_col = savedCol;
  m_row = savedRow;
  MarkAllRows(false);
  m_strayInk = false;
  if (caretWasShown) ShowTerminalCaret();
}

bool CTerminalWnd::ScrollRows() {
  if (!IsAlive() || m_strayInk) return false;
  bool caretWasShown = m_caretShown;
  if (caretWasShown) HideTerminalCaret();
  const int top = kTopMargin + m_cellHeight;                   // row 1
  const int bottom = kTopMargin + kScreenRows * m_cellHeight;  // below row 13
  bool moved = false;
  {
    platform::DrawContext context(*this);
    moved = context.ScrollUp(platform::Rect{0, top, m_winWidth, bottom}, m_cellHeight);
  }
  if (moved) {
    // The marks move with the pixels; the new last row is white, as an empty row is drawn.
    std::copy(m_rowDrawn.begin() + 2, m_rowDrawn.end(), m_rowDrawn.begin() + 1);
    m_rowDrawn[kScreenRows - 1] = m_screen[kScreenRows - 1][0] != 0;
    // Rows drawn into since their last repaint may show other than the grid: drawn afresh.
    for (int r = 0; r < kScreenRows; ++r)
      if (m_rowDrawn[r]) RedrawRow(r);
  }
  if (caretWasShown) ShowTerminalCaret();
  return moved;
}

void CTerminalWnd::RedrawRow(int r) {
  std::int16_t savedX = m_x, savedY = m_y, savedCol = m_col, savedRow = m_row;
  m_col = 0;
  m_x = kLeftMargin;
  m_row = static_cast<std::int16_t>(r);
  m_y = static_cast<std::int16_t>(kTopMargin + r * m_cellHeight);
  FillWhite(platform::Rect{0, m_y, m_winWidth, m_y + m_cellHeight});
  RepaintRow(r);
  m_rowDrawn[r] = false;
  m_x = savedX;
  m_y = savedY;
  m_col = savedCol;
  m_row = savedRow;
}

void CTerminalWnd::MarkRows(int top, int bottom) {
  if (m_cellHeight <= 0) return;
  // Rows [first, end) meet the pixel rows; a floor division for the pixels above row 0.
  const auto rowAt = [this](int y) {
    const int offset = y - kTopMargin;
    return offset >= 0 ? offset / m_cellHeight : -((-offset + m_cellHeight - 1) / m_cellHeight);
  };
  const int first = std::max(rowAt(top), 0);
  const int end = std::min(rowAt(bottom - 1) + 1, kScreenRows);
  for (int r = first; r < end; ++r) m_rowDrawn[r] = true;
}

void CTerminalWnd::MarkText(int y) {
  // Text is drawn at the cursor, which is almost always on its row's line.
  if (m_row >= 0 && m_row < kScreenRows && y == kTopMargin + m_row * m_cellHeight) {
    m_rowDrawn[m_row] = true;
    return;
  }
  MarkRows(y, y + m_cellHeight);
  if (y < kTopMargin || y + m_cellHeight > kTopMargin + kScreenRows * m_cellHeight)
    m_strayInk = true;
}

void CTerminalWnd::MarkAllRows(bool drawn) { m_rowDrawn.fill(drawn); }

void CTerminalWnd::RepaintRow(int r) {
  const auto& cells = m_screen[r];
  // The row's text: its cells up to the first empty one.
  std::copy(cells.begin(), cells.end(), m_lineBuffer.begin());
  m_lineBuffer[kScreenColumns] = '\0';
  const char* text = m_lineBuffer.data();

  bool cyrillic = (cells[0] == kCyrillicLead && cells[1] != 0) ||
                  (cells[12] == kCyrillicLead && cells[13] != 0);
  if (cyrillic) {
    DrawPairText(text);
    return;
  }
  int marker = FindJapaneseMarker(text);
  if (marker < 0) {
    DrawCharsetText(text, platform::Charset::Ansi);
    return;
  }
  for (int i = 0; i < marker; ++i) PutLatinChar(static_cast<std::uint8_t>(text[i]));
  const char* space = std::strchr(text + marker, ' ');
  if (!space) {
    DrawPairText(text + marker);
    return;
  }
  // The Japanese part ends at the first space; what follows is Latin again.
  std::array<char, kScreenColumns + 1> japanese{};
  std::copy(text + marker, space, japanese.begin());
  DrawPairText(japanese.data());
  for (const char* p = space; *p; ++p) PutLatinChar(static_cast<std::uint8_t>(*p));
}

void CTerminalWnd::PlaceCaret() { SetCaretPos(m_x, m_y + 2); }

void CTerminalWnd::HideTerminalCaret() {
  HideCaret();
  m_caretShown = false;
}

void CTerminalWnd::ShowTerminalCaret() {
  ShowCaret();
  m_caretShown = true;
}

// ---------------------------------------------------------------------------
// Messages.

void CTerminalWnd::HandleMessage(const platform::Message& message) {
  switch (message.type) {
    case platform::MessageType::Char: OnChar(message); break;
    case platform::MessageType::Paint: OnPaint(message); break;
    case platform::MessageType::KeyUp: OnKeyUp(message); break;
    default: DefaultHandling(message); break;
  }
}

void CTerminalWnd::OnKeyUp(const platform::Message& message) { DefaultHandling(message); }

void CTerminalWnd::OnChar(const platform::Message& message) {
  g_lastChar = static_cast<std::uint8_t>(message.code & 0xFF);
  g_charReady = true;
  DefaultHandling(message);
}

void CTerminalWnd::OnPaint(const platform::Message&) {
  // The whole client area is redrawn, whatever part was uncovered.
  Repaint();
}

}  // namespace drilva
