// The picture of a measured response: a plain top-level window holding the plug-in's graph on
// the current backend, set up and fed as the real-time page does, and its pixels as a PNG.
#include "ResponsePlot.h"

#include "graph/ImpulseResponseGraph.h"
#include "graph/QuellinGraph2D.h"

namespace quellin::host {

namespace {

constexpr const char* kHolderClass = "QuellinHostPlot";

intptr_t HolderProc(plat::Wnd w, uint32_t msg, intptr_t wParam, intptr_t lParam) {
  return plat::DefWindowProc(w, msg, wParam, lParam);
}

}  // namespace

PictureHolder::PictureHolder(int width, int height) {
  if (!plat::IsClassRegistered(kHolderClass)) {
    plat::ClassInfo info;
    info.name = kHolderClass;
    info.proc = &HolderProc;
    if (!plat::RegisterWindowClass(info)) {
      Why_ = "cannot register the picture's window class";
      return;
    }
  }
  Holder_ = plat::CreateWindow(0, kHolderClass, "picture", plat::StylePopup | plat::StyleVisible, 0, 0, width, height,
                               nullptr, 0, 0);
  if (!Holder_) Why_ = "cannot create the picture's window";
}

PictureHolder::~PictureHolder() {
  if (Holder_) plat::DestroyWindow(Holder_);
  plat::UnregisterWindowClass(kHolderClass);
}

bool PictureHolder::Save(const std::string& path, std::string* error) {
  plat::Surface picture;
  plat::PumpUntilIdle();
  if (!Holder_ || !plat::Snapshot(Holder_, &picture)) {
    if (error) *error = "the graph could not be drawn";
    return false;
  }
  if (!picture.WritePng(path.c_str())) {
    if (error) *error = "cannot write " + path;
    return false;
  }
  return true;
}

bool WriteResponsePlot(const std::string& path, const std::vector<double>& response, int sampleRate,
                       double fullScale, std::string* error) {
  if (response.empty()) {
    if (error) *error = "there is no response to draw";
    return false;
  }
  const int width = graph::kImpulseResponseGraphWidth, height = graph::kImpulseResponseGraphHeight;
  PictureHolder holder(width, height);
  if (!holder.Window()) {
    if (error) *error = holder.Why();
    return false;
  }
  const int n = static_cast<int>(response.size());
  graph::QuellinGraph2D g(nullptr, 0xFFFFFFFF, holder.Window(), 0, 0, width, height, "graphIR");
  if (!g.GetWnd()) {
    if (error) *error = "the graph could not be drawn";
    return false;
  }
  // As after a run: the page's look, the "IR" set the start made (its message hidden), and the
  // refresh that shows the response.
  graph::SetUpImpulseResponseGraph(g, n, sampleRate, fullScale);
  graph::StartImpulseResponseSet(g, n, sampleRate, fullScale);
  g.ShowMessage(0);
  graph::ShowImpulseResponse(g, response.data(), n, sampleRate);
  return holder.Save(path, error);
}

}  // namespace quellin::host
