// Playthrough scripts: how a finger plays one level template to its end, as a short list of steps
// (tests/playthrough/<template>.json). The runner feeds the steps to a scripted pointer and steps the
// world; tests and `cradle --autoplay` share it.
//   {"template": "TapTheDot",
//    "steps": [{"until": "IsLevelPlayable", "timeout": 5},
//              {"tap": {"object": "Dot"}},
//              {"drag": {"to": {"point": [621, 400]}, "seconds": 0.8}},
//              {"tap": {"ui": "NextButton"}, "optional": true},
//              {"until": "LevelKilled", "timeout": 10}]}
// Step kinds: wait (seconds), until (condition, timeout), press / moveTo / tap (target), hold (target,
// seconds), drag (to, seconds), release. A script may lose its level on purpose and leave it with the
// failure screen's RestartButton or SkipButton; "replay" then holds the steps of every later play of the
// same template in the run (after a Restart), "steps" being the first. Conditions FailShown and
// SuccessShown wait for a result panel to be up. Targets: {"object": path inside the level}, {"ui": name of an
// active widget}, {"point": [x, y]} in reference pixels (1242 x 2688, scaled to the screen), or
// {"pick": name}: an object a level module picks when the step runs (the wrong answer of a question whose
// right one the run's seed decides).
// "finger" picks a finger (default 0); "optional": true skips a step whose target is missing. A target
// outside the screen (a camera still flying in) is waited for up to kOffScreenWaitSeconds, then missing.
// Modal prompts that may open on any level (the rating prompt) are closed by the runner itself: before a
// pointer step, with no finger down, it taps a shown prompt's dismiss widget, so scripts need not know
// on which level a prompt appears.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/engine/Math.h"
#include "platform/engine/Reflect.h"

namespace eng {
class World;
class Object;
class ScriptedInput;
}  // namespace eng
class LevelBase;

/// Where a pointer step goes.
struct PlaythroughTarget {
  enum class Kind { None, Object, Ui, Point, Pick };
  Kind kind = Kind::None;
  std::string name;         ///< object path, widget name or picker name
  eng::vec2 point{0, 0};    ///< reference pixels
  /// "object Dot", "ui NextButton", "point (621, 1344)", "pick WrongAnswer".
  std::string Describe() const;
};

/// One step of a script.
struct PlaythroughStep {
  enum class Kind { Wait, Until, Press, MoveTo, Tap, Hold, Drag, Release };
  Kind kind = Kind::Wait;
  float seconds = 0;          ///< wait, hold and drag duration
  float timeout = 10;         ///< until: seconds before the step fails
  std::string condition;      ///< until: a condition name (see PlaythroughRunner::AddCondition)
  PlaythroughTarget target;   ///< press, moveTo, tap, hold; drag: where it goes
  int finger = 0;
  bool optional = false;      ///< a missing target skips the step instead of failing it
  /// One line for messages: "tap ui NextButton".
  std::string Describe() const;
};

/// A parsed script.
struct PlaythroughScript {
  std::string templateName;
  std::vector<PlaythroughStep> steps;
  std::vector<PlaythroughStep> replay;  ///< later plays of the template in one run; empty: `steps` again
  std::string file;  ///< where it came from, for messages

  /// Parses a script document; false with `error` ("file: /steps/2: ...") on bad input.
  static bool Parse(const eng::Json& doc, const std::string& file, PlaythroughScript& out, std::string& error);
  /// Reads and parses a script file on disk.
  static bool Load(const std::string& path, PlaythroughScript& out, std::string& error);
  /// Loads every "*.json" in `folder` by template name; problems are appended to `errors`.
  static std::map<std::string, PlaythroughScript> LoadFolder(const std::string& folder,
                                                             std::vector<std::string>& errors);
};

/// One level as PlaythroughRunner::PlayLevelList played it.
struct PlayedLevel {
  int32_t level = 0;          ///< the number the level showed
  std::string templateName;
  std::string result;         ///< "won", "lost" (then restarted or skipped), "cutscene", "no-script", "failed"
  int32_t coins = 0;          ///< balance after the level
  int32_t attempts = 0;       ///< CurrentLevelAttemptCount after the level
  std::string message;        ///< why it failed ("" when it played)
  /// "level N template result coins attempts".
  std::string Line() const;
};

/// Runs scripts against a live level by stepping the world at a fixed frame time.
class PlaythroughRunner {
 public:
  /// Outcome of one run.
  struct Result {
    bool ok = false;
    int failedStep = -1;    ///< index of the step that failed
    std::string message;    ///< "step 3 (until IsLevelPlayable): timed out after 5 s"
    int frames = 0;         ///< frames stepped
    int promptsDismissed = 0;  ///< modal prompts the runner closed by itself
  };
  /// A named condition for `until` steps; `level` is the level being played (may be null once destroyed).
  using Condition = std::function<bool(LevelBase* level)>;
  /// A named choice of target object for `pick` targets, made when the step runs; null when there is none.
  using Picker = std::function<eng::Object*(LevelBase* level)>;

  /// Runs frames of `frameSeconds` in `world`, feeding `pointer` (which must be the world's input source).
  PlaythroughRunner(eng::World& world, eng::ScriptedInput& pointer, float frameSeconds = 1.0f / 60.0f);

  /// Plays `script` on `level` step by step; stops at the first failing step. `play` counts the earlier
  /// plays of the template in this run (0: its "steps", later: its "replay").
  Result Run(const PlaythroughScript& script, LevelBase* level, int play = 0);
  /// Adds (or replaces) a condition by name, for every runner of the process.
  static void AddCondition(const std::string& name, Condition condition);
  /// True when `name` is a known condition.
  static bool HasCondition(const std::string& name);
  /// Adds (or replaces) a picker by name, for every runner of the process.
  static void AddTargetPicker(const std::string& name, Picker picker);
  /// Adds the name of a widget that closes a modal prompt ("NotNowButton" is known already), for every
  /// runner of the process; while it is shown, the runner taps it before the next pointer step.
  static void AddPromptDismisser(const std::string& widgetName);
  /// Seconds a tapped prompt gets to close before the step fails.
  static constexpr float kPromptCloseTimeout = 3.0f;
  /// Evaluates the condition `name` on `level` (may be null); false for an unknown name.
  static bool CheckCondition(const std::string& name, LevelBase* level);
  /// Names a button that PlayLevelList taps whenever it is shown and clickable while the runner waits
  /// for the next level (screens that hold a level back before it is shown).
  static void AddGateButton(const std::string& widgetName);
  /// Plays the booted game scene's level list in order from the first level shown to the list's end, each
  /// level by its template's script; calls `onLevel` after each; stops at the first level that does not
  /// end in a win, as a cutscene, or lost and left through a scene reload (Restart, Skip). A Skip that
  /// lands in the next lap ends the run. True when every usable entry from there on was played.
  bool PlayLevelList(const std::map<std::string, PlaythroughScript>& scripts,
                     const std::function<void(const PlayedLevel&)>& onLevel);
  /// Plays of one template in a PlayLevelList run, at most (a script that always loses and restarts).
  static constexpr int kMaxPlaysPerTemplate = 4;
  /// Seconds PlayLevelList waits for the next level to appear.
  static constexpr float kNextLevelTimeout = 30.0f;
  /// The widget a runner would tap on its own now: an open prompt's dismiss button, or (when
  /// `waitingForLevel`) a shown gate button; empty when none. Lets other drivers (the web page's) do the same.
  std::string ModalToTap(bool waitingForLevel) const;
  /// Screen pixels of a target for the level being played; false when it cannot be found or seen, or lies
  /// outside the screen (a pointer step waits up to its slack for such a target to come into view).
  bool TargetPoint(const PlaythroughTarget& target, LevelBase* level, eng::vec2& screen, std::string& why) const;
  /// As TargetPoint, wherever the target lies (also outside the screen).
  bool TargetPointAnywhere(const PlaythroughTarget& target, LevelBase* level, eng::vec2& screen, std::string& why) const;
  /// True when screen pixels `screen` are on the screen (edges included).
  static bool OnScreen(eng::vec2 screen);
  /// Seconds a pointer step waits for a target outside the screen to come into view.
  static constexpr float kOffScreenWaitSeconds = 2.0f;

 private:
  void Frame();
  bool WaitIdle(float seconds, std::string& why);
  bool ObjectPoint(eng::Object& o, const std::string& what, eng::vec2& screen, std::string& why) const;
  bool PromptOpen(const std::string& dismissWidget) const;
  bool DismissPrompts(const PlaythroughStep& step, int& dismissed, std::string& why);
  uint32_t fingersDown_ = 0;  // one bit per finger held down (the pointer keeps them from run to run)
  void TapGateButtons();
  const std::string* ShownGateButton() const;
  eng::World& world_;
  eng::ScriptedInput& pointer_;
  float frameSeconds_;
  int frames_ = 0;
};
