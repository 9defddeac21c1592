/*
 * Draws the title band's two status boxes and keeps their text in step with the machine's clock.
 * StatusBox paints a box and records its place and face colour; ShowDate and ShowTime draw from
 * that record, so StatusBox has to come first. Show compares the new text with the drawn one,
 * which keeps calls from a waiting loop cheap.
 */
#include "shell/date_time.h"

#include <cstdio>

#include "machine/graph.h"
#include "shell/state.h"

namespace shell {
namespace {

namespace graph = machine::graph;

struct StatusBoxState {
  int Face = 0;
  int X = 0, Y = 0;
  std::string Shown = "         ";  // what is drawn now: nine blanks after StatusBox
};
StatusBoxState g_dateBox, g_timeBox;

StatusBoxState& BoxOf(Box which) { return which == Box::kDate ? g_dateBox : g_timeBox; }

std::string TwoDigits(int v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", v);
  return buf;
}

// Only the text is compared: another colour with the same text draws nothing.
void Show(StatusBoxState& box, const std::string& text, int color) {
  if (text == box.Shown) return;
  int tx = box.X + 8, ty = box.Y + 5;
  graph::SetTextStyle(graph::DefaultFont, graph::HorizDir, 1);
  // Painting the old glyphs in the face colour removes exactly them.
  graph::SetColor(box.Face);
  graph::OutTextXY(tx, ty, box.Shown);
  graph::SetColor(color);
  graph::OutTextXY(tx, ty, text);
  box.Shown = text;
}

}  // namespace

std::string DateBoxText(const machine::clock::DateTime& t) {
  return TwoDigits(t.month) + "/" + TwoDigits(t.day) + "/" + std::to_string(t.year);
}

std::string TimeBoxText(const machine::clock::DateTime& t) {
  // Hours 13 to 23 lose 12, so 13:05:09 reads 01:05:09; 12 stays 12 and midnight stays 00.
  int hour = t.hour > 12 ? t.hour - 12 : t.hour;
  return TwoDigits(hour) + ":" + TwoDigits(t.minute) + ":" + TwoDigits(t.second);
}

std::string DateTextOf(const machine::clock::DateTime& t) {
  return std::to_string(t.month) + "/" + std::to_string(t.day) + "/" + std::to_string(t.year);
}

void StatusBox(Box which, int x, int y, int outline, int lit, int shadow, int face) {
  graph::SetLineStyle(graph::SolidLn, 0, graph::NormWidth);
  graph::SetColor(outline);
  graph::Rectangle(x, y, x + 95, y + 16);
  graph::SetColor(lit);
  graph::Line(x + 1, y + 15, x + 94, y + 15);
  graph::Line(x + 2, y + 14, x + 93, y + 14);
  graph::Line(x + 94, y + 1, x + 94, y + 15);
  graph::Line(x + 93, y + 2, x + 93, y + 14);
  // Drawn after the lit edges, the shadow takes the corner pixels both share, such as (x + 1, y +
  // 15).
  graph::SetColor(shadow);
  graph::Line(x + 1, y + 1, x + 94, y + 1);
  graph::Line(x + 2, y + 2, x + 93, y + 2);
  graph::Line(x + 1, y + 1, x + 1, y + 15);
  graph::Line(x + 2, y + 2, x + 2, y + 14);
  graph::SetColor(face);
  graph::SetFillStyle(graph::SolidFill, face);
  // This outline in the face colour is the border at which the flood fill stops.
  graph::Rectangle(x + 3, y + 3, x + 92, y + 13);
  graph::FloodFill(x + 4, y + 4, face);
  StatusBoxState& box = BoxOf(which);
  // Forgets the old text, so that the next Show draws into the emptied box even when the date or
  // time is unchanged.
  box = StatusBoxState{};
  box.Face = face;
  box.X = x;
  box.Y = y;
}

void ShowDate(int color) { Show(g_dateBox, DateBoxText(machine::clock::Now()), color); }
void ShowTime(int color) { Show(g_timeBox, TimeBoxText(machine::clock::Now()), color); }

void SetDateText() { ShellState.DateText = DateTextOf(machine::clock::Now()); }

}  // namespace shell
