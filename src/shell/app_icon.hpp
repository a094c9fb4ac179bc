#pragma once
// The program's icon, compiled in: the PNG renderings of config/icons at the sizes the window
// hands to the window manager (tools/embed-icon generates the table).
#include <span>

namespace corvane::shell {

struct AppIconImage {
  unsigned size;  // width and height in pixels
  std::span<const unsigned char> png;
};

// Smallest first.
std::span<const AppIconImage> app_icon_images();

}  // namespace corvane::shell
