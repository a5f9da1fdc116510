// The picture of a measured response: a plain top-level window holding the plug-in's graph on
// the current backend, set up and fed as the real-time page does, and its pixels as a PNG.
#include "ResponsePlot.h"

#include "graph/ImpulseResponseGraph.h"
#include "graph/QuellinGraph2D.h"
#include "platform/Platform.h"

namespace quellin::host {

namespace {

constexpr const char* kHolderClass = "QuellinHostPlot";

intptr_t HolderProc(plat::Wnd w, uint32_t msg, intptr_t wParam, intptr_t lParam) {
  return plat::DefWindowProc(w, msg, wParam, lParam);
}

}  // namespace

bool WriteResponsePlot(const std::string& path, const std::vector<double>& response, int sampleRate,
                       double fullScale, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (response.empty()) return fail("there is no response to draw");
  if (!plat::IsClassRegistered(kHolderClass)) {
    plat::ClassInfo info;
    info.name = kHolderClass;
    info.proc = &HolderProc;
    if (!plat::RegisterWindowClass(info)) return fail("cannot register the picture's window class");
  }
  const int width = graph::kImpulseResponseGraphWidth, height = graph::kImpulseResponseGraphHeight;
  plat::Wnd holder = plat::CreateWindow(0, kHolderClass, "IR", plat::StylePopup | plat::StyleVisible, 0, 0, width,
                                        height, nullptr, 0, 0);
  if (!holder) return fail("cannot create the picture's window");
  plat::Surface picture;
  {
    const int n = static_cast<int>(response.size());
    graph::QuellinGraph2D g(nullptr, 0xFFFFFFFF, holder, 0, 0, width, height, "graphIR");
    // As after a run: the page's look, the "IR" set the start made (its message hidden), and the
    // refresh that shows the response.
    graph::SetUpImpulseResponseGraph(g, n, sampleRate, fullScale);
    graph::StartImpulseResponseSet(g, n, sampleRate, fullScale);
    g.ShowMessage(0);
    graph::ShowImpulseResponse(g, response.data(), n, sampleRate);
    plat::PumpUntilIdle();
    if (!g.GetWnd() || !plat::Snapshot(holder, &picture)) {
      plat::DestroyWindow(holder);
      return fail("the graph could not be drawn");
    }
  }
  plat::DestroyWindow(holder);
  plat::UnregisterWindowClass(kHolderClass);
  if (!picture.WritePng(path.c_str())) return fail("cannot write " + path);
  return true;
}

}  // namespace quellin::host
