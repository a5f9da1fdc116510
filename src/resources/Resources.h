// The plug-in's own resources: pictures (bitmaps, the PNG image, the icon) and dialog templates,
// found by resource number. The pictures are embedded into the library at build time; the
// dialog templates are plain tables of controls (DialogTemplates.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

namespace res {

// Resource numbers the plug-in uses.
enum : int {
  IdDialogSaveIr = 9,
  IdDialogSaveSession = 101,
  IdDialogLoadSession = 118,
  IdBitmapStripInput = 106,     // input channel strip background, 48 x 132
  IdPngThumb = 107,             // fader thumb, 11 x 20, PNG with alpha
  IdBitmapFaderTrack = 108,     // fader track, 14 x 114
  IdBitmapChannelButton = 110,  // three states of 19 x 20
  IdBitmapStripOutput = 111,    // output channel strip background, 48 x 132
  IdBitmapLamp = 112,           // busy lamp, two frames of 36 x 26
  IdBitmapStartButton = 116,    // start button, two frames of 44 x 32
  IdBitmapSwitch = 119,         // switch, two frames of 60 x 16
  IdIcon = 120,                 // window icon, 32 x 32
};

enum class Type : int { Bitmap, Png, Icon };

// Type names as the widgets give them ("PNG" for the PNG image; anything else is a bitmap).
Type TypeFromName(const char* name);

// An instance whose resources are searched; the plug-in has one (ThisModule()).
struct Module;
const Module* ThisModule();

struct Resource {
  const unsigned char* data = nullptr;  // the stored bytes (every picture is PNG-encoded)
  size_t size = 0;
};

// Finds a resource by number and type in the module; false when missing.
bool Find(const Module* module, int id, Type type, Resource* out);

// ---- Dialog templates ----
// A control of a dialog panel: its class ("BUTTON", "STATIC", "EDIT", "COMBOBOX", ...), its
// id, its text, its rectangle in dialog units of the panel and its style bits (the dialog's own
// style words, kept as given).
struct DialogControl {
  const char* className;
  int id;
  const char* text;
  int x, y, width, height;
  uint32_t style;
};

struct DialogTemplate {
  int id;
  const char* title;
  int x, y, width, height;
  uint32_t style;
  const DialogControl* controls;
  int controlCount;
};

// The plug-in's dialog templates, defined in DialogTemplates.cpp.
extern const DialogTemplate kDialogTemplates[];
extern const int kDialogTemplateCount;

// The template with that resource number, or null.
inline const DialogTemplate* FindDialogTemplate(int id) {
  for (int i = 0; i < kDialogTemplateCount; ++i)
    if (kDialogTemplates[i].id == id) return &kDialogTemplates[i];
  return nullptr;
}

}  // namespace res
