// The plug-in's own window as an LV2 X11 interface: the three pages inside the host's parent
// window, driven by the host's idle() calls.
//
// The interface needs the instance itself (instance-access): the window is made on the running
// plug-in, as the stand-in host's window is, and shows its live run (progress, graphs, levels),
// which no port carries. While the window is open every operation on the plug-in runs on the
// host's UI thread, inside idle(), holding the wrapper's operations mutex: the wrapper's control
// thread and the host's other threads (state, activation) hand their work over through a relay
// window and wait. A setting changed in the page
// reaches the host's port through the UI's write function; a port changed by the host reaches
// the plug-in through run() and the control step, and the page follows the plug-in. The
// window's Play / Stop button writes the host's play port the same way.
#include "platform/Platform.h"
#include "plugin/PlugIn.h"
#include "ui/DlgKORB.h"
#include "widgets/FileDialogWnd.h"

#include "lv2/Wrapper.h"

#include <lv2/data-access/data-access.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace quellin::lv2 {
namespace {

constexpr const char* RelayClass = "ZR_LV2RELAY_Quellin";
constexpr uint32_t kMsgOperate = plat::MsgApp + 0x300;

// The host opens the window when the user asks for it: instances make none of their own.
const bool kOnDemand = [] {
  PlugInWindowsOnDemand = true;
  return true;
}();

intptr_t RelayProc(plat::Wnd w, uint32_t msg, intptr_t wParam, intptr_t lParam) {
  if (msg == kMsgOperate) {
    // Inside idle(), which holds the operations mutex.
    (*reinterpret_cast<const std::function<void()>*>(lParam))();
    return 1;
  }
  return plat::DefWindowProc(w, msg, wParam, lParam);
}

const void* Feature(const LV2_Feature* const* features, const char* uri) {
  for (int i = 0; features && features[i]; ++i)
    if (std::strcmp(features[i]->URI, uri) == 0) return features[i]->data;
  return nullptr;
}

class Ui final : public UiLink {
 public:
  Ui(Wrapper& w, LV2UI_Write_Function write, LV2UI_Controller controller)
      : Plugin(w), Write(write), Controller(controller) {}

  bool Run(const std::function<void()>& op) override {
    return plat::SendMessage(Relay, kMsgOperate, 0, reinterpret_cast<intptr_t>(&op)) == 1;
  }

  void PortChanged(uint32_t port, float value) override {
    if (Write) Write(Controller, port, sizeof(float), 0, &value);
  }

  bool OnWindowThread() const override { return plat::OnWindowThread(); }

  // Under the operations mutex, on the host's UI thread.
  bool Open(uintptr_t parentXid) {
    plat::ClassInfo relay{RelayClass, &RelayProc, 0, plat::Cursor::Arrow, nullptr};
    if (!plat::IsClassRegistered(RelayClass)) plat::RegisterWindowClass(relay);
    Relay = plat::CreateWindow(0, RelayClass, "", plat::StylePopup, 0, 0, 1, 1, nullptr, 0, 0);
    Parent = plat::WrapNativeWindow(parentXid);
    PlugIn& plugin = *PlugIn::From(Plugin.EffectOf());
    // The host shows the window alone: its Play / Stop button writes the host's play port, as
    // the host's own control would, so the host sees the run it starts.
    ui::PlayControl play;
    if (Write)
      play = [this](bool on) { PortChanged(static_cast<uint32_t>(PortIndex(PortKind::Play)), on ? 1.0f : 0.0f); };
    plugin.AttachView(ui::MakeEmbeddedWindow(plugin, plat::ToValue(Parent), std::move(play)));
    if (!Relay || !Parent || !plugin.View) return false;
    Window = plat::FromValue(plugin.View->WindowHandle());
    plat::ShowWindow(Window, true);
    return true;
  }

  // Under the operations mutex, on the host's UI thread.
  void Close() {
    if (Plugin.EffectOf()) PlugIn::From(Plugin.EffectOf())->DetachView();
    Window = nullptr;
    if (Relay) plat::DestroyWindow(Relay);
    if (Parent) plat::DestroyWindow(Parent);
    Relay = Parent = nullptr;
  }

  Wrapper& Plugin;
  LV2UI_Write_Function Write;
  LV2UI_Controller Controller;
  plat::Wnd Relay = nullptr, Parent = nullptr, Window = nullptr;
};

struct Instance {
  Wrapper* Plugin = nullptr;
  std::shared_ptr<Ui> Link;
  bool Acquired = false;
};

// The instances with an open window. One pump of the window system runs the work of every open
// window (its pages, its relay), so whoever pumps holds the operations mutex of each, taken in
// one order (by address) so that two pumps cannot wait for each other.
std::mutex OpenLock;
std::vector<Wrapper*> OpenWindows;

class AllOperations {
 public:
  AllOperations() {
    {
      std::lock_guard<std::mutex> g(OpenLock);
      for (Wrapper* w : OpenWindows) Held.push_back(&w->Operations());
    }
    std::sort(Held.begin(), Held.end());
    Held.erase(std::unique(Held.begin(), Held.end()), Held.end());
    for (std::mutex* m : Held) m->lock();
  }
  ~AllOperations() {
    for (auto it = Held.rbegin(); it != Held.rend(); ++it) (*it)->unlock();
  }
  AllOperations(const AllOperations&) = delete;
  AllOperations& operator=(const AllOperations&) = delete;

 private:
  std::vector<std::mutex*> Held;
};

// The on-screen file dialogs, while any window is open (without them a dialog is cancelled at
// once): owned by the plug-in's window, which they disable, and standing by the host's window.
std::shared_ptr<widgets::InteractiveFileDialogs> Dialogs;

void SetOpen(Wrapper* w, bool open) {
  std::lock_guard<std::mutex> g(OpenLock);
  OpenWindows.erase(std::remove(OpenWindows.begin(), OpenWindows.end(), w), OpenWindows.end());
  if (open) OpenWindows.push_back(w);
  if (!OpenWindows.empty() && !Dialogs) Dialogs = widgets::InstallInteractiveFileDialogs();
  if (OpenWindows.empty() && Dialogs) {
    plat::SetFileDialogProvider(nullptr);
    Dialogs.reset();
  }
}

// Before a window goes: its open dialogs end as cancelled (the last window's: every dialog), and
// their callers, waiting on the window system's own stacks, finish with the window still there.
void EndDialogsOf(Instance* inst) {
  const plat::Wnd window = inst->Link->Window;
  bool last = false;
  {
    std::lock_guard<std::mutex> g(OpenLock);
    last = OpenWindows.size() == 1 && OpenWindows.front() == inst->Plugin;
  }
  if (!Dialogs || !window) return;
  const plat::Wnd owner = last ? nullptr : window;
  Dialogs->CloseDialogs(window);
  if (last) Dialogs->CloseDialogs(nullptr);
  // One round lets every cancelled dialog's caller finish (one that asks again for this window
  // is answered at once); the bound keeps a caller that never ends from holding the host.
  for (int round = 0; round < 100 && Dialogs->HasDialogs(owner); ++round) {
    AllOperations all;
    plat::ServeUntilIdle();
  }
}

void Cleanup(LV2UI_Handle handle) {
  auto* inst = static_cast<Instance*>(handle);
  if (inst->Link) {
    EndDialogsOf(inst);
    // The control thread stops handing steps over before the window goes; a step it handed over
    // already is answered (as not run) by the pump after the relay is gone.
    inst->Plugin->SetUi(nullptr);
    {
      std::lock_guard<std::mutex> own(inst->Plugin->Operations());
      SetOpen(inst->Plugin, false);
      inst->Link->Close();
    }
    AllOperations all;
    plat::ServeUntilIdle();
  }
  inst->Link.reset();
  if (inst->Acquired) plat::Release();
  delete inst;
}

LV2UI_Handle Instantiate(const LV2UI_Descriptor*, const char*, const char*, LV2UI_Write_Function write,
                         LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features) {
  const auto parent = reinterpret_cast<uintptr_t>(Feature(features, LV2_UI__parent));
  auto* plugin = static_cast<Wrapper*>(const_cast<void*>(Feature(features, LV2_INSTANCE_ACCESS_URI)));
  if (!parent || !plugin || !plugin->EffectOf() || !Feature(features, LV2_DATA_ACCESS_URI)) return nullptr;
  (void)kOnDemand;
  auto inst = std::make_unique<Instance>();
  inst->Plugin = plugin;
  try {
    // The window system's own connection to the host's display.
    if (!plat::Acquire(plat::BackendKind::X11)) return nullptr;
    inst->Acquired = true;
    auto link = std::make_shared<Ui>(*plugin, write, controller);
    bool opened = false;
    {
      // The link is in place before the lock is let go: an operation that waited for the lock
      // then hands itself over to the window thread instead of running beside the new window.
      std::lock_guard<std::mutex> g(plugin->Operations());
      opened = link->Open(parent);
      if (opened) {
        SetOpen(plugin, true);
        plugin->SetUi(link);
      }
    }
    inst->Link = link;
    if (!opened) {
      Cleanup(inst.release());
      return nullptr;
    }
    if (widget) *widget = reinterpret_cast<LV2UI_Widget>(plat::NativeWindowOf(link->Window));
    if (const auto* resize = static_cast<const LV2UI_Resize*>(Feature(features, LV2_UI__resize))) {
      const plat::Rect r = plat::GetClientRect(link->Window);
      resize->ui_resize(resize->handle, r.Width(), r.Height());
    }
  } catch (...) {
    Cleanup(inst.release());
    return nullptr;
  }
  return inst.release();
}

// The settings reach the page through the plug-in: nothing to do with the host's port events.
void PortEvent(LV2UI_Handle, uint32_t, uint32_t, uint32_t, const void*) {}

// The window system's work runs on stacks of its own: a dialog's modal loop waits there, and
// idle() returns to the host, whose own window goes on; the dialog and the windows are served
// by the following calls, and the dialog's caller goes on in the call that sees it end.
int Idle(LV2UI_Handle handle) {
  (void)handle;
  AllOperations all;
  plat::ServeUntilIdle();
  return 0;
}

int Show(LV2UI_Handle handle) {
  auto* inst = static_cast<Instance*>(handle);
  std::lock_guard<std::mutex> g(inst->Plugin->Operations());
  plat::ShowWindow(inst->Link->Window, true);
  return 0;
}

int Hide(LV2UI_Handle handle) {
  auto* inst = static_cast<Instance*>(handle);
  std::lock_guard<std::mutex> g(inst->Plugin->Operations());
  plat::ShowWindow(inst->Link->Window, false);
  return 0;
}

const LV2UI_Idle_Interface IdleInterface = {&Idle};
const LV2UI_Show_Interface ShowInterface = {&Show, &Hide};

const void* ExtensionData(const char* uri) {
  if (std::strcmp(uri, LV2_UI__idleInterface) == 0) return &IdleInterface;
  if (std::strcmp(uri, LV2_UI__showInterface) == 0) return &ShowInterface;
  return nullptr;
}

const LV2UI_Descriptor Descriptor = {UiUri, &Instantiate, &Cleanup, &PortEvent, &ExtensionData};

}  // namespace
}  // namespace quellin::lv2

extern "C" __attribute__((visibility("default"))) const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index) {
  return index == 0 ? &quellin::lv2::Descriptor : nullptr;
}
