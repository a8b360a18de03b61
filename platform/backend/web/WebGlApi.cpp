// The GL functions of the renderer on the web: every one of them is a WebGL2 call that Emscripten's
// GL library provides, found by name like the desktop finds them through SDL.
#include <emscripten/html5_webgl.h>

#include "platform/backend/sdl_gl/GlApi.h"

namespace eng::gl {

#define CRADLE_GL_DEFINE(type, name) type name = nullptr;
CRADLE_GL_FUNCTIONS(CRADLE_GL_DEFINE)
#undef CRADLE_GL_DEFINE

bool Load(const char*& missing) {
  missing = nullptr;
#define CRADLE_GL_LOAD(type, name)                                                  \
  name = reinterpret_cast<type>(emscripten_webgl_get_proc_address("gl" #name));     \
  if (!name && !missing) missing = "gl" #name;
  CRADLE_GL_FUNCTIONS(CRADLE_GL_LOAD)
#undef CRADLE_GL_LOAD
  return missing == nullptr;
}

}  // namespace eng::gl
