#include "game/story/ConfettiControl.h"

#include "game/core/GameLoop.h"
#include "game/core/UIManager.h"
#include "platform/engine/Object.h"
#include "platform/particles.h"

eng::Ref<ConfettiControl> ConfettiControl::Instance;
int ConfettiControl::PlayCount = 0;

void ConfettiControl::OnEnable() {
  Instance = this;
  // The result screen asks for confetti through this hook; it finds whichever confetti is current.
  FlowSdk::PlayConfetti = &ConfettiControl::PlayCurrent;
}

void ConfettiControl::OnDisable() {
  // Another confetti may have become current meanwhile: only forget ourselves.
  if (Instance.Get() == this) Instance.Reset();
}

void ConfettiControl::OnDestroy() {
  if (Instance.Get() == this) Instance.Reset();
}

void ConfettiControl::PlayCurrent() {
  if (ConfettiControl* confetti = Instance.Get()) confetti->Play();
}

void ConfettiControl::Play() {
  for (int i = 0; i < transform().ChildCount(); ++i) {
    eng::Object& burst = transform().Child(i)->object();
    if (!burst.activeSelf()) burst.SetActive(true);
    if (eng::ParticleSystem* system = burst.GetComponent<eng::ParticleSystem>()) {
      if (!system->Enabled()) system->SetEnabled(true);
      system->Play();
    }
  }
  ++PlayCount;
  GameLoop::HapticSuccess();
}
