/*
 * Holds the program's texts in one constant table and hands them out by id. LoadString searches
 * the table and returns a copy; FormatString starts from that copy and puts the caller's arguments
 * in place of the numbered markers. Neither reports an unknown id as an error: both then return an
 * empty string. There is no state that changes, so calls may come in any order.
 */
#include <string_view>

#include "res/resources.h"

namespace res {
namespace {

struct StringEntry {
  int id;
  // A view of a string literal, which lives as long as the program, so the table owns no memory.
  std::string_view text;
};

// The string table, in the program's text: nothing to build when the first
// string is asked for.
constexpr StringEntry kStrings[] = {
    {102, " "},
    {103, "フランス語"},
    {104, "イタリア語"},
    {105, "ロシア語"},
    {106, "ポルトガル語"},
    {107, "スペイン語"},
    {108, "アングロサクソン語"},
    {109, "アイヌ語"},
    {110, "カタロニア語"},
    {111, "ドイツ語"},
    {112, "セルボクロアチア語"},
    {113, "朝鮮語"},
    {121, "[ %1 ] は活用表として不適切です。 "},
    {122, "どうしてもわからなければ、? を文字数分タイプしてください。"},
    {123, "[ %1 ] は文字コードが、Macintoshのコードで不適切です。"
          "WindowsのANSIコードを変換してからお使いください。 "},
    {131, "活用表 [ %1 ] はディレクトリです"},
    {132, "活用表 [ %1 ] は普通のファイルではありません"},
    {133, "活用表 [ %1 ] を読む権限がありません"},
    {134, "活用表 [ %1 ] を読み込むメモリが足りません"},
    {135, "活用表 [ %1 ] は活用表としては大きすぎます (64 MiB まで)"},
    {136, "活用表 [ %1 ] の %2 行目 (バイトオフセット %3) に UTF-8 として正しくないバイト 0x%4 があります"},
    {137, "活用表 [ %1 ] を開けません (%2)"},
    {138, "活用表 [ %1 ] は拡張子が r で始まるため、活用表として開きません"},
    {141, "進捗ファイル [ %1 ] に開始番号を保存できませんでした (%2)。"},
    {142, "ほかの drilva が使用中です"},
    {143, "書き込みが許可されていません"},
    {144, "ディスクがいっぱいです"},
    {145, "進捗ファイル [ %1 ] はほかの drilva が使用中のため、今回の進捗は保存されません。"},
    {146, "進捗ファイル [ %1 ] を読めないため、今回の進捗は保存されません。"},
    {151, "活用表 [ %1 ] が見つかりません"},
    {152, "進捗ファイルを作成できないため、終了します。"},
    {153, "進捗ファイルの置き場所が分かりません。"},
    {154, "進捗ファイル [ %1 ] を作成できません (%2)。"},
    {155, "活用表 [ %1 ] の %2 行目に使えない文字%3(%4) があります"},
    {156, "ウインドウが作成できません"},
    {161, "活用表を開く"},
    {162, "活用表 (*.txt)"},
    {163, "すべてのファイル (*)"},
    {201, "ﾊﾞｰｼﾞｮﾝ情報(Drilva) (&A)..."},
    {401, "活用表を作る(&M)…"},
    {kIdsPromptInteger, "整数を入力してください。"},
    {kIdsHistoryTitle, "学習の記録 - %1"},
    {kIdsHistoryCompleted, "完了したレッスン"},
    {kIdsHistoryAborted, "中断したレッスン"},
    {kIdsHistoryTimeSpent, "練習した時間"},
    {kIdsHistoryAverage, "最近10回の平均"},
    {kIdsHistoryPassRun, "90点以上の最長連続"},
    {kIdsHistoryMostMissed, "よく間違える形（上位20）"},
    {kIdsHistoryEmpty, "この活用表のレッスンの記録はまだありません。"},
    {kIdsHistoryVerb, "動詞"},
    {kIdsHistoryPerson, "人称"},
    {kIdsHistoryExpected, "正しい形"},
    {kIdsHistoryErrors, "誤り"},
    {kIdsHistoryReveals, "?"},
    {kIdsHistoryGaveUp, "*"},
    {kIdsHistoryLastMissed, "最後の誤り"},
    {kIdsHistoryWhen, "日時"},
    {kIdsHistoryOrder, "順序"},
    {kIdsHistoryStart, "開始番号"},
    {kIdsHistoryPoints, "点数"},
    {kIdsHistoryEnding, "結果"},
    {kIdsOrderForward, "正順"},
    {kIdsOrderReverse, "逆順"},
    {kIdsOrderRandom, "ランダム"},
    {kIdsOrderReview, "復習"},
    {kIdsEndingCompleted, "完了"},
    {kIdsEndingAborted, "中断"},
    {kIdsEndingQuit, "終了(q)"},
    {kIdsReviewNothingDue, "復習の時期が来た動詞はまだありません。"},
    {kIdsHistoryWriteFailed, "学習の記録を保存できませんでした。レッスンはこのまま続けられます。（%1）"},
    {kIdsHistoryMovedAside, "学習の記録が壊れていたため、%1 に移して新しい記録を始めました。"},
    {kIdsHistoryReadFailed, "学習の記録を読めませんでした。（%1）"},
    {kIdsHistoryLessons, "レッスン"},
    {kIdsHistoryReviewLessons, "復習レッスン"},
    {kIdsHistoryPassLine, "90点"},
    {kIdsHistoryHours, "時間"},
    {kIdsHistoryMinutes, "分"},
    {kIdsHistorySeconds, "秒"},
    {kIdsHistoryTimes, "回"},
    {kIdsHistoryLessonList, "レッスン"},
    {kIdsHistoryClose, "閉じる"},
};

}  // namespace

std::string LoadString(int id) {
  // A linear search, because the table is not sorted by id: 61704 stands before 301. A new entry
  // can therefore go anywhere, but of two entries with the same id only the first would be found.
  for (const StringEntry& entry : kStrings)
    if (entry.id == id) return std::string(entry.text);
  return {};
}

// Works through the text byte by byte, which is harmless in UTF-8 because no byte of a multi-byte
// character equals '%'. Arguments go into a separate output and are not scanned again, so a path
// that contains "%2" comes out unchanged.
std::string FormatString(int id, std::initializer_list<std::string_view> arguments) {
  const std::string text = LoadString(id);
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Turns the digit after the current byte into an index from 0: with four arguments "%4" gives
    // 3 and is replaced. A character below '1' goes negative and wraps to a huge value, so "%0"
    // fails the range test. The 9 for the last byte, which has no successor, does the same with up
    // to nine arguments.
    const std::size_t n = i + 1 < text.size() ? static_cast<std::size_t>(text[i + 1] - '1') : 9;
    if (text[i] == '%' && n < arguments.size()) {
      out += arguments.begin()[n];
      // Skips the digit; the loop's own step skips the '%'.
      ++i;
    } else {
      // Ordinary bytes end up here, and so does a marker without an argument: "%2" with a single
      // argument stays visible in the result.
      out += text[i];
    }
  }
  return out;
}

}  // namespace res
