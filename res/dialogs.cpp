/*
 * Describes the start dialog and the About dialog as plain data: id, caption, size, font and a
 * list of controls with positions and flags. Each accessor fills its template on its first call
 * and then returns a reference to that same constant object, so callers share it and never free
 * it. Nothing here opens a window or handles a button.
 */
#include "res/resources.h"

namespace res {

using platform::ControlKind;
using platform::ControlTemplate;
using platform::DialogTemplate;

const DialogTemplate& StartDialogTemplate() {
  static const DialogTemplate kTemplate = [] {
    DialogTemplate t;
    t.id = kIddStart;
    t.caption = "Drilva";
    t.width = 225;
    // The row added at the bottom starts at 88 and is 15 high, so it ends at 103: beyond a height
    // of 93, and 10 short of 113.
    t.height = 113;  // the template's 93, and a row for the learning record's buttons
    t.fontFace = "ＭＳ Ｐゴシック";
    t.fontPoints = 9;
    t.listedInTaskbar = true;
    // Order matters in this list: the three order buttons follow one kGroupStart, set on the first
    // of them, and the next kGroupStart is on the history button. Moving a flag or a control
    // changes which buttons belong together.
    t.controls = {
        {platform::kIdOk, ControlKind::PushButton, "実行", 65, 64, 43, 15, platform::kTabStop},
        {platform::kIdCancel, ControlKind::PushButton, "終了", 143, 63, 50, 14, platform::kTabStop},
        {-1, ControlKind::Label, "開始番号(&K)", 7, 14, 41, 8, 0},
        {kIdcStartNumber, ControlKind::Edit, "", 55, 12, 52, 14,
         platform::kTabStop | platform::kBorder | platform::kAutoHScroll},
        {-1, ControlKind::Label, "順序(&O)", 7, 39, 37, 10, 0},
        {kIdcOrderForward, ControlKind::RadioButton, "正順(&S)", 58, 39, 44, 12,
         platform::kGroupStart},
        {kIdcOrderReverse, ControlKind::RadioButton, "逆順(&B)", 109, 40, 41, 10, 0},
        {kIdcOrderRandom, ControlKind::RadioButton, "ランダム(&R)", 157, 37, 52, 16, 0},
        {-1, ControlKind::GroupBox, "", 54, 30, 157, 24, 0},
        {kIdcHistory, ControlKind::PushButton, "学習の記録(&H)", 54, 88, 72, 15,
         platform::kTabStop | platform::kGroupStart},
        {kIdcReview, ControlKind::PushButton, "復習(&V)", 143, 88, 50, 15, platform::kTabStop},
    };
    return t;
  }();
  return kTemplate;
}

const DialogTemplate& AboutDialogTemplate() {
  static const DialogTemplate kTemplate = [] {
    DialogTemplate t;
    t.id = kIddAbout;
    t.caption = "ﾊﾞｰｼﾞｮﾝ情報 Drilva";
    t.width = 217;
    t.height = 55;
    t.fontFace = "ＭＳ Ｐゴシック";
    t.fontPoints = 9;
    t.controls = {
        {-1, ControlKind::Icon, "", 11, 17, 20, 20, 0},
        {-1, ControlKind::Label, "Drilva Version 1.8", 40, 10, 119, 8, 0},
        {platform::kIdOk, ControlKind::PushButton, "OK", 178, 7, 32, 14,
         platform::kTabStop | platform::kDefaultButton | platform::kGroupStart},
    };
    return t;
  }();
  return kTemplate;
}

}  // namespace res
