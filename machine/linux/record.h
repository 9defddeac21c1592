#pragma once
// Recording: the window's input written as a script of the headless machine, so
// that running the shell headless with it shows the same screens. A clock line
// first, then moves, presses, releases, keys and pictures, with the waits between
// them in milliseconds. Called by the window when QUORVELIXAN_RECORD names a file.
#include <cstdint>
#include <string>

#include "machine/clock.h"

namespace machine::record {

// Starts a recording into a new file of that name; false, with errno, when it
// cannot be made (EEXIST: the name is taken, by a file or a link).
bool Start(const std::string& path, const clock::DateTime& now, uint64_t now_ms);
bool Recording();

// Pointer at page pixel (x, y); only a change of place is written.
void Move(int x, int y, uint64_t now_ms);
void Button(bool down, uint64_t now_ms);         // the left button
void RightClick(int x, int y, uint64_t now_ms);  // the right button, at its release
void Key(uint8_t ch, uint8_t scan, uint64_t now_ms);
// A picture of the screen taken at this moment, under this name.
void Screenshot(const std::string& name, uint64_t now_ms);

}  // namespace machine::record
