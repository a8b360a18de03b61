/*
 * Keeps recent frame timings in a ring and turns them into order statistics and an average frame
 * rate on request; separately reads the process's memory from /proc. Summarize sorts a copy, so
 * the ring itself stays in place.
 */
#include "platform/frame_times.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace eng {

void FrameTimes::Add(float workMs, float intervalMs) {
  work_[next_] = workMs;
  interval_[next_] = intervalMs;
  next_ = (next_ + 1) % kFrames;
  // Slots 0 to count_ - 1 are the filled ones, since writing wraps only once the ring is full.
  count_ = std::min(count_ + 1, kFrames);
}

void FrameTimes::Clear() { next_ = count_ = 0; }

float Percentile(const float* sorted, size_t count, float fraction) {
  if (count == 0) return 0;
  // Nearest rank: the smallest value with at least `fraction` of the values at or below it.
  auto rank = static_cast<size_t>(std::ceil(std::clamp(fraction, 0.0f, 1.0f) * static_cast<float>(count)));
  // The lower bound of 1 keeps fraction 0 from indexing before the array; 240 values at 0.95 give
  // rank 228, index 227.
  return sorted[std::clamp<size_t>(rank, 1, count) - 1];
}

FrameTimes::Summary FrameTimes::Summarize() const {
  Summary s;
  s.frames = count_;
  if (count_ == 0) return s;
  std::copy(work_.begin(), work_.begin() + static_cast<std::ptrdiff_t>(count_), sorted_.begin());
  std::sort(sorted_.begin(), sorted_.begin() + static_cast<std::ptrdiff_t>(count_));
  s.medianMs = Percentile(sorted_.data(), count_, 0.5f);
  s.p95Ms = Percentile(sorted_.data(), count_, 0.95f);
  s.maxMs = sorted_[count_ - 1];
  double total = 0;
  for (size_t i = 0; i < count_; ++i) total += interval_[i];
  // 240 frames over 4000 ms give 60; a zero total leaves fps at 0.
  if (total > 0) s.fps = static_cast<float>(1000.0 * static_cast<double>(count_) / total);
  return s;
}

ProcessMemory ReadProcessMemory() {
  ProcessMemory m;
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return m;
  char line[256];
  while (std::fgets(line, sizeof line, f)) {
    long kb = 0;
    if (std::sscanf(line, "VmRSS: %ld kB", &kb) == 1) m.residentMb = static_cast<float>(kb) / 1024.0f;
    if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1) m.peakMb = static_cast<float>(kb) / 1024.0f;
    // Two lines feed this sum, so it accumulates where the other fields are assigned.
    if (std::sscanf(line, "RssAnon: %ld kB", &kb) == 1 || std::sscanf(line, "RssShmem: %ld kB", &kb) == 1)
      m.privateMb += static_cast<float>(kb) / 1024.0f;
    if (std::sscanf(line, "RssFile: %ld kB", &kb) == 1) m.mappedFilesMb = static_cast<float>(kb) / 1024.0f;
  }
  std::fclose(f);
  return m;
}

}  // namespace eng
