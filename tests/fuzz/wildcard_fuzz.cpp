// The DOS wildcard matcher on any name and pattern (split at the first NUL).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "machine/dos.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string all(reinterpret_cast<const char*>(data), size);
  size_t cut = all.find('\0');
  std::string name = all.substr(0, cut);
  std::string pattern = cut == std::string::npos ? "*.*" : all.substr(cut + 1);
  bool m = machine::dos::MatchesPattern(name, pattern);
  // A pattern always matches itself when it holds no wildcard.
  if (name.find_first_of("?*") == std::string::npos && !machine::dos::MatchesPattern(name, name)) std::abort();
  (void)m;
  machine::dos::IsPlainName(name);
  return 0;
}
