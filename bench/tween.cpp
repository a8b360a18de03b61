// A world frame with N running tweens against a frame that writes the same values by hand from one stage
// hook (the floor any tween system has to pay), so the ratio shows what the tween stage and its
// bookkeeping cost per frame. The same world without tweens is timed too, for reading the cost per tween.

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/ratio.h"
#include "platform/engine/World.h"
#include "platform/tween.h"

namespace {

constexpr int kTweens = 1000;
constexpr float kFrame = 1.0f / 60.0f;

// Objects exist in both cases so that only the tweens differ.
void MakeObjects(eng::World& world, std::vector<eng::Object*>& objects) {
  for (int i = 0; i < kTweens; ++i) objects.push_back(world.CreateObject("Prop" + std::to_string(i)));
}

void BM_FrameWithoutTweens(benchmark::State& state) {
  eng::World world;
  std::vector<eng::Object*> objects;
  MakeObjects(world, objects);
  for (auto _ : state) world.Frame(kFrame);
}
BENCHMARK(BM_FrameWithoutTweens);

// Endless yoyo moves, scales and float tweens in equal parts: the steady state of a busy level.
void BM_FrameWithTweens(benchmark::State& state) {
  eng::World world;
  std::vector<eng::Object*> objects;
  MakeObjects(world, objects);
  std::vector<float> values(kTweens, 0.0f);
  for (int i = 0; i < kTweens; ++i) {
    eng::Transform& t = objects[static_cast<size_t>(i)]->transform();
    float duration = 0.5f + 0.001f * static_cast<float>(i);
    eng::TweenHandle h;
    if (i % 3 == 0) h = eng::Tween::Move(t, eng::vec3(1, 2, 3), duration);
    else if (i % 3 == 1) h = eng::Tween::Scale(t, 1.3f, duration);
    else
      h = eng::Tween::To(objects[static_cast<size_t>(i)], [&values, i] { return values[static_cast<size_t>(i)]; },
                         [&values, i](float v) { values[static_cast<size_t>(i)] = v; }, 1.0f, duration);
    h.SetLoops(-1, eng::LoopType::Yoyo).SetEase(eng::Ease::InOutSine);
  }
  for (auto _ : state) world.Frame(kFrame);
  state.counters["tweens"] = kTweens;
}
BENCHMARK(BM_FrameWithTweens);

// The same writes without tweens: one hook evaluates the curve and sets every value directly.
void BM_FrameWithHandWrittenMotion(benchmark::State& state) {
  eng::World world;
  std::vector<eng::Object*> objects;
  MakeObjects(world, objects);
  std::vector<float> values(kTweens, 0.0f);
  world.AddStageHook(eng::Stage::Tweens, [&world, &objects, &values] {
    const float now = static_cast<float>(world.time().gameTime);
    for (int i = 0; i < kTweens; ++i) {
      const size_t k = static_cast<size_t>(i);
      float duration = 0.5f + 0.001f * static_cast<float>(i);
      float cycle = std::fmod(now / duration, 2.0f);
      float e = eng::Evaluate(eng::Ease::InOutSine, cycle < 1 ? cycle : 2 - cycle);
      eng::Transform& t = objects[k]->transform();
      if (i % 3 == 0) t.SetPosition(eng::vec3(1, 2, 3) * e);
      else if (i % 3 == 1) t.SetLocalScale(eng::vec3(1 + 0.3f * e));
      else values[k] = e;
    }
  });
  for (auto _ : state) world.Frame(kFrame);
  benchmark::DoNotOptimize(values.data());
}
BENCHMARK(BM_FrameWithHandWrittenMotion);

CRADLE_BENCH_RATIO("BM_FrameWithTweens", "BM_FrameWithHandWrittenMotion");

}  // namespace

CRADLE_BENCH_MAIN();
