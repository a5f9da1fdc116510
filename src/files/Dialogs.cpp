// Modal file dialogs of the plug-in.
#include "files/Dialogs.h"

#include "plugin/PlugIn.h"
#include "resources/Resources.h"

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

plat::FileDialogResult RunModalFileDialog(PlugIn& plugin, plat::FileDialogRequest request) {
  if (plugin.View) request.Owner = plugin.View->WindowHandle();
  plugin.CallHost(HostModalDialog, 0, 0);
  plat::FileDialogResult result = plat::ShowFileDialog(request);
  plugin.CallHost(HostModalDialog, 1, 0);
  return result;
}
