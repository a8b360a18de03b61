// A place objects of the pick-and-place tool can be filed in. Found by a ray on the physics layer
// named "DropArea"; keeps the real (topmost) objects dropped on it, each once.
#pragma once
#include <vector>

#include "platform/engine/Component.h"

class DragAndDropObject;

class DropArea : public eng::Component {
 public:
  /// Name of the physics layer drop areas sit on.
  static constexpr const char* kLayerName = "DropArea";

  std::vector<eng::Ref<DragAndDropObject>> droppedObjects;  ///< filed objects, in order

  /// Files obj's real object unless it is already here.
  void AddObject(DragAndDropObject* obj);
  /// Takes obj's real object out when it is here.
  void RemoveObject(DragAndDropObject* obj);
  /// True when obj's real object is filed here.
  bool Contains(DragAndDropObject* obj) const;

  void OnCreate() override { droppedObjects.clear(); }
  void Reflect(eng::Fields&) override {}
};
