#include "shell/picker/file_picker.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "machine/console.h"
#include "machine/dos.h"
#include "machine/graph.h"
#include "shell/mouse_driver.h"
#include "shell/screen.h"
#include "shell/staged_file.h"

namespace shell {
namespace {

namespace graph = machine::graph;
namespace console = machine::console;
namespace dos = machine::dos;

constexpr int kSlots = 99;
constexpr int kMaxNames = kSlots - 1;
constexpr int kNameCells = 8;
const std::string kEndMarker(1, char(255));

// The picker's module state, rebuilt at every call.
struct PickerListRecord {
  std::string Names[kSlots + 1];  // slots 1 to 99; slot 0 is not used
  int Count = 0;                  // names found, 0 to 98
  int TopIndex = 1;               // the slot shown in the first row of the list box
};
PickerListRecord PickerList;

enum PickerButton { kEnter, kUp, kDown, kCancel };

struct ButtonShape {
  int x1, y1, x2, y2;  // relative to the dialog's origin
  int labelX, labelY;
  int labelSize;
  const char* label;
};
constexpr ButtonShape kButtons[4] = {
    {105, 26, 185, 56, 127, 38, 1, "ENTER"},
    {105, 75, 185, 105, 131, 84, 2, "UP"},
    {105, 115, 185, 145, 114, 124, 2, "DOWN"},
    {105, 165, 185, 195, 123, 178, 1, "CANCEL"},
};

// The name box and the list box, relative to the dialog's origin; the list's row k
// is hit between y 55 + 14k and 70 + 14k.
struct Box {
  int x1, y1, x2, y2;
};
constexpr Box kNameBox = {7, 25, 88, 43};
constexpr Box kListBox = {7, 54, 88, 196};

int g_x0 = 0, g_y0 = 0;  // the open dialog's origin

// A click hits a box or a button strictly inside its frame.
bool Inside(int mx, int my, const Box& b) {
  return g_x0 + b.x1 < mx && mx < g_x0 + b.x2 && g_y0 + b.y1 < my && my < g_y0 + b.y2;
}
bool Inside(int mx, int my, PickerButton button) {
  const ButtonShape& b = kButtons[button];
  return Inside(mx, my, Box{b.x1, b.y1, b.x2, b.y2});
}

// Cell text, a glyph a cell whatever the codes a name holds, at most eight cells.
void CellText(int column, int row, std::string_view text) {
  console::GotoXY(column, row);
  for (unsigned char ch : text.substr(0, kNameCells)) console::WriteGlyph(ch);
}

void Blanks(int column, int row) { CellText(column, row, "        "); }

std::string BaseName(const std::string& name) {
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

void BuildPickerList(std::string_view pattern) {
  for (int i = 1; i <= kSlots; ++i) PickerList.Names[i] = kEndMarker;
  std::vector<std::string> found;
  dos::SearchRec rec;
  for (int e = dos::FindFirst(pattern, rec); e == 0; e = dos::FindNext(rec)) {
    // A file half written by a run that was killed is no one's to pick.
    if (!IsStagedName(rec.name)) found.push_back(rec.name);
  }
  dos::FindClose(rec);
  std::vector<std::string> bases;
  for (const std::string& n : found) bases.push_back(BaseName(n));
  if (bases.size() > size_t(kMaxNames)) {
    // More entries than slots: the list keeps the first names in sorted order.
    std::nth_element(bases.begin(), bases.begin() + kMaxNames, bases.end());
    bases.resize(kMaxNames);
  }
  int slot = 1;
  for (std::string& base : bases) PickerList.Names[slot++] = std::move(base);
  // The exchange sort, up to and including the end marker's slot.
  for (int j = 1; j <= slot; ++j)
    for (int k = j + 1; k <= slot; ++k)
      if (PickerList.Names[j] > PickerList.Names[k]) std::swap(PickerList.Names[j], PickerList.Names[k]);
  PickerList.Count = slot - 1;
}

void ShowPickerList(int column, int row, int top) {
  console::TextColor(15);
  for (int k = 0; k <= 9; ++k) {
    Blanks(column + 3, row + 5 + k);
    if (top + k <= PickerList.Count) CellText(column + 3, row + 5 + k, PickerList.Names[top + k]);
  }
}

void ShowPickedName(int column, int row, int slot) {
  console::TextColor(15);
  Blanks(column + 3, row + 3);
  CellText(column + 3, row + 3, PickerList.Names[slot]);
}

void DrawPickerButton(PickerButton button, int face) {
  const ButtonShape& b = kButtons[button];
  HideMouse();
  graph::SetColor(13);
  graph::Rectangle(g_x0 + b.x1, g_y0 + b.y1, g_x0 + b.x2, g_y0 + b.y2);
  graph::SetFillStyle(graph::SolidFill, face);
  graph::FloodFill(g_x0 + b.x1 + 1, g_y0 + b.y1 + 1, 13);
  graph::SetColor(0);
  graph::Rectangle(g_x0 + b.x1, g_y0 + b.y1, g_x0 + b.x2, g_y0 + b.y2);
  graph::SetColor(face == 0 ? 15 : 0);
  graph::SetTextStyle(graph::DefaultFont, graph::HorizDir, b.labelSize);
  graph::OutTextXY(g_x0 + b.labelX, g_y0 + b.labelY, b.label);
  graph::SetTextStyle(graph::DefaultFont, graph::HorizDir, 1);
  ShowMouse();
}

void DrawPickerDialog(int x0, int y0) {
  HideMouse();
  ClearArea(x0 + 5, y0 + 12, x0 + 205, y0 + 208);
  ClearArea(x0, y0 + 7, x0 + 200, y0 + 203);
  graph::SetColor(14);
  graph::Rectangle(x0, y0 + 7, x0 + 200, y0 + 203);
  for (const Box& b : {kNameBox, kListBox}) graph::Rectangle(x0 + b.x1, y0 + b.y1, x0 + b.x2, y0 + b.y2);
  graph::SetFillStyle(graph::SolidFill, 15);
  graph::FloodFill(x0 + 3, y0 + 10, 14);
  graph::SetColor(0);
  graph::OutTextXY(x0 + 66, y0 + 13, "DIRECTORY");
  for (PickerButton b : {kEnter, kUp, kDown, kCancel}) DrawPickerButton(b, 15);
  ShowMouse();
}

void TypedNameEntry(int column, int row, int color, std::string& name, int maxLength) {
  console::TextColor(color);
  console::GotoXY(column, row);
  for (int i = 0; i < kNameCells; ++i) console::WriteGlyph(177);
  name.clear();
  std::string typed;
  int cell = column;
  for (;;) {
    uint8_t ch = console::ReadKey();
    // A name stays in the current directory: path separators are refused like
    // any other character outside the accepted range.
    if (int(typed.size()) < maxLength && ch >= 34 && ch <= 126 && ch != '/' && ch != '\\') {
      if (ch >= 'a' && ch <= 'z') ch = uint8_t(ch - 'a' + 'A');
      console::GotoXY(cell++, row);
      console::WriteGlyph(ch);
      typed += char(ch);
    } else if (ch == 8 && !typed.empty()) {
      typed.pop_back();
      console::GotoXY(--cell, row);
      console::WriteGlyph(' ');
    } else if (ch == 27) {
      return;
    } else if (ch == 13) {
      name = typed;
      Blanks(column, row);
      CellText(column, row, name);
      return;
    }
  }
}

// UP and DOWN step the list for as long as the button is held on them.
void ScrollWhileHeld(PickerButton button, int column, int row, int step) {
  const ButtonShape& b = kButtons[button];
  DrawPickerButton(button, 0);
  MouseEvent event;
  for (;;) {
    PickerList.TopIndex += step;
    if (step > 0 && PickerList.TopIndex > PickerList.Count - 9) PickerList.TopIndex = PickerList.Count - 9;
    if (PickerList.TopIndex <= 0) PickerList.TopIndex = 1;
    ShowPickerList(column, row, PickerList.TopIndex);
    GetButtonRelease(kLeftButton, event);
    bool released = event.Count != 0;
    GetMouseState(event);
    // Held on the button: its frame counts too.
    bool held = g_x0 + b.x1 <= event.X && event.X <= g_x0 + b.x2 && g_y0 + b.y1 <= event.Y && event.Y <= g_y0 + b.y2;
    if (released || !held) break;
  }
  DrawPickerButton(button, 15);
}

}  // namespace

bool FileExists(std::string_view name) {
  if (name.empty()) return false;
  dos::File f;
  if (dos::OpenRead(name, f) != 0) return false;
  dos::Close(f);
  return true;
}

void FilePicker(int16_t column, int16_t row, std::string_view pattern, std::string& name) {
  MouseEvent event;
  // The click that opened the picker is not taken.
  GetButtonRelease(kLeftButton, event);
  GetButtonPress(kLeftButton, event);
  int x0 = 8 * column, y0 = 14 * row;
  g_x0 = x0;
  g_y0 = y0;
  name = "CANCEL";
  PickerList.TopIndex = 1;
  HideMouse();
  auto saved = std::make_unique<uint8_t[]>(graph::ImageSize(x0, y0 + 7, x0 + 205, y0 + 208));
  graph::GetImage(x0, y0 + 7, x0 + 205, y0 + 208, saved.get());
  DrawPickerDialog(x0, y0);
  BuildPickerList(pattern);
  ShowPickerList(column, row, 1);
  ShowMouse();
  for (bool done = false; !done;) {
    GetButtonRelease(kLeftButton, event);
    GetButtonPress(kLeftButton, event);
    if (event.Count == 0) continue;
    // The position now, not the one at the press.
    GetMouseState(event);
    int mx = event.X, my = event.Y;
    if (Inside(mx, my, kNameBox)) {
      HideMouse();
      TypedNameEntry(column + 3, row + 3, 15, name, 8);
      ShowMouse();
    }
    if (x0 + kListBox.x1 < mx && mx < x0 + kListBox.x2) {
      for (int k = 0; k <= 9; ++k) {
        const int top = kListBox.y1 + 1 + 14 * k;
        if (y0 + top < my && my < y0 + top + 15 && PickerList.TopIndex + k <= PickerList.Count) {
          ShowPickedName(column, row, PickerList.TopIndex + k);
          name = PickerList.Names[PickerList.TopIndex + k];
        }
      }
    }
    if (Inside(mx, my, kEnter)) {
      DrawPickerButton(kEnter, 0);
      done = true;
    }
    if (Inside(mx, my, kUp)) ScrollWhileHeld(kUp, column, row, +1);
    if (Inside(mx, my, kDown)) ScrollWhileHeld(kDown, column, row, -1);
    if (Inside(mx, my, kCancel)) {
      DrawPickerButton(kCancel, 0);
      name = "CANCEL";
      done = true;
    }
  }
  HideMouse();
  graph::PutImage(x0, y0 + 7, saved.get(), graph::CopyPut);
  saved.reset();
  GetButtonRelease(kLeftButton, event);
  GetButtonPress(kLeftButton, event);
}

}  // namespace shell
