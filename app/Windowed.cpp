#include <cstdio>

#include "app/App.h"

namespace app {

// The portrait window comes with the renderer; until then the game runs headless.
int RunWindowed(eng::World& world, const Options& options) {
  std::fprintf(stderr, "cradle: no window backend in this build yet; running headless (--headless)\n");
  return RunHeadless(world, options);
}

}  // namespace app
