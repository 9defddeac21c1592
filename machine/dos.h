#pragma once
// The DOS services: directory search with DOS wildcards and file services with
// names matched without regard to case (running a program: run_program.h). Files
// live in the current directory. Errors are the run time's I/O error numbers (0
// when all went well). In the page the current directory is the page's own file
// system, kept in the browser's storage after every write (web/folder.js).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace machine::dos {

// I/O error numbers.
constexpr int kFileNotFound = 2;
constexpr int kPathNotFound = 3;
constexpr int kTooManyFiles = 4;
constexpr int kAccessDenied = 5;
constexpr int kFileExists = 80;
constexpr int kDiskReadError = 100;
constexpr int kDiskWriteError = 101;
constexpr int kFileNotOpen = 103;
constexpr int kInvalidNumericFormat = 106;

// Whether a directory entry name matches a DOS pattern: a name part and an extension
// part (split at the last dot); "?" matches one character, or none at the end of a
// part, "*" the rest of its part; letters match without regard to case.
bool MatchesPattern(std::string_view name, std::string_view pattern);

// Directory search of the current directory, entries of every kind, in the order
// the directory gives them. FindFirst starts a search and gives the first entry.
struct SearchRec {
  std::string name;  // as the directory spells it
  bool directory = false;
  std::string pattern;     // what the search looks for
  void* handle = nullptr;  // the open search; closed when the search ends
};
int FindFirst(std::string_view pattern, SearchRec& rec);  // 0, or kFileNotFound at the end
int FindNext(SearchRec& rec);
void FindClose(SearchRec& rec);

// The entry of the current directory that a name denotes: an entry of exactly that
// spelling, else one that matches without regard to case, else the name itself.
std::string ResolveName(std::string_view name);

// Whether the named file exists with no write permission for anyone: the
// read-only attribute. Replacing such a file is refused.
bool IsReadOnly(std::string_view name);

// Whether a name stays in the current directory (no path separator).
bool IsPlainName(std::string_view name);

// What the directory entry of a name is, the entry itself and not what a link
// points to.
struct FileInfo {
  enum Kind { kNone, kRegular, kDirectory, kLink, kOther } kind = kNone;
  uint64_t size = 0;
  unsigned mode = 0;  // the permission bits
  int64_t age_s = 0;  // seconds since it was last written
};
FileInfo GetInfo(std::string_view name);

// The number of this run of the program, unique among the programs running now.
unsigned long ProgramId();

// An open file.
struct File {
  int fd = -1;
  std::string name;
};

// Opens a regular file for reading, without waiting for anything: a directory, a
// pipe or a device is refused (kAccessDenied) and never read.
int OpenRead(std::string_view name, File& file);
int Create(std::string_view name, File& file);  // creates or truncates
// Creates a new file that only its owner can read and write; any entry of that
// name, a link even if it leads nowhere, is refused (kFileExists) and left alone.
int CreateNew(std::string_view name, File& file);
// Gives the open file the permission bits of the regular file `like`, or, when
// there is none, those a newly created file gets.
int TakeMode(File& file, std::string_view like);
int Write(File& file, const void* data, size_t size);
int Read(File& file, void* data, size_t size, size_t& got);  // got < size only at the end
int Commit(File& file);                                      // what was written reaches the disk before this returns
int Close(File& file);
int Rename(std::string_view from, std::string_view to);  // replaces an existing 'to'
int Erase(std::string_view name);

// A text file read through a buffer, a character at a time.
struct TextFile {
  File file;
  uint8_t buffer[4096] = {};
  size_t pos = 0, end = 0;
  bool eof = false;
  int error = 0;                // the first I/O error met, kept until read by IoResult
  uint64_t taken = 0;           // bytes consumed so far
  uint64_t limit = UINT64_MAX;  // the file seems to end once this many are consumed
  bool cut = false;             // a read met the limit while the file went on
};
int OpenText(std::string_view name, TextFile& text);
// From here on at most `bytes` more are read: a reader that knows how much its
// format can hold stops there, however large or endless the file is.
void LimitText(TextFile& text, uint64_t bytes);
int PeekChar(TextFile& text);  // the next byte, or -1 at the end of the file
int GetChar(TextFile& text);   // the same, and consumes it
void CloseText(TextFile& text);
int IoResult(TextFile& text);  // the error, then 0

// Machine fault injection for tests: "OP:N:ERROR[,OP:N:ERROR...]" makes the N-th
// operation OP (create, write, commit, rename, read, erase, open) fail with the I/O
// error. "OP:N:hold=PATH" holds the N-th OP back instead: it waits until the pipe
// PATH has been opened for writing and closed again, then goes ahead.
void SetFaults(std::string_view list);

// "exec:N:stop": the N-th program run stops itself (SIGSTOP) just before its exec,
// as a debugger or a stray signal may stop it. Asked once for each program run.
bool StopBeforeExec();

}  // namespace machine::dos
