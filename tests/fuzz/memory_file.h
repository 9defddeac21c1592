#pragma once
// Fuzz input as a text file of the machine: the bytes in an anonymous file, read
// through the same buffered reader the programs use.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "machine/dos.h"

namespace fuzzing {

struct MemoryFile {
  machine::dos::TextFile text;
  bool ok = false;
  MemoryFile(const uint8_t* data, size_t size) {
    int fd = memfd_create("fuzz-input", 0);
    if (fd < 0) return;
    if (write(fd, data, size) != ssize_t(size) || lseek(fd, 0, SEEK_SET) != 0) {
      close(fd);
      return;
    }
    text.file.fd = fd;
    ok = true;
  }
  ~MemoryFile() { machine::dos::CloseText(text); }
};

}  // namespace fuzzing
