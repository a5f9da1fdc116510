// Cost of the real-time page's graph holding a 65536-point impulse response, on the headless
// backend:
//  - an incremental plot-and-axes repaint, as a ratio to the bare cairo calls that draw the
//    same envelope polygon and copy the same plot rectangle (timed in turns);
//  - the whole 120 ms timer refresh (store the points, min-max, ranges, repaint), as a fraction
//    of its period, over the full range and zoomed by the user to the first 10 ms (with the
//    readout under the pointer, which the refresh brings up to date);
//  - one wheel notch of zoom (a full repaint of plot and axes at a new range);
//  - the refresh of the dB view: the energy-time curve of the response and its repaint, as a
//    fraction of the period, with a new response at every refresh (a run) and with the same one
//    (after the run, where the curve is not computed again).
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <chrono>
#include <cmath>
#include <random>
#include <vector>

#include "InTurns.h"
#include "graph/CurveGeometry.h"
#include "graph/ImpulseResponseGraph.h"
#include "graph/QuellinGraph2D.h"
#include "platform/Headless.h"
#include "platform/Platform.h"
#include "ui/DecibelView.h"

namespace {

constexpr int kPoints = 65536, kRate = 48000;
constexpr double kFullScale = 32768, kPeriodMs = 120;

enum : int {
  kWithoutTickLabels = 1,
  kWithoutTickMarks = 2,
  kWithoutBorder = 4,
  kWithoutCurveFill = 8,  // the envelope is still built, not filled
  kWithoutShowing = 16,   // the back buffer is not put on screen
};

intptr_t HolderProc(plat::Wnd w, uint32_t msg, intptr_t wp, intptr_t lp) { return plat::DefWindowProc(w, msg, wp, lp); }

// A room-like response: a few early reflections and a decaying tail.
std::vector<double> Response(unsigned seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> noise(0.0, 1.0);
  std::vector<double> ir(kPoints);
  for (int i = 0; i < kPoints; ++i) ir[static_cast<size_t>(i)] = 3000 * std::exp(-i / 4000.0) * noise(rng);
  ir[72] = 12000;
  return ir;
}

// The page's graph in a top-level window, set up as after the start of a run, in incremental mode.
struct Page {
  plat::Wnd holder = nullptr;
  std::unique_ptr<graph::QuellinGraph2D> g;
  Page() {
    plat::Init(plat::BackendKind::Headless);
    plat::ClassInfo info;
    info.name = "QuellinBenchPage";
    info.proc = &HolderProc;
    if (!plat::IsClassRegistered(info.name)) plat::RegisterWindowClass(info);
    holder = plat::CreateWindow(0, info.name, "page", plat::StylePopup | plat::StyleVisible, 0, 0, 602, 470, nullptr,
                                0, 0);
    g = std::make_unique<graph::QuellinGraph2D>(nullptr, 0xFFFFFFFF, holder, graph::kImpulseResponseGraphX,
                                                graph::kImpulseResponseGraphY, graph::kImpulseResponseGraphWidth,
                                                graph::kImpulseResponseGraphHeight, "graphIR");
    graph::SetUpImpulseResponseGraph(*g, kPoints, kRate, kFullScale);
    graph::StartImpulseResponseSet(*g, kPoints, kRate, kFullScale);
    g->ShowMessage(0);
    g->SetIncrementalMode(1);
    plat::PumpUntilIdle();
  }
  ~Page() {
    g.reset();
    plat::DestroyWindow(holder);
    plat::Shutdown();
  }
};

// The bare calls: the envelope polygon the graph draws for the same response, filled over the
// plot rectangle copied from a cache that holds the graph's plot background and grid, on
// surfaces of the graph's size.
struct Bare {
  plat::Surface cache, target;
  std::vector<plat::PointF> polygon;
  cairo_rectangle_int_t plot{};
  explicit Bare(graph::ZRGraph2D& g) {
    const plat::Surface& back = g.GetBackBuffer();
    cache.Reset(back.Width(), back.Height(), true);
    target.Reset(back.Width(), back.Height(), true);
    const graph::PlotRect r = g.GetPlotRect();
    plot = {static_cast<int>(r.Left), static_cast<int>(r.Top), static_cast<int>(r.Width), static_cast<int>(r.Height)};
    // The plot as the graph's cache holds it: drawn without the curve, tick marks and border.
    g.SetDataSetVisible(0, 0, false);
    g.SetTickMarks(0, false);
    g.SetPlotBorder(0, false);
    g.PaintPlot(false);
    plat::CopyPixels(cache, 0, 0, back.Width(), back.Height(), back, 0, 0);
    // The same polygon as the graph's: the points in view, in plot units, mapped and walked
    // alike, moved by half a pixel onto pixel centres.
    const graph::ZRGraph2DData& set = *g.GetDataSet(0);
    const int first = set.FirstVisible, n = set.LastVisible - set.FirstVisible + 1;
    const int k = graph::BuildEnvelope(set.X.data() + first, set.Y.data() + first, n, g.Mapping(), r.Left,
                                       static_cast<int>(r.Width), set.LineWidth, polygon, set.XAscending);
    polygon.resize(static_cast<size_t>(k));
    for (plat::PointF& p : polygon) p.x += 0.5f, p.y += 0.5f;
  }
  // How many pixels of the plot rectangle the bare frame draws otherwise than the graph does
  // without its tick marks and border.
  int Differing(graph::ZRGraph2D& g) {
    g.SetDataSetVisible(0, 1, false);
    g.PaintPlot(false);
    Frame();
    int n = 0;
    for (int y = plot.y; y < plot.y + plot.height; ++y)
      for (int x = plot.x; x < plot.x + plot.width; ++x) n += target.Pixel(x, y) != g.GetBackBuffer().Pixel(x, y);
    g.SetTickMarks(1, false);
    g.SetPlotBorder(1, false);
    return n;
  }
  void Frame() {
    cairo_t* cr = cairo_create(target.Native());
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, cache.Native(), 0, 0);
    cairo_rectangle(cr, plot.x, plot.y, plot.width, plot.height);
    cairo_fill(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_rectangle(cr, plot.x, plot.y, plot.width, plot.height);
    cairo_clip(cr);
    cairo_set_source_rgba(cr, 240 / 255.0, 29 / 255.0, 29 / 255.0, 1.0);
    cairo_move_to(cr, polygon[0].x, polygon[0].y);
    for (size_t i = 1; i < polygon.size(); ++i) cairo_line_to(cr, polygon[i].x, polygon[i].y);
    cairo_close_path(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(target.Native());
    benchmark::DoNotOptimize(target.Native());
  }
};

void BM_IncrementalPlotAndAxes(benchmark::State& state) {
  Page page;
  const std::vector<double> ir = Response(1);
  graph::ShowImpulseResponse(*page.g, ir.data(), kPoints, kRate);
  plat::PumpUntilIdle();
  Bare bare(*page.g);
  state.counters["plot_pixels_differing"] = bare.Differing(*page.g);
  // What is left out, to see what each layer costs: 0 is the page's graph as it is.
  const int without = static_cast<int>(state.range(0));
  if (without & kWithoutTickLabels) page.g->ShowXLabels(0, false), page.g->ShowYLabels(0, false);
  if (without & kWithoutTickMarks) page.g->SetTickMarks(0, false);
  if (without & kWithoutBorder) page.g->SetPlotBorder(0, false);
  if (without & kWithoutCurveFill) page.g->SetDataSetVisible(0, 0, false);
  bench::TimeInTurns(
      state,
      [&] {
        if (without & kWithoutShowing) page.g->PaintPlotAndAxes(false);
        else page.g->RedrawPlotAndAxes();
        plat::PumpUntilIdle();
      },
      [&] { bare.Frame(); });
}

enum : int { kFullRange = 0, kZoomed = 1, kZoomedWithReadout = 2 };

// The user's zoom to the first 10 ms by a drag over the plot, and the pointer over it.
void ZoomToFirstMs(Page& page, bool readout) {
  const plat::Wnd w = page.g->GetWnd();
  const graph::PlotRect r = page.g->GetPlotRect();
  const int x0 = static_cast<int>(r.Left), y = static_cast<int>(r.Top + r.Height / 2);
  const int x1 = static_cast<int>(std::lround(page.g->Mapping().PixelX(10.0)));
  plat::headless::MouseMove(w, x0, y);
  plat::headless::MouseDown(w, x0, y);
  plat::headless::MouseMove(w, x1, y, plat::KeyFlagLButton);
  plat::headless::MouseUp(w, x1, y);
  if (readout) plat::headless::MouseMove(w, (x0 + x1) / 2, y - 10);
}

void BM_TimerRefresh(benchmark::State& state) {
  Page page;
  if (state.range(0) != kFullRange) {
    const std::vector<double> ir = Response(3);
    graph::ShowImpulseResponse(*page.g, ir.data(), kPoints, kRate);
    ZoomToFirstMs(page, state.range(0) == kZoomedWithReadout);
    state.counters["view_ms"] = page.g->GetXView().Width();
    state.counters["readout"] = page.g->ReadoutShown();
  }
  // Two responses in turn, so that every refresh stores new points and finds a new range.
  const std::vector<double> irs[2] = {Response(1), Response(2)};
  int turn = 0;
  using Clock = std::chrono::steady_clock;
  Clock::duration total{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    graph::ShowImpulseResponse(*page.g, irs[turn].data(), kPoints, kRate);
    plat::PumpUntilIdle();
    total += Clock::now() - t0;
    turn ^= 1;
  }
  const double ms = std::chrono::duration<double, std::milli>(total).count() / static_cast<double>(state.iterations());
  state.counters["refresh_us"] = ms * 1e3;
  state.counters["fraction_of_period"] = ms / kPeriodMs;
}

void BM_WheelZoomStep(benchmark::State& state) {
  Page page;
  const std::vector<double> ir = Response(1);
  graph::ShowImpulseResponse(*page.g, ir.data(), kPoints, kRate);
  const graph::PlotRect r = page.g->GetPlotRect();
  const int x = static_cast<int>(r.Left + r.Width / 3), y = static_cast<int>(r.Top + r.Height / 2);
  int notch = 0;
  for (auto _ : state) {
    // In and out by turns, so that the range stays within the data.
    plat::headless::Wheel(page.g->GetWnd(), x, y, (notch++ & 1) ? -plat::WheelDelta : plat::WheelDelta);
  }
}

}  // namespace

void BM_DecibelRefresh(benchmark::State& state) {
  Page page;
  const std::vector<double> irs[2] = {Response(1), Response(2)};
  ui::DecibelView db;
  db.Set(true, *page.g, kFullScale);
  int turn = 0;
  using Clock = std::chrono::steady_clock;
  Clock::duration total{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    graph::ShowResponse(*page.g, db.Values(irs[turn].data(), kPoints, kFullScale), kPoints, kRate, true);
    plat::PumpUntilIdle();
    total += Clock::now() - t0;
    if (state.range(0) == 0) turn ^= 1;
  }
  const double ms = std::chrono::duration<double, std::milli>(total).count() / static_cast<double>(state.iterations());
  state.counters["refresh_us"] = ms * 1e3;
  state.counters["fraction_of_period"] = ms / kPeriodMs;
}

BENCHMARK(BM_IncrementalPlotAndAxes)
    ->ArgName("without")
    ->Arg(0)
    ->Arg(kWithoutTickLabels)
    ->Arg(kWithoutTickMarks)
    ->Arg(kWithoutBorder)
    ->Arg(kWithoutCurveFill)
    ->Arg(kWithoutShowing)
    ->Arg(31)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TimerRefresh)
    ->ArgName("view")
    ->Arg(kFullRange)
    ->Arg(kZoomed)
    ->Arg(kZoomedWithReadout)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WheelZoomStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecibelRefresh)->ArgName("same")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
