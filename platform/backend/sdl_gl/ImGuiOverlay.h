// What the window draws over the game with Dear ImGui: the ad network's full-screen ads (countdown and
// close button), the banner strip, the medium rectangle, the simulated network's consent dialog and the
// mediation debugger, and the debug console behind F1. While an ad, the dialog or the console takes the
// pointer, the game does not see it. The console's first line reads out the window's frame times and memory.
#pragma once
#include <cstdint>
#include <map>

#include "platform/frame_times.h"

union SDL_Event;

namespace eng {

class SimMediation;

class ImGuiOverlay {
 public:
  ImGuiOverlay() = default;
  ~ImGuiOverlay();
  ImGuiOverlay(const ImGuiOverlay&) = delete;
  ImGuiOverlay& operator=(const ImGuiOverlay&) = delete;

  /// Starts on the window whose GL context is current; false (logged) when it cannot.
  bool Open(bool gles);
  /// Stops and gives the window's events back to the game alone.
  void Close();
  /// Draws everything over the frame rendered last (call before the picture is read or shown).
  void Draw();
  /// The frame times the console reads out (null: no readout); they must outlive the overlay's use.
  void SetFrameTimes(const FrameTimes* times) { frameTimes_ = times; }

 private:
  static int FilterEvent(void* self, SDL_Event* event);
  void DrawFullscreenAd();
  void DrawBanner();
  void DrawMRec();
  void DrawConsentDialog(SimMediation& sim);
  void DrawDebugger();
  void DrawConsole();
  void DrawFrameReadout();

  bool open_ = false;
  bool capturing_ = false;   // an ad or the console holds the pointer
  bool fingerDown_ = false;  // fingers drive the pointer (the window turns no touch into a mouse)
  float fingerX_ = 0, fingerY_ = 0;
  float scale_ = 1;
  const FrameTimes* frameTimes_ = nullptr;
  ProcessMemory memory_;     // read twice a second while the console is open, not every frame
  int memoryAge_ = 1 << 20;
  std::map<int, int32_t> numberDrafts_;  // console number fields being edited, by entry id
};

}  // namespace eng
