#pragma once
// Picture files (".FRC"): ten header lines with the view that made the picture,
// then the colour index of every pixel of the PictureArea. SAVE writes them and
// LOAD reads them back; the two are exact mirrors.
#include <cstdint>
#include <vector>

#include "machine/dos.h"
#include "shell/staged_file.h"
#include "shell/state.h"

namespace shell {

// 291 rows of 391 bytes, top row first, each row from the left.
constexpr size_t kPicturePixels = size_t(kPictureWidth) * size_t(kPictureHeight);  // 113,781

// The ten lines, each ended by CR LF: FileName, TypeName, DateText, then XStart,
// XStop, XPivot, YStart, YStop, YPivot in the exponent form of width 23, then Detail.
void WritePictureHeader(StagedFile& file, const ShellStateRecord& state);

// The pixel block as the screen shows it now.
void WritePicturePixels(StagedFile& file);

// Reads the ten header fields into `into` (nothing else of it changes) and consumes
// exactly the line end of line 10, so the pixel block starts at the next byte. The
// Detail keeps the low 16 bits of its number. False when the header is damaged: a
// malformed number, a number missing because the file ended, or a read error.
bool ReadPictureHeader(machine::dos::TextFile& file, ShellStateRecord& into);

// Reads the pixel block into `pixels` (kPicturePixels bytes). A block that ends early
// leaves the rest of the picture in colour 0. False on a read error.
bool ReadPicturePixels(machine::dos::TextFile& file, std::vector<uint8_t>& pixels);

// Puts a pixel block onto the PictureArea.
void ShowPicturePixels(const std::vector<uint8_t>& pixels);

}  // namespace shell
