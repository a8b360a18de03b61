// Sound on the web: a Web Audio node pulls the game's mixer (stereo float) from the page's thread. Browsers
// start sound only after the player touches the page, so the output is made on the first touch, click or
// key; until then (and on a page without Web Audio) the mixer runs on the frame clock, silent.
#pragma once

namespace eng {

class WebAudio {
 public:
  /// Arranges for the output to start on the player's first gesture. Never fails.
  static void Open();
  /// Stops the output; the mixer goes back to the frame clock.
  static void Close();
};

}  // namespace eng
