#pragma once
// The graphics library: the drawing operations of the 640 x 350, 16-colour,
// two-page mode, named as the platform names them. Coordinates are pixels relative
// to the viewport, end points inclusive; drawing goes to the active page.
// Any drawing call while no mode is set stops the program (exit code 1).
#include <cstdint>
#include <string_view>

namespace machine::graph {

// Drivers and modes.
constexpr int EGA = 3;
constexpr int EGAHi = 1;

// Results.
constexpr int grNotDetected = -2;
constexpr int grInvalidDriver = -4;

// Write modes, put modes, styles.
constexpr int CopyPut = 0;
constexpr int XORPut = 1;
constexpr int SolidLn = 0;
constexpr int DottedLn = 1;
constexpr int CenterLn = 2;
constexpr int DashedLn = 3;
constexpr int UserBitLn = 4;
constexpr int NormWidth = 1;
constexpr int ThickWidth = 3;
constexpr int EmptyFill = 0;
constexpr int SolidFill = 1;
constexpr int DefaultFont = 0;
constexpr int HorizDir = 0;
constexpr bool ClipOn = true;
constexpr bool ClipOff = false;
constexpr int MaxColors = 15;

// The driver for this mode, linked into the program and registered from memory.
struct DriverImage {
  char signature[8];
  int driver;
};
extern const DriverImage EgaVgaDriver;

struct PaletteType {
  uint8_t Size = 16;
  int8_t Colors[16] = {};
};

// Registers a driver image; negative when it is not a usable driver, which is the
// case when no screen can be opened on this machine.
int RegisterBGIdriver(const DriverImage* driver);

// Enters the mode (640 x 350, pages 0 and 1, page 0 active and shown, palette
// registers at their power-on values), or sets driver to grNotDetected. The path
// is not used. The settings below ignore a call with arguments out of range.
void InitGraph(int& driver, int& mode, std::string_view path);
void CloseGraph();      // back to the text mode of the start
bool GraphicsActive();  // whether a mode is set

int GetActivePage();  // for the console, which writes on the active page

void ClearDevice();  // active page to colour 0, viewport reset
void SetViewPort(int x1, int y1, int x2, int y2, bool clip);
void ClearViewPort();  // viewport to colour 0
void SetVisualPage(int page);
void SetActivePage(int page);

void SetColor(int color);
void SetLineStyle(int style, uint16_t pattern, int thickness);
void SetWriteMode(int mode);  // CopyPut or XORPut for lines
void Line(int x1, int y1, int x2, int y2);
void Rectangle(int x1, int y1, int x2, int y2);
void Circle(int x, int y, int radius);  // vertical radius r * 7750 div 10000

void SetFillStyle(int pattern, int color);
void FloodFill(int x, int y, int border);

void SetTextStyle(int font, int direction, int size);
void OutTextXY(int x, int y, std::string_view text);

unsigned ImageSize(int x1, int y1, int x2, int y2);
void GetImage(int x1, int y1, int x2, int y2, void* bitmap);
void PutImage(int x, int y, const void* bitmap, int mode);

int GetPixel(int x, int y);
void PutPixel(int x, int y, int color);

void SetAllPalette(const PaletteType& palette);
void GetPalette(PaletteType& palette);  // the sixteen registers as they are now

}  // namespace machine::graph
