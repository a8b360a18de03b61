/*
 * Gives each entity a slot and a generation number in one shared table, so a handle holding both
 * can be checked after its entity is gone. Destruction empties the slot and queues it for reuse.
 */
#include "platform/engine/Handle.h"

#include <cassert>
#include <vector>

namespace eng {
namespace {
struct Slot {
  Entity* entity = nullptr;
  uint32_t generation = 0;
};
// Function-local statics so that entities made during static initialisation still find the table.
std::vector<Slot>& Slots() {
  static std::vector<Slot> slots;
  return slots;
}
std::vector<uint32_t>& FreeSlots() {
  static std::vector<uint32_t> free;
  return free;
}
uint32_t g_live = 0;
}  // namespace

Entity::Entity() {
  auto& slots = Slots();
  auto& free = FreeSlots();
  if (!free.empty()) {
    // The last slot freed is reused first: slot 0 freed at generation 1 comes back as generation
    // 2, so older handles stop matching.
    slot_ = free.back();
    free.pop_back();
  } else {
    slot_ = static_cast<uint32_t>(slots.size());
    slots.push_back({});
  }
  // Taken after push_back, which may move the storage.
  Slot& s = slots[slot_];
  s.generation += 1;
  if (s.generation == 0) s.generation = 1;  // 0 means "unset"
  s.entity = this;
  generation_ = s.generation;
  ++g_live;
}

Entity::~Entity() {
  auto& slots = Slots();
  assert(slot_ < slots.size() && slots[slot_].entity == this);
  slots[slot_].entity = nullptr;
  FreeSlots().push_back(slot_);
  --g_live;
}

namespace detail {
Entity* ResolveHandle(uint32_t index, uint32_t generation) {
  auto& slots = Slots();
  if (index >= slots.size()) return nullptr;
  const Slot& s = slots[index];
  return s.generation == generation ? s.entity : nullptr;
}
uint32_t LiveEntityCount() { return g_live; }
}  // namespace detail

}  // namespace eng
