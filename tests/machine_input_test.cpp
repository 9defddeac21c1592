// The mouse driver's counters and show/hide counter, and the keyboard buffer.
#include <gtest/gtest.h>

#include "machine/keyboard.h"
#include "machine/mouse.h"
#include "shell/mouse_driver.h"
#include "tests/machine_env.h"

namespace {

namespace mouse = machine::mouse;

// The reset before each test gives it fresh counters and a hidden cursor. The tests feed events in
// through OnMotion and OnButton and check them through the shell's calls or the driver's state.
class Mouse : public ::testing::Test {
 protected:
  void SetUp() override {
    qvtest::UseEndlessHeadlessMachine();
    ASSERT_TRUE(shell::MouseReset().Present);
  }
};

TEST_F(Mouse, HideAndShowCountLikeTheDriver) {
  // After a reset the cursor is hidden; one show makes it visible.
  EXPECT_EQ(mouse::State().visibility, -1);
  shell::ShowMouse();
  EXPECT_EQ(mouse::State().visibility, 0);
  shell::ShowMouse();  // not above the visible level
  EXPECT_EQ(mouse::State().visibility, 0);
  // From 0, two hides put the counter two levels down, so the first show still leaves it negative
  // and the second returns it to 0.
  shell::HideMouse();
  shell::HideMouse();
  shell::ShowMouse();
  EXPECT_LT(mouse::State().visibility, 0) << "two hides need two shows";
  shell::ShowMouse();
  EXPECT_EQ(mouse::State().visibility, 0);
}

// The presses fall at (100, 50) and (120, 60), the releases at (120, 60) and (130, 70). A query
// reports the last of its own kind, even though the pointer has moved on since.
TEST_F(Mouse, CountersKeepThePositionOfTheCountedEventAndResetOnQuery) {
  mouse::OnMotion(100, 50);
  mouse::OnButton(0, true);
  mouse::OnMotion(120, 60);
  mouse::OnButton(0, false);
  mouse::OnButton(0, true);
  mouse::OnMotion(130, 70);
  mouse::OnButton(0, false);
  shell::MouseEvent e;
  shell::GetButtonPress(shell::kLeftButton, e);
  EXPECT_EQ(e.Count, 2);
  EXPECT_EQ(e.X, 120);  // the last counted press
  EXPECT_EQ(e.Y, 60);
  shell::GetButtonPress(shell::kLeftButton, e);
  EXPECT_EQ(e.Count, 0);
  // Presses and releases are counted apart: both press queries have left this count at 2.
  shell::GetButtonRelease(shell::kLeftButton, e);
  EXPECT_EQ(e.Count, 2);
  EXPECT_EQ(e.X, 130);
  // The state query leaves Count as the last counter query set it.
  e.Count = 7;
  shell::GetMouseState(e);
  EXPECT_EQ(e.Count, 7);
  EXPECT_EQ(e.X, 130);
  EXPECT_EQ(e.Y, 70);
}

// Bounds given as 630, 240 are stored as minimum 240 and maximum 630. Motion to (10, 400) then
// lands on (240, 325), and setting (700, 0) lands on (630, 35).
TEST_F(Mouse, RangesTakeEitherOrderAndClampThePointer) {
  shell::SetXRange(630, 240);
  shell::SetYRange(325, 35);
  EXPECT_EQ(mouse::State().minX, 240);
  EXPECT_EQ(mouse::State().maxX, 630);
  mouse::OnMotion(10, 400);
  EXPECT_EQ(mouse::State().x, 240);
  EXPECT_EQ(mouse::State().y, 325);
  shell::SetMousePos(700, 0);
  EXPECT_EQ(mouse::State().x, 630);
  EXPECT_EQ(mouse::State().y, 35);
  // The full screen range is put back so that the narrow one does not outlast this test.
  shell::SetXRange(0, 639);
  shell::SetYRange(0, 349);
}

TEST_F(Mouse, CursorShapesCarryTheirHotSpots) {
  shell::HandCursor();
  EXPECT_EQ(mouse::State().hotX, 5);
  EXPECT_EQ(mouse::State().hotY, 0);
  // One mask row is read for each shape, to show that the picture changes along with the hot spot.
  EXPECT_EQ(mouse::State().cursorMask[15], 0xFFFF);
  shell::CrossCursor();
  EXPECT_EQ(mouse::State().hotX, 7);
  EXPECT_EQ(mouse::State().hotY, 4);
  EXPECT_EQ(mouse::State().screenMask[3], 0xC003);
}

TEST(Keyboard, ExtendedKeysArriveAsZeroThenScanCodeAndAFullBufferDropsKeys) {
  qvtest::UseEndlessHeadlessMachine();
  namespace kb = machine::keyboard;
  while (kb::KeyWaiting()) kb::ReadByte();
  ASSERT_TRUE(kb::PushKey('a'));
  ASSERT_TRUE(kb::PushKey(0, kb::kF1));
  ASSERT_TRUE(kb::PushKey(0, kb::kUp));
  ASSERT_TRUE(kb::PushKey(27));
  // Four keys become six bytes, since F1 and Up each take two: a zero, then 0x3B or 0x48.
  const uint8_t want[] = {'a', 0, 0x3B, 0, 0x48, 27};
  for (uint8_t w : want) {
    ASSERT_TRUE(kb::KeyWaiting());
    EXPECT_EQ(kb::ReadByte(), w);
  }
  EXPECT_FALSE(kb::KeyWaiting());
  int stored = 0;
  while (kb::PushKey('x')) ++stored;
  // The exact capacity is left open; at least 15 single-byte keys must fit.
  EXPECT_GE(stored, 15);
  // An extended key needs room for both of its bytes or is lost whole.
  EXPECT_FALSE(kb::PushKey(0, kb::kDown));
  // Reading back exactly the stored keys and then finding the buffer empty shows that the refused
  // key left no stray zero behind.
  for (int i = 0; i < stored; ++i) EXPECT_EQ(kb::ReadByte(), 'x');
  EXPECT_FALSE(kb::KeyWaiting());
}

}  // namespace
