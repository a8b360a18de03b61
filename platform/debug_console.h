// The in-game debug console: a registry of named actions grouped by category (buttons, and number
// fields for actions that take a value) that a window backend lists behind a key (F1). Headless runs
// and tests call the actions by name. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace eng {

/// One entry of the console.
struct DebugOption {
  int id = 0;
  std::string category;  ///< "" lists it under no category
  std::string name;
  std::function<void()> action;                ///< a button (set for buttons)
  std::function<int32_t()> getValue;           ///< a number field (set for number fields) ...
  std::function<void(int32_t)> setValue;       ///< ... and what applying a number does
  int32_t minValue = 0, maxValue = 0;          ///< the field's range
};

class DebugConsole {
 public:
  /// Adds a button; returns an id for Remove.
  static int AddAction(std::string category, std::string name, std::function<void()> action);
  /// Adds a number field in minValue..maxValue; returns an id for Remove.
  static int AddNumber(std::string category, std::string name, std::function<int32_t()> getValue,
                       std::function<void(int32_t)> setValue, int32_t minValue, int32_t maxValue);
  /// Removes an entry by id (unknown ids are ignored).
  static void Remove(int id);
  /// Every entry, in the order added.
  static const std::vector<DebugOption>& Options();
  /// The categories in the order first used.
  static std::vector<std::string> Categories();
  /// Presses the button `name` of `category`; false when there is none.
  static bool Invoke(const std::string& category, const std::string& name);
  /// Applies `value` (clamped to the range) to the number field; false when there is none.
  static bool SetNumber(const std::string& category, const std::string& name, int32_t value);
  /// Whether the window shows the console.
  static bool IsOpen();
  static void SetOpen(bool open);
  static void Toggle() { SetOpen(!IsOpen()); }
  /// Removes every entry and closes the console (tests).
  static void Clear();
};

}  // namespace eng
