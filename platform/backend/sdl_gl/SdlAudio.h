// The SDL audio output: a stereo float device that pulls the mixer from SDL's audio thread. Without a
// sound card the default driver fails; the "dummy" driver is tried next, and without any the game runs
// silent on the frame clock. Opening never fails.
#pragma once

namespace eng {

class SdlAudio {
 public:
  SdlAudio() = default;
  ~SdlAudio();
  SdlAudio(const SdlAudio&) = delete;
  SdlAudio& operator=(const SdlAudio&) = delete;

  /// Opens a device (the default driver, else "dummy"); returns the driver used, "" when silent.
  const char* Open();
  /// Closes the device; the mixer goes back to the frame clock.
  void Close();

 private:
  unsigned device_ = 0;
  bool started_ = false;
};

}  // namespace eng
