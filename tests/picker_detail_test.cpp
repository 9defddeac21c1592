// DETAIL end to end: the limit picked or typed, its low 16 bits, and the notice
// when it comes to 0.
#include <gtest/gtest.h>

#include "tests/harness.h"
#include "tests/picker_script.h"

namespace {

using namespace pickertest;
using qvtest::CellText;
using qvtest::Screen;
using qvtest::WorkDir;

// Each case closes the last picker, takes one picture while a message box would still be up and
// another once it has gone, and checks both against the expected limit.
TEST(Detail, TakesTheAnswerAsTheLimit) {
  // The picker lists 024, 048, 096, 192, 288, 384, 480, 576, 672, 768.
  const std::string pick768 = Command(kDetail) + Row(9) + qvtest::PickerEnter() + Wait(3000);
  struct Case {
    const char* what;
    std::string steps;  // ends with the click that closes the last picker
    int detail;
    bool notice;
  };
  // The limit is the low 16 bits read as a signed number: 70000 becomes 4464, while 65536 leaves
  // 0, which is replaced by 48 with the notice. Picking 048 gives the same 48 without one, so each
  // case has to state the limit and the notice separately.
  const Case cases[] = {
      {"768 picked", Command(kDetail) + Row(9) + qvtest::PickerEnter(), 768, false},
      {"024 picked: the leading zero is harmless", Command(kDetail) + Row(0) + qvtest::PickerEnter(), 24, false},
      {"048 picked is no correction", Command(kDetail) + Row(1) + qvtest::PickerEnter(), 48, false},
      {"1000 typed", Command(kDetail) + TypedAnswer("1000"), 1000, false},
      {"-5 typed", Command(kDetail) + TypedAnswer("-5"), -5, false},
      {"70000 typed keeps its low 16 bits", Command(kDetail) + TypedAnswer("70000"), 70000 - 65536, false},
      {"65536 typed: low 16 bits 0", Command(kDetail) + TypedAnswer("65536"), 48, true},
      {"ABC typed is no number", Command(kDetail) + TypedAnswer("ABC"), 48, true},
      {"typing abandoned with Esc answers the empty text",
       Command(kDetail) + qvtest::PickerNameBox() + Wait(20) + "type 12\nkey Esc\n" + Wait(50) + qvtest::PickerEnter(),
       48, true},
      {"CANCEL keeps the limit", pick768 + Command(kDetail) + Row(0) + qvtest::PickerCancel(), 768, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WorkDir dir;
    Screen box, after;
    // The picture's 700 ms count from the closing click, so the steps must not end with a long
    // wait of their own, or the box would be gone before the picture.
    ASSERT_TRUE(qvtest::RunForScreens(dir, c.steps + PictureDuringBox("box.vram") + "vram after.vram\n",
                                      {{"box.vram", &box}, {"after.vram", &after}}));
    int color = -1;
    if (c.notice) {
      EXPECT_EQ(qvtest::MessageTitle(box, &color), "NOTICE:");
      EXPECT_EQ(qvtest::MessageLine(box), "Detail set to 48.");
      EXPECT_EQ(color, 15);
    } else {
      EXPECT_NE(qvtest::MessageTitle(box), "NOTICE:");
    }
    // The cell after the number must be blank, so that 48 does not pass when the panel shows 480.
    std::string line = "Detail --- " + std::to_string(c.detail);
    EXPECT_EQ(qvtest::PanelText(after, 17, line.size() + 1, &color), line + " ");
    EXPECT_EQ(color, 12);
    EXPECT_NE(qvtest::MessageTitle(after), "NOTICE:");
    EXPECT_TRUE(QvxFiles(dir).empty()) << "placeholders left behind";
  }
}

}  // namespace
