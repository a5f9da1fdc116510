// Build-time program that draws the plug-in's pictures (channel strips, fader track and thumb,
// buttons, lamp, switch, icon) with cairo, encodes each as PNG and writes them out as a C++
// source of byte arrays under their resource numbers. Run by the build; usage:
//   DrawPictures <output.cpp> [folder for a copy of each PNG]
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using ContextPtr = std::unique_ptr<cairo_t, ContextDeleter>;

void Rgb(cairo_t* cr, int rgb, double alpha = 1.0) {
  cairo_set_source_rgba(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0,
                        (rgb & 0xFF) / 255.0, alpha);
}

void Box(cairo_t* cr, double x, double y, double w, double h, int rgb) {
  Rgb(cr, rgb);
  cairo_rectangle(cr, x, y, w, h);
  cairo_fill(cr);
}

void VerticalGradient(cairo_t* cr, double x, double y, double w, double h, int top, int bottom) {
  cairo_pattern_t* p = cairo_pattern_create_linear(0, y, 0, y + h);
  cairo_pattern_add_color_stop_rgb(p, 0, ((top >> 16) & 0xFF) / 255.0, ((top >> 8) & 0xFF) / 255.0,
                                   (top & 0xFF) / 255.0);
  cairo_pattern_add_color_stop_rgb(p, 1, ((bottom >> 16) & 0xFF) / 255.0,
                                   ((bottom >> 8) & 0xFF) / 255.0, (bottom & 0xFF) / 255.0);
  cairo_set_source(cr, p);
  cairo_rectangle(cr, x, y, w, h);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
}

// A sunken well: dark inside, a shadow line above and left, a light line below and right.
void Well(cairo_t* cr, int x0, int y0, int x1, int y1, int inside) {
  Box(cr, x0, y0, x1 - x0 + 1, y1 - y0 + 1, inside);
  Box(cr, x0 - 1, y0 - 1, x1 - x0 + 3, 1, 0x4A4949);
  Box(cr, x0 - 1, y0 - 1, 1, y1 - y0 + 3, 0x4A4949);
  Box(cr, x0 - 1, y1 + 1, x1 - x0 + 3, 1, 0xA9A8A8);
  Box(cr, x1 + 1, y0 - 1, 1, y1 - y0 + 3, 0xA9A8A8);
}

void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

// Channel strip: a panel with the meter well (8,7)-(17,96), a scale beside it, the fader's
// place at (22,1)-(35,115) and a stripe of the strip's own colour at the foot.
void Strip(cairo_t* cr, int accent) {
  VerticalGradient(cr, 0, 0, 48, 132, 0x9A9999, 0x7A7979);
  Box(cr, 0, 0, 48, 1, 0xB0AFAF);
  Box(cr, 0, 131, 48, 1, 0x5E5D5D);
  Box(cr, 47, 0, 1, 132, 0x5E5D5D);
  Well(cr, 8, 7, 17, 96, 0x252525);
  // Scale marks every 12 dB over the lower eight ninths, the 0 dB line at one ninth.
  const int h = 96 - 7 + 1;
  for (int db = 0; db <= 96; db += 12) {
    const int y = 96 - static_cast<int>(std::floor((96 - db) * (h * 8.0 / 9.0) / 96.0));
    Box(cr, 19, y, db % 24 == 0 ? 3 : 2, 1, 0xD8D7D7);
  }
  Box(cr, 4, 96 - h * 8 / 9, 3, 1, 0xE05050);
  Box(cr, 2, 126, 44, 4, accent);
}

void FaderTrack(cairo_t* cr) {
  VerticalGradient(cr, 0, 0, 14, 114, 0x8E8D8D, 0x7E7D7D);
  Well(cr, 6, 8, 7, 105, 0x161616);
  for (int y = 8; y <= 105; y += 8) Box(cr, 1, y, 3, 1, 0xA9A8A8);
}

void Thumb(cairo_t* cr) {
  RoundedRect(cr, 0.5, 0.5, 10, 19, 3);
  cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, 20);
  cairo_pattern_add_color_stop_rgb(p, 0, 0.93, 0.93, 0.93);
  cairo_pattern_add_color_stop_rgb(p, 0.5, 0.72, 0.72, 0.72);
  cairo_pattern_add_color_stop_rgb(p, 1, 0.55, 0.55, 0.55);
  cairo_set_source(cr, p);
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(p);
  Rgb(cr, 0x303030);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  Box(cr, 2, 9, 7, 2, 0x202020);
}

// Channel selection button: unavailable (dark), selected (lit), available (plain).
void ChannelButtons(cairo_t* cr) {
  const int faces[3] = {0x5A5959, 0x9BD35A, 0xC1C0C0};
  for (int i = 0; i < 3; ++i) {
    const double x = 19.0 * i;
    Box(cr, x, 0, 19, 20, 0x858484);
    RoundedRect(cr, x + 1.5, 1.5, 16, 17, 3);
    Rgb(cr, faces[i]);
    cairo_fill_preserve(cr);
    Rgb(cr, 0x3C3B3B);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    Box(cr, x + 4, 4, 11, 1, i == 0 ? 0x6E6D6D : 0xF0F0F0);
  }
}

// Busy lamp: out, then lit.
void Lamp(cairo_t* cr) {
  for (int i = 0; i < 2; ++i) {
    const double x = 36.0 * i;
    Box(cr, x, 0, 36, 26, 0x858484);
    RoundedRect(cr, x + 2.5, 2.5, 31, 21, 4);
    Rgb(cr, 0x3C3B3B);
    cairo_fill(cr);
    cairo_arc(cr, x + 18, 13, 7, 0, 2 * M_PI);
    if (i == 0) {
      Rgb(cr, 0x5E2020);
    } else {
      cairo_pattern_t* p = cairo_pattern_create_radial(x + 16, 11, 1, x + 18, 13, 7);
      cairo_pattern_add_color_stop_rgb(p, 0, 1.0, 0.85, 0.75);
      cairo_pattern_add_color_stop_rgb(p, 1, 0.90, 0.15, 0.10);
      cairo_set_source(cr, p);
      cairo_fill_preserve(cr);
      cairo_pattern_destroy(p);
      Rgb(cr, 0xFF3020, 0.0);
    }
    cairo_fill(cr);
  }
}

// Start button: up, then pressed in.
void StartButton(cairo_t* cr) {
  for (int i = 0; i < 2; ++i) {
    const double x = 44.0 * i;
    Box(cr, x, 0, 44, 32, 0x858484);
    RoundedRect(cr, x + 1.5, 1.5, 41, 29, 5);
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, 32);
    const double a = i == 0 ? 0.86 : 0.62, b = i == 0 ? 0.62 : 0.80;
    cairo_pattern_add_color_stop_rgb(p, 0, a, a, a);
    cairo_pattern_add_color_stop_rgb(p, 1, b, b, b);
    cairo_set_source(cr, p);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(p);
    Rgb(cr, 0x3C3B3B);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    // A play triangle, one pixel lower when pressed.
    const double d = i;
    cairo_move_to(cr, x + 17 + d, 9 + d);
    cairo_line_to(cr, x + 29 + d, 16 + d);
    cairo_line_to(cr, x + 17 + d, 23 + d);
    cairo_close_path(cr);
    Rgb(cr, 0x3E7A2A);
    cairo_fill(cr);
  }
}

// Switch: off (knob left), on (knob right, lit).
void Switch(cairo_t* cr) {
  for (int i = 0; i < 2; ++i) {
    const double x = 60.0 * i;
    Box(cr, x, 0, 60, 16, 0x858484);
    RoundedRect(cr, x + 1.5, 1.5, 57, 13, 6);
    Rgb(cr, i == 0 ? 0x5A5959 : 0x7FB84A);
    cairo_fill_preserve(cr);
    Rgb(cr, 0x3C3B3B);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    RoundedRect(cr, x + (i == 0 ? 3 : 31), 3, 26, 10, 4);
    Rgb(cr, 0xE6E5E5);
    cairo_fill(cr);
  }
}

// Window icon: an impulse response over a dark square.
void Icon(cairo_t* cr) {
  RoundedRect(cr, 0.5, 0.5, 31, 31, 5);
  Rgb(cr, 0x2E3440);
  cairo_fill(cr);
  Rgb(cr, 0x9BD35A);
  cairo_set_line_width(cr, 1.5);
  cairo_move_to(cr, 3, 20);
  for (int i = 0; i <= 26; ++i) {
    const double t = i / 26.0;
    const double y = 20 - 14 * std::exp(-6 * t) * std::cos(14 * t);
    cairo_line_to(cr, 4 + i, y);
  }
  cairo_stroke(cr);
  Box(cr, 3, 26, 26, 1, 0x8F8E8E);
}

struct Picture {
  int id;
  const char* type;  // "BITMAP", "PNG" or "ICON"
  const char* file;
  int width, height;
  bool opaque;
  std::function<void(cairo_t*)> draw;
};

bool Encode(cairo_surface_t* s, std::vector<unsigned char>* out) {
  auto writer = [](void* closure, const unsigned char* data, unsigned int length) {
    auto* v = static_cast<std::vector<unsigned char>*>(closure);
    v->insert(v->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
  };
  return cairo_surface_write_to_png_stream(s, writer, out) == CAIRO_STATUS_SUCCESS;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s output.cpp [png folder]\n", argv[0]);
    return 2;
  }
  const std::vector<Picture> pictures = {
      {106, "BITMAP", "strip_input.png", 48, 132, true, [](cairo_t* c) { Strip(c, 0x6FA0C8); }},
      {107, "PNG", "thumb.png", 11, 20, false, Thumb},
      {108, "BITMAP", "fader_track.png", 14, 114, true, FaderTrack},
      {110, "BITMAP", "channel_button.png", 57, 20, true, ChannelButtons},
      {111, "BITMAP", "strip_output.png", 48, 132, true, [](cairo_t* c) { Strip(c, 0xC88A4F); }},
      {112, "BITMAP", "lamp.png", 72, 26, true, Lamp},
      {116, "BITMAP", "start_button.png", 88, 32, true, StartButton},
      {119, "BITMAP", "switch.png", 120, 16, true, Switch},
      {120, "ICON", "icon.png", 32, 32, false, Icon},
  };

  std::string out =
      "// Generated by the build from the picture drawer; do not edit.\n"
      "#include \"resources/Pictures.h\"\n\nnamespace res::pictures {\n\nnamespace {\n\n";
  std::string table = "}  // namespace\n\nconst Entry kEntries[] = {\n";
  for (const Picture& p : pictures) {
    SurfacePtr s(cairo_image_surface_create(p.opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32,
                                            p.width, p.height));
    ContextPtr cr(cairo_create(s.get()));
    if (!p.opaque) {
      cairo_set_operator(cr.get(), CAIRO_OPERATOR_CLEAR);
      cairo_paint(cr.get());
      cairo_set_operator(cr.get(), CAIRO_OPERATOR_OVER);
    }
    p.draw(cr.get());
    cr.reset();
    cairo_surface_flush(s.get());
    std::vector<unsigned char> png;
    if (!Encode(s.get(), &png)) {
      std::fprintf(stderr, "cannot encode picture %d\n", p.id);
      return 1;
    }
    if (argc > 2) {
      const std::string path = std::string(argv[2]) + "/" + p.file;
      cairo_surface_write_to_png(s.get(), path.c_str());
    }
    const std::string name = "kPicture" + std::to_string(p.id);
    out += "const unsigned char " + name + "[] = {";
    for (size_t i = 0; i < png.size(); ++i) {
      if (i % 20 == 0) out += "\n ";
      out += " " + std::to_string(png[i]) + ",";
    }
    out += "\n};\n\n";
    const int type = std::string(p.type) == "BITMAP" ? 0 : std::string(p.type) == "PNG" ? 1 : 2;
    table += "    {" + std::to_string(p.id) + ", " + std::to_string(type) + ", " + name +
             ", sizeof " + name + "},\n";
  }
  table += "};\nconst int kEntryCount = " +
           std::to_string(pictures.size()) + ";\n";
  out += table + "\n}  // namespace res::pictures\n";

  FILE* f = std::fopen(argv[1], "wb");
  if (!f) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  return std::fclose(f) == 0 && ok ? 0 : 1;
}
