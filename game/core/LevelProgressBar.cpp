/*
 * Sets itself up in one of two ways when created: with alternativeBar it registers for three round
 * events, otherwise it collects the texts of its first children.
 */
#include "game/core/LevelProgressBar.h"

#include "platform/engine/Object.h"
#include "platform/engine/Reflect.h"

void LevelProgressBar::Reflect(eng::Fields& f) {
  f("alternativeBar", alternativeBar);
  f("useChildCross", useChildCross);
}

void LevelProgressBar::OnCreate() {
  if (alternativeBar) {
    AddEvent(Events::EventName::PlayerWin, Bind(&LevelProgressBar::OnPlayerWin, "OnPlayerWin"));
    AddEvent(Events::EventName::RoundReset, Bind(&LevelProgressBar::OnRoundReset, "OnRoundReset"));
    AddEvent(Events::EventName::PlayerLost, Bind(&LevelProgressBar::OnPlayerLost, "OnPlayerLost"));
    return;
  }
  lvText.clear();
  // Content with fewer than three children (or children without text) leaves those texts out.
  for (int i = 0; i < 3; ++i) {
    eng::Transform* child = transform().Child(i);
    // A missing child ends the search, but a child without text is merely skipped, so indexes can
    // shift: texts on children 0 and 2 land in lvText[0] and lvText[1].
    if (!child) break;
    if (auto* text = child->object().GetComponentInChildren<eng::Text>(true)) lvText.emplace_back(text);
  }
}

void LevelProgressBar::OnPlayerWin(int32_t) {}
void LevelProgressBar::OnRoundReset(int32_t) {}
void LevelProgressBar::OnPlayerLost(int32_t) {}
