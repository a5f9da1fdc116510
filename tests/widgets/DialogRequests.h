// The file dialog request the dialog tests play: the plug-in's IR save dialog with two types
// and the two-box panel of its template.
#pragma once

#include <string>
#include <vector>

#include "platform/FileDialog.h"

namespace widgets::testing {

inline plat::FileDialogRequest IrSaveRequest(const std::string& folder, intptr_t owner) {
  plat::FileDialogRequest r;
  r.Kind = plat::FileDialogKind::Save;
  r.Title = "Save Impulse Response";
  r.Types = {{"Wave Files (*.wav)", "*.wav"}, {"Float 64bit Files (*.f64)", "*.f64"}};
  r.TypeIndex = 2;
  r.InitialFolder = folder;
  r.Owner = owner;
  r.Panel.TemplateId = 101;
  r.Panel.Width = 232;
  r.Panel.Height = 26;
  r.Panel.Controls = {{1001, "BUTTON", "Normalize IR", 130, 0, 84, 13},
                      {1002, "BUTTON", "Save Session", 130, 12, 84, 13}};
  return r;
}

// The plug-in's six sample file types, the longest type list its dialogs show.
inline std::vector<plat::FileDialogType> SixSampleFileTypes() {
  return {{"Wave Files (*.wav)", "*.wav"},          {"Integer 8bit Files (*.i08)", "*.i08"},
          {"Integer 16bit Files (*.i16)", "*.i16"}, {"Integer 32bit Files (*.i32)", "*.i32"},
          {"Float 32bit Files (*.f32)", "*.f32"},   {"Float 64bit Files (*.f64)", "*.f64"}};
}

}  // namespace widgets::testing
