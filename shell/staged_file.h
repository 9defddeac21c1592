#pragma once
// A file written under a temporary name beside the one it is to have, and put in
// place only once it is complete: a full disk or a failing write then costs
// neither the file that was there nor leaves half a file behind. SAVE, EXPORT and
// MAKE write through it.
//
// The temporary file is always a new one, made exclusively under a name of this
// shell's and this write's own, so that nothing planted in the folder (a link, a
// directory, a pipe) and no other shell saving the same name can get between the
// writer and its file. The name stays within the 255-byte limit whatever the
// target's length; renaming replaces the target's directory entry, so a link of
// the target's name is replaced, never written through.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "machine/dos.h"

namespace shell {

struct StagedFile {
  std::string target;           // the name the file is to have
  std::string temporary;        // meanwhile: see StagedName
  machine::dos::File file;      // open from StageFile until FinishStaging
  bool created = false;         // whether the temporary file exists on disk
  bool durable = true;          // on the disk before it replaces the target
  std::vector<uint8_t> buffer;  // bytes not yet handed to the file
  int error = 0;                // the first I/O error; once set, nothing more is written
};

// A temporary file left by a run that was killed while writing is removed by the
// next write of the same name once it is this old: younger ones may still be
// another shell's, at work in the same folder.
constexpr int64_t kStaleStaged_s = 24 * 60 * 60;

// The temporary name for the target: the target's first bytes, a check value of
// the whole target, this program's number and the write's serial number, and the
// extension ".$$$", which no pattern of the shell matches.
std::string StagedName(std::string_view target, unsigned long program, unsigned long serial);

// Whether a directory entry is such a temporary file (of any target). The file
// picker never lists them.
bool IsStagedName(std::string_view name);

// Creates the temporary file; a failure is kept in `error`. A durable file is
// committed to the disk before it is put in place; the parameter file, which lives
// for one run of an engine, is not.
void StageFile(std::string_view target, StagedFile& staged, bool durable = true);

// Appends bytes; they reach the file in blocks.
void Put(StagedFile& staged, const void* data, size_t size);
void PutText(StagedFile& staged, std::string_view text);
void PutByte(StagedFile& staged, uint8_t byte);

// Writes what is left, commits it to the disk when durable, gives it the
// permission bits of the file it is to replace (or those of a new file) and closes
// it. True when every step since StageFile went well; otherwise the temporary file
// is removed.
bool FinishStaging(StagedFile& staged);

// Renames the finished temporary file over the target, replacing a file of that
// name. On failure the temporary file is removed and the target left as it was.
bool PutInPlace(StagedFile& staged);

// Gives up a staged file, finished or not: the target is never touched.
void DiscardStaged(StagedFile& staged);

}  // namespace shell
