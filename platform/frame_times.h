// Frame times of the window: the last few seconds of frames kept in a fixed ring for the debug console's
// readout (median, 95th percentile, frames per second), and the process's memory as the kernel counts it.
// Adding a frame and summarising allocate nothing, so measuring does not disturb what is measured.
#pragma once
#include <array>
#include <cstddef>

namespace eng {

class FrameTimes {
 public:
  /// Frames the readout looks back over (four seconds at 60 fps).
  static constexpr size_t kFrames = 240;

  struct Summary {
    size_t frames = 0;        ///< frames in the ring (0: nothing measured yet)
    float medianMs = 0;       ///< work of a frame: input to picture shown
    float p95Ms = 0;
    float maxMs = 0;
    float fps = 0;            ///< frames per second over the ring's frame-to-frame intervals
  };

  /// Records one frame: `workMs` is the time it took, `intervalMs` the time since the previous frame.
  void Add(float workMs, float intervalMs);
  /// The distribution of the recorded work times.
  Summary Summarize() const;
  /// Forgets every frame.
  void Clear();

 private:
  std::array<float, kFrames> work_{};
  std::array<float, kFrames> interval_{};
  mutable std::array<float, kFrames> sorted_{};
  size_t next_ = 0, count_ = 0;
};

/// The value at `fraction` (0..1) of `sorted` ascending values, nearest rank; 0 for none.
float Percentile(const float* sorted, size_t count, float fraction);

/// Resident memory of this process now and at its peak, in MB (0 where /proc cannot tell). Now's
/// resident memory splits into the process's own pages (heap, stacks, the GL driver's buffers and
/// compiled shaders) and pages of mapped files (library code such as the software rasteriser's LLVM,
/// shared with every process that maps them).
struct ProcessMemory {
  float residentMb = 0;
  float peakMb = 0;
  float privateMb = 0;
  float mappedFilesMb = 0;
};
ProcessMemory ReadProcessMemory();

}  // namespace eng
