// Modal file dialogs of the plug-in.
#include "files/Dialogs.h"

#include <filesystem>
#include <mutex>
#include <system_error>

#include "files/Paths.h"
#include "plugin/PlugIn.h"
#include "resources/Resources.h"
#include "system/UserFolders.h"

plat::FileDialogPanel PanelFromTemplate(int id) {
  plat::FileDialogPanel panel;
  const res::DialogTemplate* t = res::FindDialogTemplate(id);
  if (!t) return panel;
  panel.TemplateId = t->id;
  panel.Width = t->width;
  panel.Height = t->height;
  for (int i = 0; i < t->controlCount; ++i) {
    const res::DialogControl& c = t->controls[i];
    plat::FileDialogControl control;
    control.Id = c.id;
    control.ClassName = c.className ? c.className : "";
    control.Text = c.text ? c.text : "";
    control.X = c.x;
    control.Y = c.y;
    control.Width = c.width;
    control.Height = c.height;
    panel.Controls.push_back(std::move(control));
  }
  return panel;
}

namespace {

// The folder of the last dialog confirmed in this process, where the next one without a path of
// its own opens (dialogs are shown from the window thread and the save thread).
std::mutex LastFolderLock;
std::string LastFolder;

// The folder of a path when it exists, or can be made as the plug-in's data folder; else empty.
std::string ExistingFolderOf(const std::string& path) {
  const PathParts parts = SplitPath(path);
  const std::string folder = parts.Drive + parts.Directory;
  if (folder.empty()) return {};
  sys::MakeDataFolderFor(path);
  std::error_code ec;
  return std::filesystem::is_directory(folder, ec) ? folder : std::string();
}

}  // namespace

plat::FileDialogResult RunModalFileDialog(PlugIn& plugin, plat::FileDialogRequest request,
                                          const std::string& currentPath) {
  // The save thread shows dialogs too, while the host may be opening or closing the window.
  request.Owner = plugin.WindowHandleNow();
  if (request.InitialFolder.empty()) {
    std::string last;
    {
      std::lock_guard<std::mutex> hold(LastFolderLock);
      last = LastFolder;
    }
    std::error_code ec;
    if (!last.empty() && !std::filesystem::is_directory(last, ec)) last.clear();
    const std::string own = currentPath.empty() ? std::string() : ExistingFolderOf(currentPath);
    const bool save = request.Kind == plat::FileDialogKind::Save;
    request.InitialFolder = save ? (own.empty() ? last : own) : (last.empty() ? own : last);
  }
  plugin.CallHost(HostModalDialog, 0, 0);
  plat::FileDialogResult result = plat::ShowFileDialog(request);
  plugin.CallHost(HostModalDialog, 1, 0);
  if (result.Confirmed && !result.Name.empty()) {
    const PathParts parts = SplitPath(result.Name);
    std::lock_guard<std::mutex> hold(LastFolderLock);
    if (!parts.Directory.empty()) LastFolder = parts.Drive + parts.Directory;
  }
  return result;
}
