// The Windows zip's starter: the unpacked tree (cmake --install of the Windows
// build), run under wine with the shell headless. It fills a new folder, and in a
// folder that has been used it keeps what is the user's: an engine, a palette or a
// folder of a name it would add, and brings up to date the engine it put in.
#include <gtest/gtest.h>

#include <string>

#include "tests/harness.h"

namespace {

using qvtest::WorkDir;
namespace fs = qvtest::fs;

const fs::path kTree = QV_STARTER_TREE;

std::string ReadFile(const fs::path& p) {
  WorkDir none;
  return none.Read(p.string());
}

qvtest::RunResult Start(const WorkDir& dir, const fs::path& folder) {
  dir.Write("quit.script", "wait 10\n");
  return qvtest::RunProgram(kTree / "QUORVELIXAN.exe", {folder.string()}, dir.path,
                            {{"QUORVELIXAN_SCRIPT", (dir / "quit.script").string()}});
}

TEST(Starter, FillsANewFolderAndRunsTheShellThere) {
  WorkDir dir;
  const fs::path folder = dir / "My pictures";
  qvtest::RunResult r = Start(dir, folder);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  for (const char* engine : {"M-BANDED.EXE", "M-CYCLIC.EXE", "J-BANDED.EXE", "J-CYCLIC.EXE"}) {
    SCOPED_TRACE(engine);
    EXPECT_EQ(ReadFile(folder / engine), ReadFile(kTree / "programs" / engine));
  }
  for (const char* f :
       {"DEFAULT.PAL", "FIRE.PAL", "GREY.PAL", "ICE.PAL", "SEAHORSE.FRC", "SPIRAL.FRC", "JULIA.FRC", "MINIBROT.FRC"})
    EXPECT_TRUE(fs::is_regular_file(folder / f)) << f;
  const std::string record = ReadFile(folder / ".quorvelixan-engines");
  EXPECT_NE(record.find("engine M-BANDED.EXE " + std::to_string(fs::file_size(kTree / "programs/M-BANDED.EXE")) + " "),
            std::string::npos)
      << record;
  // Nothing of the starter's own is left behind, and nothing is made beside it.
  for (const auto& e : fs::directory_iterator(folder))
    EXPECT_EQ(e.path().filename().string().find(".quorvelixan-new"), std::string::npos) << e.path();
  EXPECT_EQ(r.output, "");
}

TEST(Starter, KeepsWhatIsTheUsersAndRefreshesItsOwnEngine) {
  WorkDir dir;
  const fs::path folder = dir / "work";
  ASSERT_EQ(Start(dir, folder).exitCode, 0);
  // The user's engine, palette and folder at names the starter adds; the starter's
  // own J-BANDED.EXE as an older one, its record saying so (SHA-256 of the bytes).
  dir.Write("work/M-BANDED.EXE", "mine");
  dir.Write("work/FIRE.PAL", "my fire");
  fs::remove(folder / "ICE.PAL");
  fs::create_directory(folder / "ICE.PAL");
  dir.Write("work/J-BANDED.EXE", "old engine\n");
  std::string record = ReadFile(folder / ".quorvelixan-engines");
  const size_t at = record.find("engine J-BANDED.EXE ");
  ASSERT_NE(at, std::string::npos);
  record.replace(at, record.find('\n', at) - at,
                 "engine J-BANDED.EXE 11 baa67e7f1ca9c5115eea3c8a493d9877762082e70679ad035ecbf6f0c2e99ca6");
  dir.Write("work/.quorvelixan-engines", record);

  qvtest::RunResult r = Start(dir, folder);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(ReadFile(folder / "M-BANDED.EXE"), "mine");
  EXPECT_EQ(ReadFile(folder / "FIRE.PAL"), "my fire");
  EXPECT_TRUE(fs::is_directory(folder / "ICE.PAL"));
  EXPECT_EQ(ReadFile(folder / "J-BANDED.EXE"), ReadFile(kTree / "programs/J-BANDED.EXE"));
  EXPECT_NE(r.output.find("M-BANDED.EXE is not an engine this starter put in"), std::string::npos) << r.output;
  // Said once: the next start is quiet about it.
  r = Start(dir, folder);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.output, "");
  EXPECT_EQ(ReadFile(folder / "M-BANDED.EXE"), "mine");
}

}  // namespace
