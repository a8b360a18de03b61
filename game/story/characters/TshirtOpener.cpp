/*
 * Turns a drag into shirt steps for the current Mom: the drag's direction from its start gives the
 * sign and size, and the smoothed finger speed gives the rate.
 */
#include "game/story/characters/TshirtOpener.h"

#include <algorithm>

#include "game/core/GameLoop.h"
#include "game/story/characters/Mom.h"
#include "platform/audio.h"
#include "platform/engine/Time.h"
#include "platform/input.h"

void TshirtOpener::Reflect(eng::Fields& f) {
  f("requiredDir", requiredDir);
  f("speed", speed);
  f("audioClip", audioClip);
}

void TshirtOpener::Update() {
  const eng::vec2 point = eng::Input::PointerPosition();
  if (eng::Input::PointerDown()) {
    // Both points start here, so the first held frame measures no jump from an earlier touch.
    beginPosition = prevPosition = point;
    return;
  }
  if (!eng::Input::PointerHeld()) {
    GameLoop::StopSound();
    return;
  }
  const eng::vec2 fromBegin = point - beginPosition;
  const float length = glm::length(fromBegin);
  const eng::vec2 direction = length < 0.00001f ? eng::vec2(0) : fromBegin / length;
  const float moved = glm::distance(point, prevPosition);
  const float moved2 = moved * moved;
  // A move of 2 aims at 16; at 60 frames a second a third of the gap closes, so 0 becomes about
  // 5.3. A resting finger lets the speed fade.
  speed += (moved2 * moved2 - speed) * std::clamp(20 * eng::Time::DeltaTime(), 0.0f, 1.0f);
  prevPosition = point;
  const float along = glm::dot(direction, requiredDir);
  if (along == 0) {
    GameLoop::StopSound();
    return;
  }
  if (Mom* mom = Mom::Instance.Get()) mom->AddBlendshapeWeight(along, speed);
  GameLoop::HapticContinuos(false);
  if (along > 0 && audioClip && !GameLoop::IsSoundPlaying()) GameLoop::PlaySound(audioClip, 0.5f, 1, false);
}
