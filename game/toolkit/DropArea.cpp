/*
 * Keeps a list of filed objects, comparing them by GetRealObject so that a part and its parent
 * count as one entry.
 */
#include "game/toolkit/DropArea.h"

#include <algorithm>

#include "game/toolkit/DragAndDropObject.h"

bool DropArea::Contains(DragAndDropObject* obj) const {
  if (!obj) return false;
  DragAndDropObject* real = obj->GetRealObject();
  for (const auto& ref : droppedObjects)
    if (ref.Get() == real) return true;
  return false;
}

void DropArea::AddObject(DragAndDropObject* obj) {
  if (!obj || Contains(obj)) return;
  droppedObjects.push_back(obj->GetRealObject());
}

void DropArea::RemoveObject(DragAndDropObject* obj) {
  if (!obj) return;
  DragAndDropObject* real = obj->GetRealObject();
  auto it = std::find_if(droppedObjects.begin(), droppedObjects.end(),
                         [real](const eng::Ref<DragAndDropObject>& ref) { return ref.Get() == real; });
  // Erasing one entry is enough because AddObject refuses duplicates; an object that is not filed
  // here changes nothing.
  if (it != droppedObjects.end()) droppedObjects.erase(it);
}
