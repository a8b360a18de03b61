#include "game/story/choices/ScanPicture.h"

#include "game/core/GameLoop.h"
#include "platform/engine/Object.h"

void ScanPicture::Reflect(eng::Fields& f) {
  f("girlObj", girlObj);
  f("boyObj", boyObj);
  f("noneObj", noneObj);
}

// At start rather than when enabled: an ultrasound switched on with the same level decides first.
void ScanPicture::Start() { ShowDecided(); }

void ScanPicture::ShowDecided() {
  const EGenderState sex = GameLoop::Gender;
  if (eng::Object* girl = girlObj.Get()) girl->SetActive(sex == EGenderState::Girl);
  if (eng::Object* boy = boyObj.Get()) boy->SetActive(sex == EGenderState::Boy);
  if (eng::Object* none = noneObj.Get()) none->SetActive(sex == EGenderState::Strange);
}
