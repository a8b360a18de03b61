/*
 * Holds the OpenGL function pointers, null until Load looks each one up by name through SDL; Load
 * goes on after a miss, but missing keeps the first name.
 */
#include "platform/backend/sdl_gl/GlApi.h"

#include <SDL2/SDL.h>

namespace eng::gl {

#define CRADLE_GL_DEFINE(type, name) type name = nullptr;
CRADLE_GL_FUNCTIONS(CRADLE_GL_DEFINE)
#undef CRADLE_GL_DEFINE

bool Load(const char*& missing) {
  missing = nullptr;
#define CRADLE_GL_LOAD(type, name)                                                  \
  name = reinterpret_cast<type>(SDL_GL_GetProcAddress("gl" #name));                 \
  if (!name && !missing) missing = "gl" #name;
  CRADLE_GL_FUNCTIONS(CRADLE_GL_LOAD)
#undef CRADLE_GL_LOAD
  return missing == nullptr;
}

}  // namespace eng::gl
