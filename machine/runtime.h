#pragma once
// The run time's end of a program: the exit-handler chain and the error stop.
// The last step is the host's (runtime_end.h): in the page a program's end ends
// only that program, and the shell's end stops the module.
#include <string_view>

namespace machine::runtime {

using ExitHandler = void (*)();

// The installed exit handler. A handler saves the one it replaces and puts it
// back when it runs; every end of the program runs the chain until it is empty.
extern ExitHandler ExitProc;

// Ends the program with the code, after running the exit-handler chain.
[[noreturn]] void Halt(int code);

// The error stop: runs the exit-handler chain (which leaves graphics mode), then
// reports "Runtime error N at PLACE." on the text screen and ends with code N.
[[noreturn]] void RunError(int code, std::string_view place);

// Runs the exit-handler chain, writes the message and a line end to the text
// screen, and ends with the code. The graphics library's stop uses it.
[[noreturn]] void StopWithMessage(int code, std::string_view message);

// Writes one line to the program's error output (standard error): how an engine
// says why it cannot run before it ends with exit code 1.
void ReportError(std::string_view line);

// Makes a failed memory request end the program with run-time error 203.
void InstallOutOfMemoryStop();

}  // namespace machine::runtime
