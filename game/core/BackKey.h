// The device's back key (Escape in the window): one press closes the top-most open panel, the way that
// panel's own close or decline button would; with no panel open it does nothing. Panels register while
// they exist; one BackKeyHandler in the game scene reads the key.
#pragma once
#include <functional>

#include "platform/engine/Component.h"

class BackKey {
 public:
  /// Panel orders, bottom to top (as their canvases are drawn).
  static constexpr int kBabyRoom = 10, kPhoto = 14, kSettings = 20, kUnlock = 30, kVip = 30, kRating = 31;
  struct Panel {
    int order = 0;                 ///< higher closes first
    std::function<bool()> isOpen;  ///< open and ready for the key now
    std::function<void()> close;   ///< what its close or decline button does
  };
  /// Registers a panel; returns its id for Remove.
  static int Add(Panel panel);
  /// Forgets a panel (unknown ids are ignored).
  static void Remove(int id);
  /// Closes the open panel of the highest order; false when none is open.
  static bool CloseTopPanel();
};

/// Reads the back key once a frame and hands a release to BackKey::CloseTopPanel.
class BackKeyHandler : public eng::Component {
 public:
  void Update() override;
};
