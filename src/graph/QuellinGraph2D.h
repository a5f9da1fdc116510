// QuellinGraph2D: the plug-in's graph. A ZRGraph2D with an "Update" switch in its top-left
// corner: a system check box and the text "Update" beside it. Checking the box with the mouse
// asks the page for one immediate refresh; a click on the text toggles the switch without one.
#pragma once

#include <memory>

#include "graph/ZRGraph2D.h"
#include "widgets/TextLineWndGDIP.h"

namespace graph {

// What the graph asks of the page that shows it. The page implements it.
class GraphRefreshTarget {
 public:
  virtual ~GraphRefreshTarget() = default;
  // Show the latest result on the graph at once; the graph passes -1 (no particular channel).
  virtual void RefreshGraph(int channel) = 0;
};

class QuellinGraph2D : public ZRGraph2D {
 public:
  // textColor: the "Update" text's colour (ARGB). target may be null (no refresh is asked for).
  QuellinGraph2D(GraphRefreshTarget* target, plat::Argb textColor, plat::Wnd parent, int x, int y, int width,
                 int height, const char* name);
  ~QuellinGraph2D() override;

  // Whether the "Update" switch is on (the page draws nothing new while it is off).
  int GetCheckState() const { return CheckState; }
  plat::Wnd GetCheckBox() const { return CheckBox; }
  const widgets::TextLineWndGDIP* GetUpdateText() const { return UpdateText.get(); }

  void OnCommand(intptr_t wParam, intptr_t lParam) override;
  intptr_t OnAppMessage(plat::Wnd wnd, uint32_t msg, intptr_t wParam, intptr_t lParam) override;

 private:
  GraphRefreshTarget* Target;
  plat::Wnd CheckBox = nullptr;
  int CheckState = 1;
  std::unique_ptr<widgets::TextLineWndGDIP> UpdateText;
};

}  // namespace graph
