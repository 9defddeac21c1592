#pragma once
// Sharp scaling of the 640 x 350 page onto a window of any size. Each window pixel
// shows what its footprint on the page covers: when the footprint lies inside one
// page pixel that pixel's colour, when it straddles an edge the two neighbours
// mixed by how much of it each covers. This is the limit of scaling up by a whole
// factor and then filtering linearly down to the window: every page pixel gets the
// same width and height on screen, and no edge is blurred over more than one pixel.
// Called by the window; kept apart from it so that tests can check the mapping.
#include <cstdint>
#include <vector>

namespace machine::sharp {

// One window column (or row): the first page column (row) it covers and the share
// of the next one, in 256ths.
struct Tap {
  int first = 0;
  int next_256 = 0;
};

// The taps for `dest` window pixels showing `source` page pixels. A window smaller
// than the page (which the window's minimum size prevents) shows the nearest pixel.
std::vector<Tap> Taps(int source, int dest);

// Where the page lies in a window: the largest 4:3 area, centred.
struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
};
Rect PageRect(int windowWidth, int windowHeight);

// Scales a page of 0x00RRGGBB pixels onto xs.size() x ys.size() window pixels
// into `dest`, whose rows are `destPitch_px` pixels apart. `rows` is scratch.
void Scale(const uint32_t* page, int pageWidth, int pageHeight, const std::vector<Tap>& xs, const std::vector<Tap>& ys,
           uint32_t* dest, int destPitch_px, std::vector<uint32_t>& rows);

}  // namespace machine::sharp
