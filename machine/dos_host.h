#pragma once
// What the shared DOS services (dos.cpp) and each host's file services
// (dos_files.cpp in its folder) give each other. Private to machine/.
#include <string>

namespace machine::dos {

// From dos.cpp: the error that the test's fault list puts in place of this
// operation (0 to do it), after any hold the list asks for.
int InjectedFault(const char* op);
bool EqualNoCase(char a, char b);

// From the host: waits until the pipe of that name has had a writer and lost it.
void HoldUntilClosed(const std::string& pipe);

}  // namespace machine::dos
