// cradle: starts the game (window or headless), plays it by itself, or checks the content.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/App.h"
#include "game/core/GameLoop.h"
#include "game/core/GameRandom.h"
#include "platform/engine/Application.h"
#include "platform/engine/AssetCheck.h"
#include "platform/engine/Content.h"
#include "platform/engine/Log.h"
#include "platform/engine/Resources.h"
#include "platform/engine/World.h"
#include "platform/prefs.h"
#include "sdk/analytics/DeliverySettings.h"

namespace {

const char* kUsage =
    "usage: cradle [options]\n"
    "  --headless          run without a window on a fixed 60 fps clock\n"
    "  --seconds S         stop after S seconds (headless: of game clock; window: real time;\n"
    "                      with --screenshot: as --screenshot-at)\n"
    "  --autoplay          play every level through its playthrough script\n"
    "  --check-assets      load every content file, list the problems, exit 1 if any\n"
    "  --list-templates    print the level templates --template accepts, in play order, exit\n"
    "  --data-dir DIR      folder for saved progress (default: $XDG_DATA_HOME/cradle)\n"
    "  --assets DIR        content folder (default: the assets/ folder of this build)\n"
    "  --screenshot FILE   render offscreen, save a PNG once the first level is shown, exit\n"
    "  --screenshot-at S   with --screenshot: take the picture at S seconds of game clock instead\n"
    "                      (with --autoplay: of the played game, e.g. a result screen)\n"
    "  --screenshot-at result  with --autoplay --screenshot: once the first level's result screen\n"
    "                      is up (a cutscene, which has none: its last frame)\n"
    "  --template NAME     start at the level template NAME (e.g. TapTheDot), in every mode; like the\n"
    "                      debug menu's level jump, the start is saved in the data folder's progress\n"
    "  --save              with --autoplay: keep the progress in the data folder like a player's\n"
    "  --playthrough DIR   with --autoplay: read the playthrough scripts from DIR\n"
    "  --analytics-url URL send analytics and experiment requests to URL (http or https) instead of\n"
    "                      the settings' addresses, e.g. a cradle-collector on 127.0.0.1\n"
    "  --fps-log FILE      window: write each frame's time, the start-up moments and a summary\n"
    "  --render-scale S    window: draw the 3-D view at S (0.25 to 1) of the window's resolution;\n"
    "                      the interface stays sharp (default 1)\n"
    "  --seed N            seed the game's random draws with N (0 to 4294967295) to repeat a run;\n"
    "                      without it a fresh seed is drawn and logged (\"random seed N\")\n"
    "  --help              this text\n";

// Fills `o` in one pass from left to right, then checks the combinations, which need the whole
// command line, so options may come in any order. Each refusal prints its own message and returns
// false, which main turns into exit status 2.
bool ParseOptions(int argc, char** argv, app::Options& o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the argument after the current option and moves the loop's `i` onto it, so the loop
    // does not read the value as an option too: with "--seed 7" at i = 1, i becomes 2 and the loop
    // goes on at 3.
    auto value = [&](const char* name) -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "cradle: %s needs a value\n", name);
        return nullptr;
      }
      return argv[++i];
    };
    if (a == "--headless") {
      o.headless = true;
    } else if (a == "--autoplay") {
      o.autoplay = true;
    } else if (a == "--save") {
      o.save = true;
    } else if (a == "--playthrough") {
      const char* v = value("--playthrough");
      if (!v) return false;
      o.playthroughDir = v;
    } else if (a == "--analytics-url") {
      const char* v = value("--analytics-url");
      if (!v) return false;
      o.analyticsUrl = v;
    } else if (a == "--check-assets") {
      o.checkAssets = true;
    } else if (a == "--list-templates") {
      o.listTemplates = true;
    } else if (a == "--seconds" || a == "--screenshot-at") {
      const char* v = value(a.c_str());
      if (!v) return false;
      // "result" is a word only for --screenshot-at; after --seconds it falls through to the
      // number check and is refused.
      if (a == "--screenshot-at" && std::string(v) == "result") {
        o.screenshotAtResult = true;
        continue;
      }
      char* end = nullptr;
      double seconds = std::strtod(v, &end);
      // `end == v` means no number at all, and a leftover character refuses "5s". The negated
      // comparison also catches "nan", which strtod accepts and which compares false with
      // everything; the upper limit stops "inf".
      if (end == v || *end != '\0' || !(seconds >= 0) || seconds > 1e7) {
        std::fprintf(stderr, "cradle: %s needs a number of seconds, got \"%s\"\n", a.c_str(), v);
        return false;
      }
      (a == "--seconds" ? o.seconds : o.screenshotAt) = seconds;
    } else if (a == "--data-dir") {
      const char* v = value("--data-dir");
      if (!v) return false;
      o.dataDir = v;
    } else if (a == "--assets") {
      const char* v = value("--assets");
      if (!v) return false;
      o.assetsDir = v;
    } else if (a == "--template") {
      const char* v = value("--template");
      if (!v) return false;
      // "--template --data-dir x" is a forgotten name, not a template called "--data-dir".
      if (!*v || *v == '-') {
        std::fprintf(stderr, "cradle: --template needs a level template's name, got \"%s\"\n", v);
        return false;
      }
      o.startTemplate = v;
    } else if (a == "--fps-log") {
      const char* v = value("--fps-log");
      if (!v) return false;
      o.fpsLogPath = v;
    } else if (a == "--render-scale") {
      const char* v = value("--render-scale");
      if (!v) return false;
      char* end = nullptr;
      double scale = std::strtod(v, &end);
      // Written as a negated range so that "nan" is refused along with 0.2 and 1.5; both ends,
      // 0.25 and 1, are accepted.
      if (end == v || *end != '\0' || !(scale >= 0.25 && scale <= 1.0)) {
        std::fprintf(stderr, "cradle: --render-scale needs a number from 0.25 to 1, got \"%s\"\n", v);
        return false;
      }
      o.renderScale = static_cast<float>(scale);
    } else if (a == "--screenshot") {
      const char* v = value("--screenshot");
      if (!v) return false;
      o.screenshotPath = v;
    } else if (a == "--seed") {
      const char* v = value("--seed");
      if (!v) return false;
      char* end = nullptr;
      // strtoull reports overflow through errno and does not reset it on success, so a value left
      // by an earlier call would look like a failure here.
      errno = 0;
      const unsigned long long seed = std::strtoull(v, &end, 10);
      // strtoull accepts a minus sign and wraps the result into the unsigned range, hence the look
      // at the first character. 4294967295 passes and 4294967296 is refused, so the cast below
      // loses nothing.
      if (end == v || *end != '\0' || *v == '-' || errno == ERANGE || seed > 0xffffffffULL) {
        std::fprintf(stderr, "cradle: --seed needs a whole number from 0 to 4294967295, got \"%s\"\n", v);
        return false;
      }
      o.seed = static_cast<uint32_t>(seed);
    } else if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      std::exit(0);
    } else {
      std::fprintf(stderr, "cradle: unknown option \"%s\"\n%s", a.c_str(), kUsage);
      return false;
    }
  }
  if (o.screenshotAtResult && (o.screenshotPath.empty() || !o.autoplay)) {
    std::fprintf(stderr, "cradle: --screenshot-at result needs --autoplay and --screenshot FILE\n");
    return false;
  }
  if ((o.save || !o.playthroughDir.empty()) && !o.autoplay) {
    std::fprintf(stderr, "cradle: --save and --playthrough need --autoplay\n");
    return false;
  }
  // This call is a check and an action in one: it applies the address as well as judging it, and
  // it runs before main registers the SDK.
  if (!o.analyticsUrl.empty() && !Tidepool::DeliverySettings::OverrideAddresses(o.analyticsUrl)) {
    std::fprintf(stderr, "cradle: --analytics-url needs an http:// or https:// address without spaces\n");
    return false;
  }
  // A negative screenshotAt means the option was not given, since the parser refuses negative
  // numbers. This check has to come before the --seconds fallback below fills the field in.
  if (o.screenshotAt >= 0 && o.screenshotPath.empty()) {
    std::fprintf(stderr, "cradle: --screenshot-at needs --screenshot FILE\n");
    return false;
  }
  // Older scripts name the screenshot's moment with --seconds.
  if (!o.screenshotPath.empty() && o.screenshotAt < 0 && o.seconds >= 0 && !o.autoplay) o.screenshotAt = o.seconds;
  return true;
}

// Creates missing parent folders too, and a folder that already exists counts as success. Errors
// come back through `ec` instead of an exception; main carries on after a failure and lets the
// opening of the store decide whether the run may start.
bool MakeFolder(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  if (ec) {
    std::fprintf(stderr, "cradle: cannot create folder %s: %s\n", path.c_str(), ec.message().c_str());
    return false;
  }
  return true;
}

}  // namespace

// Exit status 2 means a refused command line or template name, 1 a failed check or run, 0 success.
// The modes that only inspect content return before the data folder is created or opened.
int main(int argc, char** argv) {
  app::Options options;
  if (!ParseOptions(argc, argv, options)) return 2;

  // Comes before the content check, which reads the folder back through Resources::Root().
  if (!options.assetsDir.empty()) eng::Resources::SetRoot(options.assetsDir);
  app::RegisterAllComponents();

  if (options.checkAssets) {
    std::vector<std::string> problems = eng::CheckAssets(eng::Resources::Root());
    for (const std::string& p : problems) std::printf("%s\n", p.c_str());
    std::printf("%zu problem%s in %s\n", problems.size(), problems.size() == 1 ? "" : "s",
                eng::Resources::Root().c_str());
    return problems.empty() ? 0 : 1;
  }

  if (options.listTemplates) {
    eng::World world;
    for (const std::string& name : app::StartTemplateNames(world)) std::printf("%s\n", name.c_str());
    return 0;
  }

  if (!options.startTemplate.empty()) {
    // Checked in a scratch world before the data folder is touched: a refused name changes nothing.
    std::string error;
    bool known;
    {
      // The inner block destroys the scratch world before the real one is built further down; only
      // `known` and `error` outlive it.
      eng::World scratch;
      known = app::CheckStartTemplate(scratch, options.startTemplate, error);
    }
    if (!known) {
      std::fprintf(stderr, "cradle: %s\n", error.c_str());
      return 2;
    }
    GameLoop::StartTemplate = options.startTemplate;
  }

  // A template that cannot be played is a broken build: the rest still plays, but the run reports it.
  const std::vector<std::string> templateProblems = app::LevelTemplateProblems();
  // The list is kept until the end of main, where it turns an otherwise successful run into exit
  // status 1.
  for (const std::string& p : templateProblems) std::fprintf(stderr, "cradle: %s\n", p.c_str());

  std::string dataDir = options.dataDir.empty() ? eng::Application::DefaultDataPath() : options.dataDir;
  // The data folder may hold the player's progress: make it, never clear it.
  MakeFolder(dataDir);
  MakeFolder(dataDir + "/cache");
  eng::Application::SetDataPath(dataDir);
  eng::Application::SetTemporaryCachePath(dataDir + "/cache");
  // Playing on with a store that saves nothing would lose the whole game quietly: say so before anything
  // starts. Autoplay keeps its progress in memory unless told to save; the window shows it to the player.
  const bool mustSave = options.autoplay ? options.save : options.headless || !options.screenshotPath.empty();
  // Open stands first in the condition so that it runs in every mode; with the operands swapped, a
  // plain window run would never open the store. There a failure lets the run go on, and
  // RunWindowed shows the notice.
  if (!eng::Prefs::Open(dataDir) && mustSave) {
    std::fprintf(stderr, "cradle: progress cannot be saved: %s\n", eng::Prefs::OpenProblem().c_str());
    return 1;
  }

  app::RegisterSdk();
  // Seeded before the world exists, so that random draws made while the game boots already follow
  // the seed.
  GameRandom::SeedSession(options.seed);
  int status;
  {
    // The world lives in its own block so that it is destroyed before Prefs::Close below, while
    // the store is still open for anything its teardown touches.
    eng::World world;
    eng::Content::InstallSceneBuilder(world);
    // Autoplay is tested first and so wins over --headless. Headless together with --screenshot
    // goes to RunWindowed, which renders offscreen and needs no display.
    if (options.autoplay) {
      status = app::RunAutoplay(world, options);
    } else if (options.headless && options.screenshotPath.empty()) {
      status = app::RunHeadless(world, options);
    } else {
      status = app::RunWindowed(world, options);
    }
  }
  eng::Prefs::Close();
  // Only a success is changed here; a status the run has already set to non-zero stays as it is.
  if (status == 0 && !templateProblems.empty()) {
    std::fprintf(stderr, "cradle: %zu level template%s could not be loaded; exit status 1\n", templateProblems.size(),
                 templateProblems.size() == 1 ? "" : "s");
    status = 1;
  }
  return status;
}
