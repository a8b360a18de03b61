// --fps-log FILE: the window's frame times, one line a frame, with the start-up moments (first frame
// shown, first level's picture settled) and, at the end, the distribution of the steady frames and the
// process's peak memory. Plain text, so a person or a benchmark can read it:
//   start clock_ms 81234.5          steady clock when the program's code began (for a launcher's own clock)
//   start first_frame_ms 212.9      after the program's code began
//   frame 1 13.125 13.540 20.310    index, work ms (input to picture shown), interval ms since the last frame,
//                                   CPU ms of all the process's threads (the rasteriser's too) since the last frame
//   start level_shown_ms 402.3      the first frame with the first level in it (still fading in)
//   start level_picture_ms 1131.0   the first level's picture settled (fade over)
//   summary frames 600 median_ms 11.2 p95_ms 14.9 max_ms 21.0 fps 60.0 cpu_median_ms 18.5 cpu_p95_ms 22.0
//                                   (frames after the level picture)
//   memory peak_mb 121.4
#pragma once
#include <cstdio>
#include <string>
#include <vector>

namespace app {

class FpsLog {
 public:
  FpsLog() = default;
  ~FpsLog() { Close(); }
  FpsLog(const FpsLog&) = delete;
  FpsLog& operator=(const FpsLog&) = delete;

  /// Opens (truncates) `path`; false with one printed line when it cannot.
  bool Open(const std::string& path);
  bool IsOpen() const { return file_ != nullptr; }
  /// Records one frame; the first one is also the first-frame moment.
  void Frame(float workMs, float intervalMs);
  /// Marks the first frame that shows the first level (only the first call counts).
  void LevelShown();
  /// Marks the first level's settled picture; frames from here on make the summary.
  void LevelPicture();
  /// Writes the summary and the peak memory, and closes the file.
  void Close();

  /// Milliseconds since the program's code began (static initialisation).
  static double SinceStartMs();

 private:
  std::FILE* file_ = nullptr;
  long frames_ = 0;
  bool levelShown_ = false, levelSettled_ = false;
  double lastCpuMs_ = 0;
  std::vector<float> steadyWork_, steadyInterval_, steadyCpu_;
};

}  // namespace app
