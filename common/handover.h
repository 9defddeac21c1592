#pragma once
// What the shell and an engine program must agree on: the name of the file that
// hands the view over, and the part of the shared screen that the engine draws
// into and the picture files hold. Both sides take these from here.

namespace handover {

// The one name the shell writes and the engines read; the machine's file services
// find it whatever the case of its directory entry.
constexpr const char* kParameterFileName = "Fractal.dat";

// The PictureArea: columns 240 to 630, rows 35 to 325, both ends included.
constexpr int kPictureLeft = 240;
constexpr int kPictureRight = 630;
constexpr int kPictureTop = 35;
constexpr int kPictureBottom = 325;
constexpr int kPictureWidth = kPictureRight - kPictureLeft + 1;   // 391
constexpr int kPictureHeight = kPictureBottom - kPictureTop + 1;  // 291

}  // namespace handover
