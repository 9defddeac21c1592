// The written forms of reals, the number grammar, and the numeric field.
#include <gtest/gtest.h>

#include <string>

#include "machine/adapter.h"
#include "machine/console.h"
#include "machine/dos.h"
#include "machine/graph.h"
#include "machine/keyboard.h"
#include "shell/picker/number_text.h"
#include "tests/harness.h"
#include "tests/machine_env.h"

namespace {

using shell::FormatReal;

TEST(FormatReal, ExponentAndFixedForms) {
  struct Case {
    double value;
    int width, decimals;
    const char* want;
  };
  const Case cases[] = {
      {-5, 23, -1, "-5.00000000000000E+0000"},
      {5, 23, -1, " 5.00000000000000E+0000"},
      {0, 23, -1, " 0.00000000000000E+0000"},
      {0.5, 23, -1, " 5.00000000000000E-0001"},
      {0.1, 23, -1, " 1.00000000000000E-0001"},
      {-1234.5, 23, -1, "-1.23450000000000E+0003"},
      {1234.5, 12, -1, " 1.235E+0003"},  // only the digit after the last kept one decides
      {5, 5, -1, " 5.0E+0000"},          // at least two digits, and not cut to the width
      {9.9999999999999999e99, 23, -1, " 1.00000000000000E+0100"},
      {0.00000025, 3, 8, "0.00000025"},
      {-0.000000001, 3, 8, "-0.00000000"},  // a negative value rounding to zero keeps its sign
      {0.000000006, 3, 8, "0.00000001"},    // no digit kept, but the first rounds up
      {4.999999999999, 3, 8, "5.00000000"},
      {9.9999999996, 3, 8, "10.00000000"},  // the carry runs past the first digit
      {1234.5, 3, 8, "1234.50000000"},
      {-0.5, 3, 8, "-0.50000000"},
      {5, 12, 2, "        5.00"},
      {123456789012345678901.0, 3, 0, "123456789012345684000"},  // digits past the 18th are 0
      {0x1p120, 3, 8, " 1.32922799578491587E+0036"},             // from 1e36 on the fixed form gives way to 18 digits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " " << c.width << " " << c.decimals);
    EXPECT_EQ(FormatReal(c.value, c.width, c.decimals), c.want);
  }
}

TEST(ValueLine, BlankTakesThePlaceOfTheMinusSign) {
  EXPECT_EQ(shell::ValueLine("X start -- ", -5), "X start -- -5.00000000");
  EXPECT_EQ(shell::ValueLine("X start -- ", 5), "X start --  5.00000000");
  EXPECT_EQ(shell::ValueLine("X pivot -- ", 0), "X pivot --  0.00000000");
  EXPECT_EQ(shell::ValueLine("Y stop --- ", -0.000000001), "Y stop --- -0.00000000");
}

TEST(ParseReal, TheGrammar) {
  struct Case {
    const char* text;
    bool valid;
    long double value;  // in extended precision, before the caller stores it
  };
  const Case cases[] = {
      {"   -1.5E-3", true, -0.0015L},
      {"1.5", true, 1.5},
      {"+7", true, 7},
      {".", true, 0},
      {"5.", true, 5},
      {".5", true, 0.5},
      {"2e3", true, 2000},
      {"1E$10", true, 1e16},  // the exponent is an integer, hexadecimal too
      {"1.5 ", false, 0},     // nothing may follow, blanks included
      {"1,5", false, 0},
      {"", false, 0},
      {"   ", false, 0},
      {"-", false, 0},
      {"e5", false, 0},
      {"12abc", false, 0},
      {"1e4999", false, 0},     // the exponent must lie strictly inside -4999 .. 4999
      {"1e4998", false, 0},     // beyond the extended range
      {"1e400", true, 1e400L},  // beyond the shell's real, inside the extended range
      {"-1E4932", true, -1e4932L},
      {"1e-400", true, 1e-400L},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    shell::ParsedReal r = shell::ParseReal(c.text);
    EXPECT_EQ(r.errorPos == 0, c.valid);
    EXPECT_EQ(machine::ToLongDouble(r.value), c.value);
  }
}

TEST(ParseInteger, DecimalAndHexadecimal) {
  struct Case {
    const char* text;
    bool valid;
    int32_t value;
  };
  const Case cases[] = {
      {"096", true, 96},        {" 12", true, 12},         {"-5", true, -5},        {"2147483647", true, 2147483647},
      {"2147483648", false, 0}, {"-2147483648", false, 0}, {"$FFFFFFFF", true, -1}, {"$ff", true, 255},
      {"-$10", true, -16},      {"$100000000", false, 0},  {"$", false, 0},         {"12 ", false, 0},
      {"0x10", false, 0},       {"ABC", false, 0},         {"", false, 0},          {"1.0", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    shell::ParsedInteger r = shell::ParseInteger(c.text);
    EXPECT_EQ(r.errorPos == 0, c.valid);
    EXPECT_EQ(machine::ToLongDouble(r.value), c.value);
  }
}

TEST(ParseViewValue, ClampsAndTurnsNonNumbersIntoZero) {
  EXPECT_EQ(shell::ParseViewValue("12"), 5);
  EXPECT_EQ(shell::ParseViewValue("-7.25"), -5);
  EXPECT_EQ(shell::ParseViewValue(" 2.5"), 2.5);
  EXPECT_EQ(shell::ParseViewValue(" "), 0);
  EXPECT_EQ(shell::ParseViewValue(" CANCEL"), 0);
  // Beyond the shell's real but inside the extended range: clamped like any other.
  EXPECT_EQ(shell::ParseViewValue("1E400"), 5);
  EXPECT_EQ(shell::ParseViewValue("-1E400"), -5);
  EXPECT_EQ(shell::ParseViewValue("1E4932"), 5);
  EXPECT_EQ(shell::ParseViewValue("1E4998"), 0);  // beyond the extended range: no number
}

TEST(ReadNumbers, TokensFromATextFile) {
  qvtest::WorkDir dir;
  std::string longToken = "1" + std::string(69, '0');  // 70 digits: the first 64 count
  dir.Write("n.txt", "  12\r\n\r\n\t-3.5e1 tail\n" + longToken + " $1F x\n7\x1A 9");
  std::filesystem::current_path(dir.path);
  machine::dos::TextFile f;
  ASSERT_EQ(machine::dos::OpenText("N.TXT", f), 0);  // found whatever its case
  EXPECT_EQ(shell::ReadInteger(f), 12);
  EXPECT_EQ(machine::dos::IoResult(f), 0);
  EXPECT_EQ(shell::ReadReal(f), -35);
  EXPECT_EQ(machine::dos::PeekChar(f), ' ');  // the blank after the token stays unread
  EXPECT_EQ(shell::ReadInteger(f), 0);        // "tail" is no number
  EXPECT_EQ(machine::dos::IoResult(f), machine::dos::kInvalidNumericFormat);
  EXPECT_EQ(shell::ReadReal(f), 1e63);
  EXPECT_EQ(shell::ReadInteger(f), 31);
  shell::SkipLine(f);
  EXPECT_EQ(shell::ReadInteger(f), 7);
  // Code 26 ends the file for the reader: no token, no error.
  EXPECT_EQ(shell::ReadInteger(f), 0);
  EXPECT_EQ(machine::dos::IoResult(f), 0);
  machine::dos::CloseText(f);
  std::filesystem::current_path("/");
}

class NumberEntryField : public ::testing::Test {
 protected:
  void SetUp() override {
    qvtest::UseEndlessHeadlessMachine();
    namespace graph = machine::graph;
    ASSERT_GE(graph::RegisterBGIdriver(&graph::EgaVgaDriver), 0);
    int driver = graph::EGA, mode = graph::EGAHi;
    graph::InitGraph(driver, mode, " ");
    machine::console::SetDirectVideo(false);
    machine::console::TextColor(15);
    while (machine::keyboard::KeyWaiting()) machine::keyboard::ReadByte();
  }
};

TEST_F(NumberEntryField, KeySequences) {
  struct Key {
    uint8_t ch, scan;
  };
  struct Case {
    const char* what;
    std::vector<Key> keys;
    std::string want;
  };
  auto typed = [](const std::string& s) {
    std::vector<Key> k;
    for (char c : s) k.push_back({uint8_t(c), 0});
    return k;
  };
  auto plus = [](std::vector<Key> a, std::vector<Key> b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const std::vector<Key> enter = {{13, 0}};
  const Case cases[] = {
      {"Enter at once", enter, " "},
      {"minus first", plus(typed("-2.5"), enter), "-2.5"},
      {"digit first goes behind the sign slot", plus(typed("2.5"), enter), " 2.5"},
      {"Esc", {{27, 0}}, "CANCEL"},
      {"Esc after typing", plus(typed("12"), {{27, 0}}), "CANCEL"},
      {"the letters CANCEL", plus(typed("CANCEL"), enter), " CANCEL"},
      {"an eleventh character ends the entry and is dropped", typed("1234567890x"), " 1234567890"},
      {"backspace removes a character", plus(typed("1\b2"), enter), " 2"},
      {"backspace removes the sign slot too", plus(typed("-\b3"), enter), " 3"},
      {"an extended key stores its two codes", plus({{0, machine::keyboard::kUp}}, enter), std::string(" \0H", 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (Key k : c.keys) ASSERT_TRUE(machine::keyboard::PushKey(k.ch, k.scan));
    std::string text;
    shell::NumberEntry(13, 18, text);
    EXPECT_EQ(text, c.want);
    EXPECT_FALSE(machine::keyboard::KeyWaiting());
  }
}

TEST_F(NumberEntryField, ShowsWhatWasTypedBeforeTheFinalKey) {
  for (char c : std::string("-1.5\r")) machine::keyboard::PushKey(uint8_t(c));
  std::string text;
  shell::NumberEntry(13, 18, text);
  qvtest::Screen s;
  const auto& page = machine::TheAdapter().pages[0];
  s.pixels.assign(&page[0][0], &page[0][0] + 640 * 350);
  // Cells 14 to 25 of the row: the sign slot, the typed characters, blanks.
  EXPECT_EQ(qvtest::CellText(s, 14, 18, 12), "-1.5        ");
}

}  // namespace
