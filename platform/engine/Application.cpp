/*
 * Keeps process-wide application state: start-up steps grouped by moment, one listener list for
 * pause, focus and quit, a quit flag and two folder paths. Modules add steps and listeners, and
 * the code that drives the frame loop runs a moment or sends a notification. Steps stay listed
 * after they run, so running a moment twice calls them twice unless ClearStartupSteps came
 * between.
 */
#include "platform/engine/Application.h"

#include <cstdlib>
#include <vector>

namespace eng {
namespace {
struct Steps {
  // Indexed by the StartupMoment value, from AfterCodeLoaded at 0 to FirstStart at 5. A new moment
  // needs a larger array.
  std::vector<std::function<void()>> byMoment[6];
};
Steps& StartupSteps() {
  // Built on the first call, so OnStartup works even from another file's static initialisation.
  static Steps steps;
  return steps;
}
struct Listener {
  int id;
  std::function<void(bool)> onBool;
  std::function<void()> onQuit;
  int kind;  // 0 pause, 1 focus, 2 quit
};
std::vector<Listener>& Listeners() {
  static std::vector<Listener> listeners;
  return listeners;
}
int g_nextListener = 1;
bool g_quit = false;
std::string g_dataPath;
std::string g_cachePath;

void Notify(int kind, bool value) {
  // Copy: a listener may remove itself or add others.
  std::vector<Listener> copy = Listeners();
  // A listener added during this pass is first called by the next notification; one removed during
  // it is still called this time.
  for (const Listener& l : copy) {
    if (l.kind != kind) continue;
    if (kind == 2 && l.onQuit) l.onQuit();
    if (kind != 2 && l.onBool) l.onBool(value);
  }
}
}  // namespace

void Application::OnStartup(StartupMoment moment, std::function<void()> step) {
  StartupSteps().byMoment[static_cast<int>(moment)].push_back(std::move(step));
}

void Application::RunStartup(StartupMoment moment) {
  auto& list = StartupSteps().byMoment[static_cast<int>(moment)];
  for (size_t i = 0; i < list.size(); ++i) list[i]();  // steps may add later ones
}

void Application::ClearStartupSteps() {
  for (auto& list : StartupSteps().byMoment) list.clear();
}

int Application::AddPauseListener(std::function<void(bool)> listener) {
  // The three Add methods share one counter that starts at 1, so an id is enough to find a
  // listener without its kind, and 0 matches nothing.
  Listeners().push_back({g_nextListener, std::move(listener), nullptr, 0});
  return g_nextListener++;
}
int Application::AddFocusListener(std::function<void(bool)> listener) {
  Listeners().push_back({g_nextListener, std::move(listener), nullptr, 1});
  return g_nextListener++;
}
int Application::AddQuitListener(std::function<void()> listener) {
  Listeners().push_back({g_nextListener, nullptr, std::move(listener), 2});
  return g_nextListener++;
}
void Application::RemoveListener(int id) {
  auto& list = Listeners();
  for (auto it = list.begin(); it != list.end(); ++it)
    if (it->id == id) {
      // Erasing invalidates the iterator, so the loop must end here; ids are unique, so nothing is
      // left to find.
      list.erase(it);
      return;
    }
}
void Application::NotifyPause(bool paused) { Notify(0, paused); }
void Application::NotifyFocus(bool focused) { Notify(1, focused); }
void Application::NotifyQuit() { Notify(2, false); }

void Application::Quit() { g_quit = true; }
bool Application::QuitRequested() { return g_quit; }
void Application::ClearQuitRequest() { g_quit = false; }

const std::string& Application::DataPath() { return g_dataPath; }
void Application::SetDataPath(std::string path) { g_dataPath = std::move(path); }
const std::string& Application::TemporaryCachePath() { return g_cachePath; }
void Application::SetTemporaryCachePath(std::string path) { g_cachePath = std::move(path); }

std::string Application::DefaultDataPath() {
  // A variable that is set but empty counts as unset. With XDG_DATA_HOME=/data the result is
  // /data/cradle; with neither variable the folder is relative to the working directory.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/cradle";
  if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/share/cradle";
  return "cradle-data";
}

}  // namespace eng
