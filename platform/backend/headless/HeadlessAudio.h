// Silent audio output for runs without a sound card or window: the frame clock pulls the mixer, so sounds
// start, play for their real length and end exactly as they would on a device; the loudness of the last
// mixed block is kept for tests.
#pragma once

namespace eng {

class HeadlessAudio {
 public:
  /// Frames per second the mixer is pulled at headless.
  static constexpr int kSampleRate = 24000;
  /// Mixes `seconds` of sound and drops it (the audio stage calls this when no device is attached).
  static void Advance(float seconds);
  /// Largest absolute sample of the last Advance (0..1).
  static float LastPeak();
  /// Frames mixed since the process started.
  static long long FramesMixed();
};

}  // namespace eng
