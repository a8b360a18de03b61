// A world frame with N running tweens against the same world's frame with none, and against a frame that
// writes the same values by hand from one stage hook (the floor any tween system has to pay), so the
// ratios show what the tween stage and its bookkeeping cost per frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/engine/World.h"
#include "platform/tween.h"

namespace {

constexpr int kTweens = 1000;
constexpr float kFrame = 1.0f / 60.0f;

// Objects exist in both cases so that only the tweens differ.
void MakeObjects(eng::World& world, std::vector<eng::Object*>& objects) {
  for (int i = 0; i < kTweens; ++i) objects.push_back(world.CreateObject("Prop" + std::to_string(i)));
}

void BM_EmptyFrame(benchmark::State& state) {
  eng::World world;
  std::vector<eng::Object*> objects;
  MakeObjects(world, objects);
  for (auto _ : state) world.Frame(kFrame);
}
BENCHMARK(BM_EmptyFrame);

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

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && !run.error_occurred)
        nanosPerIteration[run.run_name.function_name] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> nanosPerIteration;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const auto& nanos = reporter.nanosPerIteration;
  const auto tweened = nanos.find("BM_FrameWithTweens");
  const auto empty = nanos.find("BM_EmptyFrame");
  const auto byHand = nanos.find("BM_FrameWithHandWrittenMotion");
  if (tweened != nanos.end() && empty != nanos.end() && empty->second > 0) {
    std::printf("frame with %d tweens / empty frame ratio: %.2f (%.1f ns per tween)\n", kTweens,
                tweened->second / empty->second, (tweened->second - empty->second) / kTweens);
  }
  if (tweened != nanos.end() && byHand != nanos.end() && byHand->second > 0) {
    std::printf("frame with %d tweens / same motion written by hand ratio: %.2f\n", kTweens,
                tweened->second / byHand->second);
  }
  return 0;
}
