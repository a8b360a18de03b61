// Registry of component types by name, for the content loader, the cloner and the asset checker.
// Each module registers its types from one explicit function (no static-initialisation tricks).
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "platform/engine/Component.h"

namespace eng {

struct ComponentType {
  std::string name;
  std::type_index type;
  uint32_t callbacks;
  std::unique_ptr<Component> (*make)();
};

class ComponentTypes {
 public:
  /// Registers T under `name` (once; a second registration of the name is ignored with a warning).
  template <class T>
  static void Register(std::string name) {
    Add(ComponentType{std::move(name), std::type_index(typeid(T)), CallbacksOf<T>(),
                      +[]() -> std::unique_ptr<Component> { return std::make_unique<T>(); }});
  }
  /// The type registered under `name`, or null.
  static const ComponentType* Find(std::string_view name);
  /// The registration of a C++ type, or null.
  static const ComponentType* Find(std::type_index type);
  /// Every registered type, in registration order.
  static const std::vector<ComponentType>& All();

 private:
  static void Add(ComponentType type);
};

}  // namespace eng
