// The engines are built on a small C library (cmake/small_libc.cmake); the shell and
// this test on the system's. Both must read the parameter file's numbers to the
// same extended value, bit for bit, or an engine would draw another view than the
// one the shell wrote: the small library's reading (tests/programs/read_numbers.cpp)
// against the system's, over texts shaped as the file's and a wider spread.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "machine/host.h"

namespace {

std::string Hex(long double v) {
  unsigned char bytes[sizeof v] = {};
  std::memcpy(bytes, &v, sizeof v);
  char out[21] = {};
  for (int i = 0; i < 10; ++i) std::snprintf(out + 2 * i, 3, "%02x", bytes[i]);
  return out;
}

// Decimal texts: hard cases by hand, then numbers of 1 to 21 significant digits
// with the point anywhere, in plain and exponent form, from a fixed sequence.
std::vector<std::string> Texts() {
  std::vector<std::string> t = {"0",
                                "-0",
                                "0.1",
                                "-2.5",
                                "2.0000000000000000000",
                                "1e23",
                                "0.30000000000000000001",
                                "-1.99999999999999999995",
                                "1.00000000000000000005421010862427522170",
                                "3.36210314311209350626e-4932",
                                "1.18973149535723176502e+4932",
                                "5e-4951",
                                "0.5000000000000000000271050543121376108501863"};
  uint64_t x = 0x9E3779B97F4A7C15ull;
  auto next = [&x] {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return x;
  };
  for (int i = 0; i < 20000; ++i) {
    const int digits = 1 + int(next() % 21);
    std::string d;
    for (int k = 0; k < digits; ++k) d += char('0' + next() % 10);
    std::string s = next() % 2 ? "-" : "";
    if (next() % 3 == 0) {
      s += d.substr(0, 1) + "." + d.substr(1) + "e" + std::to_string(int(next() % 81) - 40);
    } else {
      const size_t point = next() % (d.size() + 1);
      s += (point == 0 ? "0" : d.substr(0, point)) + "." + d.substr(point);
    }
    t.push_back(s);
  }
  return t;
}

TEST(EngineSmallLibrary, ReadsEveryNumberAsTheSystemLibraryDoes) {
  const std::vector<std::string> texts = Texts();
  const std::filesystem::path in = std::filesystem::temp_directory_path() / ("qv-numbers-" + std::to_string(getpid()));
  {
    std::ofstream f(in);
    for (const std::string& s : texts) f << s << "\n";
  }
  const std::string command = std::string("'") + QV_READ_NUMBERS + "' < '" + in.string() + "'";
  FILE* p = popen(command.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::vector<std::string> got;
  char line[64];
  while (std::fgets(line, sizeof line, p)) got.emplace_back(line, std::strcspn(line, "\n"));
  EXPECT_EQ(pclose(p), 0);
  std::filesystem::remove(in);
  ASSERT_EQ(got.size(), texts.size());
  int differ = 0;
  for (size_t i = 0; i < texts.size(); ++i) {
    const std::string want = Hex(machine::host::TextToLongDouble(texts[i]));
    if (got[i] != want && ++differ <= 5) ADD_FAILURE() << texts[i] << ": " << got[i] << ", the system's " << want;
  }
  EXPECT_EQ(differ, 0);
}

// The guard of a function-local static that eight workers reach at once makes it
// once and shows it to all; a worker of two allowed processors runs on the one its
// starter is not on (tests/programs/small_workers.cpp).
TEST(EngineSmallLibrary, WorkersShareAStaticMadeOnceAndStartApart) {
  FILE* p = popen((std::string("'") + QV_SMALL_WORKERS + "'").c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::vector<std::string> lines;
  char line[256];
  while (std::fgets(line, sizeof line, p)) lines.emplace_back(line, std::strcspn(line, "\n"));
  EXPECT_EQ(pclose(p), 0);
  ASSERT_EQ(lines.size(), size_t(3));
  EXPECT_EQ(lines[0], "inits 1");
  EXPECT_EQ(lines[1], "agree 1");
  if (lines[2] == "apart skipped") GTEST_SKIP() << "one processor allowed";
  // "apart W of A,B": W is one of A and B, alone.
  char worker[32] = {}, two[64] = {};
  ASSERT_EQ(std::sscanf(lines[2].c_str(), "apart %31s of %63s", worker, two), 2) << lines[2];
  EXPECT_EQ(std::string(worker).find(','), std::string::npos) << lines[2];
  std::string among = ",", one = ",";
  among.append(two).append(",");
  one.append(worker).append(",");
  EXPECT_NE(among.find(one), std::string::npos) << lines[2];
}

}  // namespace
