// Feeds arbitrary bytes to the content loader as a template file, with the test fixtures as the assets
// folder so that prefab instances, overrides, assets and actions find real files: loading, copying into
// the scene, invoking actions and destroying everything must never crash, leak or hang.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Content.h"
#include "platform/engine/Log.h"
#include "platform/engine/Resources.h"
#include "platform/engine/World.h"
#include "tests/support/ContentFixtureTypes.h"

namespace {

using namespace eng;

using test::Everything;

bool Setup() {
  SetLogSink([](LogLevel, const std::string&) {});
  test::RegisterContentFixtureTypes();
  Resources::SetRoot(std::string(CRADLE_SOURCE_DIR) + "/tests/fixtures/content");
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = Setup();
  (void)ready;
  const uint32_t entitiesBefore = detail::LiveEntityCount();
  {
    World world;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    ContentResult result = Content::LoadTemplateText(world, text, "Fuzz.json");
    if (result.root() && !result.root()->isTemplate()) __builtin_trap();
    if (Object* original = result.root()) {
      Object* copy = world.Instantiate(*original);
      std::vector<Everything*> everything;
      copy->GetComponentsInChildren(everything, true);
      for (Everything* e : everything) e->onDone.Invoke();
      world.Frame(1.0f / 60.0f);
      world.Destroy(copy);
      world.Frame(1.0f / 60.0f);
    }
  }
  // The world took everything it made with it.
  if (detail::LiveEntityCount() != entitiesBefore) __builtin_trap();
  return 0;
}
