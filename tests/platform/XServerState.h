// What a test reads from outside the code it checks: one pixel of an X window as the server holds
// it, a window's children there (through a connection of the test's own), and how many entries a
// folder of /proc/self has (open descriptors, threads).
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>

#include <vector>

// 0x00RRGGBB; 0xDEAD when it cannot be read.
inline unsigned long PixelAt(::Display* d, Window win, int x, int y) {
  XImage* img = XGetImage(d, win, x, y, 1, 1, AllPlanes, ZPixmap);
  if (!img) return 0xDEAD;
  const unsigned long p = XGetPixel(img, 0, 0) & 0xFFFFFF;
  XDestroyImage(img);
  return p;
}

inline std::vector<Window> ChildrenOf(::Display* d, Window w) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned n = 0;
  std::vector<Window> out;
  if (XQueryTree(d, w, &root, &parent, &children, &n)) out.assign(children, children + n);
  if (children) XFree(children);
  return out;
}

inline int EntriesIn(const char* folder) {
  int n = 0;
  if (DIR* d = opendir(folder)) {
    while (readdir(d)) ++n;
    closedir(d);
  }
  return n;
}
