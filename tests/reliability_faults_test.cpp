// Every file step of every command that touches files, made to fail in turn
// through the machine's fault switch: the n-th create, write, commit, rename, read,
// erase or open fails with an I/O error. Whatever step fails, the shell carries on,
// says so, changes nothing, and leaves every file either as it was or as a run
// without the fault leaves it; nothing half-written stays behind.
#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <set>
#include <string>

#include "tests/harness.h"
#include "tests/pictures_support.h"

namespace {

using namespace qvtest;

struct Scenario {
  const char* name;
  std::map<std::string, std::string> files;  // in the folder before the run
  bool engines = false;                      // the four engine programs there too
  std::string setup;                         // script steps before the command
  std::string command;                       // the command, to its last click
};

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

const char* kPalette = "0\r\n4\r\n12\r\n36\r\n38\r\n54\r\n62\r\n63\r\n1\r\n9\r\n11\r\n27\r\n2\r\n56\r\n7\r\n63\r\n";

std::vector<Scenario> Scenarios() {
  std::string picture = PictureFile(Header{}, RandomPixels(4));
  std::string load = Named(kLoad, "GOOD");
  std::string typeAndMake = ClickButton(5) + "wait 200\n" + PickerRow(0) + "wait 20\n" + PickerEnter() + "wait 200\n";
  return {
      {"SAVE", {{"GOOD.FRC", picture}, {"OLD.FRC", "last week's picture"}}, false, load, Named(kSave, "OLD", 100)},
      {"EXPORT",
       {{"GOOD.FRC", picture}, {"OLD.PCX", "last week's image"}, {"OLD.DAT", "last week's description"}},
       false,
       load,
       Named(kExport, "OLD", 100)},
      {"LOAD", {{"GOOD.FRC", picture}}, false, "", Named(kLoad, "GOOD", 100)},
      {"COLOR", {{"WARM.PAL", kPalette}}, false, "", Named(kColor, "WARM", 100)},
      {"MAKE", {}, true, typeAndMake, ClickButton(10) + "wait 100\n"},
      {"SIZE",
       {},
       false,
       "",
       ClickButton(8) + "wait 200\n" + PickerRow(4) + "wait 20\n" + PickerEnter() + "wait 100\n"},  // ZOOM-OUT
      {"DETAIL",
       {},
       false,
       "",
       ClickButton(9) + "wait 200\n" + PickerRow(9) + "wait 20\n" + PickerEnter() + "wait 100\n"},  // 768
  };
}

struct Outcome {
  int exitCode = -1;
  std::map<std::string, std::string> files;  // the folder afterwards, the test's own pictures aside
  std::string before, after;                 // screenshots before and after the command, clock pinned
  std::string title, text;                   // the message box shown just after the command, if any
};

const std::set<std::string> kOwnFiles = {"before.png", "after.png", "message.vram"};

Outcome RunScenario(const Scenario& sc, const std::string& faults) {
  WorkDir dir;
  for (const auto& [name, bytes] : sc.files) dir.Write(name, bytes);
  if (sc.engines) dir.CopyEngines();
  // The clock is set before both pictures, so that they differ only where the
  // command changed something.
  const std::string pin = "clock 2000-01-01 12:00:00\nwait 20\n";
  std::string script = sc.setup + qvtest::WaitPastMessage() + pin + "screenshot before.png\n" + sc.command +
                       "vram message.vram\n" + qvtest::WaitPastMessage() + pin + "screenshot after.png\nwait 20\n";
  std::map<std::string, std::string> env;
  if (!faults.empty()) env["QUORVELIXAN_FAULTS"] = faults;
  RunResult r = RunShell(dir, script, env);
  Outcome o;
  o.exitCode = r.exitCode;
  for (const std::string& name : Listing(dir)) {
    if (!kOwnFiles.count(name) && !(sc.engines && name.size() == 12 && name.substr(8) == ".EXE"))
      o.files[name] = dir.Read(name);
  }
  o.before = dir.Read("before.png");
  o.after = dir.Read("after.png");
  Screen m = ReadScreen(dir / "message.vram");
  if (m.Loaded()) {
    o.title = MessageTitle(m);
    o.text = MessageLine(m);
  }
  return o;
}

const std::pair<const char*, int> kSteps[] = {{"create", 5}, {"write", 101}, {"commit", 101}, {"rename", 5},
                                              {"read", 100}, {"erase", 5},   {"open", 5}};

class FaultInjection : public ::testing::TestWithParam<Scenario> {};

TEST_P(FaultInjection, EveryFileStepFailsInTurnAndNothingIsLost) {
  const Scenario& sc = GetParam();
  Outcome good = RunScenario(sc, "");
  ASSERT_EQ(good.exitCode, 0);
  ASSERT_NE(good.title, "ERROR:") << "the command fails even without a fault: " << good.text;
  ASSERT_FALSE(good.after.empty());
  int injected = 0;
  for (const auto& [op, error] : kSteps) {
    int unchangedInARow = 0;
    for (int n = 1; n <= 60 && unchangedInARow < 3; ++n) {
      std::string fault = std::string(op) + ":" + std::to_string(n) + ":" + std::to_string(error);
      SCOPED_TRACE(fault);
      Outcome o = RunScenario(sc, fault);
      ASSERT_EQ(o.exitCode, 0) << "the shell must carry on";
      ASSERT_FALSE(o.after.empty()) << "the shell must carry on";
      // Every file is as it was or as the run without the fault left it.
      for (const auto& [name, bytes] : o.files) {
        auto before = sc.files.find(name);
        auto after = good.files.find(name);
        bool asBefore = before != sc.files.end() && before->second == bytes;
        bool asGood = after != good.files.end() && after->second == bytes;
        EXPECT_TRUE(asBefore || asGood) << name << " is damaged or left behind";
      }
      for (const auto& [name, bytes] : sc.files) EXPECT_TRUE(o.files.count(name)) << name << " is gone";
      bool failed = o.title == "ERROR:";
      if (failed) {
        // A submenu whose files could not all be removed has done its work.
        if (o.text.rfind("Cannot close the menu.", 0) != 0) {
          EXPECT_EQ(o.after, o.before) << "a command that failed (" << o.text << ") changed what the screen shows";
        }
      } else {
        // No message: then the run must be the run without a fault.
        EXPECT_EQ(o.files, good.files) << "a failure went untold";
        EXPECT_EQ(o.after, good.after) << "a failure went untold";
      }
      bool same = !failed && o.files == good.files && o.after == good.after;
      unchangedInARow = same ? unchangedInARow + 1 : 0;
      if (!same) ++injected;
    }
  }
  std::cout << "[ faults ] " << sc.name << ": " << injected << " injected faults took effect, all survived\n";
  EXPECT_GT(injected, 0);
}

INSTANTIATE_TEST_SUITE_P(Commands, FaultInjection, ::testing::ValuesIn(Scenarios()),
                         [](const ::testing::TestParamInfo<Scenario>& p) { return std::string(p.param.name); });

}  // namespace
