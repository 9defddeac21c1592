// The headless machine's script lines: any text parses or is refused, never more.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "machine/linux/script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  std::string text;
  while (std::getline(in, text)) {
    machine::script::Line line;
    std::string why;
    bool ok = machine::script::Parse(text, line, why);
    if (ok != why.empty()) std::abort();
    if (ok && line.verb == machine::script::Verb::kWait && line.ms < 0) std::abort();
  }
  return 0;
}
