// The number grammar on any text: typed values and tokens of text files.
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "machine/dos.h"
#include "shell/picker/number_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  shell::ParsedReal r = shell::ParseReal(text);
  if (r.errorPos == 0 && !std::isfinite(r.value)) std::abort();
  if (r.errorPos != 0 && r.value != 0) std::abort();
  shell::ParsedInteger i = shell::ParseInteger(text);
  if (i.errorPos != 0 && i.value != 0) std::abort();
  shell::Real v = shell::ParseViewValue(text);
  if (!(v >= -5 && v <= 5)) std::abort();
  // A value that the shell's real holds, written in the exponent form, reads back.
  const shell::Real stored = shell::Real(r.value);
  if (r.errorPos == 0 && std::isfinite(stored)) {
    std::string written = shell::FormatReal(stored, 26, -1);
    shell::ParsedReal back = shell::ParseReal(written);
    if (back.errorPos != 0) std::abort();
    shell::ValueLine("X start -- ", stored);
  }
  // The same bytes as a text file, read number by number.
  int fd = memfd_create("numbers", 0);
  if (fd < 0) return 0;
  if (write(fd, data, size) == ssize_t(size) && lseek(fd, 0, SEEK_SET) == 0) {
    machine::dos::TextFile f;
    f.file.fd = fd;
    for (int n = 0; n < 40 && machine::dos::PeekChar(f) >= 0; ++n) {
      if (n % 2) shell::ReadReal(f);
      else shell::ReadInteger(f);
      machine::dos::IoResult(f);
      if (n % 3 == 0) shell::SkipLine(f);
    }
    f.file.fd = -1;
  }
  close(fd);
  return 0;
}
