/*
 * Holds the debug console's entries in one process-wide list, together with the id counter and the
 * open flag. AddAction and AddNumber append to the list, while Invoke and SetNumber look an entry
 * up by category and name and run its callback. Nothing is locked, so all calls belong on one
 * thread.
 */
#include "platform/debug_console.h"

#include <algorithm>


namespace eng {
namespace {

struct ConsoleState {
  std::vector<DebugOption> options;
  int nextId = 0;
  bool open = false;
};

// Created on first use, so entries can be added even while other static objects are being
// initialised.
ConsoleState& State() {
  static ConsoleState state;
  return state;
}

// When two entries share a category and name, the one added first is found. The pointer is good
// only until the list changes.
DebugOption* Find(const std::string& category, const std::string& name) {
  for (DebugOption& o : State().options)
    if (o.category == category && o.name == name) return &o;
  return nullptr;
}

}  // namespace

int DebugConsole::AddAction(std::string category, std::string name, std::function<void()> action) {
  DebugOption option;
  // Ids start at 1 and are not reused, not even after Clear, so an old id cannot remove a newer
  // entry.
  option.id = ++State().nextId;
  option.category = std::move(category);
  option.name = std::move(name);
  option.action = std::move(action);
  State().options.push_back(std::move(option));
  return State().nextId;
}

int DebugConsole::AddNumber(std::string category, std::string name, std::function<int32_t()> getValue,
                            std::function<void(int32_t)> setValue, int32_t minValue, int32_t maxValue) {
  DebugOption option;
  option.id = ++State().nextId;
  option.category = std::move(category);
  option.name = std::move(name);
  option.getValue = std::move(getValue);
  option.setValue = std::move(setValue);
  // Bounds given the wrong way round are sorted (10 and 1 become 1..10), because std::clamp in
  // SetNumber needs the lower one first.
  option.minValue = std::min(minValue, maxValue);
  option.maxValue = std::max(minValue, maxValue);
  State().options.push_back(std::move(option));
  return State().nextId;
}

void DebugConsole::Remove(int id) {
  auto& options = State().options;
  options.erase(std::remove_if(options.begin(), options.end(), [id](const DebugOption& o) { return o.id == id; }),
                options.end());
}

const std::vector<DebugOption>& DebugConsole::Options() { return State().options; }

std::vector<std::string> DebugConsole::Categories() {
  std::vector<std::string> categories;
  for (const DebugOption& o : State().options)
    if (std::find(categories.begin(), categories.end(), o.category) == categories.end())
      categories.push_back(o.category);
  return categories;
}

bool DebugConsole::Invoke(const std::string& category, const std::string& name) {
  DebugOption* option = Find(category, name);
  // A number field has no action, so it counts as not found here.
  if (!option || !option->action) return false;
  // A copy: the action may add or remove entries.
  std::function<void()> action = option->action;
  action();
  return true;
}

bool DebugConsole::SetNumber(const std::string& category, const std::string& name, int32_t value) {
  DebugOption* option = Find(category, name);
  if (!option || !option->setValue) return false;
  // Copied for the same reason as in Invoke; the bounds are read from the entry before the setter
  // runs.
  std::function<void(int32_t)> set = option->setValue;
  set(std::clamp(value, option->minValue, option->maxValue));
  return true;
}

bool DebugConsole::IsOpen() { return State().open; }
void DebugConsole::SetOpen(bool open) { State().open = open; }

void DebugConsole::Clear() {
  State().options.clear();
  State().open = false;
}

}  // namespace eng
