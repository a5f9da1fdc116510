// `quellin-host screenshot --gallery FILE.png`: renders, on the headless window system, a test
// window holding every widget of the toolkit in each of its states, and writes it as a PNG for
// review. States that need the pointer or the focus in one place (pointer over, pressed, an open
// combo box, an edit box while editing) are each brought about by real input in turn, and the
// widget's part of the picture is taken while that state is on.
#include "Commands.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Headless.h"
#include "platform/Platform.h"
#include "resources/Resources.h"
#include "widgets/Buttons.h"
#include "widgets/ComboBox.h"
#include "widgets/EditBox.h"
#include "widgets/GridWindow.h"
#include "widgets/Slider.h"
#include "widgets/TextLineWndGDIP.h"

namespace quellin::host {

namespace {

using namespace plat;
using namespace widgets;

constexpr int kWidth = 720, kHeight = 560;
constexpr uint32_t kPageGrey = 0x858484;  // COLORREF of the pages' background
constexpr Argb kInk = MakeArgb(255, 0, 0, 0), kWhite = MakeArgb(255, 255, 255, 255);
constexpr Argb kField = MakeArgb(255, 230, 230, 230);

intptr_t GalleryProc(Wnd w, uint32_t msg, intptr_t wp, intptr_t lp) {
  if (msg == MsgPaint) {
    PaintInfo paint;
    if (Canvas* c = BeginPaint(w, &paint)) {
      c->FillRect(GetClientRect(w), ColorRef(kPageGrey));
      EndPaint(w, c);
    }
    return 0;
  }
  return DefWindowProc(w, msg, wp, lp);
}

// The gallery window and everything in it.
class Gallery {
 public:
  explicit Gallery(Wnd top) : Top(top) {}

  void Caption(int x, int y, const char* text, int width = 110) {
    Texts.push_back(std::make_unique<TextLineWndGDIP>(Top, 0, 0, x, y, x + width, y + 14, 0,
                                                      ColorRef(kPageGrey), text, 0, kWhite));
  }

  // Takes the composed window now and keeps the rectangle `r` of it for the final picture.
  void Keep(const Rect& r) {
    PumpUntilIdle();
    Surface shot;
    if (!Snapshot(Top, &shot)) return;
    Kept.push_back({r, std::make_unique<Surface>(shot.Width(), shot.Height(), true)});
    CopyPixels(*Kept.back().second, 0, 0, shot.Width(), shot.Height(), shot, 0, 0);
  }

  bool Write(const char* path) {
    PumpUntilIdle();
    Surface final;
    if (!Snapshot(Top, &final)) return false;
    for (const auto& [r, s] : Kept) CopyPixels(final, r.left, r.top, r.Width(), r.Height(), *s, r.left, r.top);
    return final.WritePng(path);
  }

  Wnd Top;
  std::vector<std::unique_ptr<TextLineWndGDIP>> Texts;
  std::vector<std::pair<Rect, std::unique_ptr<Surface>>> Kept;
};

Rect Around(Wnd w, int margin = 0) {
  const Rect r = GetWindowRect(w);
  const Point o = ClientToScreen(GetTopLevel(w), {0, 0});
  return Rect{r.left - o.x - margin, r.top - o.y - margin, r.right - o.x + margin, r.bottom - o.y + margin};
}

bool RenderGallery(const char* path) {
  if (!Init(BackendKind::Headless)) return false;
  ClassInfo info;
  info.name = "QuellinGallery";
  info.proc = &GalleryProc;
  if (!IsClassRegistered(info.name)) RegisterWindowClass(info);
  const Wnd top = CreateWindow(0, info.name, "Widget gallery", StylePopup | StyleVisible, 0, 0,
                               kWidth, kHeight, nullptr, 0, 0);
  if (!top) return false;
  Gallery g(top);
  headless::MouseMove(top, kWidth - 2, kHeight - 2);

  // ---- Buttons: normal, pointer over, pressed, disabled ----
  const char* states[] = {"normal", "pointer over", "pressed", "disabled"};
  g.Caption(10, 8, "BtnWnd (116)");
  std::vector<std::unique_ptr<BtnWnd>> buttons;
  for (int i = 0; i < 4; ++i) {
    g.Caption(130 + i * 90, 8, states[i], 88);
    buttons.push_back(std::make_unique<BtnWnd>(top, 130 + i * 90, 24, 2, res::IdBitmapStartButton, true));
  }
  buttons[3]->Enable(false);
  headless::MouseMove(buttons[1]->GetWnd(), 20, 15);
  g.Keep(Around(buttons[1]->GetWnd()));
  headless::MouseMove(buttons[2]->GetWnd(), 20, 15);
  headless::MouseDown(buttons[2]->GetWnd(), 20, 15);
  g.Keep(Around(buttons[2]->GetWnd()));
  headless::MouseUp(buttons[2]->GetWnd(), 80, 80);  // released outside: no click
  headless::MouseMove(top, kWidth - 2, kHeight - 2);

  // ---- Check boxes: unchecked, checked, disabled unchecked, disabled checked ----
  const char* checks[] = {"unchecked", "checked", "disabled, unchecked", "disabled, checked"};
  std::vector<std::unique_ptr<ChkWnd>> boxes;
  for (int row = 0; row < 2; ++row) {
    const int strip = row == 0 ? res::IdBitmapLamp : res::IdBitmapSwitch;
    const int y = 80 + row * 40;
    g.Caption(10, y, row == 0 ? "ChkWnd (112)" : "ChkWnd (119)");
    for (int i = 0; i < 4; ++i) {
      if (row == 0) g.Caption(130 + i * 120, 64, checks[i], 118);
      boxes.push_back(std::make_unique<ChkWnd>(top, 130 + i * 120, y, 2, strip, true));
      if (i % 2 == 1) boxes.back()->SetFrame(ChkWnd::Checked);
      if (i >= 2) boxes.back()->Enable(false);
    }
  }

  // ---- Three-state button in each state ----
  g.Caption(10, 160, "MultiStateWnd (110)");
  std::vector<std::unique_ptr<MultiStateWnd>> multi;
  for (int i = 0; i < 3; ++i) {
    g.Caption(150 + i * 60, 160, ("state " + std::to_string(i)).c_str(), 58);
    multi.push_back(std::make_unique<MultiStateWnd>(top, 130 + i * 60, 158, 150 + i * 60, 178,
                                                    res::IdBitmapChannelButton, i, 3, 0));
  }

  // ---- Text line, edit boxes ----
  g.Caption(10, 196, "TextLineWndGDIP");
  TextLineWndGDIP line(top, 4, 1, 130, 194, 250, 210, 0, kField, "Update", 0, kInk);
  TextLineWndGDIP centred(top, 60, 1, 260, 194, 380, 210, 0, MakeArgb(255, 60, 60, 60), "centred", 1, kWhite);
  g.Caption(10, 222, "EditBox");
  g.Caption(130, 238, "showing", 80);
  g.Caption(220, 238, "editing", 80);
  g.Caption(310, 238, "inactive", 80);
  EditBox shown(top, 4, 1, 130, 220, 210, 236, kField, "", 0, kInk);
  shown.SetFormat("%.1f");
  shown.SetValue(12.5, true);
  EditBox editing(top, 4, 1, 220, 220, 300, 236, kField, "", 0, kInk);
  editing.SetValue(480, true);
  EditBox inactive(top, 4, 1, 310, 220, 390, 236, kField, "", 0, kInk);
  inactive.SetValue(7, true);
  inactive.SetActive(false);

  g.Caption(10, 258, "EditBoxWithUM");
  g.Caption(130, 274, "samples", 90);
  g.Caption(240, 274, "seconds", 90);
  g.Caption(350, 274, "unit under pointer", 120);
  g.Caption(480, 274, "inactive", 90);
  std::vector<std::unique_ptr<EditBoxWithUM>> units;
  for (int i = 0; i < 4; ++i) {
    units.push_back(std::make_unique<EditBoxWithUM>(top, 4, 1, 130 + i * 110, 256, 200 + i * 110, 272, 28,
                                                    kField, "", 0, kInk, 1.0 / 48000));
    units.back()->SetSampleRange(0, 480000);
    units.back()->SetSamples(4800, true);
  }
  units[1]->SetUnit(EditBoxWithUM::Seconds);
  units[3]->SetActive(false);
  headless::MouseMove(units[2]->UnitLabel()->GetWnd(), 10, 8);
  g.Keep(Around(units[2]->GetWnd()));
  headless::MouseMove(top, kWidth - 2, kHeight - 2);

  // ---- Combo boxes: closed, pointer over, disabled, open ----
  g.Caption(10, 300, "ZRComboBox");
  const char* comboStates[] = {"closed", "pointer over", "disabled", "open"};
  std::vector<std::unique_ptr<ZRComboBox>> combos;
  const char* items[] = {"MLS", "Sweep", "Pure Tone", "Pink Noise"};
  for (int i = 0; i < 4; ++i) {
    g.Caption(130 + i * 110, 316, comboStates[i], 108);
    combos.push_back(std::make_unique<ZRComboBox>(top, 130 + i * 110, 298, 230 + i * 110, 314, 4, 0, kWhite, kInk));
    for (int k = 0; k < 4; ++k) combos.back()->SetItem(k, k, items[k]);
    combos.back()->Select(1);
  }
  combos[2]->SetEnabled(false);
  headless::MouseMove(combos[1]->GetWnd(), 40, 8);
  g.Keep(Around(combos[1]->GetWnd()));

  // ---- Sliders: minimum, middle, maximum, disabled ----
  g.Caption(10, 336, "SliderPngWnd");
  const char* sliderStates[] = {"minimum", "middle", "maximum", "disabled"};
  std::vector<std::unique_ptr<SliderPngWnd>> sliders;
  for (int i = 0; i < 4; ++i) {
    g.Caption(130 + i * 70, 336, sliderStates[i], 68);
    const int x = 140 + i * 70;
    sliders.push_back(std::make_unique<SliderPngWnd>(top, i, x, 352, x + 13, 466, res::IdBitmapFaderTrack, 6, 8, 7,
                                                     105, res::IdPngThumb, "PNG", -60.0f, 12.0f, 1));
  }
  sliders[0]->SetValue(-60);
  sliders[2]->SetValue(12);
  sliders[3]->Enable(false);

  // ---- A list with a current row ----
  g.Caption(580, 336, "ZRListBox", 100);
  ZRListBox list(top, 580, 352, 120, 14, 4, 0xFFFFFF, 0x000000);
  const char* rows[] = {"Load Session", "Save Session", "Export Inputs", "Export Stimulus"};
  for (int k = 0; k < 4; ++k) list.SetCellText(k, 0, rows[k], false);
  list.Show(false);
  headless::MouseMove(list.GetWnd(), 30, 14 + 5);
  g.Keep(Around(list.GetWnd()));

  // The combo box open with the pointer over one of its rows.
  headless::Advance(1000);
  headless::Click(combos[3]->GetWnd(), 40, 8);
  headless::MouseMove(combos[3]->List()->GetWnd(), 30, 12 * 2 + 4);
  {
    const Rect box = Around(combos[3]->GetWnd()), drop = Around(combos[3]->List()->GetWnd());
    g.Keep(box.Union(drop));
  }
  headless::Key(KeyEscape);
  headless::MouseMove(top, kWidth - 2, kHeight - 2);

  // Last, the edit box while editing (it holds the focus).
  headless::Advance(1000);
  headless::Click(editing.GetWnd(), 10, 8);
  headless::Type("48");
  const bool ok = g.Write(path);
  list.Hide();
  DestroyWindow(top);
  return ok;
}

}  // namespace

int RunScreenshotGallery(int argc, char** argv) {
  // Handed over by `screenshot` when argv[1] is "--gallery".
  const char* usage = "usage: quellin-host screenshot --gallery FILE.png\n";
  if (argc != 3) {
    std::fputs(usage, stderr);
    return 2;
  }
  if (!RenderGallery(argv[2])) {
    std::fprintf(stderr, "quellin-host screenshot: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}

}  // namespace quellin::host
