/*
 * Keeps the registered panels in one process-wide list; a released back key runs the close
 * function of the highest open one.
 */
#include "game/core/BackKey.h"

#include <utility>
#include <vector>

#include "platform/ui.h"

namespace {

struct Entry {
  int id;
  BackKey::Panel panel;
};

std::vector<Entry>& Panels() {
  static std::vector<Entry> panels;
  return panels;
}

}  // namespace

int BackKey::Add(Panel panel) {
  // Ids start at 1 and are not reused.
  static int nextId = 1;
  Panels().push_back(Entry{nextId, std::move(panel)});
  return nextId++;
}

void BackKey::Remove(int id) {
  auto& panels = Panels();
  for (size_t i = 0; i < panels.size(); ++i)
    if (panels[i].id == id) {
      panels.erase(panels.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
}

bool BackKey::CloseTopPanel() {
  const Entry* top = nullptr;
  // On equal orders the panel registered later wins, so of kUnlock and kVip, both 30, the newer
  // closes first.
  for (const Entry& e : Panels())
    if (e.panel.isOpen && e.panel.isOpen() && (!top || e.panel.order >= top->panel.order)) top = &e;
  if (!top || !top->panel.close) return false;
  std::function<void()> close = top->panel.close;  // closing may remove panels
  close();
  return true;
}

void BackKeyHandler::Update() {
  if (eng::Ui::BackKeyReleased()) BackKey::CloseTopPanel();
}
