// The widget pattern's window classes: one class per widget kind, registered by the first live
// widget of the kind and unregistered by the last, and the pictures the widgets load by number.
#pragma once

#include <cstdint>

#include "platform/Platform.h"

namespace widgets {

inline constexpr const char* kBaseWndClass = "ZR_MYBASEWND_Quellin";
inline constexpr const char* kFrameWndClass = "ZR_MYFRAMEWND_Quellin";
inline constexpr const char* kBtnWndClass = "ZR_MYBTNWND_Quellin";
inline constexpr const char* kSliderClass = "ZR_SLIDERFX_Quellin";
inline constexpr const char* kSliderPngClass = "ZR_SLIDERPNGFX_Quellin";
inline constexpr const char* kGridWinClass = "ZR_GRIDWIN_Quellin";
inline constexpr const char* kTextLineClass = "ZR_TEXTLINEFX_Quellin";
inline constexpr const char* kProgressBarClass = "ZR_PROGRESSBAR_Quellin";
inline constexpr const char* kGraph2DClass = "ZR_MYGRAPH2D_Quellin";
inline constexpr const char* kLegendClass = "ZR_MYLEGEND_Quellin";

// The style a widget's window gets unless its creator passes one.
constexpr uint32_t kDefaultWidgetStyle =
    plat::StyleChild | plat::StyleVisible | plat::StyleClipSiblings | plat::StyleClipChildren;

// Counts one more live widget of the class and registers the class (double clicks, redraw on
// resize, arrow cursor, the plug-in's icon) when needed. A class that is already registered is
// taken as it is. False when the class neither exists nor can be registered; nothing is
// counted then.
bool AcquireWindowClass(const char* name, plat::WndProc proc);
// Counts one widget less; the last one unregisters the class.
void ReleaseWindowClass(const char* name);
// Live widgets of the class, as counted.
int LiveWidgets(const char* name);

// A BITMAP resource of the plug-in by number; false (and *out left invalid) when missing.
bool LoadBitmapResource(int id, plat::Surface* out);

}  // namespace widgets
