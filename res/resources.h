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
// Start-up refusals and failures.
constexpr int kIdsTableNotFound = 151;         // %1: the path
constexpr int kIdsProgressCannotCreate = 152;  // no progress file and no reason known
constexpr int kIdsProgressNoDirectory = 153;
constexpr int kIdsProgressCreateFailed = 154;  // %1: the path, %2: the reason
constexpr int kIdsTableUnmappable = 155;       // %1 path, %2 line, %3 the character shown, %4 its code
constexpr int kIdsNoTerminalWindow = 156;
// The learning record (301 to 349).
constexpr int kIdsHistoryTitle = 301;       // %1: the table's file name
constexpr int kIdsHistoryCompleted = 302;
constexpr int kIdsHistoryAborted = 303;
constexpr int kIdsHistoryTimeSpent = 304;
constexpr int kIdsHistoryAverage = 305;
constexpr int kIdsHistoryPassRun = 306;
constexpr int kIdsHistoryMostMissed = 307;
constexpr int kIdsHistoryEmpty = 308;
constexpr int kIdsHistoryVerb = 309;        // column headers, 309 to 320
constexpr int kIdsHistoryPerson = 310;
constexpr int kIdsHistoryExpected = 311;
constexpr int kIdsHistoryErrors = 312;
constexpr int kIdsHistoryReveals = 313;
constexpr int kIdsHistoryGaveUp = 314;
constexpr int kIdsHistoryLastMissed = 315;
constexpr int kIdsHistoryWhen = 316;
constexpr int kIdsHistoryOrder = 317;
constexpr int kIdsHistoryStart = 318;
constexpr int kIdsHistoryPoints = 319;
constexpr int kIdsHistoryEnding = 320;
constexpr int kIdsOrderForward = 321;       // order names, 321 to 324
constexpr int kIdsOrderReverse = 322;
constexpr int kIdsOrderRandom = 323;
constexpr int kIdsOrderReview = 324;
constexpr int kIdsEndingCompleted = 325;    // endings, 325 to 327
constexpr int kIdsEndingAborted = 326;
constexpr int kIdsEndingQuit = 327;
constexpr int kIdsReviewNothingDue = 328;
constexpr int kIdsHistoryWriteFailed = 329;  // %1: the reason
constexpr int kIdsHistoryMovedAside = 330;   // %1: where the damaged file went
constexpr int kIdsHistoryReadFailed = 331;   // %1: the reason
constexpr int kIdsHistoryLessons = 332;      // the plot's series
constexpr int kIdsHistoryReviewLessons = 333;
constexpr int kIdsHistoryPassLine = 334;
constexpr int kIdsHistoryHours = 335;        // units, 335 to 338
constexpr int kIdsHistoryMinutes = 336;
constexpr int kIdsHistorySeconds = 337;
constexpr int kIdsHistoryTimes = 338;
constexpr int kIdsHistoryLessonList = 339;
constexpr int kIdsHistoryClose = 340;

// Tables made from the conjugator.
constexpr int kIdsMakeTableMenu = 401;  // the menu item of the table-maker dialog
// The file chooser of a start without a table: its title and its file types.
constexpr int kIdsChooserTitle = 161;
constexpr int kIdsChooserTables = 162;
constexpr int kIdsChooserAllFiles = 163;
// The message for a number field that holds no whole number.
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
constexpr int kIdcHistory = 1014;  // the two buttons of the learning record
constexpr int kIdcReview = 1015;
constexpr unsigned kIdmMakeTable = 32;  // outside the About item's 16 to 31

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
