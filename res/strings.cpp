#include <map>

#include "res/resources.h"

namespace res {

std::string LoadString(int id) {
  static const std::map<int, std::string> kStrings = {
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
      {201, "ﾊﾞｰｼﾞｮﾝ情報(Drilva) (&A)..."},
      {kIdsPromptInteger, "整数を入力してください。"},
  };
  auto it = kStrings.find(id);
  return it == kStrings.end() ? std::string() : it->second;
}

}  // namespace res
