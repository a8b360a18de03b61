/*
 * Steps the world by a fixed 1/60 s per frame with no waiting between frames, until the frame
 * count is reached or the game asks to quit.
 */
#include <cstdio>

#include "app/App.h"
#include "platform/engine/Application.h"
#include "platform/engine/World.h"
#include "platform/render.h"

namespace app {

int RunHeadless(eng::World& world, const Options& options) {
  constexpr float kFrame = 1.0f / 60.0f;
  eng::Graphics::SetNullDeviceUninspected(true);  // nothing is drawn and nobody looks at the frames
  if (!BootGame(world)) return 1;
  // Rounded to the nearest frame: 2 s divided by the float kFrame falls just under 120 and would
  // truncate to 119. -1 means no limit.
  int64_t frames = options.seconds < 0 ? -1 : static_cast<int64_t>(options.seconds / kFrame + 0.5);
  for (int64_t i = 0; frames < 0 || i < frames; ++i) {
    world.Frame(kFrame);
    if (eng::Application::QuitRequested()) break;
  }
  if (!options.analyticsUrl.empty()) DeliverWaitingEvents(kDeliverySeconds);
  world.NotifyQuit();
  std::printf("cradle: ran %lld frames headless (%.2f s of game clock), scene %d\n",
              static_cast<long long>(world.time().frameCount), world.time().unscaledTime, world.SceneIndex());
  return 0;
}

}  // namespace app
