#include "platform/engine/ComponentTypes.h"

#include "platform/engine/Log.h"

namespace eng {
namespace {
// Components keep a pointer to their type's name, so the table must never reallocate: it reserves
// room up front and refuses registrations beyond it.
std::vector<ComponentType>& Types() {
  static std::vector<ComponentType> types = [] {
    std::vector<ComponentType> v;
    v.reserve(1024);
    return v;
  }();
  return types;
}
}  // namespace

void ComponentTypes::Add(ComponentType type) {
  auto& types = Types();
  for (const ComponentType& t : types) {
    if (t.name == type.name || t.type == type.type) {
      if (t.type != type.type) ENG_LOG_WARN("component type name \"%s\" is registered twice", type.name.c_str());
      return;
    }
  }
  if (types.size() == types.capacity()) {
    ENG_LOG_ERROR("too many component types (%zu); \"%s\" is not registered", types.size(), type.name.c_str());
    return;
  }
  types.push_back(std::move(type));
}

const ComponentType* ComponentTypes::Find(std::string_view name) {
  for (const ComponentType& t : Types())
    if (t.name == name) return &t;
  return nullptr;
}

const ComponentType* ComponentTypes::Find(std::type_index type) {
  for (const ComponentType& t : Types())
    if (t.type == type) return &t;
  return nullptr;
}

const std::vector<ComponentType>& ComponentTypes::All() { return Types(); }

}  // namespace eng
