// Reads decimal texts, one a line, as the engines read the parameter file's numbers
// (machine/host.h), and writes each value's ten bytes in hex, a line each. Built on
// the engines' small C library: engine_small_libc_test holds its reading to the
// system library's.
#include <cstdio>
#include <cstring>
#include <string_view>

#include "machine/host.h"

int main() {
  char line[256];
  while (std::fgets(line, sizeof line, stdin)) {
    std::string_view text(line, std::strcspn(line, "\n"));
    const long double v = machine::host::TextToLongDouble(text);
    unsigned char bytes[sizeof v] = {};
    std::memcpy(bytes, &v, sizeof v);
    for (int i = 0; i < 10; ++i) std::printf("%02x", bytes[i]);
    std::printf("\n");
  }
  return 0;
}
