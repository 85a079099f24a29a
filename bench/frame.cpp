// One display frame (loop step, updates, one drawing walk) over a tree of
// 2,000 objects, 300 of them texts, drawn offscreen at 320x480. The texts do
// not change, so their textures come from the cache. The argument is the
// share of visible objects in percent: drawing cost follows it.
#include <benchmark/benchmark.h>

#include <cmath>

#include "platform/platform.h"

using namespace platform;

namespace {

struct Tree {
  std::vector<DisplayObject*> moving;
};

Tree build(int visiblePercent) {
  Tree t;
  const int groups = 20, perGroup = 100, textsPerGroup = 15;  // 20 x (1 group + 99 objects) = 2,000
  int made = 0;
  for (int g = 0; g < groups; ++g) {
    Group* grp = display::newGroup();
    grp->x = (g % 4) * 80;
    grp->y = (g / 4) * 96;
    ++made;
    for (int i = 0; i < perGroup - 1; ++i) {
      DisplayObject* o;
      double x = (i % 10) * 8, y = (i / 10) * 9;
      if (i < textsPerGroup) {
        o = display::newText(grp, "T" + std::to_string(g * 100 + i), x, y, i % 2 ? "font" : "fontLight", 9);
      } else if (i % 3 == 0) {
        o = display::newCircle(grp, x, y, 3);
      } else if (i % 3 == 1) {
        o = display::newRoundedRect(grp, x, y, 7, 7, 2);
      } else {
        o = display::newRect(grp, x, y, 7, 7);
      }
      o->setFillColor(static_cast<float>(i % 7) / 7, static_cast<float>(g % 5) / 5, 0.5f);
      ++made;
      // Spread the invisible ones evenly over kinds and places.
      o->isVisible = ((made * 37) % 100) < visiblePercent;
      if (i >= textsPerGroup) t.moving.push_back(o);
    }
  }
  return t;
}

void BM_Frame(benchmark::State& state) {
  RuntimeOptions o;
  o.output = Output::Headless;
  o.drawEveryFrame = true;
  o.pixelWidth = 320;
  o.pixelHeight = 480;
  Runtime& rt = resetRuntime(o);
  Tree t = build(static_cast<int>(state.range(0)));
  rt.advanceFrames(2);  // warm the text cache
  double phase = 0;
  for (auto _ : state) {
    phase += 0.1;
    double dx = std::sin(phase) * 0.5;
    for (auto* obj : t.moving) obj->x += dx;
    rt.advanceFrames(1);
  }
  const auto& st = rt.renderer()->stats();
  state.counters["drawn"] = st.objectsDrawn;
  state.counters["textsRendered"] = st.textsRendered;
  state.SetLabel(std::to_string(state.range(0)) + "% visible");
  resetRuntime();
}
BENCHMARK(BM_Frame)->Arg(100)->Arg(50)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
