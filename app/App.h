// The cradle program: command-line options and the ways it can run (window, headless, autoplay), each
// optionally from a named level template.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace eng {
class World;
}

namespace app {

struct Options {
  bool headless = false;       // no window: run the game scene on the deterministic clock
  double seconds = -1;         // headless: stop after this much game-clock time (< 0: until quit)
  bool autoplay = false;       // play every level through its playthrough script
  bool checkAssets = false;    // load every content file, print the problems, exit
  bool listTemplates = false;  // print the names --template accepts, one a line in play order, exit
  std::string dataDir;         // saved data (preference store, event store); default under the data home
  std::string assetsDir;       // content root; default the source tree's assets/
  std::string screenshotPath;  // render offscreen and save one picture to this PNG, then exit
  double screenshotAt = -1;    // game-clock seconds of that picture (< 0: once the first level is shown)
  bool screenshotAtResult = false;  // take that picture once the first level's result screen is up
  std::string startTemplate;   // start the level sequence at the template of this name ("" : saved progress)
  bool save = false;           // autoplay: keep the progress in the data folder instead of in memory
  std::string analyticsUrl;    // base address of the collection and experiment services ("" : the settings')
  std::string playthroughDir;  // autoplay: folder of the playthrough scripts ("" : tests/playthrough/)
  std::string fpsLogPath;      // window: write every frame's time and the start-up moments to this file
  float renderScale = -1;      // window: the 3-D view's resolution against the window's (< 0: the default)
  std::optional<uint32_t> seed;  // the session's random seed (none: a fresh one, logged)
};

/// Names of the usable level templates in play order (what --template accepts).
std::vector<std::string> StartTemplateNames(eng::World& world);
/// True when `name` is a usable level template of the content; else false with a one-line `error`
/// that lists the known names in play order.
bool CheckStartTemplate(eng::World& world, const std::string& name, std::string& error);
/// Why level templates of the content cannot be played: files that fail to load, templates without a
/// level component; one line each, empty when all load.
std::vector<std::string> LevelTemplateProblems();
/// Boots `world` at the game scene; false, with a message on stderr, when there is no game to run (the
/// SDK settings asset cannot be read or the scene cannot be built).
bool BootGame(eng::World& world);
/// Real seconds a run that ends by itself gives the collection service before it exits (--analytics-url).
constexpr double kDeliverySeconds = 5;
/// Before a run that ends by itself exits: uploads the analytics events still waiting, for at most
/// `maxSeconds` of real time and until a service fails to answer; true when none is left.
bool DeliverWaitingEvents(double maxSeconds);
/// Registers every component type of the platform, the SDK and the game with the content loader.
void RegisterAllComponents();
/// Hooks the SDK's modules onto the start-up moments (before the world boots).
void RegisterSdk();
/// Runs the booted world without a window for the time the options ask; returns the exit status.
int RunHeadless(eng::World& world, const Options& options);
/// Opens the portrait window and runs the game until it is closed; returns the exit status.
int RunWindowed(eng::World& world, const Options& options);
/// Plays each level through its playthrough script and prints one line per level.
int RunAutoplay(eng::World& world, const Options& options);

}  // namespace app
