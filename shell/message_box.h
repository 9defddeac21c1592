#pragma once
// The shell's only way of telling the user something outside the InfoPanel: a
// two-line box in the middle of the PictureArea for a fixed time, after which the
// screen is exactly as it was.
#include <cstdint>
#include <string_view>

namespace shell {

void MessageBox(std::string_view title, std::string_view text, uint16_t duration_ms);

constexpr uint16_t kMessageTime_ms = 2000;

}  // namespace shell
