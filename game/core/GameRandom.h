// The game's one source of chance: every random draw of a level or prop goes through it, so a run can be
// repeated. It is seeded once per session (the seed is logged; `cradle --seed N` repeats a run).
#pragma once
#include <cstdint>
#include <optional>

class GameRandom {
 public:
  /// Starts the sequence again from `seed` (the program does this once at start-up).
  static void Seed(uint32_t seed);
  /// Seeds the session with `seed`, or without one from the system's entropy and the clock, and logs
  /// "random seed N" so that `cradle --seed N` repeats the run. Returns the seed.
  static uint32_t SeedSession(std::optional<uint32_t> seed);
  /// The seed of the current sequence.
  static uint32_t CurrentSeed();
  /// A whole number drawn uniformly from lo..hi, both included; lo when hi < lo.
  static int32_t RangeInclusive(int32_t lo, int32_t hi);
  /// A number drawn uniformly from [lo, hi); lo when hi <= lo.
  static float Range(float lo, float hi);
  /// An index drawn uniformly from 0..count-1; -1 when count <= 0 (an empty list has nothing to pick).
  static int32_t Index(int32_t count);
};
