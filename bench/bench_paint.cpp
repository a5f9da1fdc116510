// Painting cost of the window base on the headless backend: a full repaint of a 602 x 470
// window holding 50 widgets, as a ratio to a bare cairo fill of the same area and a copy of it
// to a second surface. The two are timed in turns within one run, frame by frame, so that a
// change in the machine's load weighs on both alike.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <chrono>
#include <memory>
#include <vector>

#include "InTurns.h"
#include "platform/Headless.h"
#include "platform/Platform.h"
#include "widgets/BaseWnd.h"

namespace {

constexpr int kWidth = 602, kHeight = 470, kChildren = 50;

// A widget that paints what the pages' small widgets paint: its face, a frame and a label.
class LabelledWnd : public widgets::BaseWnd {
 public:
  using BaseWnd::BaseWnd;
  void Draw(bool show) override {
    BaseWnd::Draw(false);
    if (BackBuffer.Valid()) {
      plat::Canvas c(BackBuffer);
      c.FrameRect({0, 0, BackBuffer.Width(), BackBuffer.Height()}, 0xFF8F8E8E);
      c.DrawCellText("IN 3", {2, 2, BackBuffer.Width() - 2, BackBuffer.Height() - 2}, Font(), 0xFFFFFFFF,
                     plat::TextCenter | plat::TextVCenter | plat::TextSingleLine);
    }
    if (show) ShowBackBuffer();
  }
  static const plat::Font& Font() {
    static const plat::Font f = plat::Font::Points("Palatino", 7);
    return f;
  }
};

// The baseline: fill the window's area on one surface and copy it to another.
struct Bare {
  plat::Surface a{kWidth, kHeight, true}, b{kWidth, kHeight, true};
  void Frame() {
    cairo_t* cr = cairo_create(a.Native());
    cairo_set_source_rgb(cr, 0.52, 0.52, 0.52);
    cairo_paint(cr);
    cairo_destroy(cr);
    cr = cairo_create(b.Native());
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, a.Native(), 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(b.Native());
    benchmark::DoNotOptimize(b.Native());
  }
};

// How a frame is made.
enum class Mode {
  // The whole window and every widget are invalidated and the loop paints them (each copies
  // its back buffer to the screen) and presents the frame once: what an uncovered window costs.
  Repaint,
  // As Repaint, but every widget first redraws its back buffer, as after a change of page.
  FullRepaint,
  // Every widget redraws and shows itself at once, as a widget does when its state changes.
  EachShowsItself,
};

template <class Child>
void RepaintWindow(benchmark::State& state, Mode mode) {
  plat::Init(plat::BackendKind::Headless);
  {
    widgets::BaseWnd page(nullptr, 0, 0, kWidth, kHeight, 0, 0x858484,
                          plat::StylePopup | plat::StyleVisible | plat::StyleClipChildren);
    std::vector<std::unique_ptr<Child>> children;
    for (int i = 0; i < kChildren; ++i) {
      const int x = 6 + (i % 10) * 59, y = 6 + (i / 10) * 92;
      children.push_back(std::make_unique<Child>(page.GetWnd(), x, y, x + 53, y + 86, 0, 0xC1C0C0));
    }
    plat::PumpUntilIdle();
    Bare bare;
    bare.Frame();

    bench::TimeInTurns(
        state,
        [&] {
          if (mode == Mode::EachShowsItself) {
            page.Draw(true);
            for (auto& c : children) c->Draw(true);
          } else {
            if (mode == Mode::FullRepaint) page.Draw(false);
            plat::InvalidateRect(page.GetWnd(), nullptr);
            for (auto& c : children) {
              if (mode == Mode::FullRepaint) c->Draw(false);
              plat::InvalidateRect(c->GetWnd(), nullptr);
            }
          }
          plat::PumpUntilIdle();
        },
        [&] { bare.Frame(); });
    benchmark::DoNotOptimize(plat::headless::Presented(page.GetWnd()));
  }
  plat::Shutdown();
}

void BM_RepaintPlainWidgets(benchmark::State& state) {
  RepaintWindow<widgets::BaseWnd>(state, Mode::Repaint);
}
void BM_FullRepaintPlainWidgets(benchmark::State& state) {
  RepaintWindow<widgets::BaseWnd>(state, Mode::FullRepaint);
}
void BM_FullRepaintLabelledWidgets(benchmark::State& state) {
  RepaintWindow<LabelledWnd>(state, Mode::FullRepaint);
}
void BM_EachShowsItselfPlainWidgets(benchmark::State& state) {
  RepaintWindow<widgets::BaseWnd>(state, Mode::EachShowsItself);
}

void BM_BareFillAndCopy(benchmark::State& state) {
  Bare bare;
  for (auto _ : state) bare.Frame();
}

}  // namespace

BENCHMARK(BM_BareFillAndCopy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RepaintPlainWidgets)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullRepaintPlainWidgets)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullRepaintLabelledWidgets)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EachShowsItselfPlainWidgets)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
