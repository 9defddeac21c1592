// The fence's own test: each line that ends in the crossing mark must be reported,
// and nothing else in this file. Never compiled.
#include <SDL.h>  // fence: crossing
#include <unistd.h>  // fence: crossing
#include <sys/stat.h>  // fence: crossing
#include <stdio.h>  // fence: crossing
#include "SDL_events.h"  // fence: crossing
#include <fstream>  // fence: crossing
#include <filesystem>  // fence: crossing
#include <iostream>  // fence: crossing
#  include   <X11/Xlib.h>  // fence: crossing
#include <cstdio>
#include <cstdlib>
#include <string>
#include <hwy/highway.h>
#include "hwy/foreach_target.h"
#include <cpuid.h>
#include "machine/dos.h"
#include "shell/state.h"
// #include <unistd.h> in a comment is no include
/* #include <SDL.h>
   nor in a block comment: exit(1); */

namespace shell {

void Crossings(std::vector<int>& v, Thing& file, Thing* p) {
  FILE* f = std::fopen("x", "r");  // fence: crossing
  fclose(f);  // fence: crossing
  std::printf("%d\n", 1);  // fence: crossing
  std::fprintf(stderr, "no\n");  // fence: crossing
  const char* home = std::getenv("HOME");  // fence: crossing
  setenv("A", "b", 1);  // fence: crossing
  std::exit(1);  // fence: crossing
  ::abort();  // fence: crossing
  std::system("ls");  // fence: crossing
  std::remove("old.txt");  // fence: crossing
  std::rename ("a", "b");  // fence: crossing
  puts("x");  // fence: crossing
  auto out = stdout;  // fence: crossing
}

void Allowed(std::vector<int>& v, Thing& file, Thing* p, char* buf) {
  std::snprintf(buf, 8, "%d", 1);
  v.erase(std::remove(v.begin(), v.end(), 0), v.end());
  file.remove("x");
  p->exit(0);
  machine::runtime::Halt(0);
  machine::dos::Rename("a", "b");
  const char* text = "fopen(\"x\") and exit(0) in a string";
  char c = '(';
  int n = 1'000'000;
  int m = 0xFF'FF;
  const char* raw = R"(getenv("HOME"))";
  int exitCode = 0, printfs = 0, my_exit = 0;
  // exit(0) in a comment
  Exit(0);
}

}  // namespace shell
