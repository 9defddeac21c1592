// The engines' parameter file reader on any bytes, for both kinds of set.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/parameter_file.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The reader takes "Fractal.dat" from the current directory: one of our own.
  char pattern[] = "/tmp/qv-fuzz-parameters-XXXXXX";
  if (!mkdtemp(pattern) || chdir(pattern) != 0) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* f = std::fopen("Fractal.dat", "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  for (engine::SetKind set : {engine::SetKind::kMandelbrot, engine::SetKind::kJulia}) {
    engine::Parameters p{};
    engine::ReadOutcome r = engine::ReadParameterFile(set, p);
    if (!r.ok && r.error.empty()) std::abort();
  }
  return 0;
}
