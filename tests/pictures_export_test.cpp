// EXPORT end to end: the PCX header, rows encoded by hand from the run-length rules,
// the whole image read back by Pillow, the description file byte for byte, and
// failing writes that leave the previous pair of files as it was. Then the
// PcxWriter's colour channels and run-length code on their own.
#include <gtest/gtest.h>

#include "machine/adapter.h"
#include "shell/pictures/pcx_writer.h"
#include "tests/pictures_support.h"

namespace {

using namespace qvtest;
using Bytes = std::vector<uint8_t>;

// Rows 0 to 6 are made to show one rule each; the rest are random. Column 631, the
// last of each plane line, lies in the black margin beside the PictureArea.
struct Row {
  const char* what;
  void (*paint)(uint8_t* row);
  Bytes encoded;
};
Bytes Repeat(const Bytes& b, int n) {
  Bytes r;
  for (int i = 0; i < n; ++i) r.insert(r.end(), b.begin(), b.end());
  return r;
}
const Row kRows[] = {
    {"all black: runs of 63, 63, 63 and 7", [](uint8_t*) {}, {255, 0, 255, 0, 255, 0, 199, 0}},
    {"all black again: no run goes on from the row before", [](uint8_t*) {}, {255, 0, 255, 0, 255, 0, 199, 0}},
    {"all 15: 48 bytes of 255, then 254 for columns 624 to 631, in every plane",
     [](uint8_t* r) { std::fill(r, r + kWidth, 15); }, Repeat({240, 255, 193, 254}, 4)},
    {"a lone 255, then zeros across the other three planes",
     [](uint8_t* r) { std::fill(r, r + 8, 1); },
     {193, 255, 255, 0, 255, 0, 255, 0, 198, 0}},
    {"a lone 191 in plane 1 stays one byte",
     [](uint8_t* r) {
       std::fill(r, r + 8, 2);
       r[1] = 0;
     },
     {241, 0, 191, 255, 0, 255, 0, 212, 0}},
    {"a lone 192 in plane 3 takes two",
     [](uint8_t* r) { std::fill(r, r + 2, 8); },
     {255, 0, 255, 0, 213, 0, 193, 192, 240, 0}},
    {"254 ends plane 0 and starts plane 1: one run",
     [](uint8_t* r) {
       std::fill(r, r + 7, 2);
       std::fill(r + 384, r + kWidth, 1);
     },
     {240, 0, 194, 254, 255, 0, 255, 0, 212, 0}},
};

std::vector<uint8_t> ExportPicture() {
  std::vector<uint8_t> p = RandomPixels(11);
  for (size_t i = 0; i < std::size(kRows); ++i) {
    uint8_t* row = p.data() + i * kWidth;
    std::fill(row, row + kWidth, 0);
    kRows[i].paint(row);
  }
  return p;
}

Bytes AsBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Pillow, Debian's python3-pil, reads the image: its size and mode, the colour
// index of every pixel, and the palette it found.
struct PillowImage {
  std::string info;
  std::string pixels;
  std::string palette;
};
// Pillow is a Linux program, which a test of the Windows build does not start.
#ifdef _WIN32
constexpr bool kPillowHere = false;
#else
constexpr bool kPillowHere = true;
#endif

PillowImage ReadWithPillow(const WorkDir& dir, const std::string& pcx) {
  const std::string script =
      "import sys\n"
      "from PIL import Image\n"
      "im = Image.open(sys.argv[1])\n"
      "im.load()\n"
      "open('pillow.info', 'w').write('%dx%d %s' % (im.size[0], im.size[1], im.mode))\n"
      "open('pillow.pixels', 'wb').write(bytes(im.getdata()))\n"
      "open('pillow.palette', 'wb').write(bytes(im.getpalette()[:48]))\n";
  RunResult r = RunProgram("/usr/bin/python3", {"-c", script, pcx}, dir.path);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  return {dir.Read("pillow.info"), dir.Read("pillow.pixels"), dir.Read("pillow.palette")};
}

const Bytes kDefaultTriples = {0,  0,   0,   0,   0, 170, 0,   170, 0,  0,  170, 170, 170, 0,   0,   170,
                               0,  170, 170, 170, 0, 170, 170, 170, 0,  0,  85,  0,   0,   255, 0,   170,
                               85, 0,   170, 255, 0, 170, 0,   85,  85, 85, 170, 170, 170, 255, 255, 255};

const std::string kDescription =
    "QUORVELIXAN\r\n"
    "-----------\r\n"
    "PCX file - PIC.PCX\r\n"
    "File ----- ORIG\r\n"
    "Date ----- 1/2/1990\r\n"
    "Type ----- M-BANDED\r\n"
    "Color ---- DEFAULT\r\n"
    "Detail --- 192\r\n"
    "X start -- -1.50000000\r\n"
    "X stop ---  0.75000000\r\n"
    "Y start -- -1.25000000\r\n"
    "Y stop ---  1.25000000\r\n"
    "X pivot --  0.30000000\r\n"
    "Y pivot -- -0.60000000\r\n";

TEST(Export, HeaderRowsAndDescriptionAndARealReaderSeesTheScreen) {
  WorkDir dir;
  const std::vector<uint8_t> picture = ExportPicture();
  dir.Write("ORIG.FRC", PictureFile(Header{}, picture));
  dir.Write("PIC.PCX", "an older export");  // both replaced without a question
  dir.Write("PIC.DAT", "an older description");
  RunResult r = RunShell(dir, "wait 200\n" + Named(kLoad, "ORIG") + Named(kExport, "PIC") + "vram after.vram\n");
  ASSERT_EQ(r.exitCode, 0) << r.output;

  const Bytes pcx = AsBytes(dir.Read("PIC.PCX"));
  ASSERT_GT(pcx.size(), 128u);
  struct Field {
    const char* what;
    size_t offset;
    Bytes bytes;
  };
  const Field fields[] = {
      {"manufacturer, version, encoding, bits per pixel", 0, {10, 2, 1, 1}},
      {"Xmin, Ymin", 4, {0, 0, 0, 0}},
      {"Xmax 390: all 391 columns", 8, {390 & 255, 390 >> 8}},
      {"Ymax 290", 10, {290 & 255, 290 >> 8}},
      {"resolution 350 then 640", 12, {350 & 255, 350 >> 8, 640 & 255, 640 >> 8}},
      {"the default palette", 16, kDefaultTriples},
      {"reserved, four planes, 49 bytes a plane line, palette information", 64, {0, 4, 49, 0, 1, 0}},
      {"filler", 70, Bytes(58, 0)},
  };
  for (const Field& f : fields) {
    SCOPED_TRACE(f.what);
    EXPECT_EQ(Bytes(pcx.begin() + long(f.offset), pcx.begin() + long(f.offset + f.bytes.size())), f.bytes);
  }
  size_t at = 128;
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.what);
    ASSERT_LE(at + row.encoded.size(), pcx.size());
    EXPECT_EQ(Bytes(pcx.begin() + long(at), pcx.begin() + long(at + row.encoded.size())), row.encoded);
    at += row.encoded.size();
  }

  if (kPillowHere) {
    PillowImage im = ReadWithPillow(dir, "PIC.PCX");
    EXPECT_EQ(im.info, "391x291 P");
    EXPECT_TRUE(AsBytes(im.pixels) == picture) << "Pillow's pixels differ from the picture on the screen";
    EXPECT_EQ(AsBytes(im.palette), kDefaultTriples);
  }

  EXPECT_EQ(dir.Read("PIC.DAT"), kDescription);
  // The export's name is its own: the picture in use keeps its name.
  EXPECT_EQ(qvtest::PanelText(ReadScreen(dir / "after.vram"), 13, 15), "File ----- ORIG");
  std::vector<std::string> listing{"ORIG.FRC", "PIC.DAT", "PIC.PCX", "after.vram"};
  if (kPillowHere) listing.insert(listing.end(), {"pillow.info", "pillow.palette", "pillow.pixels"});
  EXPECT_EQ(Listing(dir), listing);
}

TEST(Export, PaletteTriplesComeFromBitsZeroToFiveOfEachEntry) {
  WorkDir dir;
  dir.Write("ORIG.FRC", PictureFile(Header{}, RandomPixels(12)));
  // 255 and -1 are both -1 as an entry, 256 is 0; bit 6 of 100 and of 64 plays no part.
  dir.Write("ODD.PAL",
            "0\r\n255\r\n100\r\n64\r\n20\r\n-1\r\n256\r\n42\r\n21\r\n7\r\n56\r\n9\r\n2\r\n56\r\n7\r\n63\r\n");
  RunResult r = RunShell(dir, "wait 200\n" + Named(kLoad, "ORIG") + Named(kColor, "ODD") + Named(kExport, "PIC"));
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const Bytes pcx = AsBytes(dir.Read("PIC.PCX"));
  ASSERT_GT(pcx.size(), 128u);
  const Bytes want = {0,   0,   0,    // 0
                      255, 255, 255,  // 255
                      255, 0,   0,    // 100: bits 2, 5 (and 6)
                      0,   0,   0,    // 64: bit 6 only
                      170, 85,  0,    // 20: bits 2 and 4, the brown
                      255, 255, 255,  // -1
                      0,   0,   0,    // 256
                      85,  170, 85,   // 42: bits 1, 3, 5
                      170, 85,  170,  // 21: bits 0, 2, 4
                      170, 170, 170,  // 7
                      85,  85,  85,   // 56
                      0,   0,   255,  // 9: bits 0 and 3
                      0,   170, 0,   85, 85, 85, 170, 170, 170, 255, 255, 255};
  EXPECT_EQ(Bytes(pcx.begin() + 16, pcx.begin() + 64), want);
  const std::string dat = dir.Read("PIC.DAT");
  EXPECT_NE(dat.find("\r\nColor ---- ODD\r\n"), std::string::npos) << dat;
}

TEST(Export, FailedWriteKeepsThePreviousPairAndLeavesNoOtherFile) {
  const std::vector<uint8_t> picture = RandomPixels(13);
  struct Case {
    const char* faults;
    const char* message;
    bool newPicture;  // the picture went in before the description failed to
  };
  // The description is staged first (create 1, write 1, commit 1), then the picture
  // (create 2, writes 2 onwards, commit 2); the picture is put in place first.
  const Case cases[] = {
      {"create:1:5", "PIC.DAT not saved.", false},   {"write:1:101", "PIC.DAT not saved.", false},
      {"create:2:5", "PIC.PCX not saved.", false},   {"write:3:101", "PIC.PCX not saved.", false},
      {"commit:2:101", "PIC.PCX not saved.", false}, {"rename:1:5", "PIC.PCX not saved.", false},
      {"rename:2:5", "PIC.DAT not saved.", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.faults);
    WorkDir dir;
    dir.Write("ORIG.FRC", PictureFile(Header{}, picture));
    dir.Write("PIC.PCX", "last week's export");
    dir.Write("PIC.DAT", "last week's description");
    Screen s;
    ASSERT_TRUE(RunForScreens(dir,
                              "wait 200\n" + Named(kLoad, "ORIG") + Named(kExport, "PIC", 500) + "vram message.vram\n" +
                                  qvtest::WaitPastMessage(),
                              {{"message.vram", &s}}, {{"QUORVELIXAN_FAULTS", c.faults}}));
    EXPECT_EQ(MessageTitle(s), "ERROR:");
    EXPECT_EQ(MessageLine(s), c.message);
    EXPECT_EQ(dir.Read("PIC.DAT"), "last week's description");
    if (c.newPicture) {
      EXPECT_EQ(dir.Read("PIC.PCX").substr(0, 2), std::string("\x0a\x02", 2));
    } else {
      EXPECT_EQ(dir.Read("PIC.PCX"), "last week's export");
    }
    EXPECT_EQ(Listing(dir), (std::vector<std::string>{"ORIG.FRC", "PIC.DAT", "PIC.PCX", "message.vram"}));
  }
}

// The palette in the PCX header and the window both show an entry through this.
TEST(EgaColours, ChannelsTakeBitsZeroToFive) {
  struct Case {
    int value;
    int red, green, blue;
  };
  const Case cases[] = {
      {0, 0, 0, 0},   {1, 0, 0, 170}, {2, 0, 170, 0},       {4, 170, 0, 0},       {8, 0, 0, 85},
      {16, 0, 85, 0}, {32, 85, 0, 0}, {20, 170, 85, 0},     {56, 85, 85, 85},     {63, 255, 255, 255},
      {64, 0, 0, 0},  {128, 0, 0, 0}, {255, 255, 255, 255}, {0x95, 170, 85, 170},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const machine::Rgb rgb = machine::EgaToRgb(uint8_t(c.value));
    EXPECT_EQ(rgb.r, c.red);
    EXPECT_EQ(rgb.g, c.green);
    EXPECT_EQ(rgb.b, c.blue);
  }
}

TEST(PcxWriter, RunsHoldAtMostSixtyThreeBytes) {
  struct Case {
    const char* what;
    Bytes in, out;
  };
  const Case cases[] = {
      {"a lone byte below 192", {191}, {191}},
      {"a lone byte of 192", {192}, {193, 192}},
      {"two equal bytes", {7, 7}, {194, 7}},
      {"63 equal bytes fill one run", Bytes(63, 9), {255, 9}},
      {"the 64th starts the next", Bytes(64, 9), {255, 9, 9}},
      {"and a 65th makes it a run", Bytes(65, 200), {255, 200, 194, 200}},
      {"different neighbours", {1, 2, 2, 250, 1}, {1, 194, 2, 193, 250, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(shell::EncodePcxRow(c.in), c.out);
  }
}

}  // namespace
