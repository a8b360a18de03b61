/*
 * Turns component fields into effects on the scene: which of two objects is active, where a link
 * goes, a panel's anchors and a camera's depth mode. The link opener and the safe-area source are
 * process-wide callbacks, shared by all instances and replaced through static setters. Either may
 * be unset, and the caller then falls back to logging the link or to a rectangle scaled from
 * iPhoneXsMaxPortrait.
 */
#include "sdk/foundation/Utilities.h"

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

std::function<PixelRect()>& SafeAreaSource() {
  static std::function<PixelRect()> source;
  return source;
}

}  // namespace

// ---- ToggleButton ----

void ToggleButton::ShowState() {
  if (eng::Object* on = onObject.Get()) on->SetActive(isOn);
  if (eng::Object* off = offObject.Get()) off->SetActive(!isOn);
}

void ToggleButton::OnCreate() { ShowState(); }

void ToggleButton::SetState(bool state) {
  // Returning before onChange lets a handler set the same state again without recursing, because
  // isOn is already updated when it runs.
  if (state == isOn) return;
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
  // Unsigned bytes let UTF-8 text pass; as negative signed chars they would compare below the
  // space.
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
  // The negated comparisons also catch NaN, so a screen without a size gives full-screen anchors
  // instead of a division by zero.
  if (!(width > 0) || !(height > 0)) {
    min = {0, 0};
    max = {1, 1};
    return;
  }
  // With safe.y 102 and height 2454 on a 2688-pixel screen, min.y is about 0.038 with a banner and
  // 0 without, and max.y is about 0.951.
  min = {safe.x / width, banner ? safe.y / height : 0.0f};
  max = {(safe.x + safe.width) / width, (safe.y + safe.height) / height};
}

void ResolveNotch::SetSafeAreaSource(std::function<PixelRect()> source) { SafeAreaSource() = std::move(source); }

void ResolveNotch::OnEnable() {
  float width = static_cast<float>(eng::Input::ScreenWidth());
  float height = static_cast<float>(eng::Input::ScreenHeight());
  PixelRect safe;
  if (SafeAreaSource()) {
    safe = SafeAreaSource()();
  } else {
    safe = {iPhoneXsMaxPortrait.x * width, iPhoneXsMaxPortrait.y * height, iPhoneXsMaxPortrait.z * width,
            iPhoneXsMaxPortrait.w * height};
  }
  ComputeAnchors(safe, width, height, bannerEnabled, anchorMin, anchorMax);
}

void ResolveNotch::Reflect(eng::Fields& f) {
  f("iPhoneXsMaxPortrait", iPhoneXsMaxPortrait);
  f("iPhoneXPortrait", iPhoneXPortrait);
  f("bannerEnabled", bannerEnabled);
}

// ---- CameraDepthMode ----

void CameraDepthMode::Apply() {
  eng::Camera* camera = targetCamera.Get();
  if (!camera) camera = object().GetComponent<eng::Camera>();
  if (camera) camera->depthTextureMode = depthTextureMode;
}

void CameraDepthMode::Reflect(eng::Fields& f) {
  f("targetCamera", targetCamera);
  f("depthTextureMode", depthTextureMode);
}

}  // namespace Tidepool
