/*
 * Models the warmer as one number, the temperature, which is also the height the thermometer
 * column eases to. SetTemperature stores the clamped value, updates glow and smoke and restarts
 * the ease; Update then moves the column and runs the danger timer that canExplode reads. Explode
 * only swaps the warmer for its wreck, so the caller must check canExplode first.
 */
#include "game/activities/heating/BottleHeater.h"

#include <algorithm>

#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/engine/Time.h"
#include "platform/particles.h"
#include "platform/render.h"

namespace S {

void BottleHeater::Reflect(eng::Fields& f) {
  f("burnedVersion", burnedVersion);
  f("skinnedMeshRenderer", skinnedMeshRenderer);
  f("smokeParticles", smokeParticles);
  f("thermoLiquid", thermoLiquid);
  f("bottlePlacePosition", bottlePlacePosition);
}

void BottleHeater::OnCreate() {
  const std::string& where = object().name();
  if (!thermoLiquid) ENG_LOG_ERROR("BottleHeater %s: no thermoLiquid set; the thermometer shows nothing", where.c_str());
  if (!bottlePlacePosition)
    ENG_LOG_ERROR("BottleHeater %s: no bottlePlacePosition set; the bottle is placed at the warmer itself", where.c_str());
  if (!burnedVersion) ENG_LOG_INFO("BottleHeater %s: no burnedVersion set; an explosion only hides the warmer", where.c_str());
  // The column's height in the scene is the starting temperature.
  if (eng::Object* column = thermoLiquid.Get())
    temperature_ = std::clamp(column->transform().localScale().y, kLowest, kHighest);
  if (eng::Object* burned = burnedVersion.Get()) burned->SetActive(false);
}

void BottleHeater::SetTemperature(float value) {
  temperature_ = std::clamp(value, kLowest, kHighest);
  eng::ParticleSystem* smoke = smokeParticles.Get();
  if (InDangerZone(temperature_)) {
    // The weight runs from 0 at kDangerZoneBottom to 100 at kHighest; a temperature of 0.0155
    // gives about 50.
    if (eng::SkinnedMeshRenderer* glow = skinnedMeshRenderer.Get())
      glow->SetBlendShapeWeight(0, (temperature_ - kDangerZoneBottom) / kDangerWidth * 100);
    if (smoke && !smoke->isEmitting()) smoke->Play();
  } else if (smoke && smoke->isEmitting()) {
    smoke->Stop();
  }
  // The column eases there in Update: set every frame while heating, a tween per call would allocate.
  if (eng::Object* column = thermoLiquid.Get()) columnFrom_ = column->transform().localScale().y;
  // Restarts the ease from the column's present height. With a call every frame and 0.02 s frames,
  // each Update covers a fifth of the remaining gap.
  columnSeconds_ = 0;
}

void BottleHeater::Update() {
  if (eng::Object* column = thermoLiquid.Get(); column && columnSeconds_ < kColumnSeconds) {
    columnSeconds_ += eng::Time::DeltaTime();
    const float t = std::min(columnSeconds_ / kColumnSeconds, 1.0f);
    column->transform().SetLocalScale(eng::vec3(kHighest, columnFrom_ + (temperature_ - columnFrom_) * t, kHighest));
  }
  // Tests the set temperature, not the eased column. One frame below the zone discards the whole
  // count, even after 2.9 s.
  if (InDangerZone(temperature_))
    _extremeHeatTimer += eng::Time::DeltaTime();
  else
    _extremeHeatTimer = 0;
}

void BottleHeater::Explode() {
  if (eng::Object* burned = burnedVersion.Get()) {
    burned->transform().SetPosition(transform().position());
    burned->SetActive(true);
  }
  object().SetActive(false);
}

}  // namespace S
