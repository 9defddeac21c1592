// The DOS wildcard matcher that the directory searches list files by.
#include <gtest/gtest.h>

#include "machine/dos.h"

namespace {

// The extension begins at the last dot: "my.pic.frc" fits "*.FRC", while "PIC.FRC.TMP" has the
// extension TMP and does not. Letter case is ignored on both sides.
TEST(Wildcards, DosPatternsMatchByNamePartAndExtensionPart) {
  struct Case {
    const char* name;
    const char* pattern;
    bool match;
  };
  // A "?" may go unused only at the end of a part. In "?A.B" it comes first and takes the A of
  // "A.B", which leaves nothing for the pattern's own A.
  const Case cases[] = {
      {"M-BANDED.EXE", "?-??????.EXE", true},
      {"m-banded.exe", "?-??????.EXE", true},
      {"M-BAND.EXE", "?-??????.EXE", true},      // "?" matches none at the end of a part
      {"M-BANDEDX.EXE", "?-??????.EXE", false},  // nine characters
      {"MX-BANDED.EXE", "?-??????.EXE", false},
      {"-BANDED.EXE", "?-??????.EXE", false},
      {"M-BANDED.EX", "?-??????.EXE", false},
      {"M-BANDED", "?-??????.EXE", false},
      {"PIC.FRC", "*.FRC", true},
      {"pic.frc", "*.FRC", true},
      {"my.pic.frc", "*.FRC", true},
      {"PIC.FRC.TMP", "*.FRC", false},
      {"PIC.FRCX", "*.FRC", false},
      {"ZOOM-IN.QVX", "*.QVX", true},
      {"768.QVX", "*.qvx", true},
      {"A.B", "A?.B", true},
      {"A.B", "?A.B", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " ~ " << c.pattern);
    EXPECT_EQ(machine::dos::MatchesPattern(c.name, c.pattern), c.match);
  }
}

}  // namespace
