#include "sdk/analytics/AnalyticsClock.h"

#include <chrono>
#include <cstdio>
#include <random>

#include <unistd.h>

#include "platform/engine/Time.h"
#include "platform/thread.h"

namespace Tidepool {
namespace {

struct Clocks {
  eng::Mutex mutex;
  std::function<int64_t()> wall;
  std::function<double()> realtime;
};

Clocks& TheClocks() {
  static Clocks* clocks = new Clocks;
  return *clocks;
}

std::mt19937_64 SeededGenerator() {
  std::random_device device;
  std::seed_seq seed{device(), device(), device(), device()};
  return std::mt19937_64(seed);
}

// One generator per thread, seeded from the system's entropy, and seeded again in a forked process:
// a copied generator would repeat the parent's ids, and the service would drop them as duplicates.
std::mt19937_64& Generator() {
  thread_local std::mt19937_64 generator = SeededGenerator();
  thread_local pid_t seededIn = ::getpid();
  if (seededIn != ::getpid()) {
    generator = SeededGenerator();
    seededIn = ::getpid();
  }
  return generator;
}

std::string Hex32(uint64_t high, uint64_t low) {
  char text[33];
  std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(high),
                static_cast<unsigned long long>(low));
  return text;
}

// A version-4 layout (random) or version-5-like layout (derived) over 128 bits.
std::string Format36(uint64_t high, uint64_t low, int version) {
  high = (high & ~0xF000ull) | (static_cast<uint64_t>(version) << 12);
  low = (low & 0x3FFFFFFFFFFFFFFFull) | 0x8000000000000000ull;
  std::string hex = Hex32(high, low);
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
         hex.substr(20, 12);
}

// FNV-1a over the bytes, then a 64-bit finaliser, so that short inputs spread over all bits.
uint64_t Hash64(std::string_view bytes, uint64_t seed) {
  uint64_t h = 1469598103934665603ull ^ seed;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ull;
  }
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  h ^= h >> 33;
  return h;
}

}  // namespace

int64_t AnalyticsClock::NowUnixMillis() {
  std::function<int64_t()> wall;
  {
    Clocks& c = TheClocks();
    eng::LockGuard lock(c.mutex);
    wall = c.wall;
  }
  if (wall) return wall();
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

double AnalyticsClock::RealtimeSeconds() {
  std::function<double()> realtime;
  {
    Clocks& c = TheClocks();
    eng::LockGuard lock(c.mutex);
    realtime = c.realtime;
  }
  return realtime ? realtime() : eng::Time::UnscaledTime();
}

void AnalyticsClock::SetWallClock(std::function<int64_t()> nowUnixMillis) {
  Clocks& c = TheClocks();
  eng::LockGuard lock(c.mutex);
  c.wall = std::move(nowUnixMillis);
}

void AnalyticsClock::SetRealtimeClock(std::function<double()> realtimeSeconds) {
  Clocks& c = TheClocks();
  eng::LockGuard lock(c.mutex);
  c.realtime = std::move(realtimeSeconds);
}

std::string NewGuid32() {
  auto& g = Generator();
  const uint64_t high = g(), low = g();
  // Same bits as the 36-character form, without hyphens.
  std::string formatted = Format36(high, low, 4);
  std::string out;
  out.reserve(32);
  for (char c : formatted)
    if (c != '-') out.push_back(c);
  return out;
}

std::string NewGuid36() {
  auto& g = Generator();
  const uint64_t high = g(), low = g();
  return Format36(high, low, 4);
}

std::string StableGuid36(std::initializer_list<std::string_view> parts) {
  std::string joined;
  for (std::string_view p : parts) {
    joined += std::to_string(p.size());  // length prefix: ("ab","c") and ("a","bc") differ
    joined.push_back(':');
    joined.append(p);
  }
  return Format36(Hash64(joined, 0x9e3779b97f4a7c15ull), Hash64(joined, 0x2545f4914f6cdd1dull), 5);
}

}  // namespace Tidepool
