// What the window draws over the game with Dear ImGui: the ad network's full-screen ads (countdown and
// close button), the banner strip, the medium rectangle, the simulated network's consent dialog and the
// mediation debugger, the debug console behind F1 (its first line reads out the window's frame times and
// memory), and a notice for the player (saved data that could not be opened or was repaired). While an
// ad, the dialog or the console takes the pointer, the game does not see it.
#pragma once
#include <cstdint>
#include <map>
#include <string>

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
  /// Shows `text` to the player over the game until they answer. With `mustQuit` the answers are
  /// "Quit" (asks the application to quit and sets NoticeQuit) and "Play without saving"; else only "OK".
  void ShowNotice(const std::string& text, bool mustQuit);
  /// True once the player chose "Quit" on a notice.
  bool NoticeQuit() const { return noticeQuit_; }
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
  void DrawNotice();
  // A dialog in the middle of the dimmed screen, with its title and text; the caller adds the buttons.
  void BeginDialog(const char* id, const char* title, const char* text);
  void EndDialog();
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
  std::string notice_;                   // empty: no notice up
  bool noticeMustQuit_ = false;
  bool noticeQuit_ = false;
};

}  // namespace eng
