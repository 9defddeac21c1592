#pragma once
// A file written under a temporary name beside the one it is to have, and put in
// place only once it is complete and on the disk: a full disk or a failing write
// then costs neither the file that was there nor leaves half a file behind.
// SAVE, EXPORT and MAKE write through it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "machine/dos.h"

namespace shell {

struct StagedFile {
  std::string target;            // the name the file is to have
  std::string temporary;         // meanwhile: the target's name and ".$$$", which no
                                 // pattern of the file picker lists and no command reads
  machine::dos::File file;       // open from StageFile until FinishStaging
  bool created = false;          // whether the temporary file exists on disk
  std::vector<uint8_t> buffer;   // bytes not yet handed to the file
  int error = 0;                 // the first I/O error; once set, nothing more is written
};

// Creates the temporary file; a failure is kept in `error`.
void StageFile(std::string_view target, StagedFile& staged);

// Appends bytes; they reach the file in blocks.
void Put(StagedFile& staged, const void* data, size_t size);
void PutText(StagedFile& staged, std::string_view text);
void PutByte(StagedFile& staged, uint8_t byte);

// Writes what is left, commits it to the disk and closes the file. True when every
// step since StageFile went well; otherwise the temporary file is removed.
bool FinishStaging(StagedFile& staged);

// Renames the finished temporary file over the target, replacing a file of that
// name. On failure the temporary file is removed and the target left as it was.
bool PutInPlace(StagedFile& staged);

// Gives up a staged file, finished or not: the target is never touched.
void DiscardStaged(StagedFile& staged);

}  // namespace shell
