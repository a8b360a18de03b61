/*
 * Writes each frame's line as it happens, and keeps in memory only the frames recorded after
 * LevelPicture, which Close reduces to the summary. Open resets all counters and flags, so one
 * object can log several runs in turn. While no file is open, the recording calls and Close return
 * at once.
 */
#include "app/FpsLog.h"

#include <algorithm>
#include <chrono>
#include <ctime>

#include "platform/frame_times.h"

namespace app {

namespace {
using Clock = std::chrono::steady_clock;
// Taken while the program's statics are made: after the libraries are loaded, before main().
const Clock::time_point kStart = Clock::now();

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Every thread's CPU time: under a loaded machine this moves with the work, wall time with the neighbours.
double ProcessCpuMs() {
  timespec t{};
  // A failed read gives 0; if every read fails, the per-frame differences are 0 too.
  if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t) != 0) return 0;
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}
}  // namespace

double FpsLog::SinceStartMs() { return Ms(Clock::now() - kStart); }

bool FpsLog::Open(const std::string& path) {
  // A log still open gets its summary and is closed before its handle is replaced.
  Close();
  file_ = std::fopen(path.c_str(), "w");
  if (!file_) {
    std::fprintf(stderr, "cradle: cannot write the frame-time log %s\n", path.c_str());
    return false;
  }
  frames_ = 0;
  levelShown_ = levelSettled_ = false;
  steadyWork_.clear();
  steadyInterval_.clear();
  steadyCpu_.clear();
  // Room for 7200 frames, two minutes at 60 a second, so that the vectors do not reallocate, and
  // disturb the timings, within that span.
  steadyWork_.reserve(60 * 120);
  steadyInterval_.reserve(60 * 120);
  steadyCpu_.reserve(60 * 120);
  // Makes the first frame's CPU time count from here instead of from the start of the process.
  lastCpuMs_ = ProcessCpuMs();
  std::fprintf(file_, "# cradle frame times: frame INDEX WORK_MS INTERVAL_MS\n");
  std::fprintf(file_, "start clock_ms %.3f\n", Ms(kStart.time_since_epoch()));
  return true;
}

void FpsLog::Frame(float workMs, float intervalMs) {
  if (!file_) return;
  if (++frames_ == 1) std::fprintf(file_, "start first_frame_ms %.1f\n", SinceStartMs());
  const double cpu = ProcessCpuMs();
  const auto cpuMs = static_cast<float>(cpu - lastCpuMs_);
  lastCpuMs_ = cpu;
  std::fprintf(file_, "frame %ld %.3f %.3f %.3f\n", frames_, workMs, intervalMs, cpuMs);
  // Loading and fade-in frames get their line above but stay out of the summary.
  if (levelSettled_) {
    steadyWork_.push_back(workMs);
    steadyInterval_.push_back(intervalMs);
    steadyCpu_.push_back(cpuMs);
  }
}

void FpsLog::LevelShown() {
  if (!file_ || levelShown_) return;
  levelShown_ = true;
  std::fprintf(file_, "start level_shown_ms %.1f\n", SinceStartMs());
}

void FpsLog::LevelPicture() {
  if (!file_ || levelSettled_) return;
  levelSettled_ = true;
  std::fprintf(file_, "start level_picture_ms %.1f\n", SinceStartMs());
}

void FpsLog::Close() {
  if (!file_) return;
  // Work and CPU times are sorted for the percentiles, which also puts the maximum last; intervals
  // are only summed. 600 frames over 10000 ms give 1000 * 600 / 10000 = 60 fps. With no steady
  // frames, maximum and fps are written as 0.
  size_t n = steadyWork_.size();
  std::sort(steadyWork_.begin(), steadyWork_.end());
  std::sort(steadyCpu_.begin(), steadyCpu_.end());
  double total = 0;
  for (float v : steadyInterval_) total += v;
  std::fprintf(file_, "summary frames %zu median_ms %.2f p95_ms %.2f max_ms %.2f fps %.1f cpu_median_ms %.2f cpu_p95_ms %.2f\n",
               n, eng::Percentile(steadyWork_.data(), n, 0.5f), eng::Percentile(steadyWork_.data(), n, 0.95f),
               n ? steadyWork_.back() : 0.0f, total > 0 ? 1000.0 * static_cast<double>(n) / total : 0.0,
               eng::Percentile(steadyCpu_.data(), n, 0.5f), eng::Percentile(steadyCpu_.data(), n, 0.95f));
  const eng::ProcessMemory memory = eng::ReadProcessMemory();
  std::fprintf(file_, "memory peak_mb %.1f\n", memory.peakMb);
  std::fprintf(file_, "memory private_mb %.1f\n", memory.privateMb);
  std::fprintf(file_, "memory mapped_files_mb %.1f\n", memory.mappedFilesMb);
  std::fclose(file_);
  // Lets the destructor call Close again after an explicit one without a second summary or fclose.
  file_ = nullptr;
}

}  // namespace app
