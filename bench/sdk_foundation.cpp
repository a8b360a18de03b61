// The main-thread queue's cost per action, posting and draining, against a plain vector of functions
// (the floor: the same allocation and call, no lock, no swap) in the same run.
#include "bench/ratio.h"

#include <functional>
#include <vector>

#include "sdk/foundation/MnThread.h"

namespace {

void BM_MnThreadPostAndDrain(benchmark::State& state) {
  Tidepool::MnThread::SetMainThread();
  const int batch = static_cast<int>(state.range(0));
  int sink = 0;
  for (auto _ : state) {
    for (int i = 0; i < batch; ++i) Tidepool::MnThread::ExecuteInThread([&sink] { ++sink; });
    Tidepool::MnThread::Drain();
  }
  benchmark::DoNotOptimize(sink);
  state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_MnThreadPostAndDrain)->Arg(1)->Arg(64)->Arg(1024);

void BM_PlainVectorPostAndRun(benchmark::State& state) {
  const int batch = static_cast<int>(state.range(0));
  int sink = 0;
  std::vector<std::function<void()>> queue;
  for (auto _ : state) {
    for (int i = 0; i < batch; ++i) queue.push_back([&sink] { ++sink; });
    for (auto& f : queue) f();
    queue.clear();
  }
  benchmark::DoNotOptimize(sink);
  state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_PlainVectorPostAndRun)->Arg(1)->Arg(64)->Arg(1024);

CRADLE_BENCH_RATIO("BM_MnThreadPostAndDrain/1", "BM_PlainVectorPostAndRun/1");
CRADLE_BENCH_RATIO("BM_MnThreadPostAndDrain/64", "BM_PlainVectorPostAndRun/64");
CRADLE_BENCH_RATIO("BM_MnThreadPostAndDrain/1024", "BM_PlainVectorPostAndRun/1024");

}  // namespace

CRADLE_BENCH_MAIN();
