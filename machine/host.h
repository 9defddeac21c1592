#pragma once
// Small services of the system that the shared console, clock and extended
// arithmetic, and the window's recording use, built in
// each host's folder (host.cpp). Private to machine/.
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>

namespace machine::host {

// Whether standard output is a terminal, and its rows (0 when it cannot say).
bool OutputIsTerminal();
int TerminalRows();

// The local date and time now, with the hundredths of its second.
void LocalNow(std::tm& tm, int& hundredths);

// A text file made new under that name and opened for writing, its bytes as they
// are written; null, with errno (EEXIST: the name is taken, by a file or a link
// even if it leads nowhere), when it cannot be made. Not inherited by a child.
std::FILE* CreateNewText(const std::string& path);

// Decimal text to the nearest long double where that is the x87 format, read as
// ExtendedFromText reads it: by the C library where its reading is exact (glibc),
// by the project's own conversion where it is not.
long double TextToLongDouble(std::string_view text);

}  // namespace machine::host
