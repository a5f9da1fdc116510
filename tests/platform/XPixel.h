// One pixel of an X window as the server holds it (0x00RRGGBB), read through a connection of
// the test's own; 0xDEAD when it cannot be read.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

inline unsigned long PixelAt(::Display* d, Window win, int x, int y) {
  XImage* img = XGetImage(d, win, x, y, 1, 1, AllPlanes, ZPixmap);
  if (!img) return 0xDEAD;
  const unsigned long p = XGetPixel(img, 0, 0) & 0xFFFFFF;
  XDestroyImage(img);
  return p;
}
