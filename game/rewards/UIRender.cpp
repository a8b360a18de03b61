/*
 * Films a model into a square texture for the interface and spins models at a steady rate.
 * OnCreate makes the texture once, and LateUpdate re-aims the camera and redraws it while a model
 * lies under the origin.
 */
#include "game/rewards/UIRender.h"

#include <algorithm>

#include "platform/camera.h"
#include "platform/engine/Object.h"
#include "platform/engine/Time.h"
#include "platform/render.h"

void UIRenderCamera::Reflect(eng::Fields& f) {
  f("origin", origin);
  f("offset", offset);
  f("targetImage", targetImage);
  f("resolution", resolution);
}

void UIRenderCamera::OnCreate() {
  // Out-of-range sizes are pulled in, so 0 becomes 16 and 5000 becomes 2048. Changing resolution
  // later has no effect on the existing picture.
  const int size = std::clamp(resolution, 16, 2048);
  picture_ = std::make_shared<eng::RenderTexture>(size, size, 24, "UIRenderCamera");
  eng::Graphics::TrackTexture(picture_);
  if (eng::RawImage* image = targetImage.Get()) image->texture = picture_->Handle();
}

bool UIRenderCamera::HasModel() const {
  eng::Object* at = origin.Get();
  return at && at->transform().ChildCount() > 0;
}

void UIRenderCamera::LateUpdate() {
  eng::Object* at = origin.Get();
  if (!at || !HasModel()) return;
  const eng::vec3 center = at->transform().position();
  // The position must be set before LookAt, which works out the direction from it.
  transform().SetPosition(center + offset);
  transform().LookAt(center);
  if (auto* camera = object().GetComponent<eng::Camera>())
    if (camera->Enabled()) eng::Graphics::RenderToTexture(*camera, picture_);
}

void UIRenderObject::Reflect(eng::Fields& f) {
  f("cameraOffset", cameraOffset);
  f("objectRotation", objectRotation);
}

// Scaling by the frame time keeps the speed independent of the frame rate: 40 degrees per second
// over 0.02 seconds is 0.8 degrees.
void UIRenderObject::Update() { transform().Rotate(objectRotation * eng::Time::DeltaTime(), eng::Space::Self); }
