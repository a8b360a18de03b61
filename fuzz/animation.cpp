// Feeds arbitrary bytes to the animation readers, as a clip and as a controller: problems are logged and
// skipped, and what is built can be sampled without crashing.
#include "FuzzSupport.h"
#include "platform/animation.h"
#include "platform/engine/Resources.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  std::string error;
  std::optional<eng::Json> json = eng::Resources::ParseJson(fuzz::Text(data, size), error);
  if (!json) return 0;
  if (auto clip = eng::AnimationClip::FromJson(*json, "Fuzz.anim.json")) {
    for (const eng::BoneCurve& curve : clip->curves) {
      eng::vec3 at;
      for (float t : {-1.0f, 0.0f, 0.37f, clip->length, 1e9f}) eng::AnimationClip::SamplePosition(curve, t, at);
    }
  }
  if (auto controller = eng::AnimatorController::FromJson(*json, "Fuzz.controller.json")) {
    controller->FindParameter("Speed");
    controller->FindLayer("Base");
  }
  return 0;
}
