/*
 * Moves the hospital bed while a control is held and judges its pose. A press starts Tilt or Lift
 * through StartControl; that routine changes one value each frame and passes it to CheckIfCorrect,
 * which updates the control's flag, its button colour and the shared IsItCorrect. ControlUp ends
 * the routine. Start has to run first, since it finds the piece, its mesh and the base height the
 * other methods rely on.
 */
#include "game/story/instruments/BedController.h"

#include <algorithm>

#include "game/core/GameLoop.h"
#include "platform/engine/Log.h"
#include "platform/audio.h"
#include "platform/engine/Object.h"
#include "platform/engine/Reflect.h"
#include "platform/engine/Time.h"
#include "platform/engine/World.h"
#include "platform/render.h"
#include "platform/ui.h"

bool BedController::IsItCorrect = false;

void BedController::Reflect(eng::Fields& f) {
  f("offset", offset);
  f("refImages", refImages);
  f("bigButtonGreen", bigButtonGreen);
  f("smallBtnGreen", smallBtnGreen);
  f("audioClip", audioClip);
}

namespace {
// The bed lies at that path from a scene root, or from wherever a level placed the room.
eng::Object* FindUpperPiece(eng::World& world) {
  if (eng::Object* piece = world.FindPath(BedController::kUpperPiecePath)) return piece;
  // Fallback: walks each root's tree with an explicit stack and tries the whole path from every
  // transform; the first match wins.
  for (eng::Object* top : world.Roots()) {
    std::vector<eng::Transform*> pending{&top->transform()};
    while (!pending.empty()) {
      eng::Transform* t = pending.back();
      pending.pop_back();
      if (eng::Transform* piece = t->Find(BedController::kUpperPiecePath)) return &piece->object();
      for (int i = 0; i < t->ChildCount(); ++i) pending.push_back(t->Child(i));
    }
  }
  return nullptr;
}
}  // namespace

void BedController::Start() {
  eng::Object* piece = FindUpperPiece(world());
  if (!piece) ENG_LOG_WARN("BedController %s: no \"%s\" in the scene", object().name().c_str(), kUpperPiecePath);
  // Without a piece this stays null, and Lift then idles each frame instead of moving anything.
  root = piece;
  if (piece) {
    if (eng::Transform* first = piece->transform().Child(0))
      skinnedMesh = first->object().GetComponent<eng::SkinnedMeshRenderer>();
    eng::vec3 p = piece->transform().position();
    // Read before the piece is moved, as Lift and CheckIfCorrect measure from this bottom. With
    // offset 0.3 the piece starts 0.15 above it, while the right band is 0.03 to 0.09.
    defaultRootY = p.y;
    p.y = defaultRootY + 0.5f * offset;  // starts at mid height, above the right band
    piece->transform().SetPosition(p);
  }
  correct = {false, false, false};
  if (!refImages.empty())
    if (eng::Image* first = refImages[0].Get()) bigButtonDefault = first->color;
}

void BedController::StartControl(eng::Routine routine) {
  // One handle serves all three controls, so pressing a second one ends the first and two routines
  // never move the bed together.
  StopRoutine(activeCo);
  activeCo = StartRoutine(std::move(routine));
  if (audioClip) GameLoop::PlaySound(audioClip, 0.5f, 1, true);
}

void BedController::Control1Down(bool up) { StartControl(Tilt(0, up ? 1.0f : -1.0f)); }
void BedController::Control2Down(bool up) { StartControl(Tilt(1, up ? 1.0f : -1.0f)); }
void BedController::Control3Down(bool up) { StartControl(Lift(up ? 1.0f : -1.0f)); }

// Stops whichever control is running; the flags in `correct` keep their last verdict, so a control
// left in its band still counts.
void BedController::ControlUp() {
  StopRoutine(activeCo);
  GameLoop::StopSound();
}

eng::Routine BedController::Tilt(int shape, float direction) {
  while (true) {
    if (eng::SkinnedMeshRenderer* mesh = skinnedMesh.Get()) {
      const float w = std::clamp(mesh->GetBlendShapeWeight(shape) + kTiltSpeed * eng::Time::DeltaTime() * direction,
                                 0.0f, 100.0f);
      mesh->SetBlendShapeWeight(shape, w);
      GameLoop::HapticContinuos(true);
      CheckIfCorrect(shape, w);
    }
    co_await eng::Wait::NextFrame();
  }
}

eng::Routine BedController::Lift(float direction) {
  while (true) {
    if (eng::Object* piece = root.Get()) {
      eng::vec3 p = piece->transform().position();
      // Scaling by offset makes the full travel take 0.8 s (1 / 1.25) whatever the range: with
      // offset 0.3 the piece moves 0.375 units per second.
      p.y = std::clamp(p.y + kLiftSpeed * eng::Time::DeltaTime() * offset * direction, defaultRootY,
                       defaultRootY + offset);
      piece->transform().SetPosition(p);
      GameLoop::HapticContinuos(true);
      CheckIfCorrect(2, p.y);
    }
    co_await eng::Wait::NextFrame();
  }
}

// The band edges are exclusive: a back tilt of exactly 20 or 40 is wrong, 30 is right. IsItCorrect
// is recomputed on each call, so moving one control out of its band clears it again.
void BedController::CheckIfCorrect(int index, float val) {
  if (index < 0 || index > 2) return;
  bool right = false;
  if (index == 0) right = val > 20 && val < 40;
  if (index == 1) right = val > 80;
  if (index == 2) right = val - defaultRootY > 0.1f * offset && val - defaultRootY < 0.3f * offset;
  correct[static_cast<size_t>(index)] = right;
  Colour(index, right);
  IsItCorrect = correct[0] && correct[1] && correct[2];
}

void BedController::Colour(int index, bool right) {
  // With fewer images than controls only the colouring is skipped; the verdict is already stored.
  if (static_cast<size_t>(index) >= refImages.size()) return;
  eng::Image* big = refImages[static_cast<size_t>(index)].Get();
  if (!big) return;
  big->color = right ? bigButtonGreen : bigButtonDefault;
  // The big button's first two children are its small up and down halves.
  for (int i = 0; i < 2; ++i)
    if (eng::Transform* half = big->transform().Child(i))
      if (eng::Image* image = half->object().GetComponent<eng::Image>())
        image->color = right ? smallBtnGreen : eng::Color{1, 1, 1, 1};
}
