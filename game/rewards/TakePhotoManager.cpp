/*
 * Runs the photo step as a chain of routines. EnableTakePhoto starts TakePhoto, which shows the
 * viewfinder, waits for the capture button and renders the main camera into a texture; ShowPhoto
 * then presents the picture and waits for okay or again. Okay frees the texture and sets
 * hasCompleted, while again goes through a rewarded advertisement back to TakePhoto or, without a
 * reward, to ShowPhoto with the same picture. The texture, the click flags and busy_ are shared by
 * the whole chain, so only one may run at a time.
 */
#include "game/rewards/TakePhotoManager.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "game/core/BackKey.h"
#include "game/core/GameLoop.h"
#include "game/core/LevelBase.h"
#include "game/core/UIManager.h"
#include "platform/camera.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/input.h"
#include "platform/render.h"
#include "platform/tween.h"
#include "platform/vcam.h"

namespace {

eng::TweenHandle FadeGroup(eng::CanvasGroup* group, float to, float seconds) {
  if (!group) return {};
  return eng::Tween::To(group, [group] { return group->alpha; }, [group](float a) { group->alpha = a; }, to, seconds);
}

// Slides a widget so that its pivot lands on a screen point (pixels), through its anchored position.
eng::TweenHandle SlideTo(eng::RectTransform* rect, eng::vec2 screenPoint, float seconds) {
  if (!rect) return {};
  std::array<eng::vec2, 4> corners;
  if (!rect->GetWorldCorners(corners)) return {};
  // Corners 0 and 2 are opposite, so the pivot is interpolated between them. With corners (100,
  // 200) and (300, 600), a pivot of (0.5, 0.5) lies at (200, 400).
  const eng::vec2 pivotOnScreen = corners[0] + (corners[2] - corners[0]) * rect->pivot;
  auto* canvas = rect->object().GetComponentInParent<eng::Canvas>();
  const float pixelsPerUnit = canvas && canvas->ScaleFactor() > 0 ? canvas->ScaleFactor() : 1.0f;
  // The distance is in pixels but anchoredPosition is in canvas units. At a scale factor of 2, a
  // target 300 pixels away moves the widget by 150 units.
  const eng::vec2 to = rect->anchoredPosition + (screenPoint - pivotOnScreen) / pixelsPerUnit;
  return eng::Tween::To(rect, [rect] { return rect->anchoredPosition; },
                        [rect](eng::vec2 p) { rect->anchoredPosition = p; }, to, seconds);
}

void ShowGroup(eng::CanvasGroup* group, bool shown) {
  if (group) group->object().SetActive(shown);
}

}  // namespace

void TakePhotoManager::Reflect(eng::Fields& f) {
  f("captureButton", captureButton);
  f("okayButton", okayButton);
  f("againButton", againButton);
  f("screenFlash", screenFlash);
  f("cameraGroup", cameraGroup);
  f("resultGroup", resultGroup);
  f("resultImage", resultImage);
}

void TakePhotoManager::OnCreate() {
  // The back key accepts the photo, and only while the result panel is active and interactable.
  backKeyId_ = BackKey::Add({BackKey::kPhoto,
                             [this] {
                               eng::CanvasGroup* panel = resultGroup.Get();
                               eng::Button* okay = okayButton.Get();
                               return panel && okay && panel->object().activeInHierarchy() && panel->interactable;
                             },
                             [this] { okayButton.Get()->Click(); }});
  // Alpha starts at 0 along with the inactive state, so the first fade-in begins from nothing.
  if (eng::CanvasGroup* group = cameraGroup.Get()) group->alpha = 0, ShowGroup(group, false);
  if (eng::CanvasGroup* group = resultGroup.Get()) group->alpha = 0, ShowGroup(group, false);
  if (eng::Image* flash = screenFlash.Get()) flash->color.a = 0;
}

// Both back-key callbacks hold this component's address, so the entry must not outlive it.
void TakePhotoManager::OnDestroy() { BackKey::Remove(backKeyId_); }

eng::vec2 TakePhotoManager::FrameRestPoint() {
  const float width = static_cast<float>(eng::Input::ScreenWidth());
  const float height = static_cast<float>(eng::Input::ScreenHeight());
  // The offset from the centre scales with the screen: 200 pixels at a height of 2688, giving y =
  // 1544, and 100 pixels at 1344, giving y = 772.
  return {width * 0.5f, height * 0.5f + height / 2688.0f * 200.0f};
}

void TakePhotoManager::EnableTakePhoto(eng::VirtualCamera* virtualCamera) {
  _virtualCamera = virtualCamera;
  hasCompleted = false;
  if (LevelBase::adPlacements.hideBanner) LevelBase::adPlacements.hideBanner();
  UIManager::PanelOpened();
  // While a run is in progress, a further call starts no second one, which would share the same
  // texture and flags. busy_ is cleared only when a photo is accepted, so it also covers the
  // advertisement and any retakes.
  if (busy_) return;
  busy_ = true;
  StartRoutine(TakePhoto());
}

void TakePhotoManager::ReleasePhoto() {
  // The image lets go of the handle before the texture is dropped, so it is not left pointing at a
  // released one.
  if (eng::RawImage* image = resultImage.Get()) image->texture = 0;
  _renderTexture.reset();
}

eng::Routine TakePhotoManager::TakePhoto() {
  ReleasePhoto();
  _renderTexture = std::make_shared<eng::RenderTexture>(kPhotoSize, kPhotoSize, 24, "TempTexture");
  eng::Graphics::TrackTexture(_renderTexture);
  if (eng::RawImage* image = resultImage.Get()) image->texture = _renderTexture->Handle();

  // Without a virtual camera, the photo simply shows the main camera's current view.
  if (eng::VirtualCamera* photoCamera = _virtualCamera.Get()) {
    photoCamera->priority = kPhotoCameraPriority;
    photoCamera->object().SetActive(true);
  }
  // The capture button stays off until it listens, so no tap during the viewfinder's fade is lost.
  eng::Button* capture = captureButton.Get();
  if (capture) capture->object().SetActive(false);
  eng::CanvasGroup* viewfinder = cameraGroup.Get();
  ShowGroup(viewfinder, true);
  FadeGroup(viewfinder, 1, 0.4f);
  co_await eng::Wait::Seconds(0.4f);

  // Flags live in the component, not the routine: a stopped routine must leave no handler pointing into it.
  eng::Ref<TakePhotoManager> self = this;
  // Cleared before listening, so the tap that took the previous photo cannot trigger this one.
  captureClicked_ = false;
  // The handle is read again after every wait, because the button may have been destroyed while
  // the routine was suspended.
  if ((capture = captureButton.Get()))
    capture->AddListener([self] {
      if (self) self->captureClicked_ = true;
    });
  co_await eng::Wait::Seconds(0.6f);
  if ((capture = captureButton.Get())) {
    // The button appears about 1 s after the start: 0.4 s for the fade and 0.6 s more.
    capture->object().SetActive(true);
    co_await eng::Wait::Until([this] { return captureClicked_; });
  } else {
    ENG_LOG_WARN("TakePhotoManager %s: no capture button; the photo is taken at once", object().name().c_str());
  }
  // A retake adds its listener again, so without this they would pile up on the button.
  if ((capture = captureButton.Get())) capture->onClick.RemoveAllListeners();

  // The photo is what the photo camera sees: wait (a little) for the view to finish switching to it,
  // then take the middle square of the portrait view, as wide as the screen the viewfinder frames.
  eng::Camera* camera = eng::Camera::Main(world());
  auto* brain = camera ? camera->object().GetComponent<eng::CameraBrain>() : nullptr;
  // The wait is limited to kMaxSwitchFrames, so a blend that never settles delays the photo but
  // cannot block it.
  for (int frame = 0; brain && _virtualCamera.Get() && frame < kMaxSwitchFrames; ++frame) {
    if (brain->ActiveCamera() == _virtualCamera.Get() && !brain->IsBlending()) break;
    co_await eng::Wait::NextFrame();
  }
  if ((camera = eng::Camera::Main(world()))) {
    const float aspect = static_cast<float>(eng::Input::ScreenWidth()) / std::max(1, eng::Input::ScreenHeight());
    const float halfHeight = std::tan(glm::radians(camera->fieldOfView) / 2);
    // The vertical field of view is narrowed until the square is as wide as the screen. At 1080 x
    // 1920 the aspect is 0.5625, so 60 degrees becomes 2 * atan(0.577 * 0.5625), about 36 degrees.
    // On a landscape screen the factor is capped at 1 and the full height is kept.
    const float squareFov = glm::degrees(2 * std::atan(halfHeight * std::min(aspect, 1.0f)));
    eng::Graphics::RenderToTexture(*camera, _renderTexture, squareFov);
  }
  co_await eng::Wait::EndOfFrame();

  if (eng::Image* flash = screenFlash.Get()) {
    // The flash rises and falls in 0.05 s each, so it is over well before the viewfinder's 0.4 s
    // fade.
    eng::Tween::To(flash, [flash] { return flash->color.a; }, [flash](float a) { flash->color.a = a; }, 1.0f, 0.05f)
        .OnComplete([flash] {
          eng::Tween::To(flash, [flash] { return flash->color.a; }, [flash](float a) { flash->color.a = a; }, 0.0f,
                         0.05f);
        });
  }
  if ((viewfinder = cameraGroup.Get()))
    FadeGroup(viewfinder, 0, 0.4f).OnComplete([viewfinder] { ShowGroup(viewfinder, false); });
  StartRoutine(ShowPhoto());
}

eng::Routine TakePhotoManager::ShowPhoto() {
  // The image's parent is what slides, so the frame and the picture move together.
  eng::Transform* frame = resultImage ? resultImage->transform().parent() : nullptr;
  eng::RectTransform* frameRect = frame ? frame->object().GetComponent<eng::RectTransform>() : nullptr;
  const eng::vec2 rest = FrameRestPoint();
  SlideTo(frameRect, rest, 1.0f);
  eng::CanvasGroup* panel = resultGroup.Get();
  ShowGroup(panel, true);
  FadeGroup(panel, 1, 0.3f);

  eng::Ref<TakePhotoManager> self = this;
  // Both are cleared before listening, because this routine runs again for the same photo after an
  // unrewarded advertisement and the old answer would end the wait at once.
  okayClicked_ = againClicked_ = false;
  if (eng::Button* button = againButton.Get()) button->AddListener([self] {
      if (self) self->againClicked_ = true;
    });
  if (eng::Button* button = okayButton.Get()) button->AddListener([self] {
      if (self) self->okayClicked_ = true;
    });
  if (!okayButton && !againButton) {
    ENG_LOG_WARN("TakePhotoManager %s: no okay or again button; the photo is accepted", object().name().c_str());
    okayClicked_ = true;
  }
  co_await eng::Wait::Until([this] { return okayClicked_ || againClicked_; });
  // If both buttons were pressed before the routine resumed, okay wins.
  const bool okay = okayClicked_;
  if (eng::Button* button = againButton.Get()) button->onClick.RemoveAllListeners();
  if (eng::Button* button = okayButton.Get()) button->onClick.RemoveAllListeners();

  // The pivot ends half a screen beyond the right edge, at x = 1620 on a 1080-pixel-wide screen.
  // The next showing slides in from there.
  SlideTo(frameRect, {static_cast<float>(eng::Input::ScreenWidth()) * 1.5f, rest.y}, 1.0f);
  if ((panel = resultGroup.Get())) FadeGroup(panel, 0, 0.3f).OnComplete([panel] { ShowGroup(panel, false); });
  // Lasts as long as the slide, so the texture is not released while the picture is still moving
  // out.
  co_await eng::Wait::Seconds(1.0f);

  if (okay) {
    ReleasePhoto();
    busy_ = false;
    hasCompleted = true;
    co_return;
  }
  // busy_ stays true on this path, since the run continues after the advertisement.
  AskForAnotherPhoto();
}

void TakePhotoManager::AskForAnotherPhoto() {
  // Marks whether this request already has its follow-up. A result sets it, and the delayed close
  // handler then does nothing, so a result followed by a close starts just one routine.
  _lockLate = false;
  eng::Ref<TakePhotoManager> self = this;
  GameLoop::ShowRewardedAd(
      "take_photo_again",
      [self](bool rewarded) {
        TakePhotoManager* manager = self.Get();
        if (!manager) return;
        manager->_lockLate = true;
        if (rewarded)
          manager->StartRoutine(manager->TakePhoto());
        else
          manager->StartRoutine(manager->ShowPhoto());
      },
      [self] {
        TakePhotoManager* manager = self.Get();
        if (!manager) return;
        // A close with no result: the same photo comes back a moment later.
        manager->Invoke(
            [self] {
              TakePhotoManager* later = self.Get();
              if (!later || later->_lockLate) return;
              later->_lockLate = true;
              later->StartRoutine(later->ShowPhoto());
            },
            0.1f);
      });
}

TakePhotoManager* FlowScreensTakePhoto() {
  UIManager* screens = UIManager::Instance.Get();
  // Gives null when there is no screen, no child of that name or no TakePhotoManager on it.
  eng::Transform* child = screens ? screens->transform().FindChild("TakePhoto") : nullptr;
  return child ? child->object().GetComponent<TakePhotoManager>() : nullptr;
}
