#include "shell/message_box.h"

#include <memory>
#include <string>

#include "machine/console.h"
#include "machine/graph.h"
#include "shell/mouse_driver.h"
#include "shell/screen.h"

namespace shell {

void MessageBox(std::string_view title, std::string_view text, uint16_t duration_ms) {
  namespace graph = machine::graph;
  namespace console = machine::console;
  std::string t(title.substr(0, 255)), x(text.substr(0, 255));
  HideMouse();
  auto saved = std::make_unique<uint8_t[]>(graph::ImageSize(250, 150, 455, 190));
  graph::GetImage(250, 150, 455, 190, saved.get());
  ClearArea(250, 150, 455, 190);
  graph::SetColor(12);
  graph::Rectangle(250, 150, 455, 190);
  graph::Rectangle(252, 152, 453, 188);
  console::TextColor(15);
  // Glyphs only, and no wrapping onto the next row: a name with control codes
  // or of great length must not spread the text below the box.
  auto line = [](int row, const std::string& s) {
    console::GotoXY(33, row);
    for (unsigned char ch : std::string_view(s).substr(0, console::kColumns - 32)) console::WriteGlyph(ch);
    console::GotoXY(33, row);
    console::WriteLn();
  };
  line(12, t);
  line(13, x);
  // Nothing is read meanwhile: keys and clicks wait for whoever reads next.
  console::Delay(duration_ms);
  graph::PutImage(250, 150, saved.get(), graph::CopyPut);
  saved.reset();
  ShowMouse();
}

}  // namespace shell
