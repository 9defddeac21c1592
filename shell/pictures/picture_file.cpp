// SAVE and LOAD, and the picture file format they share.
#include "shell/pictures/picture_file.h"

#include <string>

#include "machine/graph.h"
#include "shell/commands.h"
#include "shell/date_time.h"
#include "shell/message_box.h"
#include "shell/picker/file_picker.h"
#include "shell/picker/number_text.h"
#include "shell/screen.h"

namespace shell {
namespace dos = machine::dos;
namespace graph = machine::graph;

namespace {

// The most of a file that the header may take: SAVE writes at most 929 bytes, and
// longer lines of a file made by hand are welcome, but a file of gigabytes
// (or one that is all one line) is read no further than this.
constexpr uint64_t kHeaderLimit = 16384;

// One text line of the header, up to its line end, of which at most 255 characters
// are kept; the line end is consumed.
std::string ReadTextLine(dos::TextFile& file) {
  std::string line;
  for (;;) {
    int c = dos::PeekChar(file);
    if (c < 0 || c == '\r' || c == '\n' || c == kEndOfFileMark) break;
    dos::GetChar(file);
    if (line.size() < kMaxText) line += char(c);
  }
  SkipLineBeforeEndMark(file);
  return line;
}

// Whether a number is still to come before the end of the file. Numbers read as 0
// at the end of the file, and a header cut short anywhere lacks at least its last
// number, the Detail: this is how such a header is told from a whole one.
bool NumberAhead(dos::TextFile& file) {
  for (;;) {
    int c = dos::PeekChar(file);
    if (c < 0 || c == kEndOfFileMark) return false;
    if (c > 32) return true;
    dos::GetChar(file);
  }
}

}  // namespace

void WritePictureHeader(StagedFile& file, const ShellStateRecord& s) {
  std::string text;
  for (const std::string* line : {&s.FileName, &s.TypeName, &s.DateText}) text += *line + "\r\n";
  // Each pivot follows its own axis.
  for (Real v : {s.XStart, s.XStop, s.XPivot, s.YStart, s.YStop, s.YPivot}) text += FormatReal(v, 23, -1) + "\r\n";
  text += std::to_string(s.Detail) + "\r\n";
  PutText(file, text);
}

void WritePicturePixels(StagedFile& file) {
  for (int y = kPictureTop; y <= kPictureBottom; ++y)
    for (int x = kPictureLeft; x <= kPictureRight; ++x) PutByte(file, uint8_t(graph::GetPixel(x, y)));
}

bool ReadPictureHeader(dos::TextFile& file, ShellStateRecord& into) {
  dos::LimitText(file, kHeaderLimit);
  ShellStateRecord h = into;
  h.FileName = ReadTextLine(file);
  h.TypeName = ReadTextLine(file);
  h.DateText = ReadTextLine(file);
  for (Real* field : {&h.XStart, &h.XStop, &h.XPivot, &h.YStart, &h.YStop, &h.YPivot}) {
    *field = ReadReal(file);
    SkipLineBeforeEndMark(file);
  }
  if (!NumberAhead(file)) return false;
  int32_t detail = ReadInteger(file);
  // SkipLine takes CR LF together, so a first pixel of 10 or 13 stays unread.
  SkipLine(file);
  if (file.error != 0 || file.cut) return false;
  // The field holds 16 bits and keeps the low 16 of the number: 70000 loads as 4464.
  h.Detail = LowWord(detail);
  into = h;
  // The pixel block, and nothing behind it.
  dos::LimitText(file, kPicturePixels);
  return true;
}

bool ReadPicturePixels(dos::TextFile& file, std::vector<uint8_t>& pixels) {
  pixels.assign(kPicturePixels, 0);
  for (uint8_t& p : pixels) {
    int c = dos::GetChar(file);
    if (c < 0) break;
    p = uint8_t(c);
  }
  return file.error == 0;
}

void ShowPicturePixels(const std::vector<uint8_t>& pixels) {
  size_t i = 0;
  for (int y = kPictureTop; y <= kPictureBottom; ++y)
    for (int x = kPictureLeft; x <= kPictureRight; ++x) graph::PutPixel(x, y, pixels[i++]);
}

void SaveCommand() {
  const std::string previousName = ShellState.FileName;
  if (ShellState.TypeName == "NONE") {
    MessageBox("ERROR:", "First build a fractal.", kMessageTime_ms);
    return;
  }
  FilePicker(35, 5, "*.FRC", ShellState.FileName);
  // An empty answer (typing abandoned) would make a file without a base name.
  if (ShellState.FileName == "CANCEL" || ShellState.FileName.empty()) {
    ShellState.FileName = previousName;
    return;
  }
  DiskIcon();
  const std::string previousDate = ShellState.DateText;
  SetDateText();
  const std::string name = ShellState.FileName;
  // A name with a line end or the end-of-file mark would end its header line
  // early, and the picture could not be read back: it is not written at all.
  bool saved = FitsOnOneLine(ShellState.FileName) && FitsOnOneLine(ShellState.TypeName);
  if (saved) {
    StagedFile file;
    StageFile(name + ".FRC", file);
    WritePictureHeader(file, ShellState);
    WritePicturePixels(file);
    saved = FinishStaging(file) && PutInPlace(file);
  }
  if (!saved) {
    // The picture on disk and the one in the panel stay what they were.
    ShellState.FileName = previousName;
    ShellState.DateText = previousDate;
    MessageBox("ERROR:", name + ".FRC not saved.", kMessageTime_ms);
  }
  DrawInfoPanel();
}

void LoadCommand() {
  const std::string previousName = ShellState.FileName;
  FilePicker(35, 5, "*.FRC", ShellState.FileName);
  const std::string name = ShellState.FileName;
  ShellState.FileName = previousName;
  if (name == "CANCEL") return;
  if (!FileExists(name + ".FRC")) {
    MessageBox("ERROR:", name + ".FRC not found.", kMessageTime_ms);
    return;
  }
  // Header and pixels are both read and checked before any field or pixel changes,
  // so a damaged file leaves the picture and its view as they were.
  dos::TextFile file;
  ShellStateRecord loaded = ShellState;
  bool ok = dos::OpenText(name + ".FRC", file) == 0 && ReadPictureHeader(file, loaded);
  std::vector<uint8_t> pixels;
  if (ok) {
    DiskIcon();
    ok = ReadPicturePixels(file, pixels);
  }
  dos::CloseText(file);
  if (!ok) {
    MessageBox("ERROR:", name + ".FRC is damaged.", kMessageTime_ms);
    DrawInfoPanel();
    return;
  }
  ShellState = loaded;
  ShowPicturePixels(pixels);
  DrawInfoPanel();
}

}  // namespace shell
