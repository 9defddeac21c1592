/*
 * Tells from the spelling alone, without touching the disk, whether Windows would take a single
 * name as an ordinary file.
 */
#include "machine/windows/names.h"

#include <cctype>
#include <string>

namespace machine::names {

bool IsOrdinaryFileName(std::string_view name) {
  if (name.empty() || name.back() == '.' || name.back() == ' ') return false;
  for (unsigned char c : name) {
    if (c < 32 || std::string_view("<>:\"|?*").find(char(c)) != std::string_view::npos) return false;
  }
  // The device names hold whatever follows their first dot, and blanks before it.
  std::string base(name.substr(0, name.find('.')));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  // Case does not matter: "aux .c" is cut to "aux", becomes AUX and is refused.
  for (char& c : base) c = char(std::toupper(static_cast<unsigned char>(c)));
  if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL" || base == "CONIN$" || base == "CONOUT$")
    return false;
  // One digit from 1 to 9: COM0 and COM10 pass.
  if (base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) && base[3] >= '1' &&
      base[3] <= '9')
    return false;
  return true;
}

}  // namespace machine::names
