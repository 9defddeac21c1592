#pragma once
// The programs linked into the web machine's module. "Running a program" finds
// the file of that name in the working folder and runs the entry of the same name
// (names matched without regard to case), as a child process would run.
namespace machine::dos {

struct LinkedProgram {
  const char* fileName;  // "M-BANDED.EXE"
  int (*main)();         // the program's main: returns its exit code
};

// Defined by the module that links the programs in (web/programs.cpp).
extern const LinkedProgram kLinkedPrograms[];
extern const int kLinkedProgramCount;

}  // namespace machine::dos
