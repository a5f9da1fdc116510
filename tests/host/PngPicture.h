// A PNG picture read back with cairo for the tests to look at its pixels.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <string>
#include <vector>

namespace hosttest {

struct Picture {
  int Width = 0, Height = 0;
  std::vector<uint32_t> Pixels;  // 0xAARRGGBB
  uint32_t At(int x, int y) const { return Pixels[static_cast<size_t>(y * Width + x)]; }
  int Count(uint32_t color) const {
    int n = 0;
    for (uint32_t p : Pixels) n += p == color;
    return n;
  }
};

// An empty picture when the file cannot be read as a PNG.
inline Picture LoadPng(const std::string& path) {
  Picture p;
  cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
  if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
    p.Width = cairo_image_surface_get_width(s);
    p.Height = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    for (int y = 0; y < p.Height; ++y)
      for (int x = 0; x < p.Width; ++x)
        p.Pixels.push_back(*reinterpret_cast<const uint32_t*>(data + y * stride + 4 * x));
  }
  cairo_surface_destroy(s);
  return p;
}

}  // namespace hosttest
