#pragma once
// In-process tests of the machine run it headless with a script that never ends,
// so that input polls neither block nor end the test program.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace qvtest {

inline void UseEndlessHeadlessMachine() {
  static const std::string path = [] {
    std::string p = "/tmp/qvtest-endless-" + std::to_string(getpid()) + ".script";
    if (FILE* f = std::fopen(p.c_str(), "w")) {
      std::fputs("wait 2000000000\n", f);
      std::fclose(f);
    }
    setenv("QUORVELIXAN_SCRIPT", p.c_str(), 1);
    return p;
  }();
  (void)path;
}

}  // namespace qvtest
