// The plug-in's file dialogs as modal dialogs of the plug-in: the panel made from its dialog
// template, and the host told that a modal dialog is open around each one.
#pragma once

#include <string>

#include "platform/FileDialog.h"

class PlugIn;

// The panel of dialog template `id` (an empty panel when there is no such template).
plat::FileDialogPanel PanelFromTemplate(int id);

// Runs `request` as a modal dialog of the plug-in: HostModalDialog 0 before, 1 after. Unless the
// request names its folder, a save dialog opens in the folder of `currentPath` (the path it
// changes), an open dialog in the folder of the last dialog confirmed, else of `currentPath`.
plat::FileDialogResult RunModalFileDialog(PlugIn& plugin, plat::FileDialogRequest request,
                                          const std::string& currentPath = {});

// Flags of every save and open dialog of the plug-in: explorer style, read-only box hidden,
// working directory left unchanged, hook and panel; no overwrite prompt.
inline constexpr uint32_t PlugInDialogFlags =
    plat::FileDialogExplorer | plat::FileDialogHideReadOnly | plat::FileDialogNoChangeDir |
    plat::FileDialogEnableHook | plat::FileDialogEnableTemplate;
