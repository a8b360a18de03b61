/*
 * Reads playthrough scripts from JSON and plays them against a running world, sending pointer
 * gestures and advancing the frames itself. Parsing turns a document into checked steps; Run
 * carries them out in order, and PlayLevelList finds each next level, runs the script of its
 * template and reports a record of how it went. Waits and timeouts are counted in frames of a
 * fixed length, not in wall-clock time. Conditions, pickers, prompt dismissers and gate buttons
 * sit in static tables shared by all runners. A condition has to be registered before a script
 * naming it is parsed, while a picker is looked up only when its step runs.
 */
#include "game/core/Playthrough.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "game/core/GameLoop.h"
#include "game/core/LevelBase.h"
#include "game/core/UIManager.h"
#include "platform/backend/headless/ScriptedInput.h"
#include "platform/camera.h"
#include "platform/engine/Object.h"
#include "platform/engine/Resources.h"
#include "platform/engine/World.h"
#include "platform/input.h"
#include "platform/ui.h"

namespace {

constexpr float kReferenceWidth = 1242.0f;
constexpr float kReferenceHeight = 2688.0f;
// Pointer steps get this long beyond their own duration before they count as stuck.
constexpr float kPointerSlackSeconds = 2.0f;

// A result panel is up once its fade-in has ended: it then takes taps.
bool PanelUp(bool successPanel) {
  UIManager* ui = UIManager::Instance.Get();
  eng::CanvasGroup* panel = ui ? (successPanel ? ui->success.Get() : ui->fail.Get()) : nullptr;
  // The alpha threshold lies just below 1, so a fade that ends on a slightly rounded value still
  // counts as finished.
  return panel && panel->object().activeInHierarchy() && panel->interactable && panel->alpha >= 0.999f;
}

// A condition is called with null once the level is destroyed. The built-in ones allow for that:
// LevelKilled reads null as true, the two completion checks as false. Those two differ only in
// case, but one reads a field and the other calls a method.
std::map<std::string, PlaythroughRunner::Condition>& conditions() {
  static std::map<std::string, PlaythroughRunner::Condition> table = {
      {"IsLevelPlayable", [](LevelBase*) { return LevelBase::IsLevelPlayable; }},
      {"IsLevelPlayable == false", [](LevelBase*) { return !LevelBase::IsLevelPlayable; }},
      {"isCompleted", [](LevelBase* l) { return l && l->isCompleted; }},
      {"IsCompleted", [](LevelBase* l) { return l && l->IsCompleted(); }},
      {"LevelKilled", [](LevelBase* l) { return !l || l->isKilled; }},
      {"FailShown", [](LevelBase*) { return PanelUp(false); }},
      {"SuccessShown", [](LevelBase*) { return PanelUp(true); }},
  };
  return table;
}

// Static inside a function, so that a registration made during another file's static
// initialization finds the table already constructed.
std::map<std::string, PlaythroughRunner::Picker>& pickers() {
  static std::map<std::string, PlaythroughRunner::Picker> table;
  return table;
}

// Widgets that close a modal prompt which may open on whichever level the game decides.
std::vector<std::string>& promptDismissers() {
  static std::vector<std::string> names = {"NotNowButton"};
  return names;
}

// `format` must consume exactly one double; an int argument, such as a play count, is converted on
// the way in. Results longer than 95 characters are cut off.
std::string Format(const char* format, double a) {
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, format, a);
  return buffer;
}

bool ParseTarget(const eng::Json& j, const std::string& at, PlaythroughTarget& out, std::string& error) {
  // Exactly one member is required, so begin() below is the target's kind and there is no question
  // of which key counts.
  if (!j.is_object() || j.size() != 1) {
    error = at + ": expected {\"object\": path}, {\"ui\": name}, {\"point\": [x, y]} or {\"pick\": name}";
    return false;
  }
  auto it = j.begin();
  if (it.key() == "object" || it.key() == "ui" || it.key() == "pick") {
    if (!it->is_string()) {
      error = at + "/" + it.key() + ": expected a string";
      return false;
    }
    out.kind = it.key() == "object" ? PlaythroughTarget::Kind::Object
               : it.key() == "ui"   ? PlaythroughTarget::Kind::Ui
                                    : PlaythroughTarget::Kind::Pick;
    out.name = it->get<std::string>();
    return true;
  }
  if (it.key() == "point") {
    if (!it->is_array() || it->size() != 2 || !(*it)[0].is_number() || !(*it)[1].is_number()) {
      error = at + "/point: expected [x, y] in reference pixels";
      return false;
    }
    out.kind = PlaythroughTarget::Kind::Point;
    out.point = eng::vec2((*it)[0].get<float>(), (*it)[1].get<float>());
    // Checked after the narrowing to float: a number such as 1e39 is finite as a double but does
    // not fit a float.
    if (!std::isfinite(out.point.x) || !std::isfinite(out.point.y)) {
      error = at + "/point: expected finite numbers";
      return false;
    }
    return true;
  }
  error = at + ": unknown target kind \"" + it.key() + "\" (object, ui, point or pick)";
  return false;
}

bool ReadSeconds(const eng::Json& j, const std::string& at, float& out, std::string& error) {
  // The negated comparison also rejects NaN, which a plain "less than 0" test would let through.
  // The upper bound keeps the frame counts derived from these seconds small: an hour at 60 frames
  // a second is 216000 frames.
  if (!j.is_number() || !(j.get<double>() >= 0) || j.get<double>() > 3600) {
    error = at + ": expected seconds between 0 and 3600";
    return false;
  }
  out = j.get<float>();
  return true;
}

// The steps of one play ("steps" or "replay"), checked one by one.
bool ParseSteps(const eng::Json& steps, const std::string& file, const std::string& key,
                std::vector<PlaythroughStep>& out, std::string& error) {
  // Errors carry the path of the offending value, such as "a.json: /steps/2/finger: ...", with
  // steps counted from 0. Parsing stops at the first error, and `out` then still holds the steps
  // read before it.
  if (!steps.is_array()) {
    error = file + ": /" + key + ": expected an array of steps";
    return false;
  }
  for (size_t i = 0; i < steps.size(); ++i) {
    const eng::Json& s = steps[i];
    const std::string at = file + ": /" + key + "/" + std::to_string(i);
    if (!s.is_object()) {
      error = at + ": expected an object";
      return false;
    }
    PlaythroughStep step;
    if (auto f = s.find("finger"); f != s.end()) {
      // The type is tested first, so the comparisons see only integers. The range matters later:
      // Run uses the finger id as a bit position in fingersDown_.
      if (!f->is_number_integer() || *f < 0 || *f > 9) {
        error = at + "/finger: expected a finger id 0..9";
        return false;
      }
      step.finger = f->get<int>();
    }
    if (auto o = s.find("optional"); o != s.end()) {
      if (!o->is_boolean()) {
        error = at + "/optional: expected true or false";
        return false;
      }
      step.optional = o->get<bool>();
    }
    bool kindFound = false;
    for (auto it = s.begin(); it != s.end(); ++it) {
      const std::string& key = it.key();
      const std::string here = at + "/" + key;
      // These keys qualify a step and are read outside this loop. Any other key is taken as the
      // step's kind, so a misspelt qualifier is reported either as an unknown kind or as a second
      // one.
      if (key == "finger" || key == "optional" || key == "seconds" || key == "timeout") continue;
      if (kindFound) {
        error = at + ": more than one step kind (\"" + key + "\")";
        return false;
      }
      kindFound = true;
      if (key == "wait") {
        step.kind = PlaythroughStep::Kind::Wait;
        if (!ReadSeconds(*it, here, step.seconds, error)) return false;
      } else if (key == "until") {
        step.kind = PlaythroughStep::Kind::Until;
        // The name is checked at parse time, so a typing error shows up when the script loads and
        // not in the middle of a run. Modules must therefore add their conditions before loading
        // scripts.
        if (!it->is_string() || !PlaythroughRunner::HasCondition(it->get<std::string>())) {
          error = here + ": expected a condition name (IsLevelPlayable, IsLevelPlayable == false, isCompleted, "
                         "IsCompleted, LevelKilled, or one a module added)";
          return false;
        }
        step.condition = it->get<std::string>();
      } else if (key == "press" || key == "moveTo" || key == "tap" || key == "hold") {
        step.kind = key == "press"    ? PlaythroughStep::Kind::Press
                    : key == "moveTo" ? PlaythroughStep::Kind::MoveTo
                    : key == "tap"    ? PlaythroughStep::Kind::Tap
                                      : PlaythroughStep::Kind::Hold;
        if (!ParseTarget(*it, here, step.target, error)) return false;
      } else if (key == "drag") {
        step.kind = PlaythroughStep::Kind::Drag;
        // Only "to" is mandatory; without "seconds" the step keeps its default duration.
        if (!it->is_object() || !it->contains("to")) {
          error = here + ": expected {\"to\": target, \"seconds\": s}";
          return false;
        }
        for (auto d = it->begin(); d != it->end(); ++d) {
          if (d.key() == "to") {
            if (!ParseTarget(*d, here + "/to", step.target, error)) return false;
          } else if (d.key() == "seconds") {
            if (!ReadSeconds(*d, here + "/seconds", step.seconds, error)) return false;
          } else {
            error = here + "/" + d.key() + ": unknown key (to, seconds)";
            return false;
          }
        }
      } else if (key == "release") {
        step.kind = PlaythroughStep::Kind::Release;
      } else {
        error = here + ": unknown step kind (wait, until, press, moveTo, tap, hold, drag, release)";
        return false;
      }
    }
    if (!kindFound) {
      error = at + ": no step kind (wait, until, press, moveTo, tap, hold, drag, release)";
      return false;
    }
    // Whether "timeout" and "seconds" are allowed depends on the kind, which is known only after
    // the loop has seen all keys. A drag has its seconds inside its own object, so "seconds"
    // beside a drag is refused here.
    if (auto t = s.find("timeout"); t != s.end()) {
      if (step.kind != PlaythroughStep::Kind::Until) {
        error = at + "/timeout: only an until step has a timeout";
        return false;
      }
      if (!ReadSeconds(*t, at + "/timeout", step.timeout, error)) return false;
    }
    if (auto t = s.find("seconds"); t != s.end()) {
      if (step.kind != PlaythroughStep::Kind::Hold) {
        error = at + "/seconds: only a hold step has seconds beside its target";
        return false;
      }
      if (!ReadSeconds(*t, at + "/seconds", step.seconds, error)) return false;
    }
    out.push_back(std::move(step));
  }
  return true;
}

}  // namespace

// ---- descriptions -----------------------------------------------------------------------------------

std::string PlaythroughTarget::Describe() const {
  switch (kind) {
    case Kind::Object: return "object " + (name.empty() ? std::string("(level root)") : name);
    case Kind::Ui: return "ui " + name;
    case Kind::Pick: return "pick " + name;
    case Kind::Point: {
      char buffer[64];
      std::snprintf(buffer, sizeof buffer, "point (%g, %g)", point.x, point.y);
      return buffer;
    }
    case Kind::None: break;
  }
  return "nothing";
}

std::string PlaythroughStep::Describe() const {
  switch (kind) {
    case Kind::Wait: return Format("wait %g s", seconds);
    case Kind::Until: return "until " + condition;
    case Kind::Press: return "press " + target.Describe();
    case Kind::MoveTo: return "moveTo " + target.Describe();
    case Kind::Tap: return "tap " + target.Describe();
    case Kind::Hold: return "hold " + target.Describe() + Format(" for %g s", seconds);
    case Kind::Drag: return "drag to " + target.Describe() + Format(" over %g s", seconds);
    case Kind::Release: return "release";
  }
  return "?";
}

// ---- parsing ----------------------------------------------------------------------------------------

bool PlaythroughScript::Parse(const eng::Json& doc, const std::string& file, PlaythroughScript& out,
                              std::string& error) {
  // Cleared first, so a reused object keeps nothing of an earlier script. After a failure it may
  // be partly filled and should not be run.
  out = PlaythroughScript{};
  out.file = file;
  if (!doc.is_object()) {
    error = file + ": /: expected {\"template\": name, \"steps\": [...]}";
    return false;
  }
  auto name = doc.find("template");
  if (name == doc.end() || !name->is_string() || name->get<std::string>().empty()) {
    error = file + ": /template: expected the level template's name";
    return false;
  }
  out.templateName = name->get<std::string>();
  auto steps = doc.find("steps");
  if (steps == doc.end()) {
    error = file + ": /steps: expected an array of steps";
    return false;
  }
  if (!ParseSteps(*steps, file, "steps", out.steps, error)) return false;
  if (auto replay = doc.find("replay"); replay != doc.end())
    if (!ParseSteps(*replay, file, "replay", out.replay, error)) return false;
  return true;
}

bool PlaythroughScript::Load(const std::string& path, PlaythroughScript& out, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + ": cannot be read";
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  // The limit is applied before parsing. The message spells it out in words, so it has to change
  // together with kMaxFileBytes.
  if (text.str().size() > eng::Resources::kMaxFileBytes) {
    error = path + ": larger than the 8 MiB limit";
    return false;
  }
  std::string parseError;
  std::optional<eng::Json> doc = eng::Resources::ParseJson(text.str(), parseError);
  if (!doc) {
    error = path + ": " + parseError;
    return false;
  }
  return Parse(*doc, path, out, error);
}

std::map<std::string, PlaythroughScript> PlaythroughScript::LoadFolder(const std::string& folder,
                                                                      std::vector<std::string>& errors) {
  std::map<std::string, PlaythroughScript> scripts;
  std::error_code ec;
  std::vector<std::filesystem::path> files;
  // With an error code, a folder that cannot be opened gives an end iterator: the loop body is
  // skipped and the reason is reported below.
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
    if (entry.is_regular_file() && entry.path().extension() == ".json") files.push_back(entry.path());
  if (ec) errors.push_back(folder + ": cannot be listed: " + ec.message());
  // Directory order is unspecified. Sorting makes the outcome repeatable when two files name one
  // template: of a.json and b.json, a.json is kept and b.json is reported.
  std::sort(files.begin(), files.end());
  for (const auto& file : files) {
    PlaythroughScript script;
    std::string error;
    if (!Load(file.string(), script, error)) {
      errors.push_back(error);
      continue;
    }
    if (scripts.count(script.templateName)) {
      errors.push_back(file.string() + ": /template: \"" + script.templateName + "\" already has a script");
      continue;
    }
    // std::move is only a cast, so templateName is still intact when it is read as the key; the
    // contents move in the assignment itself.
    scripts[script.templateName] = std::move(script);
  }
  return scripts;
}

// Fields are separated by single spaces, for example "level 3 Bridge won 120 2" for 120 coins and
// 2 attempts. The message is left out.
std::string PlayedLevel::Line() const {
  return "level " + std::to_string(level) + " " + templateName + " " + result + " " + std::to_string(coins) + " " +
         std::to_string(attempts);
}

// ---- running ----------------------------------------------------------------------------------------

PlaythroughRunner::PlaythroughRunner(eng::World& world, eng::ScriptedInput& pointer, float frameSeconds)
    : world_(world), pointer_(pointer), frameSeconds_(frameSeconds > 0 ? frameSeconds : 1.0f / 60.0f) {}

// An empty function is ignored, so lookups never yield an entry that cannot be called. A known
// name is replaced, built-in conditions included.
void PlaythroughRunner::AddCondition(const std::string& name, Condition condition) {
  if (condition) conditions()[name] = std::move(condition);
}

bool PlaythroughRunner::HasCondition(const std::string& name) { return conditions().count(name) > 0; }

void PlaythroughRunner::AddTargetPicker(const std::string& name, Picker picker) {
  if (picker) pickers()[name] = std::move(picker);
}

void PlaythroughRunner::AddPromptDismisser(const std::string& widgetName) {
  std::vector<std::string>& names = promptDismissers();
  if (!widgetName.empty() && std::find(names.begin(), names.end(), widgetName) == names.end())
    names.push_back(widgetName);
}

bool PlaythroughRunner::PromptOpen(const std::string& dismissWidget) const {
  // A prompt on its way out turns its buttons off before it fades: that one is closing already.
  eng::Object* widget = world_.FindActive(dismissWidget);
  if (!widget) return false;
  eng::Selectable* button = widget->GetComponent<eng::Selectable>();
  // A widget without a Selectable has no state that could show it closing, so it counts as open
  // for as long as it is active.
  return !button || button->IsInteractable();
}

// Runs before each step that needs a target. It returns true when there was nothing to do or the
// prompts are closed, and false only when the tap did not finish or a prompt stayed open; that
// fails the step, even an optional one.
bool PlaythroughRunner::DismissPrompts(const PlaythroughStep& step, int& dismissed, std::string& why) {
  // A held finger would be cut short by a tap of its own; the prompt waits until the script lets go.
  if (fingersDown_ != 0) return true;
  for (const std::string& name : promptDismissers()) {
    // A script that taps the widget itself does so on purpose.
    if (step.target.kind == PlaythroughTarget::Kind::Ui && step.target.name == name) continue;
    if (!PromptOpen(name)) continue;
    PlaythroughTarget widget;
    widget.kind = PlaythroughTarget::Kind::Ui;
    widget.name = name;
    eng::vec2 point;
    std::string missing;
    // No level is needed to resolve a ui target, hence the null. A prompt whose button is off the
    // screen or has no rectangle is passed over without failing the step.
    if (!TargetPoint(widget, nullptr, point, missing)) continue;
    pointer_.Tap(0, point);
    if (!WaitIdle(0, why)) return false;
    const int limit = static_cast<int>(kPromptCloseTimeout / frameSeconds_);
    // The tap being over does not mean the prompt is gone, so frames run until its button is
    // inactive or no longer takes taps, up to the timeout.
    for (int f = 0; f < limit && PromptOpen(name); ++f) Frame();
    if (PromptOpen(name)) {
      why = "the prompt's \"" + name + "\" was tapped but the prompt stayed open for " +
            Format("%g s", kPromptCloseTimeout);
      return false;
    }
    ++dismissed;
  }
  return true;
}

// An unknown name counts as not met.
bool PlaythroughRunner::CheckCondition(const std::string& name, LevelBase* level) {
  auto it = conditions().find(name);
  return it != conditions().end() && it->second(level);
}

namespace {
std::vector<std::string>& gateButtons() {
  static std::vector<std::string> names;
  return names;
}
}  // namespace

void PlaythroughRunner::AddGateButton(const std::string& widgetName) {
  if (std::find(gateButtons().begin(), gateButtons().end(), widgetName) == gateButtons().end())
    gateButtons().push_back(widgetName);
}

// Registration order decides which button is returned when several are showing. The pointer leads
// into the shared vector, so it must not be kept across a call to AddGateButton.
const std::string* PlaythroughRunner::ShownGateButton() const {
  for (const std::string& name : gateButtons()) {
    eng::Object* widget = world_.FindActive(name);
    auto* button = widget ? widget->GetComponent<eng::Button>() : nullptr;
    auto* rect = widget ? widget->GetComponent<eng::RectTransform>() : nullptr;
    if (button && rect && button->IsInteractable()) return &name;
  }
  return nullptr;
}

void PlaythroughRunner::TapGateButtons() {
  if (!pointer_.IsIdle()) return;  // a tap is still on its way
  // ShownGateButton has just found this widget with its rectangle and no frame has passed since,
  // which is why the chain below has no null checks.
  if (const std::string* name = ShownGateButton())
    pointer_.Tap(0, world_.FindActive(*name)->GetComponent<eng::RectTransform>()->ScreenRect().center());
}

// Reports without tapping. Prompts come before gate buttons, and gate buttons are considered only
// while waiting for a level; an empty string means nothing needs a tap.
std::string PlaythroughRunner::ModalToTap(bool waitingForLevel) const {
  for (const std::string& name : promptDismissers())
    if (PromptOpen(name)) return name;
  if (waitingForLevel)
    if (const std::string* name = ShownGateButton()) return *name;
  return {};
}

// The waits of this class all advance the world through here, so frames_ is the complete count
// since Run last reset it.
void PlaythroughRunner::Frame() {
  world_.Frame(frameSeconds_);
  ++frames_;
}

bool PlaythroughRunner::WaitIdle(float seconds, std::string& why) {
  // With frames of 0.25 s and a gesture of 1 s this is (1 + 2) / 0.25 + 1 = 13 frames. The extra
  // frame makes up for the fraction lost in the cast.
  const int limit = static_cast<int>((seconds + kPointerSlackSeconds) / frameSeconds_) + 1;
  for (int i = 0; i < limit; ++i) {
    if (pointer_.IsIdle()) return true;
    Frame();
  }
  // The last Frame() of the loop may have finished the gesture, so idleness is checked once more
  // before giving up.
  if (pointer_.IsIdle()) return true;
  why = Format("the pointer was still busy after %g s", seconds + kPointerSlackSeconds);
  return false;
}

// The strict form of TargetPointAnywhere: the point must also lie on the screen. For a target that
// is off the screen, `screen` is filled in although the result is false.
bool PlaythroughRunner::TargetPoint(const PlaythroughTarget& target, LevelBase* level, eng::vec2& screen,
                                    std::string& why) const {
  if (!TargetPointAnywhere(target, level, screen, why)) return false;
  if (!OnScreen(screen)) {
    why = target.Describe() + Format(" is off the screen, at (%.0f", screen.x) + Format(", %.0f)", screen.y);
    return false;
  }
  return true;
}

// The edges are inclusive: a point exactly at the screen's width or height still counts.
bool PlaythroughRunner::OnScreen(eng::vec2 screen) {
  return screen.x >= 0 && screen.y >= 0 && screen.x <= static_cast<float>(eng::Input::ScreenWidth()) &&
         screen.y <= static_cast<float>(eng::Input::ScreenHeight());
}

bool PlaythroughRunner::TargetPointAnywhere(const PlaythroughTarget& target, LevelBase* level, eng::vec2& screen,
                                            std::string& why) const {
  // Script points are given for a 1242 by 2688 screen. On one of 621 by 1344 both factors are 0.5,
  // and [600, 1000] becomes (300, 500). The axes scale separately, so another aspect ratio
  // stretches the layout. The other target kinds give screen coordinates directly and are not
  // scaled.
  const float sx = static_cast<float>(eng::Input::ScreenWidth()) / kReferenceWidth;
  const float sy = static_cast<float>(eng::Input::ScreenHeight()) / kReferenceHeight;
  switch (target.kind) {
    case PlaythroughTarget::Kind::Point:
      screen = eng::vec2(target.point.x * sx, target.point.y * sy);
      return true;
    case PlaythroughTarget::Kind::Ui: {
      eng::Object* widget = world_.FindActive(target.name);
      eng::RectTransform* rect = widget ? widget->GetComponent<eng::RectTransform>() : nullptr;
      if (!rect) {
        why = "no active widget named \"" + target.name + "\"";
        return false;
      }
      screen = rect->ScreenRect().center();
      return true;
    }
    case PlaythroughTarget::Kind::Object: {
      if (!level) {
        why = "the level is gone";
        return false;
      }
      eng::Object* o = target.name.empty() ? &level->object() : level->object().Find(target.name);
      if (!o || !o->activeInHierarchy()) {
        why = "no active object \"" + target.name + "\" in level " + level->object().name();
        return false;
      }
      return ObjectPoint(*o, "object \"" + target.name + "\"", screen, why);
    }
    case PlaythroughTarget::Kind::Pick: {
      auto it = pickers().find(target.name);
      if (it == pickers().end()) {
        why = "no picker named \"" + target.name + "\"";
        return false;
      }
      // Unlike an object target, a pick is not refused when the level is gone: the picker is
      // called with null and has to cope with it.
      eng::Object* o = it->second(level);
      if (!o || !o->activeInHierarchy()) {
        why = "the picker \"" + target.name + "\" found no active object";
        return false;
      }
      return ObjectPoint(*o, "the pick \"" + target.name + "\" (" + o->name() + ")", screen, why);
    }
    case PlaythroughTarget::Kind::None:
      break;
  }
  why = "no target";
  return false;
}

bool PlaythroughRunner::ObjectPoint(eng::Object& o, const std::string& what, eng::vec2& screen,
                                    std::string& why) const {
  // An object with a RectTransform already knows its place on the screen; anything else is
  // projected through the main camera.
  if (auto* rect = o.GetComponent<eng::RectTransform>()) {
    screen = rect->ScreenRect().center();
    return true;
  }
  eng::Camera* camera = eng::Camera::Main(world_);
  if (!camera) {
    why = what + " cannot be projected: no main camera";
    return false;
  }
  eng::vec3 p = camera->WorldToScreenPoint(o.transform().position());
  // A point behind the camera would still project to some x and y, but mirrored, and the tap would
  // land in the wrong place. The negated test also covers a depth of exactly 0 and NaN.
  if (!(p.z > 0)) {
    why = what + " is behind the camera";
    return false;
  }
  screen = eng::vec2(p.x, p.y);
  return true;
}

PlaythroughRunner::Result PlaythroughRunner::Run(const PlaythroughScript& script, LevelBase* startLevel, int play) {
  Result result;
  frames_ = 0;
  // Held as a Ref because the frames run below can destroy the level. Get() then gives null, which
  // conditions and targets are prepared to receive.
  eng::Ref<LevelBase> level = startLevel;
  // The first play uses "steps". Later plays use "replay" when the script has a non-empty one, and
  // otherwise "steps" again.
  const std::vector<PlaythroughStep>& steps = play > 0 && !script.replay.empty() ? script.replay : script.steps;
  for (size_t i = 0; i < steps.size(); ++i) {
    const PlaythroughStep& step = steps[i];
    std::string why;
    bool ok = true;
    switch (step.kind) {
      case PlaythroughStep::Kind::Wait: {
        // Rounds to the nearest frame, so 0.1 s at 60 frames a second gives 6 even if the division
        // falls just short. A wait under half a frame runs no frame at all.
        const int count = static_cast<int>(step.seconds / frameSeconds_ + 0.5f);
        for (int f = 0; f < count; ++f) Frame();
        break;
      }
      case PlaythroughStep::Kind::Until: {
        const Condition& condition = conditions()[step.condition];
        const int limit = static_cast<int>(step.timeout / frameSeconds_ + 0.5f);
        ok = false;
        // Checks once more than it runs frames: before the first one, so a condition that already
        // holds costs no time, and again after the last. A timeout of 0 means a single check.
        for (int f = 0; f <= limit; ++f) {
          if (condition(level.Get())) {
            ok = true;
            break;
          }
          if (f < limit) Frame();
        }
        if (!ok) why = Format("timed out after %g s", step.timeout);
        break;
      }
      case PlaythroughStep::Kind::Release:
        pointer_.Release(step.finger);
        // One bit per finger: pressing finger 2 sets the value 4, and releasing it clears that
        // bit. Prompts are dismissed only while the mask is 0.
        fingersDown_ &= ~(1u << step.finger);
        ok = WaitIdle(0, why);
        break;
      default: {
        if (!DismissPrompts(step, result.promptsDismissed, why)) {
          ok = false;
          break;
        }
        eng::vec2 point;
        // A finger can only touch the screen: a target outside it (under a camera still flying in) gets
        // a while to come into view.
        bool found = TargetPointAnywhere(step.target, level.Get(), point, why);
        // The position is worked out anew after each frame because the target or the camera may be
        // moving. The wait ends early when the target can no longer be found.
        for (int f = 0; found && !OnScreen(point) && f < static_cast<int>(kOffScreenWaitSeconds / frameSeconds_); ++f) {
          Frame();
          found = TargetPointAnywhere(step.target, level.Get(), point, why);
        }
        // Decides after the wait and, for a target still off the screen, fills `why` with its
        // position.
        if (found && !TargetPoint(step.target, level.Get(), point, why)) found = false;
        if (!found) {
          // Leaves the switch with ok still true, so an optional step without a reachable target
          // is skipped. Being optional does not excuse a pointer that stays busy.
          if (step.optional) break;
          ok = false;
          break;
        }
        if (step.kind == PlaythroughStep::Kind::Press) {
          pointer_.Press(step.finger, point);
          fingersDown_ |= 1u << step.finger;
        }
        if (step.kind == PlaythroughStep::Kind::MoveTo) pointer_.MoveTo(step.finger, point);
        if (step.kind == PlaythroughStep::Kind::Tap) pointer_.Tap(step.finger, point);
        if (step.kind == PlaythroughStep::Kind::Hold) pointer_.Hold(step.finger, point, step.seconds);
        if (step.kind == PlaythroughStep::Kind::Drag) pointer_.Drag(step.finger, point, step.seconds);
        // Waits for the gesture to end, so steps never overlap. The step's own seconds are added
        // to the slack, or a long hold or drag would be reported as stuck.
        ok = WaitIdle(step.seconds, why);
        break;
      }
    }
    if (!ok) {
      result.failedStep = static_cast<int>(i);
      // Reads like "step 3 (until isCompleted): timed out after 20 s"; the number is the index in
      // the array that was played, which may be "replay".
      result.message = "step " + std::to_string(i) + " (" + step.Describe() + "): " + why;
      result.frames = frames_;
      return result;
    }
  }
  result.ok = true;
  result.frames = frames_;
  return result;
}

bool PlaythroughRunner::PlayLevelList(const std::map<std::string, PlaythroughScript>& scripts,
                                      const std::function<void(const PlayedLevel&)>& onLevel) {
  GameLoop* loop = GameLoop::Find();
  if (!loop) {
    // Reported as a record with no level, so a listener learns why nothing was played instead of
    // only seeing false returned.
    PlayedLevel none;
    none.result = "failed";
    none.message = "no level sequencer in the scene";
    if (onLevel) onLevel(none);
    return false;
  }
  int lastUsable = -1;
  // The run is complete at the last usable entry, not at the end of the list. With usable, usable,
  // unusable the result is 1, and no level is awaited for entry 2.
  for (size_t i = 0; i < loop->LevelList.size(); ++i)
    if (loop->LevelList[i] && loop->LevelList[i]->isUsable) lastUsable = static_cast<int>(i);
  if (GameLoop::PlayableCount == 0) {
    PlayedLevel none;
    none.result = "failed";
    none.message = "no playable level template";
    if (onLevel) onLevel(none);
    return false;
  }

  // The last result a level reported; reset before each level.
  enum class Outcome { None, Won, Lost } outcome = Outcome::None;
  const int kOwnerTag = 0x504c4159;
  // Both handlers write to the local `outcome` by reference, so they must be off the bus before
  // this method returns. That is why the loop below is left by break and never by return.
  Events::AddEvent(Events::EventName::PlayerWin,
                   Events::Action::Make(this, kOwnerTag, [&outcome](int32_t) { outcome = Outcome::Won; }));
  Events::AddEvent(Events::EventName::PlayerLost,
                   Events::Action::Make(this, kOwnerTag + 1, [&outcome](int32_t) { outcome = Outcome::Lost; }));

  bool allPlayed = true;
  eng::Ref<LevelBase> previous;
  int previousIndex = -1;
  std::map<std::string, int> plays;  // per template, in this run
  for (;;) {
    PlayedLevel record;
    // The next level: shown, not the one just played, not yet killed.
    eng::Ref<LevelBase> level;
    const int limit = static_cast<int>(kNextLevelTimeout / frameSeconds_);
    std::vector<LevelBase*> found;
    for (int f = 0; f <= limit && !level; ++f) {
      // Levels kept after their kill (destroyLevelAfter) may still stand in the scene: skip those.
      found.clear();
      for (eng::Object* root : world_.Roots()) root->GetComponentsInChildren<LevelBase>(found);
      for (LevelBase* live : found)
        if (live->IsActiveAndEnabled() && !live->isKilled && !(eng::Ref<LevelBase>(live) == previous)) {
          level = live;
          break;
        }
      if (!level && f < limit) {
        // The next level may be held back behind a button, so shown gate buttons are tapped while
        // waiting. The last round only looks, since no frame would follow for a tap to act in.
        TapGateButtons();
        Frame();
      }
    }
    if (!level) {
      record.result = "failed";
      record.message = Format("no next level appeared within %g s", kNextLevelTimeout);
      if (onLevel) onLevel(record);
      allPlayed = false;
      break;
    }
    // The sequencer that made it (a new one after every reload) knows its place in the list.
    GameLoop* now = GameLoop::Find();
    // Without a sequencer the level is assumed to follow the previous one. An index equal to the
    // previous one is a level played again and goes on; a drop, say from 4 to 0, ends the run with
    // the result so far.
    const int index = now ? now->lastLoadedLevel : previousIndex + 1;
    // A skip past the last level lands in the next lap: the list has been played through.
    if (index < previousIndex) break;
    record.level = level->level;
    record.templateName = level->object().name();
    // Read before the run, as the level may be destroyed by the time its outcome is judged.
    const bool cutscene = level->isCutscene;
    outcome = Outcome::None;
    // Counts from 0, so the first play of a template passes 0 to Run and later ones a positive
    // number, which selects the replay steps.
    const int play = plays[record.templateName]++;
    auto script = scripts.find(record.templateName);
    bool leftByReload = false;
    if (script == scripts.end()) {
      record.result = "no-script";
      record.message = "no playthrough script for template " + record.templateName;
    } else if (play >= kMaxPlaysPerTemplate) {
      // Ends a cycle that could otherwise go on forever: a script that loses, restarts the level
      // and loses again.
      record.result = "failed";
      record.message = Format("played %g times in this run; its script never wins it", play);
    } else {
      Result run = Run(script->second, level.Get(), play);
      leftByReload = !level;  // a Restart or Skip reloaded the scene under the level
      // A failed step outweighs any event that arrived. After a complete run the last event
      // decides, and a cutscene passes without one because it need not report a win.
      if (!run.ok) {
        record.result = "failed";
        record.message = script->second.file + ": " + run.message;
      } else if (outcome == Outcome::Won) {
        record.result = "won";
      } else if (outcome == Outcome::Lost) {
        record.result = "lost";
        if (!leftByReload) record.message = "the level was lost";
      } else if (cutscene) {
        record.result = "cutscene";
      } else {
        record.result = "failed";
        record.message = "the script ended before the level did";
      }
    }
    record.coins = GameLoop::CurrentCoin();
    record.attempts = GameLoop::CurrentLevelAttemptCount;
    if (onLevel) onLevel(record);
    // A loss is acceptable only if the script also left the level, for instance through Restart.
    // If level 2 is lost and reloaded, the next round finds the new level 2 and plays it again; a
    // loss that leaves the level standing ends the run.
    const bool lostAndLeft = record.result == "lost" && leftByReload;
    if (record.result != "won" && record.result != "cutscene" && !lostAndLeft) {
      allPlayed = false;
      break;
    }
    // A lost and reloaded last level does not finish the list, since another attempt follows.
    if (!lostAndLeft && index >= lastUsable) break;
    previous = level;
    previousIndex = index;
  }
  // These actions repeat the owner and tags used when adding, with an empty body in place of the
  // handler. Each event must keep its own tag in both places.
  Events::RemoveEvent(Events::EventName::PlayerWin, Events::Action::Make(this, kOwnerTag, [](int32_t) {}));
  Events::RemoveEvent(Events::EventName::PlayerLost, Events::Action::Make(this, kOwnerTag + 1, [](int32_t) {}));
  return allPlayed;
}
