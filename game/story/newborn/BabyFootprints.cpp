/*
 * Turns trigger contacts into footprints and footprints into the win. MBabyDragSelection picks the
 * baby under the finger and moves it through MBabyDrag; on the way MBabyFeet takes up paint and
 * hands one print at a time to MFeetPaper. The paper raises its amount event for each print and
 * its painted event once when full. The painted event makes the baby snap and return, ends the
 * selection, sets IsItCompleted and fires the confetti, while the amount event drives the progress
 * bar.
 */
#include "game/story/newborn/BabyFootprints.h"

#include <algorithm>

#include "game/core/GameLoop.h"
#include "game/core/ProgressBar.h"
#include "game/core/SettingsController.h"
#include "game/story/newborn/ParticleEffect.h"
#include "platform/audio.h"
#include "platform/camera.h"
#include "platform/engine/Object.h"
#include "platform/input.h"
#include "platform/render.h"
#include "platform/tween.h"

// The events are static and so shared by all papers; each listener removes itself in OnDestroy, or
// the event would call into a destroyed object.
StaticEvent<> MFeetPaper::OnPaperPainted;
StaticEvent<float> MFeetPaper::OnPaperPaintAmount;
bool MBabyDragSelection::IsItCompleted = false;
bool MBabyDragSelection::pause = false;

// ---- MFeetPaper -----------------------------------------------------------------------------------

void MFeetPaper::Reflect(eng::Fields& f) {
  f("paperMaterial", paperMaterial);
  f("paperFeetColor", paperFeetColor);
  f("numberOfPaintsForPass", numberOfPaintsForPass);
}

void MFeetPaper::Start() {
  currentAmountOfPaints = 0;
  announcedPainted_ = false;
  ShowPrints(0);
}

float MFeetPaper::PaintedRatio() const {
  // With no prints required, the division is avoided: the paper reads empty until its first print
  // and full from then on.
  if (numberOfPaintsForPass <= 0) return currentAmountOfPaints > 0 ? 1.0f : 0.0f;
  // The casts keep the division from being a whole-number one: 2 prints of 3 give 0.67 rather than
  // 0.
  return std::clamp(static_cast<float>(currentAmountOfPaints) / static_cast<float>(numberOfPaintsForPass), 0.0f, 1.0f);
}

void MFeetPaper::ShowPrints(float alpha) {
  eng::Object* prints = paperMaterial.Get();
  if (!prints) return;
  eng::Color color = paperFeetColor;
  // The alpha carries the progress, so the prints fade in from invisible at 0 to opaque at 1 and
  // the colour's own alpha is ignored.
  color.a = alpha;
  prints_.clear();
  prints->GetComponentsInChildren<eng::Renderer>(prints_, true);
  for (eng::Renderer* print : prints_) print->material().SetColor(color);
}

void MFeetPaper::PaintFeetOnIt() {
  ++currentAmountOfPaints;
  const float ratio = PaintedRatio();
  ShowPrints(ratio);
  // The amount goes out before the painted event, so the bar is already told 1 when the win
  // listeners run.
  OnPaperPaintAmount.Raise(ratio);
  // Prints after the last needed one keep the paper as it is; it is announced full once.
  if (!announcedPainted_ && ratio >= 1) {
    announcedPainted_ = true;
    OnPaperPainted.Raise();
  }
}

// ---- MBabyFeet ------------------------------------------------------------------------------------

void MBabyFeet::Reflect(eng::Fields& f) {
  f("leftFoot", leftFoot);
  f("rightFoot", rightFoot);
  f("paintClip", paintClip);
  f("paperClip", paperClip);
}

void MBabyFeet::Start() {
  hasPaintOntFeet = false;
  ShowSoles(false);
}

void MBabyFeet::ShowSoles(bool shown) {
  if (eng::Object* left = leftFoot.Get()) left->SetActive(shown);
  if (eng::Object* right = rightFoot.Get()) right->SetActive(shown);
}

// Works as a two-state switch: bare soles react to paint alone, painted soles to paper alone. Each
// print uses up the paint, so the feet must go back to the tray before the next one, and touching
// paint twice in a row has no further effect.
void MBabyFeet::OnTrigger(const eng::TriggerHit& hit) {
  if (!hit.other) return;
  if (hasPaintOntFeet) {
    MFeetPaper* paper = hit.other->GetComponent<MFeetPaper>();
    if (!paper) return;
    paper->PaintFeetOnIt();
    hasPaintOntFeet = false;
    ShowSoles(false);
    GameLoop::HapticHeavy();
    GameLoop::PlaySound(paperClip, 1, 1, false);
    return;
  }
  if (!hit.other->GetComponent<MPaintComponent>()) return;
  hasPaintOntFeet = true;
  ShowSoles(true);
  GameLoop::HapticSoft();
  GameLoop::PlaySound(paintClip, 1, 1, false);
}

// ---- MBabyDrag ------------------------------------------------------------------------------------

void MBabyDrag::Reflect(eng::Fields& f) {
  f("startPos", startPos);
  f("paintSnapPosition", paintSnapPosition);
  f("minXPosValue", minXPosValue);
  f("maxXPosValue", maxXPosValue);
  f("minYPosValue", minYPosValue);
  f("transFlag", transFlag);
}

// The moved transform is transFlag's when that is set and this object's own otherwise; every
// position change goes through here so that dragging, snapping and returning act on the same one.
eng::Transform& MBabyDrag::Moved() const {
  eng::Object* moved = transFlag.Get();
  return moved ? moved->transform() : transform();
}

void MBabyDrag::OnCreate() {
  Moved().SetPosition(startPos);
  listenerId_ = MFeetPaper::OnPaperPainted.Add([this] { OnPaperPainted(); });
}

void MBabyDrag::OnDestroy() { MFeetPaper::OnPaperPainted.Remove(listenerId_); }

void MBabyDrag::DragToPosition(eng::vec3 position, float smoothness) {
  // While the snap is on, the finger must not pull against the tween.
  if (isSnapingToPosition) return;
  // std::clamp needs its lower bound not to exceed the upper one; a maximum set below the minimum
  // is raised to it, which pins x to the minimum.
  position.x = std::clamp(position.x, minXPosValue, std::max(minXPosValue, maxXPosValue));
  position.y = std::max(position.y, minYPosValue);
  eng::Transform& moved = Moved();
  const eng::vec3 from = moved.position();
  // Each call covers a share of the remaining way: with 0.2, a baby at 0 pulled towards 10 goes to
  // 2, then to 3.6. A smoothness of 1 jumps straight there, and 0 does not move it.
  moved.SetPosition(from + (position - from) * std::clamp(smoothness, 0.0f, 1.0f));
}

void MBabyDrag::SetBackToStartPosition() {
  StopRoutine(snapRoutine_);
  // Running tweens are dropped first, so that a snap still under way does not write the position
  // along with the return.
  eng::Tween::KillAll(Moved());
  eng::Tween::Move(Moved(), startPos, 1);
}

void MBabyDrag::OnPaperPainted() {
  // Locked before the tween starts; the lock lasts 0.5 s, longer than the 0.25 s move, so the baby
  // rests at the snap position before drags count again.
  isSnapingToPosition = true;
  eng::Tween::Move(Moved(), paintSnapPosition, 0.25f);
  snapRoutine_ = StartRoutine(Snap());
}

eng::Routine MBabyDrag::Snap() {
  co_await eng::Wait::Seconds(0.5f);
  isSnapingToPosition = false;
}

// ---- MBabyDragSelection ---------------------------------------------------------------------------

void MBabyDragSelection::Reflect(eng::Fields& f) {
  f("maskBaby", maskBaby);
  f("itemDragDistance", itemDragDistance);
  f("dragSmoothness", dragSmoothness);
}

void MBabyDragSelection::OnCreate() {
  mainCamera = eng::Camera::Main(world());
  selectionState = ESelectionState::Idle;
  paperListener_ = MFeetPaper::OnPaperPainted.Add([this] { OnPaperPainted(); });
}

void MBabyDragSelection::Start() {
  // The settings screen freezes picking and dragging through the static pause flag, which is why
  // these callbacks capture no object.
  settingsOpenedListener_ = SettingsController::SettingsOpened.Add([] { pause = true; });
  settingsClosedListener_ = SettingsController::SettingsClosed.Add([] { pause = false; });
}

void MBabyDragSelection::OnDestroy() {
  MFeetPaper::OnPaperPainted.Remove(paperListener_);
  SettingsController::SettingsOpened.Remove(settingsOpenedListener_);
  SettingsController::SettingsClosed.Remove(settingsClosedListener_);
}

void MBabyDragSelection::Update() {
  if (pause) return;
  // The frame of the press picks the baby; dragging starts with the next frame in which the finger
  // is still down.
  if (eng::Input::PointerDown()) {
    SelectBaby();
  } else if (eng::Input::PointerHeld()) {
    DragBaby();
  }
}

void MBabyDragSelection::SelectBaby() {
  // Lifting the finger does not bring Idle back, so a baby once picked stays the current one and
  // the next press goes on dragging it wherever it lands.
  if (selectionState != ESelectionState::Idle) return;
  // The camera found at creation may be missing or gone by now, so it is looked up once more
  // before giving up.
  if (!mainCamera.Get()) mainCamera = eng::Camera::Main(world());
  eng::Camera* camera = mainCamera.Get();
  if (!camera) return;
  eng::RaycastHit hit;
  if (!eng::Physics::Raycast(camera->ScreenPointToRay(eng::Input::PointerPosition()), hit, eng::Physics::kInfinity,
                             maskBaby) ||
      !hit.object)
    return;
  // The ray may hit a collider on a child of the baby, so the drag component is searched for
  // upwards.
  MBabyDrag* baby = hit.object->GetComponentInParent<MBabyDrag>();
  if (!baby) return;
  currentBabyDrag = baby;
  selectionState = ESelectionState::Dragging;
}

void MBabyDragSelection::DragBaby() {
  if (selectionState != ESelectionState::Dragging) return;
  MBabyDrag* baby = currentBabyDrag.Get();
  eng::Camera* camera = mainCamera.Get();
  if (!baby || !camera) return;
  // A screen point has no depth of its own; itemDragDistance supplies it, keeping the baby that
  // far from the camera.
  const eng::vec3 under = camera->ScreenToWorldPoint(eng::vec3(eng::Input::PointerPosition(), itemDragDistance));
  baby->DragToPosition(under, dragSmoothness);
}

void MBabyDragSelection::ReleaseBabyForWin() {
  // None is neither Idle nor Dragging, so both picking and dragging are refused from here on.
  selectionState = ESelectionState::None;
  if (MBabyDrag* baby = currentBabyDrag.Get()) baby->SetBackToStartPosition();
  // This flag is what Level16::Run waits for before it reports the win.
  IsItCompleted = true;
}

void MBabyDragSelection::OnPaperPainted() { ReleaseBabyForWin(); }

// ---- MBabyDragLevelHandler ------------------------------------------------------------------------

void MBabyDragLevelHandler::Reflect(eng::Fields& f) {
  f("confetti1", confetti1);
  f("confetti2", confetti2);
}

void MBabyDragLevelHandler::OnCreate() {
  paintedListener_ = MFeetPaper::OnPaperPainted.Add([this] { OnPaperPainted(); });
  amountListener_ = MFeetPaper::OnPaperPaintAmount.Add([this](float amount) { OnPaperPaintAmount(amount); });
}

void MBabyDragLevelHandler::OnDestroy() {
  MFeetPaper::OnPaperPainted.Remove(paintedListener_);
  MFeetPaper::OnPaperPaintAmount.Remove(amountListener_);
}

void MBabyDragLevelHandler::OnPaperPaintAmount(float amount) {
  if (ProgressBar* bar = ProgressBar::Instance.Get()) bar->SetRatio(amount);
}

void MBabyDragLevelHandler::OnPaperPainted() {
  PlayParticleEffect(confetti1.Get());
  PlayParticleEffect(confetti2.Get());
  GameLoop::HapticSuccess();
}
