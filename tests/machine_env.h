#pragma once
// In-process tests of the machine run it headless with a script that never ends,
// so that input polls neither block nor end the test program.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

namespace qvtest {

inline void UseEndlessHeadlessMachine() {
  static const std::string path = [] {
    std::string p = (std::filesystem::temp_directory_path() /
                     ("qvtest-endless-" + std::to_string(std::random_device{}()) + ".script"))
                        .string();
    if (FILE* f = std::fopen(p.c_str(), "w")) {
      std::fputs("wait 2000000000\n", f);
      std::fclose(f);
    }
#ifdef _WIN32
    _putenv_s("QUORVELIXAN_SCRIPT", p.c_str());
#else
    setenv("QUORVELIXAN_SCRIPT", p.c_str(), 1);
#endif
    return p;
  }();
  (void)path;
}

}  // namespace qvtest
