// Souvenir photos during a level: the view switches to a photo camera under a viewfinder with a capture
// button; the shot is rendered into a 512 x 512 picture with a white flash, then slides into view with
// okay (finish) and again (another shot, behind a rewarded advertisement). The level waits for hasCompleted.
#pragma once
#include <memory>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"
#include "platform/engine/Routine.h"
#include "platform/ui.h"

namespace eng {
class RenderTexture;
class VirtualCamera;
}

class TakePhotoManager : public eng::Component {
 public:
  /// Size of the photo in pixels (square) and the priority that makes the photo camera the live one.
  static constexpr int kPhotoSize = 512;
  static constexpr int kPhotoCameraPriority = 45;

  eng::Ref<eng::Button> captureButton;    ///< E
  eng::Ref<eng::Button> okayButton;       ///< E
  eng::Ref<eng::Button> againButton;      ///< E
  eng::Ref<eng::Image> screenFlash;       ///< E: full-screen white image
  eng::Ref<eng::CanvasGroup> cameraGroup; ///< E: the viewfinder overlay
  eng::Ref<eng::CanvasGroup> resultGroup; ///< E: the photo panel
  eng::Ref<eng::RawImage> resultImage;    ///< E: shows the photo; its parent is the frame that slides

  bool hasCompleted = false;              ///< the player has accepted a photo

  /// Takes a photo through `virtualCamera`; a second call while one is being taken only clears hasCompleted.
  void EnableTakePhoto(eng::VirtualCamera* virtualCamera);
  /// The photo being shown (null when none).
  const std::shared_ptr<eng::RenderTexture>& Photo() const { return _renderTexture; }
  /// True while a photo is being taken or shown.
  bool IsBusy() const { return busy_; }
  /// Screen point (pixels) where the photo frame rests: the middle, 200 reference pixels up.
  static eng::vec2 FrameRestPoint();

  void Reflect(eng::Fields& f) override;
  void OnCreate() override;
  void OnDestroy() override;
  /// Frames the shot waits at most for the view to switch to the photo camera.
  static constexpr int kMaxSwitchFrames = 180;

 private:
  eng::Routine TakePhoto();
  eng::Routine ShowPhoto();
  void ReleasePhoto();
  void AskForAnotherPhoto();
  std::shared_ptr<eng::RenderTexture> _renderTexture;
  eng::Ref<eng::VirtualCamera> _virtualCamera;
  bool _lockLate = false;
  bool captureClicked_ = false, okayClicked_ = false, againClicked_ = false;
  bool busy_ = false;
  int backKeyId_ = 0;
};

/// The photo manager on the level-flow screens' child "TakePhoto" (levels that end with a photo share
/// it), or null when there is none.
TakePhotoManager* FlowScreensTakePhoto();
