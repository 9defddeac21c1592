// Reading "Fractal.dat": the number on each line, and the failures the engine reports.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "engine/parameter_file.h"
#include "engine_support.h"
#include "tests/harness.h"

namespace {

// Results are compared with ==, not within a tolerance, so a reading that is off by even one
// single-precision step fails.
TEST(EngineParameterLine, RealsRoundOnceToTheNearestSingle) {
  struct Case {
    const char* line;
    float value;
  };
  const float inf = std::numeric_limits<float>::infinity();
  // The two 39-digit cases sit at the upper edge of the single range. The one ending in 448 is
  // exactly halfway between the largest single and 2^128, and the tie goes to infinity; the one
  // ending in 447 is one unit lower and stays at the largest single. Near zero, 1E-0045 is more
  // than half the smallest denormal (about 1.4E-45) and rounds up to it, while 1E-0046 rounds to
  // 0.
  const Case cases[] = {
      {" 5.00000000000000E-0001", 0.5f},
      {"-5.00000000000000E+0000", -5.0f},
      {"   1.5   and the rest of the line", 1.5f},
      {"\t+2", 2.0f},
      {"7.", 7.0f},
      {".25", 0.25f},
      {"1e3", 1000.0f},
      {"1.5E", 1.5f},  // an E with no exponent after it is not part of the number
      {"2E+x", 2.0f},
      {"0x10", 0.0f},  // the number is the 0; hexadecimal is not read
      {"0.1", 0.1f},
      // 1 + 2^-24 + a little: nearest single is 1 + 2^-23. Through double first it would
      // become exactly 1 + 2^-24 and then, tied, round to 1.
      {"1.00000005960464477550", 1.00000011920928955078125f},
      {"1E-0045", std::numeric_limits<float>::denorm_min()},
      {"1E-0046", 0.0f},
      {"1E+0039", inf},  // beyond the single range IEEE rounding gives an infinity
      {"-3.40282356779733661637539395458142568448E38", -inf},
      {"3.40282356779733661637539395458142568447E38", std::numeric_limits<float>::max()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // No case expects -99, so a parse that returns true without storing a value is caught.
    float v = -99;
    ASSERT_TRUE(engine::ParseRealLine(c.line, v));
    EXPECT_EQ(v, c.value);
    // 0.0 and -0.0 compare equal, so the sign needs its own check in the cases that give zero.
    EXPECT_EQ(std::signbit(v), std::signbit(c.value));
  }
}

// A real needs a digit after its optional sign, with no blank between them, and the words inf and
// nan are not numbers here. Infinity comes only from digits too large for a single.
TEST(EngineParameterLine, LinesNotStartingWithARealAreRefused) {
  for (const char* line : {"", "   ", "abc", ".", "-", "+.E5", "E5", "--1", "inf", "nan", "infinity", "- 1"}) {
    SCOPED_TRACE(line);
    float v = 0;
    EXPECT_FALSE(engine::ParseRealLine(line, v));
  }
}

// A fraction is cut off, so 48.7 gives 48. A number outside -32768 to 32767 is refused, not
// wrapped: 32768 must not come back as -32768.
TEST(EngineParameterLine, TheDetailIsASigned16BitWholeNumber) {
  struct Case {
    const char* line;
    bool ok;
    int16_t value;
  };
  const Case cases[] = {
      {"48", true, 48},
      {"768", true, 768},
      {"-5", true, -5},
      {"+12", true, 12},
      {"  32767", true, 32767},
      {"-32768", true, -32768},
      {"48.7", true, 48},
      {"0", true, 0},
      {"32768", false, 0},
      {"-32769", false, 0},
      {"99999999999999999999", false, 0},
      {"", false, 0},
      {"x", false, 0},
      {"-", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    int16_t v = 7;
    EXPECT_EQ(engine::ParseDetailLine(c.line, v), c.ok);
    // After a refusal the content of v is left open; only the return value is checked.
    if (c.ok) {
      EXPECT_EQ(v, c.value);
    }
  }
}

// Whole files, read from the current directory.
class EngineParameterFile : public ::testing::Test {
 protected:
  // ReadParameterFile takes no path, so the test's folder has to be the current directory. That
  // setting belongs to the whole process, which is why the old one is saved first.
  void SetUp() override {
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path);
  }
  // Runs before dir_ is destroyed, so the process is no longer inside the folder by then.
  void TearDown() override { std::filesystem::current_path(old_); }
  void Write(const std::string& name, const std::string& text) { dir_.Write(name, text); }

  qvtest::WorkDir dir_;
  std::filesystem::path old_;
};

TEST_F(EngineParameterFile, ReadsTheValuesTheShellWrites) {
  enginetest::View v{-2, 0.5, -1.25, 1.25, 768, -0.4, 0.6};
  Write("Fractal.dat", enginetest::ParameterText(v));
  engine::Parameters p;
  engine::ReadOutcome r = engine::ReadParameterFile(engine::SetKind::kJulia, p);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(p.XStart, -2.0f);
  EXPECT_EQ(p.XStop, 0.5f);
  EXPECT_EQ(p.YStart, -1.25f);
  EXPECT_EQ(p.YStop, 1.25f);
  EXPECT_EQ(p.Detail, 768);
  EXPECT_EQ(p.XPivot, -0.4f);
  EXPECT_EQ(p.YPivot, 0.6f);
}

TEST_F(EngineParameterFile, FileShapes) {
  // The second argument limits the text to its first five lines, ending at the detail 48; the
  // pivots 5 and 6 are left out.
  const std::string five = enginetest::ParameterText(enginetest::View{1, 2, 3, 4, 48, 5, 6}, 5);
  const std::string seven = enginetest::ParameterText(enginetest::View{1, 2, 3, 4, 48, 5, 6});
  struct Case {
    const char* what;
    const char* name;
    std::string text;
    engine::SetKind set;
    const char* error;  // what the report must contain; nullptr: read well
  };
  const Case cases[] = {
      {"five lines are all a Mandelbrot engine reads", "Fractal.dat", five, engine::SetKind::kMandelbrot, nullptr},
      {"a Julia engine needs seven", "Fractal.dat", five, engine::SetKind::kJulia,
       "reading Fractal.dat: the file ends before line 6"},
      {"found whatever the case of its name", "FRACTAL.DAT", seven, engine::SetKind::kJulia, nullptr},
      {"lower case too", "fractal.dat", seven, engine::SetKind::kJulia, nullptr},
      {"line feeds alone", "Fractal.dat", "1\n2\n3\n4\n48\n5\n6\n", engine::SetKind::kJulia, nullptr},
      {"no line end after the last line", "Fractal.dat", "1\r\n2\r\n3\r\n4\r\n48\r\n5\r\n6", engine::SetKind::kJulia,
       nullptr},
      {"lines after the last one read are not looked at", "Fractal.dat", five + "garbage\r\n",
       engine::SetKind::kMandelbrot, nullptr},
      {"a blank line", "Fractal.dat", "1\r\n\r\n3\r\n4\r\n48\r\n", engine::SetKind::kMandelbrot,
       "reading Fractal.dat: line 2 does not start with a real number"},
      {"a word for a real", "Fractal.dat", "1\r\n2\r\nthree\r\n4\r\n48\r\n", engine::SetKind::kMandelbrot,
       "reading Fractal.dat: line 3"},
      {"a real for the detail", "Fractal.dat", "1\r\n2\r\n3\r\n4\r\n.5\r\n", engine::SetKind::kMandelbrot,
       "reading Fractal.dat: line 5 does not start with a whole number"},
      {"a detail beyond 16 bits", "Fractal.dat", "1\r\n2\r\n3\r\n4\r\n40000\r\n", engine::SetKind::kMandelbrot,
       "line 5"},
      {"an empty file", "Fractal.dat", "", engine::SetKind::kMandelbrot,
       "reading Fractal.dat: the file ends before line 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one folder. Where file names are case-sensitive, an earlier Fractal.dat
    // would otherwise remain beside FRACTAL.DAT and could be read in its place.
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path)) std::filesystem::remove(entry.path());
    Write(c.name, c.text);
    engine::Parameters p;
    engine::ReadOutcome r = engine::ReadParameterFile(c.set, p);
    if (!c.error) {
      EXPECT_TRUE(r.ok) << r.error;
      // Every case that reads well holds 1, 2, 3, 4, 48 on its first five lines, so the same
      // expected values serve them all.
      EXPECT_EQ(p.XStart, 1.0f);
      EXPECT_EQ(p.YStop, 4.0f);
      EXPECT_EQ(p.Detail, 48);
      if (c.set == engine::SetKind::kJulia) {
        EXPECT_EQ(p.YPivot, 6.0f);
      }
    } else {
      EXPECT_FALSE(r.ok);
      // A substring is enough, so a case can pin the whole report or just the line number.
      EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
    }
  }
}

// Nothing is written to the folder first. The report must say "opening", which tells a missing
// file from an empty one, reported as "reading".
TEST_F(EngineParameterFile, AMissingFileIsAnOpeningError) {
  engine::Parameters p;
  engine::ReadOutcome r = engine::ReadParameterFile(engine::SetKind::kMandelbrot, p);
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("opening Fractal.dat"), std::string::npos) << r.error;
}

}  // namespace
