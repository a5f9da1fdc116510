// Installs the window maker, so that every instance makes its window at construction, as the
// stand-in host expects. A library that opens the window on demand (the LV2 interface) leaves
// this file out and attaches the window itself.
#include "ui/DlgKORB.h"

namespace ui {
namespace {

const bool kInstalled = [] {
  MakePlugInView = &MakeWindow;
  return true;
}();

}  // namespace
}  // namespace ui
