// Per-kind window class registration with a process-wide count of live widgets.
#include "widgets/WidgetClass.h"

#include <map>
#include <string>

#include "resources/Resources.h"

namespace widgets {

namespace {

// Widgets live on the window thread only, so the counts need no lock.
std::map<std::string, int>& Counts() {
  static std::map<std::string, int> counts;
  return counts;
}

bool LoadPicture(int id, res::Type type, plat::Surface* out) {
  res::Resource r;
  if (!out || !res::Find(res::ThisModule(), id, type, &r)) return false;
  return out->DecodePng(r.data, r.size);
}

}  // namespace

bool AcquireWindowClass(const char* name, plat::WndProc proc) {
  if (!name || !proc) return false;
  if (plat::IsClassRegistered(name)) {
    ++Counts()[name];
    return true;
  }
  plat::Surface icon;
  LoadPicture(res::IdIcon, res::Type::Icon, &icon);
  plat::ClassInfo info;
  info.name = name;
  info.proc = proc;
  info.style = plat::ClassDblClks | plat::ClassHRedraw | plat::ClassVRedraw;
  info.cursor = plat::Cursor::Arrow;
  info.icon = icon.Valid() ? &icon : nullptr;
  if (!plat::RegisterWindowClass(info) && !plat::IsClassRegistered(name)) return false;
  // The class was gone (the window system was shut down under older widgets): count afresh.
  Counts()[name] = 1;
  return true;
}

void ReleaseWindowClass(const char* name) {
  if (!name) return;
  auto it = Counts().find(name);
  if (it == Counts().end()) return;
  if (--it->second <= 0) {
    Counts().erase(it);
    plat::UnregisterWindowClass(name);
  }
}

int LiveWidgets(const char* name) {
  if (!name) return 0;
  auto it = Counts().find(name);
  return it == Counts().end() ? 0 : it->second;
}

bool LoadBitmapResource(int id, plat::Surface* out) { return LoadPicture(id, res::Type::Bitmap, out); }

}  // namespace widgets
