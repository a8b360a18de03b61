// The page's program: loads the saved data from IndexedDB, starts the game in the canvas and runs one game
// frame per browser frame. With ?autoplay in the address the clock is fixed (1/60 s a frame, so scripted
// seconds are frames) and the saved data stays in memory (?autoplay=save keeps it, to test saving); a
// test then asks, through the functions below, for the levels on screen, where a script's targets are
// and whether a script's condition holds, and plays each level with real touches. A test may also take
// the clock over (cradle_advance): the page then runs game frames only when asked, many in one call, and
// draws only the frames the test looks at. ?template=NAME starts the level list at that template.
#include <emscripten.h>
#include <emscripten/html5.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/App.h"
#include "game/core/Events.h"
#include "game/core/GameLoop.h"
#include "game/core/GameRandom.h"
#include "game/core/LevelBase.h"
#include "game/core/Playthrough.h"
#include "platform/backend/headless/ScriptedInput.h"
#include "platform/backend/web/WebAudio.h"
#include "platform/backend/web/WebCanvas.h"
#include "platform/backend/web/WebStorage.h"
#include "platform/engine/Application.h"
#include "platform/engine/Content.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/engine/Time.h"
#include "platform/engine/World.h"
#include "platform/http.h"
#include "platform/prefs.h"
#include "platform/render.h"
#include "platform/url.h"

namespace {

constexpr const char* kDataFolder = "/data";
constexpr float kFixedFrame = 1.0f / 60.0f;
// A longer gap (a hidden tab, a debugger stop) counts as this much game time, not as a jump.
constexpr double kLongestFrameSeconds = 0.1;

struct Page {
  bool autoplay = false;
  bool keepData = false;
  // The test runs the frames (cradle_advance); browser frames then run none until it gives the clock back.
  bool clockHeld = false;
  bool drawing = true;  // this frame goes to the canvas (else to the null device)
  eng::World* world = nullptr;
  eng::WebCanvas canvas;
  double lastFrameMs = 0;
  int64_t frames = 0;
  int wins = 0, losses = 0;
  // Levels the test has seen, numbered in the order they appeared.
  std::vector<std::pair<eng::Ref<LevelBase>, int>> seenLevels;
  std::string answer;  // the last text handed to the page
  std::unique_ptr<eng::HttpClient> probeClient;  // made by the first cradle_http_probe
  eng::Json probes = eng::Json::array();         // their outcomes, in the order they ended
};

Page& ThePage() {
  static Page page;
  return page;
}

// clang-format off
EM_JS(int, cradle_page_mode, (), {
  var q = new URLSearchParams(window.location.search);
  if (!q.has('autoplay')) return 0;
  return q.get('autoplay') === 'save' ? 2 : 1;
});

EM_JS(void, cradle_page_started, (double milliseconds), {
  if (Module.onGameStarted) Module.onGameStarted(milliseconds);
});

EM_JS(void, cradle_page_failed, (const char* message), {
  var text = UTF8ToString(message);
  console.error('cradle: ' + text);
  if (Module.onGameFailed) Module.onGameFailed(text);
});

// Each engine log level to its console method, so the browser's filters and the tests tell them apart
// (stderr, the default sink, reaches the console as warnings only).
EM_JS(void, cradle_console_line, (int level, const char* line), {
  var text = UTF8ToString(line);
  if (level === 0) console.debug(text);
  else if (level === 1) console.info(text);
  else if (level === 2) console.warn(text);
  else console.error(text);
});

// The address's ?template=NAME, or "" (the caller frees the copy).
EM_JS(char*, cradle_page_template, (), {
  var name = new URLSearchParams(window.location.search).get('template');
  if (!name) name = String();
  var size = lengthBytesUTF8(name) + 1;
  var copy = _malloc(size);
  stringToUTF8(name, copy, size);
  return copy;
});

EM_JS(int, cradle_open_in_browser, (const char* url), {
  return window.open(UTF8ToString(url), '_blank', 'noopener') ? 1 : 0;
});
// clang-format on

int SerialOf(LevelBase* level) {
  Page& page = ThePage();
  eng::Ref<LevelBase> ref = level;
  for (const auto& [seen, serial] : page.seenLevels)
    if (seen == ref) return serial;
  const int serial = static_cast<int>(page.seenLevels.size()) + 1;
  page.seenLevels.emplace_back(ref, serial);
  return serial;
}

LevelBase* LevelBySerial(int serial) {
  for (auto& [seen, s] : ThePage().seenLevels)
    if (s == serial) return seen.Get();
  return nullptr;
}

// The levels on screen: active and not killed (a level kept after its kill may still stand in the scene).
std::vector<LevelBase*> ShownLevels() {
  Page& page = ThePage();
  std::vector<LevelBase*> found, shown;
  if (!page.world) return shown;
  for (eng::Object* root : page.world->Roots()) root->GetComponentsInChildren<LevelBase>(found);
  for (LevelBase* level : found)
    if (level->IsActiveAndEnabled() && !level->isKilled) shown.push_back(level);
  return shown;
}

std::string ModalToTap(bool waitingForLevel) {
  Page& page = ThePage();
  if (!page.world) return {};
  static eng::ScriptedInput unusedPointer;  // the runner only looks here
  return PlaythroughRunner(*page.world, unusedPointer).ModalToTap(waitingForLevel);
}

// One game frame of `seconds`, and what follows each frame on the page.
void RunFrame(float seconds) {
  Page& page = ThePage();
  page.canvas.FollowPageSize();
  page.world->Frame(seconds);
  if (++page.frames == 1) cradle_page_started(emscripten_get_now());
  eng::WebStorage::FlushIfChanged();
  if (page.probeClient) page.probeClient->DrainCompletions();
  if (eng::Application::QuitRequested()) {
    emscripten_cancel_main_loop();
    page.world->NotifyQuit();
    page.world->SetInputSource(nullptr);
    eng::Prefs::Close();
    eng::WebStorage::FlushIfChanged();
  }
}

// The browser's frame callback.
void Frame() {
  Page& page = ThePage();
  if (page.clockHeld) return;
  const double now = emscripten_get_now();
  double seconds = (now - page.lastFrameMs) / 1000.0;
  const int fps = eng::Time::TargetFrameRate();
  // The browser calls at the screen's rate; a lower target frame rate skips calls (a little early is on time).
  if (!page.autoplay && fps > 0 && page.frames > 0 && seconds < 0.9 / fps) return;
  page.lastFrameMs = now;
  RunFrame(page.autoplay ? kFixedFrame : static_cast<float>(std::clamp(seconds, 0.0, kLongestFrameSeconds)));
}

void StartGame(bool) {
  Page& page = ThePage();
  eng::Application::SetDataPath(kDataFolder);
  // As on the desktop the cache sits in the data folder: the analytics event store lives there and must
  // survive a closed tab until its events are delivered.
  const std::string cache = std::string(kDataFolder) + "/cache";
  mkdir(cache.c_str(), 0755);  // already there after the first visit
  eng::Application::SetTemporaryCachePath(cache);
  // Autoplay plays from the start on a store in memory, so a player's progress is never touched.
  if (!page.autoplay || page.keepData) eng::Prefs::Open(kDataFolder);
  eng::SetUrlOpener([](const std::string& url) { return cradle_open_in_browser(url.c_str()) != 0; });
  app::RegisterSdk();

  std::unique_ptr<char, decltype(&free)> startTemplate(cradle_page_template(), &free);
  if (*startTemplate) {
    std::string error;
    bool known;
    {
      eng::World scratch;  // as on the desktop: the name is checked before the game's world exists
      known = app::CheckStartTemplate(scratch, startTemplate.get(), error);
    }
    if (!known) {
      cradle_page_failed(error.c_str());
      return;
    }
    GameLoop::StartTemplate = startTemplate.get();
  }

  page.world = new eng::World;  // lives as long as the page
  eng::Content::InstallSceneBuilder(*page.world);
  eng::WebCanvas::Options options;
  options.preserveDrawingBuffer = page.autoplay;  // the test reads the picture back
  std::string error;
  if (!page.canvas.Open(options, error)) {
    cradle_page_failed(("cannot draw: " + error).c_str());
    return;
  }
  eng::WebAudio::Open();
  eng::Graphics::SetDevice(&page.canvas.device());
  page.world->SetInputSource(&page.canvas);
  eng::Graphics::Attach(*page.world);
  // Frames the test does not look at go to the null device; a frame that takes a photo is drawn all the
  // same, since a picture shown later needs it.
  eng::AddPreRenderStep(*page.world, [] {
    Page& p = ThePage();
    const bool draw = p.drawing || eng::Graphics::NewTextureRenderAsked(*p.world);
    eng::Graphics::SetDevice(draw ? &p.canvas.device() : nullptr);
  });
  page.canvas.NotifyInto(page.world);
  if (page.autoplay) {
    Events::AddEvent(Events::EventName::PlayerWin, Events::Action::Make(&page, 1, [](int32_t) { ++ThePage().wins; }));
    Events::AddEvent(Events::EventName::PlayerLost,
                     Events::Action::Make(&page, 2, [](int32_t) { ++ThePage().losses; }));
  }
  page.world->Boot(1);
  page.lastFrameMs = emscripten_get_now();
  emscripten_set_main_loop(&Frame, 0, 0);
}

}  // namespace

// What the page shows now, as JSON: {"frame", "time" (game clock, unscaled s), "wins", "losses", "coins",
// "currentLevel", "soundOn", "saves" (IndexedDB writes), "usable" (levels in the list), "templates" (their
// names in play order), "http" (outcomes
// of cradle_http_probe: {"result", "status", "body", "error"}), "levels": [{"serial", "template", "level", "cutscene"}]}.
extern "C" EMSCRIPTEN_KEEPALIVE const char* cradle_status() {
  Page& page = ThePage();
  eng::Json status = eng::Json::object();
  status["frame"] = page.frames;
  status["time"] = page.world ? page.world->time().unscaledTime : 0.0;
  status["wins"] = page.wins;
  status["losses"] = page.losses;
  status["coins"] = GameLoop::CurrentCoin();
  status["currentLevel"] = GameLoop::CurrentLevel;
  status["soundOn"] = GameLoop::IsSoundEnabled();
  status["saves"] = eng::WebStorage::FlushCount();
  eng::Json templates = eng::Json::array();
  if (GameLoop* loop = GameLoop::Find())
    for (LevelBase* l : loop->LevelList)
      if (l && l->isUsable) templates.push_back(l->object().name());
  status["usable"] = templates.size();
  status["templates"] = std::move(templates);
  eng::Json levels = eng::Json::array();
  for (LevelBase* level : ShownLevels())
    levels.push_back({{"serial", SerialOf(level)},
                      {"template", level->object().name()},
                      {"level", level->level},
                      {"cutscene", level->isCutscene}});
  status["levels"] = std::move(levels);
  status["http"] = page.probes;
  page.answer = status.dump();
  return page.answer.c_str();
}

// Game frames run so far (cheap enough to ask every browser frame).
extern "C" EMSCRIPTEN_KEEPALIVE double cradle_frames() { return static_cast<double>(ThePage().frames); }

// Takes the clock from the browser's frames (if it still has it) and runs `count` game frames of 1/60 s
// now, drawing the last one when `drawLast` is set and no other (save those that take a photo). Touch
// events the page received before the call reach the first of them. Returns the frames run so far.
extern "C" EMSCRIPTEN_KEEPALIVE double cradle_advance(int count, int drawLast) {
  Page& page = ThePage();
  if (!page.world) return 0;
  page.clockHeld = true;
  for (int i = 0; i < count && !eng::Application::QuitRequested(); ++i) {
    page.drawing = drawLast != 0 && i == count - 1;
    RunFrame(kFixedFrame);
  }
  page.drawing = true;
  return static_cast<double>(page.frames);
}

// Runs frames as cradle_advance does, at most `limit`, until the playthrough condition `name` holds for the
// level; checked before each frame, as the desktop runner does. Frames run, or -1 for an unknown name;
// `limit` frames run and the condition still false answer limit + 1.
extern "C" EMSCRIPTEN_KEEPALIVE int cradle_advance_until(const char* name, int levelSerial, int limit) {
  if (!name || !PlaythroughRunner::HasCondition(name)) return -1;
  for (int f = 0; f <= limit; ++f) {
    if (PlaythroughRunner::CheckCondition(name, LevelBySerial(levelSerial))) return f;
    if (f < limit) cradle_advance(1, 0);
  }
  return limit + 1;
}

// Runs frames as cradle_advance does, at most `limit`, until a level other than the one numbered
// `previousSerial` is shown, or a widget the desktop runner taps by itself while it waits for a level
// (a gate screen's button, an open prompt) is up for the test to tap; checked before each frame, as the
// desktop runner does. Answers {"frames": run, "serial": the new level's number, or 0, "modal": bool}.
extern "C" EMSCRIPTEN_KEEPALIVE const char* cradle_advance_to_level(int previousSerial, int limit) {
  Page& page = ThePage();
  eng::Json answer = {{"frames", 0}, {"serial", 0}, {"modal", false}};
  for (int f = 0; f <= limit; ++f) {
    for (LevelBase* level : ShownLevels())
      if (SerialOf(level) != previousSerial) {
        answer["serial"] = SerialOf(level);
        break;
      }
    if (answer["serial"] != 0) break;
    if (!ModalToTap(true).empty()) {
      answer["modal"] = true;
      break;
    }
    if (f == limit) break;
    cradle_advance(1, 0);
    answer["frames"] = f + 1;
  }
  page.answer = answer.dump();
  return page.answer.c_str();
}

// Gives the clock back to the browser's frames (one game frame per browser frame, every one drawn).
extern "C" EMSCRIPTEN_KEEPALIVE void cradle_release_clock() {
  Page& page = ThePage();
  page.clockHeld = false;
  page.lastFrameMs = emscripten_get_now();
}

// Where a playthrough target is, in CSS pixels from the canvas's top-left corner: {"ok": true, "x", "y"}
// or {"ok": false, "why"} (with "offScreen": true for one outside the screen). `target` is a script's target object, e.g. {"object": "Dot"}.
extern "C" EMSCRIPTEN_KEEPALIVE const char* cradle_target(const char* target, int levelSerial) {
  Page& page = ThePage();
  eng::Json answer = eng::Json::object();
  std::string why;
  PlaythroughScript script;
  eng::Json doc = eng::Json::parse(target ? target : "", nullptr, false);
  eng::Json step = eng::Json::object();
  step["press"] = doc;
  const bool parsed = !doc.is_discarded() &&
                      PlaythroughScript::Parse({{"template", "page"}, {"steps", eng::Json::array({step})}}, "page",
                                               script, why);
  eng::vec2 screen;
  if (!page.world) {
    why = "the game has not started";
  } else if (parsed) {
    static eng::ScriptedInput unusedPointer;  // the runner only resolves targets here
    PlaythroughRunner runner(*page.world, unusedPointer);
    if (runner.TargetPointAnywhere(script.steps[0].target, LevelBySerial(levelSerial), screen, why) &&
        !PlaythroughRunner::OnScreen(screen)) {
      answer["offScreen"] = true;  // the test waits for it to come into view, as the desktop runner does
      runner.TargetPoint(script.steps[0].target, LevelBySerial(levelSerial), screen, why);
    } else if (runner.TargetPoint(script.steps[0].target, LevelBySerial(levelSerial), screen, why)) {
      float x = 0, y = 0;
      page.canvas.GameToCss(screen.x, screen.y, x, y);
      answer["ok"] = true;
      answer["x"] = x;
      answer["y"] = y;
    }
  } else if (why.empty()) {
    why = "the target is not JSON";
  }
  if (!answer.contains("ok")) {
    answer["ok"] = false;
    answer["why"] = why;
  }
  page.answer = answer.dump();
  return page.answer.c_str();
}

// The widget the desktop runner would tap on its own now (an open prompt's dismiss button; with
// `waitingForLevel`, a gate screen's button), as cradle_target answers for it: {"ok": true, "x", "y", "name"}
// or {"ok": false}.
extern "C" EMSCRIPTEN_KEEPALIVE const char* cradle_modal(int waitingForLevel) {
  Page& page = ThePage();
  const std::string name = ModalToTap(waitingForLevel != 0);
  if (name.empty()) {
    page.answer = R"({"ok": false})";
    return page.answer.c_str();
  }
  eng::Json ui = eng::Json::object();
  ui["ui"] = name;
  eng::Json answer = eng::Json::parse(cradle_target(ui.dump().c_str(), 0));
  answer["name"] = name;
  page.answer = answer.dump();
  return page.answer.c_str();
}

// 1 when the playthrough condition `name` holds for the level, 0 when not, -1 for an unknown name.
extern "C" EMSCRIPTEN_KEEPALIVE int cradle_condition(const char* name, int levelSerial) {
  if (!name || !PlaythroughRunner::HasCondition(name)) return -1;
  return PlaythroughRunner::CheckCondition(name, LevelBySerial(levelSerial)) ? 1 : 0;
}

// Posts the form probe=`text` to `url` through the game's HTTP client (the browser test checks the fetch
// path with it); the outcome joins the status's "http" list.
extern "C" EMSCRIPTEN_KEEPALIVE void cradle_http_probe(const char* url, const char* text) {
  Page& page = ThePage();
  if (!page.probeClient) page.probeClient = std::make_unique<eng::HttpClient>("probe");
  page.probeClient->PostForm(url ? url : "", {{"probe", text ? text : ""}}, eng::HttpOptions{},
                             [](const eng::HttpResponse& r) {
                               ThePage().probes.push_back({{"result", eng::HttpResultName(r.result)},
                                                           {"status", r.status},
                                                           {"body", r.body},
                                                           {"error", r.error}});
                             });
}

static void RouteLogToConsole() {
  eng::SetLogSink([](eng::LogLevel level, const std::string& line) {
    static constexpr const char* kNames[] = {"debug", "info", "warning", "error"};
    const int index = std::clamp(static_cast<int>(level), 0, 3);
    cradle_console_line(index, ("[" + std::string(kNames[index]) + "] " + line).c_str());
  });
}

int main() {
  RouteLogToConsole();
  Page& page = ThePage();
  const int mode = cradle_page_mode();
  page.autoplay = mode != 0;
  page.keepData = mode == 2;
  app::RegisterAllComponents();
  GameRandom::SeedSession(std::nullopt);
  eng::WebStorage::Mount(kDataFolder, &StartGame);
  return 0;  // the page goes on: the game starts once the saved data is loaded
}
