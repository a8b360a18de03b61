/*
 * Fades the CanvasGroup on the hand's own object between 0 and 1; without such a group, showing
 * and hiding do nothing.
 */
#include "game/toolkit/TutorialHandArrow.h"

#include "platform/engine/Object.h"

eng::Ref<TutorialHandArrow> TutorialHandArrow::Instance;

void TutorialHandArrow::OnCreate() { group_ = object().GetComponent<eng::CanvasGroup>(); }

void TutorialHandArrow::OnEnable() { Instance = this; }

void TutorialHandArrow::Show() { FadeTo(1); }

void TutorialHandArrow::Hide() { FadeTo(0); }

void TutorialHandArrow::FadeTo(float alpha) {
  eng::CanvasGroup* g = group_.Get();
  if (!g) return;
  // Ends a fade still in progress, so that Show and Hide in quick succession do not both write
  // alpha.
  eng::Tween::KillAll(g);
  eng::Tween::To<float>(
      g, [g] { return g->alpha; }, [g](float a) { g->alpha = a; }, alpha, 0.25f)
      .SetUnscaled();
}
