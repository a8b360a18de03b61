// Small SDK components: an on/off toggle that swaps two objects, a hyperlink opener (http, https and
// store links only), the safe-area fit of a panel for notched screens, and a camera's depth-picture switch.
#pragma once
#include <functional>
#include <string>

#include "platform/camera.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"
#include "platform/ui.h"

namespace eng {
class Object;
}

namespace Tidepool {

/// Shows `onObject` while on and `offObject` while off.
class ToggleButton : public eng::Component {
 public:
  eng::Ref<eng::Object> onObject;
  eng::Ref<eng::Object> offObject;
  bool isOn = false;
  /// Called with the new state after each change.
  std::function<void(bool)> onChange = [](bool) {};

  /// Flips the state.
  void Toggle() { SetState(!isOn); }
  /// Sets the state; no change does nothing, else shows the matching object and calls onChange.
  void SetState(bool state);
  void OnCreate() override;
  void Reflect(eng::Fields& fields) override;

 private:
  void ShowState();
};

/// Opens `url` when clicked.
class OpenHyperlinks : public eng::Component {
 public:
  std::string url;
  /// Where links go (default: logged only; a backend installs the platform's URL handler).
  static void SetOpener(std::function<void(const std::string&)> opener);
  /// True for http://, https:// and market:// links without spaces or control characters.
  static bool IsAllowedUrl(const std::string& url);
  /// Opens `url` through the opener when it is allowed; logs and ignores it otherwise.
  void OnClick();
  void OnPointerUp() override { OnClick(); }
  void Reflect(eng::Fields& fields) override;
};

/// A rectangle in pixels (origin bottom-left).
struct PixelRect {
  float x = 0, y = 0, width = 0, height = 0;
};

/// Fits a panel to the screen's safe area (the platform's insets: a notch, rounded corners, system bars):
/// its anchors in 0..1 of the screen, set when enabled.
class ResolveNotch : public eng::Component {
 public:
  eng::Ref<eng::RectTransform> panel;  ///< E: the rectangle to fit (unset: this object's own rectangle)
  eng::vec4 iPhoneXsMaxPortrait{0, 0.03794643f, 1, 0.9129464f};  ///< x, y, width, height (normalised)
  eng::vec4 iPhoneXPortrait{0, 0.04187192f, 1, 0.9039409f};
  bool bannerEnabled = false;  ///< E: a banner sits below the panel, so the bottom inset counts too
  eng::vec2 anchorMin{0, 0};   ///< the anchors last applied
  eng::vec2 anchorMax{1, 1};

  /// The anchors for `safeArea` on a screen of `width` x `height` pixels; the bottom edge stays at 0
  /// unless a banner sits below the panel.
  static void ComputeAnchors(const PixelRect& safeArea, float width, float height, bool bannerEnabled,
                             eng::vec2& anchorMin, eng::vec2& anchorMax);
  /// The safe area in pixels: the screen less the platform's insets.
  static PixelRect SafeArea();
  /// Computes the anchors and sets them on the panel.
  void Apply();
  void OnEnable() override { Apply(); }
  void Reflect(eng::Fields& fields) override;
};

/// Sets a camera's depth-texture mode when enabled and when started (effects that read depth need it).
class CameraDepthMode : public eng::Component {
 public:
  eng::Ref<eng::Camera> targetCamera;  ///< unset: the camera on this object
  eng::DepthTextureMode depthTextureMode = eng::DepthTextureMode::None;

  /// Applies depthTextureMode to the target camera, if there is one.
  void Apply();
  void OnEnable() override { Apply(); }
  void Start() override { Apply(); }
  void Reflect(eng::Fields& fields) override;
};

}  // namespace Tidepool
