// One pen stroke step on a 256 x 256 paintable (a stamp whose channel counts are kept as it writes)
// against a bare full scan of the same texture's pixels, the cost a counter that recounted every frame
// would pay. The ratio says how many strokes fit in one recount.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/ratio.h"
#include "platform/engine/World.h"
#include "platform/paint.h"
#include "platform/render.h"

namespace {

eng::Paintable& MakePaper(eng::World& world) {
  eng::RegisterPaintComponents();
  eng::Object* paper = world.CreateObject("Paper");
  eng::Paintable* paintable = paper->AddComponent<eng::Paintable>();
  paintable->textureSize = 256;
  paintable->texture();
  return *paintable;
}

void BM_PaintStrokeStep(benchmark::State& state) {
  eng::World world;
  eng::Paintable& paper = MakePaper(world);
  eng::PaintBrush pen{eng::Color{0.2f, 0.4f, 0.9f, 1}, 0.02f, 0.6f, 1};
  float x = 0.1f;
  for (auto _ : state) {
    // A short move of the finger, as one frame of drawing makes.
    float next = x + 0.01f > 0.9f ? 0.1f : x + 0.01f;
    paper.Stroke({x, 0.5f}, {next, 0.5f}, pen);
    x = next;
    benchmark::DoNotOptimize(paper.counts().count[2]);
  }
}
BENCHMARK(BM_PaintStrokeStep);

void BM_FullRecount(benchmark::State& state) {
  eng::World world;
  eng::Paintable& paper = MakePaper(world);
  const std::vector<uint8_t>& px = paper.texture()->pixels;
  for (auto _ : state) {
    int64_t counts[4] = {0, 0, 0, 0};
    for (size_t i = 0; i < px.size(); i += 4)
      for (int c = 0; c < 4; ++c) counts[c] += px[i + c] >= 128;
    benchmark::DoNotOptimize(counts);
  }
}
BENCHMARK(BM_FullRecount);

CRADLE_BENCH_RATIO("BM_PaintStrokeStep", "BM_FullRecount");

}  // namespace

CRADLE_BENCH_MAIN();
