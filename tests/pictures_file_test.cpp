// SAVE and LOAD end to end: picture files written by the test are loaded, saved
// again and compared byte for byte; damaged files and failing writes change nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "machine/dos.h"
#include "tests/pictures_support.h"

namespace {

using namespace qvtest;

// The header that SAVE writes for the view of Header{}: each real in the exponent
// form of width 23 (15 significant digits), the pivots after their own axes.
std::string SavedHeader(const std::string& name, const std::string& date, const std::string& type = "M-BANDED") {
  // The lines stand in file order: name, type, date, X start, X stop, X pivot, Y start, Y stop, Y
  // pivot and Detail. A positive real has a space where the minus sign would be. Nothing separates
  // the last line end from the first pixel, so callers append the pixels directly.
  return name + "\r\n" + type + "\r\n" + date +
         "\r\n"
         "-1.50000000000000E+0000\r\n"
         " 7.50000000000000E-0001\r\n"
         " 3.00000000000000E-0001\r\n"
         "-1.25000000000000E+0000\r\n"
         " 1.25000000000000E+0000\r\n"
         "-6.00000000000000E-0001\r\n"
         "192\r\n";
}

// Built from the iterator range, so zero bytes stay in the string. Colour 0 is a zero byte, and a
// C string would end at the first one.
std::string Text(const std::vector<uint8_t>& pixels) { return std::string(pixels.begin(), pixels.end()); }

// Line i is compared with panel row 13 + i, and only over its own length. A shorter list checks
// just the upper rows, and text to the right of an expected line goes unnoticed.
void ExpectPanel(const Screen& s, const std::vector<std::string>& lines) {
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(PanelText(s, 13 + int(i), lines[i].size()), lines[i]) << "panel row " << 13 + i;
  }
}

// These fill panel rows 17 to 23, below the four lines that PanelOf puts first. The panel shows
// both pivots last, while the file keeps each pivot with its axis.
const std::vector<std::string> kViewLines = {
    "Detail --- 192",         "X start -- -1.50000000", "X stop ---  0.75000000", "Y start -- -1.25000000",
    "Y stop ---  1.25000000", "X pivot --  0.30000000", "Y pivot -- -0.60000000"};

// Fits only pictures with the view of Header{} under the default palette: file name, date and type
// are the only parts that vary.
std::vector<std::string> PanelOf(const std::string& file, const std::string& date,
                                 const std::string& type = "M-BANDED") {
  std::vector<std::string> lines = {"File ----- " + file, "Date ----- " + date, "Type ----- " + type,
                                    "Color ---- DEFAULT"};
  lines.insert(lines.end(), kViewLines.begin(), kViewLines.end());
  return lines;
}

TEST(PictureFiles, SaveThenLoadGivesBackTheTenFieldsAndEveryPixel) {
  WorkDir dir;
  const std::vector<uint8_t> pixels = RandomPixels(1);
  // The reals in other decimal forms than SAVE's own.
  Header h;
  h.xStop = "7.5E-1";
  h.yStart = "-125e-2";
  dir.Write("ORIG.FRC", PictureFile(h, pixels));
  dir.Write("COPY.FRC", "an older picture");  // replaced without a question
  Screen saved;
  ASSERT_TRUE(RunForScreens(dir,
                            "clock 1995-03-02 13:05:09\nwait 200\n" + Named(kLoad, "ORIG") + Named(kSave, "COPY") +
                                "vram saved.vram\n",
                            {{"saved.vram", &saved}}));
  EXPECT_TRUE(SameBytes(dir.Read("COPY.FRC"), SavedHeader("COPY", "3/2/1995") + Text(pixels)));
  ExpectPanel(saved, PanelOf("COPY", "3/2/1995"));
  EXPECT_EQ(Listing(dir), (std::vector<std::string>{"COPY.FRC", "ORIG.FRC", "saved.vram"}));

  // A fresh shell loads it from a copy under another name: the name in line 1 wins.
  dir.Write("MOVED.FRC", dir.Read("COPY.FRC"));
  Screen loaded;
  ASSERT_TRUE(RunForScreens(dir,
                            "clock 1996-07-04 09:00:00\nwait 200\n" + Named(kLoad, "MOVED") + "vram loaded.vram\n" +
                                Named(kSave, "AGAIN"),
                            {{"loaded.vram", &loaded}}));
  ExpectPanel(loaded, PanelOf("COPY", "3/2/1995"));
  EXPECT_TRUE(PictureOf(loaded) == pixels) << "the loaded picture differs from the one saved";
  EXPECT_TRUE(SameBytes(dir.Read("AGAIN.FRC"), SavedHeader("AGAIN", "7/4/1996") + Text(pixels)));
}

TEST(PictureFiles, PixelsTenAndThirteenRightAfterTheHeaderArePixels) {
  struct Case {
    const char* name;
    std::vector<uint8_t> first;
  };
  // Both orders are needed. LFCR catches a reader that takes one more line feed after the header's
  // last line end, CRLF one that takes a whole extra line end. Either would shift every pixel
  // after it.
  const Case cases[] = {{"LFCR", {10, 13, 13, 10}}, {"CRLF", {13, 10, 10, 13}}};
  WorkDir dir;
  std::string script = "wait 200\n";
  std::vector<std::vector<uint8_t>> pictures;
  for (const Case& c : cases) {
    std::vector<uint8_t> p = RandomPixels(2);
    // Only the first four pixels are replaced, and the size stays that of a full picture. 10 and
    // 13 are ordinary colour indices here.
    std::copy(c.first.begin(), c.first.end(), p.begin());
    dir.Write(std::string(c.name) + ".FRC", PictureFile(Header{}, p));
    pictures.push_back(p);
    script += Named(kLoad, c.name) + "vram " + c.name + ".vram\n";
  }
  RunResult r = RunShell(dir, script);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    Screen s = ReadScreen(dir / (std::string(cases[i].name) + ".vram"));
    ASSERT_TRUE(s.Loaded());
    // Column 240 of screen row 35 is the picture's top left pixel. Checking these four singly
    // names the column where a shift begins, which the whole comparison below cannot do.
    for (int c = 0; c < 4; ++c) EXPECT_EQ(s.At(240 + c, 35), cases[i].first[size_t(c)]) << "column " << 240 + c;
    EXPECT_TRUE(PictureOf(s) == pictures[i]);
    EXPECT_EQ(PanelText(s, 17, 14), "Detail --- 192");
  }
}

TEST(PictureFiles, ShortPixelBlockLoadsTheRestInColourZero) {
  WorkDir dir;
  std::vector<uint8_t> full = RandomPixels(3);
  // Maps each value to 1 to 15, for example 0 to 1, 14 to 15 and 15 back to 1. A pixel left over
  // from FULL can then never pass for the expected colour 0.
  for (uint8_t& v : full) v = uint8_t(1 + v % 15);  // no colour 0 anywhere
  dir.Write("FULL.FRC", PictureFile(Header{}, full));
  // 1000 pixels are two rows of 391 and 218 pixels of the third, so the data stops inside a row.
  // With 0 the file ends right after the header.
  const size_t lengths[] = {1000, 0};
  std::string script = "wait 200\n";
  for (size_t n : lengths) {
    Header h;
    h.fileName = "P" + std::to_string(n);
    const std::vector<uint8_t> all = RandomPixels(4);
    std::vector<uint8_t> part(all.begin(), all.begin() + long(n));
    dir.Write(h.fileName + ".FRC", PictureFile(h, part));
    // FULL is loaded again before each short file, so the second one does not start from a screen
    // that the first has already blackened.
    script += Named(kLoad, "FULL") + Named(kLoad, h.fileName) + "vram " + h.fileName + ".vram\n";
  }
  RunResult r = RunShell(dir, script);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  for (size_t n : lengths) {
    SCOPED_TRACE(n);
    Screen s = ReadScreen(dir / ("P" + std::to_string(n) + ".vram"));
    ASSERT_TRUE(s.Loaded());
    // The same seed gives the same pixels as when the file was written, so the first n are what
    // the file held.
    std::vector<uint8_t> want = RandomPixels(4);
    std::fill(want.begin() + long(n), want.end(), 0);
    EXPECT_TRUE(PictureOf(s) == want);
    EXPECT_EQ(PanelText(s, 13, 12 + std::to_string(n).size()), "File ----- P" + std::to_string(n));
  }
}

TEST(PictureFiles, TypeNoneLoadsAndThenSaveAndExportRefuse) {
  WorkDir dir;
  Header h;
  h.typeName = "NONE";
  dir.Write("NOTYPE.FRC", PictureFile(h, RandomPixels(5)));
  RunResult r = RunShell(dir, "wait 200\n" + Named(kLoad, "NOTYPE") + "vram loaded.vram\n" + ClickButton(kSave) +
                                  "wait 500\nvram save.vram\n" + qvtest::WaitPastMessage() + ClickButton(kExport) +
                                  "wait 500\nvram export.vram\n" + qvtest::WaitPastMessage());
  ASSERT_EQ(r.exitCode, 0) << r.output;
  ExpectPanel(ReadScreen(dir / "loaded.vram"), PanelOf("ORIG", "1/2/1990", "NONE"));
  for (const char* shot : {"save.vram", "export.vram"}) {
    SCOPED_TRACE(shot);
    Screen s = ReadScreen(dir / shot);
    ASSERT_TRUE(s.Loaded());
    EXPECT_EQ(MessageTitle(s), "ERROR:");
    EXPECT_EQ(MessageLine(s), "First build a fractal.");
  }
  EXPECT_EQ(Listing(dir), (std::vector<std::string>{"NOTYPE.FRC", "export.vram", "loaded.vram", "save.vram"}));
}

TEST(PictureFiles, EmptyAnswerIsACancelForSaveAndExport) {
  WorkDir dir;
  dir.Write("ORIG.FRC", PictureFile(Header{}, RandomPixels(6)));
  RunResult r = RunShell(dir, "clock 1995-03-02 13:05:09\nwait 200\n" + Named(kLoad, "ORIG") + NamedEmpty(kSave) +
                                  NamedEmpty(kExport) + "vram after.vram\n");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  // The clock is set to 1995, so a SAVE that went through would show in the date as well as in the
  // name.
  ExpectPanel(ReadScreen(dir / "after.vram"), PanelOf("ORIG", "1/2/1990"));
  EXPECT_EQ(Listing(dir), (std::vector<std::string>{"ORIG.FRC", "after.vram"}));
}

TEST(PictureFiles, DetailKeepsTheLowSixteenBitsOfItsNumber) {
  struct Case {
    const char* detail;
    const char* shown;  // worked by hand: the number modulo 65536, read as signed
  };
  // For example, 70000 - 65536 is 4464, 40000 - 65536 is -25536, and -32769 + 65536 is 32767.
  // $10030 is 65584, which leaves 48. A hexadecimal number may use all 32 bits, so $FFFFFFFF is
  // taken as -1, while decimal 2147483648 is refused as damaged in a later test.
  const Case cases[] = {
      {"70000", "4464"},   {"32768", "-32768"}, {"65536", "0"}, {"$10030", "48"},
      {"40000", "-25536"}, {"-32769", "32767"}, {"-1", "-1"},   {"$FFFFFFFF", "-1"},
  };
  WorkDir dir;
  std::string script = "wait 200\n";
  for (size_t i = 0; i < std::size(cases); ++i) {
    Header h;
    h.detail = cases[i].detail;
    // Appended, not "D" + ...: GCC 12 at -O3 sees a false overlap in the latter.
    std::string name = "D";
    name += std::to_string(i);
    dir.Write(name + ".FRC", PictureFile(h, RandomPixels(10)));
    script += Named(kLoad, name) + "vram " + name + ".vram\n";
  }
  RunResult r = RunShell(dir, script);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].detail);
    Screen s = ReadScreen(dir / ("D" + std::to_string(i) + ".vram"));
    ASSERT_TRUE(s.Loaded());
    const std::string line = std::string("Detail --- ") + cases[i].shown;
    // The space after the number is compared too. All cases share one shell, so when 0 follows
    // 32768's -32768 this shows that no old digits remain.
    EXPECT_EQ(PanelText(s, 17, line.size() + 1), line + " ");
    EXPECT_TRUE(PictureOf(s) == RandomPixels(10)) << "the picture was not loaded";
  }
}

// A damaged LOAD, then a SAVE: the saved file shows that all ten fields and every
// pixel are still those of the picture loaded before.
TEST(PictureFiles, DamagedPictureChangesNothing) {
  const std::vector<uint8_t> good = RandomPixels(7);
  const std::string goodFile = PictureFile(Header{}, good);
  // The text file reads in blocks of its buffer's size; LOAD GOOD takes this many.
  const size_t block = sizeof(machine::dos::TextFile{}.buffer);
  const size_t goodReads = (goodFile.size() + block - 1) / block;
  auto with = [&](auto change) {
    Header h;
    h.fileName = "WRONG";
    change(h);
    return PictureFile(h, RandomPixels(8));
  };
  struct Case {
    const char* what;
    std::string bad;
    std::string faults;
    bool headerPassed;  // the disk icon shows that the pixels were being read
  };
  const Case cases[] = {
      {"malformed real", with([](Header& h) { h.xStop = "0.7x5"; }), "", false},
      {"real the shell's real cannot hold", with([](Header& h) { h.yPivot = "1E400"; }), "", false},
      {"Detail not whole", with([](Header& h) { h.detail = "48.5"; }), "", false},
      {"Detail beyond the integer range", with([](Header& h) { h.detail = "2147483648"; }), "", false},
      {"header cut short", "WRONG\r\nM-BANDED\r\n1/2/1990\r\n1\r\n2\r\n3\r\n", "", false},
      // Opens: GOOD's test and open, BAD's test, then BAD's open fails.
      {"unreadable", with([](Header&) {}), "open:4:5", false},
      {"read error in the pixel block", with([](Header&) {}), "read:" + std::to_string(goodReads + 2) + ":100", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WorkDir dir;
    dir.Write("GOOD.FRC", goodFile);
    dir.Write("BAD.FRC", c.bad);
    std::map<std::string, std::string> env;
    if (!c.faults.empty()) env["QUORVELIXAN_FAULTS"] = c.faults;
    Screen s, after;
    ASSERT_TRUE(RunForScreens(dir,
                              "clock 1995-03-02 13:05:09\nwait 200\n" + Named(kLoad, "GOOD") +
                                  Named(kLoad, "BAD", 500) + "vram message.vram\n" + qvtest::WaitPastMessage() +
                                  "vram after.vram\n" + Named(kSave, "AFTER"),
                              {{"message.vram", &s}, {"after.vram", &after}}, env));
    EXPECT_EQ(MessageTitle(s), "ERROR:");
    EXPECT_EQ(MessageLine(s), "BAD.FRC is damaged.");
    // The icon's frame, in colour 14 at two opposite corners.
    EXPECT_EQ(s.At(90, 230) == 14 && s.At(120, 255) == 14, c.headerPassed);
    ExpectPanel(after, PanelOf("ORIG", "1/2/1990"));
    EXPECT_TRUE(SameBytes(dir.Read("AFTER.FRC"), SavedHeader("AFTER", "3/2/1995") + Text(good)));
  }
}

TEST(PictureFiles, FailedSaveKeepsTheOldFileAndLeavesNoOtherBehind) {
  const std::vector<uint8_t> good = RandomPixels(9);
  struct Case {
    const char* faults;
    bool readOnly;  // the old file carries the read-only attribute: it is not replaced
  };
  // The picture takes 28 blocks; the 12th is in the middle of the pixels.
  const Case cases[] = {{"create:1:5", false},   {"write:1:101", false}, {"write:12:101", false},
                        {"commit:1:101", false}, {"rename:1:5", false},  {"", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.faults);
    WorkDir dir;
    dir.Write("GOOD.FRC", PictureFile(Header{}, good));
    dir.Write("OLD.FRC", "the picture saved last week");
    if (c.readOnly) std::filesystem::permissions(dir / "OLD.FRC", std::filesystem::perms::owner_read);
    Screen s, after;
    ASSERT_TRUE(RunForScreens(dir,
                              "clock 1995-03-02 13:05:09\nwait 200\n" + Named(kLoad, "GOOD") +
                                  Named(kSave, "OLD", 500) + "vram message.vram\n" + qvtest::WaitPastMessage() +
                                  "vram after.vram\n" + Named(kSave, "NEW"),
                              {{"message.vram", &s}, {"after.vram", &after}}, {{"QUORVELIXAN_FAULTS", c.faults}}));
    EXPECT_EQ(MessageTitle(s), "ERROR:");
    EXPECT_EQ(MessageLine(s), "OLD.FRC not saved.");
    // The name and the date of the picture stay those of the file it came from.
    ExpectPanel(after, PanelOf("ORIG", "1/2/1990"));
    EXPECT_EQ(dir.Read("OLD.FRC"), "the picture saved last week");
    EXPECT_TRUE(SameBytes(dir.Read("NEW.FRC"), SavedHeader("NEW", "3/2/1995") + Text(good)));
    EXPECT_EQ(Listing(dir), (std::vector<std::string>{"GOOD.FRC", "NEW.FRC", "OLD.FRC", "after.vram", "message.vram"}));
  }
}

// A user clicks on as soon as a message goes: the next command, given just after
// SAVE's or EXPORT's box has gone (or just after the command, when it shows none),
// is taken whole.
TEST(PictureFiles, ACommandGivenJustAfterSavesOrExportsMessageIsTaken) {
  struct Case {
    const char* what;
    std::string command;  // ends with its last click
    const char* faults;
    std::string message;  // "" when the command shows no box
  };
  const std::string loaded = Named(kLoad, "GOOD");
  const Case cases[] = {
      {"SAVE before a picture", ClickButton(kSave), "", "First build a fractal."},
      {"EXPORT before a picture", ClickButton(kExport), "", "First build a fractal."},
      {"SAVE that fails", loaded + Named(kSave, "PIC", 0), "create:1:5", "PIC.FRC not saved."},
      {"EXPORT that fails", loaded + Named(kExport, "PIC", 0), "create:1:5", "PIC.DAT not saved."},
      {"SAVE", loaded + Named(kSave, "PIC", 0), "", ""},
      {"EXPORT", loaded + Named(kExport, "PIC", 0), "", ""},
  };
  Header next;
  next.fileName = "NEXT";
  // The message box's frame: the top edges of its two rectangles in colour 12.
  auto boxUp = [](const Screen& s) {
    for (int x = 250; x <= 455; ++x)
      if (s.At(x, 150) != 12 || (x >= 252 && x <= 453 && s.At(x, 152) != 12)) return false;
    return true;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WorkDir dir;
    dir.Write("GOOD.FRC", PictureFile(Header{}, RandomPixels(8)));
    dir.Write("NEXT.FRC", PictureFile(next, RandomPixels(9)));
    // The box, when there is one, goes kMessageTime_ms after it came, a moment after
    // the command's last click: the next click comes 100 ms after that click.
    const std::string wait = "wait " + std::to_string(c.message.empty() ? 0 : kMessageTime_ms) + "\n";
    Screen msg, end;
    ASSERT_TRUE(RunForScreens(dir,
                              "wait 200\n" + c.command + "wait 100\nvram msg.vram\n" + wait + Named(kLoad, "NEXT") +
                                  "vram end.vram\n",
                              {{"msg.vram", &msg}, {"end.vram", &end}}, {{"QUORVELIXAN_FAULTS", c.faults}}));
    if (c.message.empty()) {
      EXPECT_FALSE(boxUp(msg)) << "a box after " << c.what;
    } else {
      EXPECT_TRUE(boxUp(msg));
      EXPECT_EQ(MessageLine(msg), c.message);
    }
    EXPECT_EQ(PanelText(end, 13, 15), "File ----- NEXT") << "the command after it was lost";
  }
}

}  // namespace

namespace {

// The example pictures that the build draws (examples/) load as they were made:
// their panel lines, and a picture that MAKE of the loaded view draws again.
TEST(Load, TheExamplePicturesAreTheirViewsDrawn) {
  struct Case {
    const char* name;
    const char* type;
    const char* detail;
  };
  const Case cases[] = {
      {"SEAHORSE", "M-CYCLIC", "256"},
      {"SPIRAL", "J-BANDED", "192"},
      {"JULIA", "J-CYCLIC", "96"},
      {"MINIBROT", "M-CYCLIC", "192"},
  };
  WorkDir dir;
  dir.CopyEngines();
  std::string script = "wait 300\n";
  for (const Case& c : cases) {
    const fs::path example = BinDir().parent_path() / "examples" / (std::string(c.name) + ".FRC");
    ASSERT_TRUE(fs::exists(example)) << example;
    fs::copy_file(example, dir / (std::string(c.name) + ".FRC"));
    script += Named(kLoad, c.name, 1000) + "vram " + c.name + "-loaded.vram\n" + ClickButton(10) + "wait 500\n" +
              "vram " + c.name + "-made.vram\n";
  }
  RunResult r = RunShell(dir, script);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Screen loaded = ReadScreen(dir / (std::string(c.name) + "-loaded.vram"));
    const Screen made = ReadScreen(dir / (std::string(c.name) + "-made.vram"));
    ASSERT_TRUE(loaded.Loaded() && made.Loaded());
    ExpectPanel(loaded,
                {std::string("File ----- ") + c.name, "Date ----- 1/1/2000", std::string("Type ----- ") + c.type,
                 "Color ---- DEFAULT", std::string("Detail --- ") + c.detail});
    EXPECT_TRUE(PictureOf(loaded) == PictureOf(made)) << "MAKE drew another picture";
    // Well-known places show many colours, not one flat area.
    const std::vector<uint8_t> p = PictureOf(loaded);
    EXPECT_GE(std::set<uint8_t>(p.begin(), p.end()).size(), 5u);
  }
}

}  // namespace
