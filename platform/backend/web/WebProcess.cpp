// A page cannot start programs. The link opener that would start the desktop's browser is replaced by
// window.open on the web (web/WebMain.cpp); this keeps its code linking and failing cleanly if reached.
#include <spawn.h>

#include <cerrno>

extern "C" int posix_spawnp(pid_t*, const char*, const posix_spawn_file_actions_t*, const posix_spawnattr_t*,
                            char* const[], char* const[]) {
  return ENOSYS;
}
