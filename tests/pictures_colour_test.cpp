// COLOR and CYCLE end to end. A picture of sixteen stripes, one for each colour
// index, makes every palette register visible in a screenshot, and the registers
// are read back from it.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "machine/dos.h"
#include "shell/pictures/palette_file.h"
#include "tests/pictures_support.h"

namespace {

using namespace qvtest;
using Colours = std::array<int, 16>;

std::string LoadStripes(const WorkDir& dir) {
  dir.Write("STRIPES.FRC", PictureFile(Header{}, Stripes()));
  return "wait 200\n" + Named(kLoad, "STRIPES");
}

std::string ColorLine(const Screen& s, size_t length) { return PanelText(s, 16, length); }

TEST(Color, ReadsSixteenNumbersByTheReadersRules) {
  struct Case {
    const char* name;
    std::string file;
    Colours want;
  };
  const Case cases[] = {
      {"TWELVE",
       "10\r\n11\r\n12\r\n13\r\n14\r\n15\r\n16\r\n17\r\n18\r\n19\r\n20\r\n21\r\n",
       {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 0, 0, 0, 0}},
      {"GAPS",
       "\r\n\r\n  5\r\n\t6\r\n\r\n\r\n7\n8\n9\n10\n\n11\r\n12\r\n13\r\n14\r\n15\r\n16\r\n17\r\n18\r\n19\r\n20\r\n",
       {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}},
      {"WORD",
       "9 and a word\r\n30\r\n31\r\n32\r\n33\r\n34\r\n35\r\n36\r\n37\r\n38\r\n39\r\n40\r\n41\r\n42\r\n43\r\n44\r\n",
       {9, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44}},
      // The low 8 bits: 256 is 0, 300 is 44, -200 is 56; 255 is -1, which leaves
      // register 15 at WORD's 44.
      {"WRAP",
       "256\r\n257\r\n300\r\n-200\r\n22\r\n23\r\n24\r\n25\r\n26\r\n27\r\n28\r\n29\r\n30\r\n31\r\n32\r\n255\r\n",
       {0, 1, 44, 56, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 44}},
      {"EXTRA",
       "40\r\n41\r\n42\r\n43\r\n44\r\n45\r\n46\r\n47\r\n48\r\n49\r\n50\r\n51\r\n52\r\n53\r\n54\r\n55\r\nmore\r\n9\r\n",
       {40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55}},
      // Code 26 ends the file: what follows it is not read.
      {"EOFMARK",
       "1\r\n2\r\n\x1a"
       "3\r\n4\r\n",
       {1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  WorkDir dir;
  std::string script = LoadStripes(dir);
  for (const Case& c : cases) {
    dir.Write(std::string(c.name) + ".PAL", c.file);
    script += Named(kColor, c.name) + "screenshot " + c.name + ".png\nvram " + c.name + ".vram\n";
  }
  RunResult r = RunShell(dir, script);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(StripeColours(dir / (std::string(c.name) + ".png")), c.want);
    std::string line = std::string("Color ---- ") + c.name;
    EXPECT_EQ(ColorLine(ReadScreen(dir / (std::string(c.name) + ".vram")), line.size()), line);
  }
}

TEST(Color, MissingOrDamagedFileChangesNothing) {
  const Colours good = {20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35};
  std::string goodFile;
  for (int v : good) goodFile += std::to_string(v) + "\r\n";
  std::string fifteen;
  for (int i = 0; i < 15; ++i) fifteen += "1\r\n";
  struct Case {
    const char* name;
    std::string file;  // none: the file is missing
    const char* message;
  };
  const Case cases[] = {
      // Opens so far: LOAD's test and open, GOOD's test and open, LOCKED's test; then
      // LOCKED's open fails.
      {"LOCKED", goodFile, "LOCKED.PAL is damaged."},
      {"NOPE", "", "NOPE.PAL not found."},
      {"POINT", "1\r\n2\r\n1.5\r\n" + fifteen, "POINT.PAL is damaged."},
      {"LETTER", fifteen + "12x\r\n", "LETTER.PAL is damaged."},
      {"HUGE", fifteen + "99999999999\r\n", "HUGE.PAL is damaged."},
  };
  WorkDir dir;
  dir.Write("GOOD.PAL", goodFile);
  std::string script = LoadStripes(dir) + Named(kColor, "GOOD");
  for (const Case& c : cases) {
    if (!c.file.empty()) dir.Write(std::string(c.name) + ".PAL", c.file);
    script += Named(kColor, c.name, 500) + "vram " + c.name + ".vram\n" + qvtest::WaitPastMessage();
  }
  // A CYCLE stopped at once then shows what the Palette itself holds in entries 1 to 11.
  script += "screenshot after.png\nvram after.vram\n" + ClickButton(kCycle) + "wait 1000\nkey Space\n" +
            qvtest::WaitPastMessage() + "screenshot cycled.png\n";
  RunResult r = RunShell(dir, script, {{"QUORVELIXAN_FAULTS", "open:6:5"}});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Screen s = ReadScreen(dir / (std::string(c.name) + ".vram"));
    ASSERT_TRUE(s.Loaded());
    EXPECT_EQ(MessageTitle(s), "ERROR:");
    EXPECT_EQ(MessageLine(s), c.message);
  }
  EXPECT_EQ(StripeColours(dir / "after.png"), good);
  EXPECT_EQ(ColorLine(ReadScreen(dir / "after.vram"), 15), "Color ---- GOOD");
  EXPECT_EQ(StripeColours(dir / "cycled.png"), (Colours{0, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 2, 56, 7, 63}));
}

// CYCLE's steps come every 250 ms once its 2000 ms note has gone; the button's
// press takes 51 ms before that. A key in the middle of step n's wait stops the
// cycling after step n.
int KeyAfterSteps(int steps) { return 2053 + 251 * (steps - 1) + 125; }

TEST(Cycle, RotatesEntriesOneToElevenAndRestoresTheShellsOwn) {
  struct Case {
    const char* what;
    std::string palette;  // a palette file applied first, or none
    int keyAfter_ms;
    Colours want;
  };
  const Case cases[] = {
      {"the second step of the default palette",
       "",
       KeyAfterSteps(2),
       {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 1, 2, 56, 7, 63}},
      {"eleven steps: rotated by ten places",
       "",
       KeyAfterSteps(11),
       {0, 11, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 2, 56, 7, 63}},
      {"twelve steps: back at the start", "", KeyAfterSteps(12), {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 2, 56, 7, 63}},
      // A 12-line file left entries 12 to 15 black and entry 0 at 20.
      {"a key during the note: one step, and the shell's colours are back",
       "20\r\n21\r\n22\r\n23\r\n24\r\n25\r\n26\r\n27\r\n28\r\n29\r\n30\r\n31\r\n",
       1000,
       {0, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 2, 56, 7, 63}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WorkDir dir;
    std::string script = LoadStripes(dir);
    if (!c.palette.empty()) {
      dir.Write("TWELVE.PAL", c.palette);
      script += Named(kColor, "TWELVE");
    }
    script += ClickButton(kCycle) + "wait " + std::to_string(c.keyAfter_ms) + "\nkey Space\n" +
              qvtest::WaitPastMessage() + "screenshot after.png\nvram after.vram\n";
    RunResult r = RunShell(dir, script);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(StripeColours(dir / "after.png"), c.want);
    // The picture itself is not touched.
    EXPECT_TRUE(PictureOf(ReadScreen(dir / "after.vram")) == Stripes());
  }
}

// The palette files that come with the program recolour the pictures only: the
// shell's own entries 12 to 15 keep its colours, so its texts and frames stay.
TEST(ShippedPalettes, KeepTheShellsColours) {
  int count = 0;
  for (const auto& e : fs::directory_iterator(fs::path(QV_SOURCE_DIR) / "palettes")) {
    if (e.path().extension() != ".PAL") continue;
    SCOPED_TRACE(e.path().filename().string());
    ++count;
    machine::dos::TextFile file;
    ASSERT_EQ(machine::dos::OpenText(e.path().string(), file), 0);
    int8_t entries[16] = {};
    EXPECT_TRUE(shell::ReadPaletteFile(file, entries));
    machine::dos::CloseText(file);
    for (int i = 0; i < 12; ++i) EXPECT_TRUE(entries[i] >= 0 && entries[i] <= 63) << "entry " << i;
    EXPECT_EQ((std::vector<int>(entries + 12, entries + 16)), (std::vector<int>{2, 56, 7, 63}));
    std::ifstream in(e.path(), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 16) << "one number a line";
  }
  EXPECT_GT(count, 0) << "no palette files found";
}

}  // namespace

namespace {

// palettes/DEFAULT.PAL, as shipped, brings back the power-on colours after another
// palette: 0 to 11 for the pictures, then 2, 56, 7 and 63 for the interface.
TEST(Color, TheShippedDefaultPaletteIsThePowerOnOne) {
  WorkDir dir;
  for (const char* name : {"DEFAULT.PAL", "FIRE.PAL"}) {
    std::ifstream in(fs::path(QV_SOURCE_DIR) / "palettes" / name, std::ios::binary);
    dir.Write(name, std::string(std::istreambuf_iterator<char>(in), {}));
  }
  RunResult r = RunShell(dir, LoadStripes(dir) + "screenshot before.png\n" + Named(kColor, "FIRE") +
                                  "screenshot fire.png\n" + Named(kColor, "DEFAULT") + "screenshot after.png\n");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const Colours powerOn = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 2, 56, 7, 63};
  EXPECT_EQ(StripeColours(dir / "before.png"), powerOn);
  EXPECT_NE(StripeColours(dir / "fire.png"), powerOn);
  EXPECT_EQ(StripeColours(dir / "after.png"), powerOn);
}

}  // namespace
