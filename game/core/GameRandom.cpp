#include "game/core/GameRandom.h"

#include <chrono>
#include <random>

#include "platform/engine/Log.h"

namespace {
struct Source {
  uint32_t seed = 1;
  std::mt19937 engine{1};
};
Source& State() {
  static Source source;
  return source;
}
}  // namespace

void GameRandom::Seed(uint32_t seed) {
  State().seed = seed;
  State().engine.seed(seed);
}

uint32_t GameRandom::SeedSession(std::optional<uint32_t> seed) {
  if (!seed) {
    // random_device may be a fixed sequence on some platforms; the clock still tells sessions apart.
    const auto ticks = static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    seed = std::random_device{}() ^ static_cast<uint32_t>(ticks) ^ static_cast<uint32_t>(ticks >> 32);
  }
  Seed(*seed);
  ENG_LOG_INFO("random seed %u", *seed);
  return *seed;
}

uint32_t GameRandom::CurrentSeed() { return State().seed; }

int32_t GameRandom::RangeInclusive(int32_t lo, int32_t hi) {
  if (hi <= lo) return lo;
  return std::uniform_int_distribution<int32_t>(lo, hi)(State().engine);
}

float GameRandom::Range(float lo, float hi) {
  if (!(hi > lo)) return lo;
  const float v = std::uniform_real_distribution<float>(lo, hi)(State().engine);
  return v < hi ? v : lo;  // the distribution may round up to hi for floats
}

int32_t GameRandom::Index(int32_t count) { return count <= 0 ? -1 : RangeInclusive(0, count - 1); }
