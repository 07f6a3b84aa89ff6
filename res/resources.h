// The program's resources: the string table, the dialog templates and the icon.
// Texts are UTF-8; where a caller counts bytes of a text it converts it first.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace res {

// String ids.
constexpr int kIdsLanguageNone = 102;  // 102 + language code: the language's name
constexpr int kIdsTableUnsuitable = 121;
constexpr int kIdsHint = 122;
constexpr int kIdsMacEncoding = 123;
constexpr int kIdsAboutMenu = 201;
// Why a table file is refused (%1: its path).
constexpr int kIdsTableIsDirectory = 131;
constexpr int kIdsTableNotRegular = 132;
constexpr int kIdsTableNoPermission = 133;
constexpr int kIdsTableNoMemory = 134;
constexpr int kIdsTableTooLarge = 135;
constexpr int kIdsTableBadUtf8 = 136;      // %2 line, %3 byte offset, %4 the byte in hex
constexpr int kIdsTableCannotOpen = 137;   // %2 the system's reason
constexpr int kIdsTableRExtension = 138;
// The progress file (%1: its path).
constexpr int kIdsProgressNotSaved = 141;  // %2 the reason, one of 142 to 144 or the system's
constexpr int kIdsProgressReasonBusy = 142;
constexpr int kIdsProgressReasonReadOnly = 143;
constexpr int kIdsProgressReasonFull = 144;
constexpr int kIdsProgressBusy = 145;
constexpr int kIdsProgressUnreadable = 146;
// The framework's own message for a field that needs a whole number.
constexpr int kIdsPromptInteger = 61704;

// Dialog templates, controls and the icon.
constexpr int kIddAbout = 100;
constexpr int kIddStart = 102;
constexpr int kIdiAppIcon = 128;
constexpr int kIdcStartNumber = 1010;
constexpr int kIdcOrderForward = 1011;
constexpr int kIdcOrderReverse = 1012;
constexpr int kIdcOrderRandom = 1013;
constexpr unsigned kIdmAboutBox = 16;

// The string with this id; empty when there is none.
std::string LoadString(int id);
// The string with %1, %2, ... replaced by the arguments in order.
std::string FormatString(int id, std::initializer_list<std::string_view> arguments);

const platform::DialogTemplate& StartDialogTemplate();
const platform::DialogTemplate& AboutDialogTemplate();

// The application icon as SVG text (our own artwork).
const char* AppIconSvg();
// The same icon as pixel art in XPM rows: 32 x 32, or 16 x 16 for a size of 16 or less.
const char* const* AppIconXpm(int size);

}  // namespace res
