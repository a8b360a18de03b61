/*
 * Runs the drawing level as one coroutine, Run, that waits on two pieces of state set by the
 * player's input. SetColor sets lastObj, which starts the drawing phase, and Done sets isDone,
 * which ends it. Run then puts the pen back, carries the paper to the end scene by way of the
 * camera, and finishes the level. Whether anything was drawn is judged by the paper's stamp count
 * against stampsAtClear_, which is taken at the start and after every clearing.
 */
#include "game/story/LevelPaint.h"

#include "game/core/GameLoop.h"
#include "game/core/ProgressBar.h"
#include "game/core/SimpleTextController.h"
#include "game/toolkit/Aligner.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "platform/vcam.h"

void LevelPaint::Reflect(eng::Fields& f) {
  LevelBase::Reflect(f);
  f("paintDecal", paintDecal);
  f("paintable", paintable);
  f("paintScreenTarget", paintScreenTarget);
  f("redColor", redColor);
  f("blueColor", blueColor);
  f("purpleColor", purpleColor);
  f("yellowColor", yellowColor);
  f("highLightObj", highLightObj);
  f("canvasGroup", canvasGroup);
}

void LevelPaint::Start() { StartRoutine(Run()); }

eng::Color LevelPaint::ColorForPen(const std::string& penName) const {
  if (penName == "purple") return purpleColor;
  if (penName == "red") return redColor;
  if (penName == "yellow") return yellowColor;
  return blueColor;
}

void LevelPaint::SetHighlights() {
  eng::Object* highlight = highLightObj.Get();
  if (!highlight) return;
  eng::Transform& t = highlight->transform();
  scalePulse_ = eng::Tween::Scale(t, 1.3f, 0.4f).SetLoops(-1, eng::LoopType::Yoyo);
  if (auto* renderer = highlight->GetComponentInChildren<eng::Renderer>()) {
    eng::Material* m = &renderer->material();
    // The opacity starts at zero, so the endless pulse swings between 0 and 0.4.
    m->SetFloat("_Opacity", 0);
    opacityPulse_ = eng::Tween::To(renderer, [m] { return m->GetFloat("_Opacity"); },
                                   [m](float v) { m->SetFloat("_Opacity", v); }, 0.4f, 0.4f)
                        .SetLoops(-1, eng::LoopType::Yoyo);
  }
}

void LevelPaint::SendPenHome(eng::Object& pen) {
  pen.transform().SetPosition(lastObjDefaultPos);
  pen.transform().SetEulerAngles(lastObjDefaultRot);
  // The Aligner is switched on when a pen reaches the paint target, so it goes off again once the
  // pen is home.
  if (Aligner* aligner = pen.GetComponent<Aligner>()) aligner->SetEnabled(false);
}

void LevelPaint::SetColor(eng::Transform& penTransform) {
  if (isDone) return;  // the pens stay put while the drawing is carried to the wall
  eng::Object& pen = penTransform.object();
  eng::Tween::KillAll(penTransform, true);
  // The old pen must go home before the block below overwrites lastObjDefaultPos and
  // lastObjDefaultRot, which still hold its place. Its tweens end first, or an unfinished glide
  // would drag it away again.
  if (eng::Object* previous = lastObj.Get(); previous && previous != &pen) {
    eng::Tween::KillAll(previous->transform(), true);
    SendPenHome(*previous);
  }
  // Home is recorded only when the pen changes. A second tap on the chosen pen finds it at or near
  // the paint target, and saving that place would lose its real home.
  if (lastObj.Get() != &pen) {
    lastObj = &pen;
    lastObjDefaultPos = penTransform.position();
    lastObjDefaultRot = penTransform.eulerAngles();
  }
  eng::DecalPainter* decal = paintDecal.Get();
  if (decal) {
    decal->brush.color = ColorForPen(pen.name());
    // The tip rides on the chosen pen, at its "Tip" child when it has one.
    eng::Transform* tip = penTransform.FindChild("Tip");
    decal->transform().SetParent(tip ? tip : &penTransform, false);
    decal->transform().SetLocalPosition(eng::vec3(0));
  }
  eng::Object* target = paintScreenTarget.Get();
  if (!target) return;
  // The pen is held by reference and looked up again when the glide ends, as it may be gone by
  // then.
  eng::Ref<eng::Object> penRef(&pen);
  eng::Tween::Move(penTransform, target->transform().position(), 0.25f).OnComplete([penRef] {
    if (eng::Object* p = penRef.Get())
      if (Aligner* aligner = p->GetComponent<Aligner>()) aligner->SetEnabled(true);
  });
  eng::Tween::Rotate(penTransform, target->transform().rotation(), 0.25f);
}

void LevelPaint::SetColorByPath(const std::string& penPath) {
  eng::Transform* pen = transform().Find(penPath);
  if (!pen) {
    ENG_LOG_WARN("LevelPaint %s: no pen at \"%s\"", object().name().c_str(), penPath.c_str());
    return;
  }
  SetColor(*pen);
}

void LevelPaint::ClearPainting() {
  if (eng::Paintable* paper = paintable.Get()) {
    paper->Clear(eng::Color{1, 1, 1, 1});
    // Read after the clearing, so that older stamps no longer count: with a baseline of 40,
    // HasDrawing turns true at 41.
    stampsAtClear_ = paper->stampCount();
  }
}

bool LevelPaint::HasDrawing() {
  eng::Paintable* paper = paintable.Get();
  // A level without paper has nothing to measure, so there Done needs only a chosen pen.
  return !paper || paper->stampCount() > stampsAtClear_;
}

// Done on a blank sheet would hang an empty paper and, worse, freeze the pens while the level still
// waits for one to be chosen: it only asks for a drawing instead.
void LevelPaint::Done() {
  if (isDone) return;
  if (!lastObj.Get() || !HasDrawing()) {
    if (SimpleTextController* text = SimpleTextController::Instance.Get()) {
      text->HideText();
      text->ShowText(2, "DRAW SOMETHING FIRST", TextPosition::Top);
    }
    // isDone stays false here, so the pens keep working and Done can be pressed again.
    return;
  }
  isDone = true;
}

eng::Routine LevelPaint::Run() {
  InitLevel();
  // Stamps already on the paper when the level starts do not count as the player's drawing.
  if (eng::Paintable* paper = paintable.Get()) stampsAtClear_ = paper->stampCount();
  // The painter stays off until a pen is chosen, so nothing is drawn before then.
  if (eng::DecalPainter* decal = paintDecal.Get()) decal->object().SetActive(false);
  co_await eng::Wait::Seconds(0.1f);
  LevelBegin();
  SetHighlights();

  co_await eng::Wait::Until([this] { return lastObj.Get() != nullptr; });
  opacityPulse_.Kill();  // the scale pulse keeps pointing at the pens
  // Killing the pulse leaves the opacity wherever it was, so it is set to zero by hand.
  if (eng::Object* highlight = highLightObj.Get())
    if (auto* renderer = highlight->GetComponentInChildren<eng::Renderer>()) renderer->material().SetFloat("_Opacity", 0);
  if (eng::DecalPainter* decal = paintDecal.Get()) decal->object().SetActive(true);
  if (SimpleTextController* text = SimpleTextController::Instance.Get()) {
    text->HideText();
    text->ShowText(3, "DRAW THE PAINTING", TextPosition::Top);
  }

  co_await eng::Wait::Until([this] { return isDone; });
  if (eng::DecalPainter* decal = paintDecal.Get()) decal->object().SetActive(false);
  eng::Paintable* paper = paintable.Get();
  // As a child of the main camera the paper moves along with the view while the end scene is
  // switched on.
  if (paper) paper->transform().SetParent(GameLoop::MainCameraTransform(), true);
  if (ProgressBar* bar = ProgressBar::Instance.Get()) bar->SetRatio(1);
  if (eng::CanvasGroup* group = canvasGroup.Get()) {
    group->interactable = false;
    eng::Tween::To(group, [group] { return group->alpha; }, [group](float a) { group->alpha = a; }, 0.0f, 0.3f);
  }
  if (eng::Object* pen = lastObj.Get()) {
    // The pen may still be gliding to the target if Done came quickly; the glide has to stop
    // before the pen is sent home.
    eng::Tween::KillAll(pen->transform());
    SendPenHome(*pen);
  }
  eng::Transform* endScene = transform().FindChild("EndScene");
  eng::vec3 paperPosition{0, 0, 0};
  eng::quat paperRotation{1, 0, 0, 0};
  if (endScene) {
    endScene->object().SetActive(true);
    if (eng::Transform* spot = endScene->FindChild("PaperPos")) {
      paperPosition = spot->position();
      paperRotation = spot->rotation();
    }
  }
  // Long enough for the 0.3 s fade of the buttons to finish before the paper moves.
  co_await eng::Wait::Seconds(0.4f);

  if (paper && endScene) {
    eng::Ref<eng::Paintable> paperRef(paper);
    eng::Ref<eng::Object> self(&object());
    // On arrival the paper passes from the camera to the level, so that it stays on its spot when
    // the next camera is switched on. Both objects are looked up again, since either may have gone
    // during the move.
    eng::Tween::Move(paper->transform(), paperPosition, 0.3f).SetEase(eng::Ease::Flash).OnComplete([paperRef, self] {
      eng::Paintable* p = paperRef.Get();
      eng::Object* level = self.Get();
      if (p && level) p->transform().SetParent(&level->transform(), true);
      if (level)
        if (eng::Transform* cam = level->transform().Find("EndScene/VCam-PaintEnd2")) cam->object().SetActive(true);
    });
    eng::Tween::Rotate(paper->transform(), paperRotation, 0.3f).SetEase(eng::Ease::Flash);
  } else if (paper) {
    // Without an end scene the paper only leaves the camera and returns to the level, with no
    // flight.
    paper->transform().SetParent(&transform(), true);
  }
  co_await eng::Wait::Seconds(2.0f);

  LevelEnd(true, true, true, false);
  co_await eng::Wait::Until([this] { return IsCompleted(); });
  KillLevel(true);
}
