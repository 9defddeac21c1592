// The shell survives what it meets: programs that misbehave, hostile names and
// contents, and long use.
#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/harness.h"
#include "tests/pictures_support.h"

namespace {

using qvtest::CellText;
using qvtest::ClickButton;
using qvtest::ReadScreen;
using qvtest::RunShell;
using qvtest::Screen;
using qvtest::WorkDir;

// The copied program chooses its behaviour from the first letters of its own file name, so the
// name given here decides what it does. copy_file throws if the target exists, so a name can be
// installed once per folder.
void InstallTestEngine(const WorkDir& dir, const std::string& name) {
  std::filesystem::copy_file(QV_TEST_ENGINE, dir / name);
}

// Only chooses the type; the caller adds the click on button 10 that runs it. The name is typed
// without .EXE, which the installed file does have.
std::string TypeByName(const std::string& name) {
  return ClickButton(5) + "wait 300\n" + qvtest::PickerNameBox() + "wait 50\ntype " + name + "\nkey Enter\nwait 50\n" +
         qvtest::PickerEnter() + "wait 300\n";
}

TEST(MisbehavingPrograms, TheShellCarriesOnAndSaysWhatHappened) {
  struct Case {
    const char* what;
    std::string name;
    std::string keysBeforeMake;
    std::string message;
  };
  // An empty message is a demand too: the message line must then read as empty, not merely go
  // unchecked.
  const Case cases[] = {
      {"one that never ends gets the Esc queued before MAKE", "F-OREVER", "key Esc\n", ""},
      {"one that crashes", "C-RASHES", "", "C-RASHES.EXE failed."},
      {"one that writes garbage", "G-ARBAGE", "", ""},
      {"one that is not executable", "N-OEXEC", "", "N-OEXEC.EXE failed."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WorkDir dir;
    InstallTestEngine(dir, c.name + ".EXE");
    // Not a program: not executable on Linux; on Windows, not a program's bytes.
#ifdef _WIN32
    if (c.name == "N-OEXEC") dir.Write("N-OEXEC.EXE", "not a program\n");
#else
    // The file stays a complete program and only loses its execute bits, so the failure comes from
    // starting it and not from its contents.
    if (c.name == "N-OEXEC") std::filesystem::permissions(dir / "N-OEXEC.EXE", std::filesystem::perms(0644));
#endif
    // The order matters: for F-OREVER the Esc has to be queued before the click, since that engine
    // loops until it reads 27 from the shared key buffer. msg.vram is taken while a message box
    // may still be up, end.vram after it has had time to go.
    qvtest::RunResult r = RunShell(dir, TypeByName(c.name) + c.keysBeforeMake + ClickButton(10) +
                                            "wait 500\nvram msg.vram\n" + qvtest::WaitPastMessage() +
                                            "vram end.vram\n");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(qvtest::MessageLine(ReadScreen(dir / "msg.vram")), c.message);
    EXPECT_TRUE(ReadScreen(dir / "end.vram").Loaded()) << "the shell carries on";
  }
}

TEST(MisbehavingPrograms, TheEnginesScreenIsTheShells) {
  WorkDir dir;
  InstallTestEngine(dir, "P-AINTER.EXE");
  Screen s;
  ASSERT_TRUE(qvtest::RunForScreens(dir, TypeByName("P-AINTER") + ClickButton(10) + "wait 500\nvram end.vram\n",
                                    {{"end.vram", &s}}));
  // The first and last pixels that the engine paints, opposite corners of the PictureArea; the
  // pixel at column 239 lies just outside and must stay untouched.
  EXPECT_EQ(s.At(240, 35), 5);
  EXPECT_EQ(s.At(630, 325), 5);
  EXPECT_EQ(s.At(239, 35), 0);
}

}  // namespace

namespace {

// (Linux: the stand-in reads /proc.)
#ifndef _WIN32
// Long use: MAKE, SAVE and LOAD over and over. A stand-in engine notes the
// shell's open descriptors and resident memory at every MAKE (the shell waits for
// it then) and hands over to the real engine.
TEST(Endurance, FiveHundredCyclesOfMakeSaveAndLoadLeaveMemoryAndDescriptorsAsAfterTheFirst) {
  constexpr int kCycles = 500;
  WorkDir dir;
  dir.CopyEngines({"M-BANDED"});
  // Each run appends one line, the descriptor count and then VmRSS in kB, the order in which the
  // samples are read below. exec keeps the same process, so the shell goes on waiting for the real
  // engine and gets its exit code.
  dir.Write("M-PROBE.EXE",
            "#!/bin/sh\n"
            "echo \"$(ls /proc/$PPID/fd | wc -l) $(awk '/VmRSS/ {print $2}' /proc/$PPID/status)\" >> probe.txt\n"
            "exec ./M-BANDED.EXE\n");
  std::filesystem::permissions(dir / "M-PROBE.EXE", std::filesystem::perms(0755));
  // Every wait after a command outlasts a message box that it might show.
  const std::string make = ClickButton(10) + qvtest::WaitPastMessage();
  // The type is chosen once for the whole run, so the sample count below is reached only if each
  // later MAKE still runs the probe.
  std::string script = TypeByName("M-PROBE");
  for (int i = 0; i < kCycles; ++i) {
    script += make + qvtest::Named(qvtest::kSave, "CYCLE", qvtest::kPastMessage_ms) +
              qvtest::Named(qvtest::kLoad, "CYCLE", qvtest::kPastMessage_ms);
  }
  // One MAKE more than there are cycles, so that sample i is taken after i whole cycles and the
  // last one, number 500, after all of them.
  script += make;
  qvtest::RunResult r = RunShell(dir, script);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  std::istringstream probe(dir.Read("probe.txt"));
  std::vector<std::pair<long, long>> samples;  // descriptors, resident kB
  long fds = 0, rss = 0;
  while (probe >> fds >> rss) samples.emplace_back(fds, rss);
  // Also guards the indexing of samples[1]; a MAKE that did not reach the probe shows here as a
  // missing line.
  ASSERT_EQ(samples.size(), size_t(kCycles + 1));
  // Sample 0 precedes the first SAVE and LOAD, so what they allocate once and keep would look like
  // growth. Sample 1 already includes it.
  auto [fdsAfterFirst, rssAfterFirst] = samples[1];
  auto [fdsAtEnd, rssAtEnd] = samples.back();
  std::cout << "[ endurance ] after the first cycle: " << fdsAfterFirst << " descriptors, " << rssAfterFirst
            << " kB resident; after " << kCycles << ": " << fdsAtEnd << " descriptors, " << rssAtEnd << " kB\n";
  // Exact, as even one descriptor lost in a single cycle would show.
  EXPECT_EQ(fdsAtEnd, fdsAfterFirst);
#if defined(__SANITIZE_ADDRESS__)
  // The address sanitizer keeps freed memory in quarantine, so resident memory
  // says nothing here; its leak checker looks at the shell's memory instead.
  (void)rssAtEnd;
#else
  // 64 kB spread over the 499 cycles between the two samples is about 131 bytes a cycle, so a
  // steady leak larger than that fails, while small shifts in the allocator's pages pass.
  EXPECT_LE(rssAtEnd, rssAfterFirst + 64) << "memory grows with use";
#endif
}
#endif

}  // namespace

namespace {

// Names and contents that anyone could hand a user.
TEST(HostileInput, NamesAndContentsGiveAMessageOrAreHandledAndNeverACrash) {
  const std::vector<uint8_t> pixels = qvtest::RandomPixels(7);
  // Everything but the named fields keeps the defaults of Header, and the pixels are complete, so
  // whatever the shell objects to lies in the field that the case sets.
  auto picture = [&](const std::string& line1, const std::string& line2, const std::string& xStart = "-1.5") {
    qvtest::Header h;
    h.fileName = line1;
    h.typeName = line2;
    h.xStart = xStart;
    return qvtest::PictureFile(h, pixels);
  };
  std::string sixteen;
  // Sixteen lines: 0 to 11, then 63 four times. The palette cases put something before or after
  // them to see how the excess is taken.
  for (int i = 0; i < 16; ++i) sixteen += std::to_string(i < 12 ? i : 63) + "\r\n";
  struct Case {
    const char* what;
    std::map<std::string, std::string> files;
    std::string script;
    std::string message;     // the message box's text just after the last command, "" for none
    std::string panelRow13;  // what the panel's first line starts with afterwards, "" to skip
  };
  // 1E4998 is past the largest 80-bit extended value, about 1.19E4932. In the expected text for
  // control characters the literal is split after \x08 because a hex escape takes all the hex
  // digits that follow, and the B would become part of it.
  const Case cases[] = {
      {"a type naming another folder, from a picture file",
       {{"P.FRC", picture("P", "sub/M-PROBE")}},
       qvtest::Named(qvtest::kLoad, "P") + ClickButton(10) + "wait 300\n",
       "sub/M-PROBE.EXE failed.",
       ""},
      {"a first line of 300 characters",
       {{"P.FRC", picture(std::string(300, 'N'), "M-BANDED")}},
       qvtest::Named(qvtest::kLoad, "P", 300),
       "",
       "File ----- NNNNNNNNNNNNNNN"},
      {"control characters in the name",
       {{"P.FRC", picture(std::string("A\bB\x07\x1b\x01\tD"), "M-BANDED")}},
       qvtest::Named(qvtest::kLoad, "P", 300),
       "",
       "File ----- A\x08"
       "B\x07\x1b\x01\tD"},
      {"a number beyond the extended range",
       {{"P.FRC", picture("P", "M-BANDED", "1E4998")}},
       qvtest::Named(qvtest::kLoad, "P", 300),
       "P.FRC is damaged.",
       "File ----- NONE"},
      {"a picture file that is a directory", {}, qvtest::Named(qvtest::kLoad, "DIR", 300), "DIR.FRC not found.", ""},
      {"$FFFFFFFF in a palette",
       {{"HEX.PAL", "$FFFFFFFF\r\n" + sixteen}},
       qvtest::Named(qvtest::kColor, "HEX", 300),
       "",
       ""},
      {"a palette of 10 MB after its sixteen lines",
       {{"BIG.PAL", sixteen + std::string(10 << 20, 'x')}},
       qvtest::Named(qvtest::kColor, "BIG", 300),
       "",
       ""},
      {"a palette of 10 MB in one word",
       {{"BIG.PAL", std::string(10 << 20, '7')}},
       qvtest::Named(qvtest::kColor, "BIG", 300),
       "BIG.PAL is damaged.",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WorkDir dir;
    for (const auto& [name, bytes] : c.files) dir.Write(name, bytes);
    std::filesystem::create_directory(dir / "DIR.FRC");
    // Has to exist before the write into it below. Both folders are made for every case, though
    // only the cases that name them depend on them.
    std::filesystem::create_directory(dir / "sub");
    dir.Write("sub/M-PROBE.EXE", "#!/bin/sh\necho ran > ../ran.txt\n");
    // Executable, so that the failure expected of the type "sub/M-PROBE" cannot be put down to a
    // missing permission.
    std::filesystem::permissions(dir / "sub/M-PROBE.EXE", std::filesystem::perms(0755));
    Screen msg, end;  // the shell carries on after the message
    // Stops the test if the run or a screen fails, since the checks below read both. msg is taken
    // straight after the case's last command, end once a message box has had time to go.
    ASSERT_TRUE(qvtest::RunForScreens(dir,
                                      "wait 100\n" + c.script + "vram msg.vram\n" + qvtest::WaitPastMessage() +
                                          "vram end.vram\n",
                                      {{"msg.vram", &msg}, {"end.vram", &end}}));
    if (!c.message.empty()) {
      EXPECT_EQ(qvtest::MessageLine(msg), c.message);
    } else {
      // Weaker than the check above: a box with another title may be showing, only an error is
      // ruled out.
      EXPECT_NE(qvtest::MessageTitle(msg), "ERROR:");
    }
    if (!c.panelRow13.empty()) {
      // Reads only as many characters as the expected text has, so this compares the start of the
      // row, and the 300-character name may be cut off anywhere beyond that.
      EXPECT_EQ(qvtest::PanelText(end, 13, c.panelRow13.size()), c.panelRow13);
    }
    // Row 14 follows the file name's row, so a name that ran over or broke its line would disturb
    // this label.
    EXPECT_EQ(qvtest::PanelText(end, 14, 11), "Date ----- ") << "the panel's rows stay in place";
    EXPECT_EQ(end.At(2, 2), 13) << "nothing scrolled the screen";
    EXPECT_FALSE(dir.Exists("ran.txt")) << "no program outside the current folder runs";
  }
}

}  // namespace
