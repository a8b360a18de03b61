#include <cstdio>

#include "app/App.h"

namespace app {

// Playthrough scripts come with the level spine; until then autoplay has nothing to play.
int RunAutoplay(eng::World& world, const Options& options) {
  (void)world;
  (void)options;
  std::fprintf(stderr, "cradle: --autoplay has no levels to play in this build\n");
  return 1;
}

}  // namespace app
