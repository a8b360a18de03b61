/*
 * Components that apply their reflected fields to engine objects, or open a link, from a lifecycle
 * hook or a direct call. ResolveNotch and CameraDepthMode fall back to the component on their own
 * object when no target is set. Links of every OpenHyperlinks go through one shared opener, after
 * a check of the URL.
 */
#include "sdk/foundation/Utilities.h"

#include <algorithm>

#include "platform/engine/Object.h"
#include "platform/engine/Reflect.h"
#include "platform/input.h"
#include "sdk/foundation/SdkLog.h"

namespace Tidepool {
namespace {

std::function<void(const std::string&)>& Opener() {
  static std::function<void(const std::string&)> opener;
  return opener;
}

}  // namespace

// ---- ToggleButton ----

void ToggleButton::ShowState() {
  if (eng::Object* on = onObject.Get()) on->SetActive(isOn);
  if (eng::Object* off = offObject.Get()) off->SetActive(!isOn);
}

// Shows the initial isOn without calling onChange; SetState would return early here because
// nothing changes.
void ToggleButton::OnCreate() { ShowState(); }

void ToggleButton::SetState(bool state) {
  if (state == isOn) return;
  // State and objects are updated before onChange, so a handler already sees the new state.
  isOn = state;
  ShowState();
  if (onChange) onChange(isOn);
}

void ToggleButton::Reflect(eng::Fields& f) {
  f("onObject", onObject);
  f("offObject", offObject);
  f("isOn", isOn);
}

// ---- OpenHyperlinks ----

void OpenHyperlinks::SetOpener(std::function<void(const std::string&)> opener) { Opener() = std::move(opener); }

bool OpenHyperlinks::IsAllowedUrl(const std::string& url) {
  if (url.size() > 2048) return false;
  bool schemeOk = url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0 || url.rfind("market://", 0) == 0;
  if (!schemeOk) return false;
  // The unsigned type matters: bytes from 0x80 up would be negative in a signed char and be
  // refused as control characters.
  for (unsigned char c : url)
    if (c <= ' ' || c == 0x7f) return false;
  return true;
}

void OpenHyperlinks::OnClick() {
  if (!IsAllowedUrl(url)) {
    LogWarning("OpenHyperlinks on %s: refused a link that is not http, https or market", object().name().c_str());
    return;
  }
  if (Opener()) Opener()(url);
  else LogAlways("OpenHyperlinks: %s", url.c_str());
}

void OpenHyperlinks::Reflect(eng::Fields& f) { f("url", url); }

// ---- ResolveNotch ----

void ResolveNotch::ComputeAnchors(const PixelRect& safe, float width, float height, bool banner, eng::vec2& min,
                                  eng::vec2& max) {
  // Written as !(x > 0) so that NaN is caught along with zero and negative sizes; the anchors then
  // span the whole screen and no division takes place.
  if (!(width > 0) || !(height > 0)) {
    min = {0, 0};
    max = {1, 1};
    return;
  }
  // On a 1000 x 2000 screen with a safe area of y 100 and height 1800, the bottom anchor is 0, or
  // 0.05 with a banner; the top is 0.95 either way.
  min = {safe.x / width, banner ? safe.y / height : 0.0f};
  max = {(safe.x + safe.width) / width, (safe.y + safe.height) / height};
}

PixelRect ResolveNotch::SafeArea() {
  const float width = static_cast<float>(eng::Input::ScreenWidth());
  const float height = static_cast<float>(eng::Input::ScreenHeight());
  const eng::ScreenInsets insets = eng::Input::SafeAreaInsets();
  // Insets wider than the screen leave an empty area, never a negative one.
  const float left = std::min(insets.left, width), bottom = std::min(insets.bottom, height);
  return {left, bottom, std::max(0.0f, width - left - insets.right), std::max(0.0f, height - bottom - insets.top)};
}

void ResolveNotch::Apply() {
  ComputeAnchors(SafeArea(), static_cast<float>(eng::Input::ScreenWidth()),
                 static_cast<float>(eng::Input::ScreenHeight()), bannerEnabled, anchorMin, anchorMax);
  eng::RectTransform* target = panel.Get();
  if (!target) target = object().GetComponent<eng::RectTransform>();
  if (target) target->SetAnchors(anchorMin, anchorMax);
  else LogWarning("ResolveNotch on %s: no panel to fit", object().name().c_str());
}

void ResolveNotch::Reflect(eng::Fields& f) {
  f("panel", panel);
  f("iPhoneXsMaxPortrait", iPhoneXsMaxPortrait);
  f("iPhoneXPortrait", iPhoneXPortrait);
  f("bannerEnabled", bannerEnabled);
}

// ---- CameraDepthMode ----

void CameraDepthMode::Apply() {
  eng::Camera* camera = targetCamera.Get();
  if (!camera) camera = object().GetComponent<eng::Camera>();
  // Without a camera nothing happens and nothing is logged.
  if (camera) camera->depthTextureMode = depthTextureMode;
}

void CameraDepthMode::Reflect(eng::Fields& f) {
  f("targetCamera", targetCamera);
  f("depthTextureMode", depthTextureMode);
}

}  // namespace Tidepool
