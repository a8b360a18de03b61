// Feeds arbitrary bytes to the scene loader as "Scenes/Fuzz.json", with the renderer's and the test
// fixtures' component types known: building, one frame and tearing the world down must never crash or
// leave an object behind.
#include "FuzzSupport.h"
#include "platform/engine/Content.h"
#include "platform/engine/Resources.h"
#include "platform/engine/World.h"
#include "platform/render.h"
#include "tests/support/ContentFixtureTypes.h"

namespace {
bool Setup() {
  fuzz::Quiet();
  eng::test::RegisterContentFixtureTypes();
  eng::RegisterRenderComponents();
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = Setup();
  (void)ready;
  fuzz::WriteFile(fuzz::ScratchFolder() + "/Scenes/Fuzz.json", data, size);
  eng::Resources::SetRoot(fuzz::ScratchFolder());
  eng::Resources::ClearCache();
  const uint32_t entitiesBefore = eng::detail::LiveEntityCount();
  {
    eng::World world;
    eng::Content::LoadSceneFile(world, "Scenes/Fuzz");
    world.Frame(1.0f / 60.0f);
  }
  if (eng::detail::LiveEntityCount() != entitiesBefore) __builtin_trap();
  return 0;
}
