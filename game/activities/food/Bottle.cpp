/*
 * Passes milk reads and writes on to a FillMesh and keeps the open or closed state purely in where
 * the head hangs in the transform tree. Start closes the bottle if asked, hooks the mesh's change
 * callback and then sets the starting fill, so a listener must be in place before Start to hear
 * that fill. Without a fill mesh, reads give 0 and writes do nothing.
 */
#include "game/activities/food/Bottle.h"

#include "platform/engine/Log.h"
#include "platform/engine/Object.h"

namespace S {

void Bottle::Reflect(eng::Fields& f) {
  f("fillMesh", fillMesh);
  f("startFillAmount", startFillAmount);
  f("head", head);
  f("headPlace", headPlace);
  f("startClosed", startClosed);
}

void Bottle::OnCreate() {
  if (!fillMesh) ENG_LOG_ERROR("Bottle %s: no fillMesh set; the bottle holds no milk", object().name().c_str());
}

void Bottle::Start() {
  if (startClosed) Close();
  FillMesh* mesh = fillMesh.Get();
  if (!mesh) return;
  // Looks up onMilkFillChanged at each change, so a listener may also be set or swapped after
  // Start.
  mesh->onFillChanged = [this](float level) {
    if (onMilkFillChanged) onMilkFillChanged(level);
  };
  // The first report reaches whoever listens (the level's manager) at once.
  mesh->SetFill(startFillAmount);
}

float Bottle::currentMilk() const {
  const FillMesh* mesh = fillMesh.Get();
  return mesh ? mesh->GetFill() : 0;
}

float Bottle::milkRatio() const {
  const FillMesh* mesh = fillMesh.Get();
  return mesh ? mesh->ratio() : 0;
}

void Bottle::SetMilk(float ratio) {
  if (FillMesh* mesh = fillMesh.Get()) mesh->SetFill(ratio);
}

void Bottle::IncreaseMilk(float amount) {
  if (FillMesh* mesh = fillMesh.Get()) mesh->IncreaseFill(amount);
}

void Bottle::DecreaseMilk(float amount) {
  if (FillMesh* mesh = fillMesh.Get()) mesh->DecreaseFill(amount);
}

bool Bottle::IsClosed() const {
  const eng::Object* h = head.Get();
  // Only a direct child counts as closed. No flag is stored, so any code that reparents the head
  // changes the answer too.
  return h && h->transform().parent() == &transform();
}

void Bottle::Close() {
  eng::Object* h = head.Get();
  if (!h) {
    ENG_LOG_INFO("Bottle %s: no head set; there is nothing to close it with", object().name().c_str());
    return;
  }
  // The parent comes first: headPlace is in the bottle's local space and would mean another spot
  // under the old parent.
  h->transform().SetParent(&transform(), false);
  h->transform().SetLocalPosition(headPlace);
  h->transform().SetLocalRotation(eng::quat(1, 0, 0, 0));
}

void Bottle::Open() {
  eng::Object* h = head.Get();
  // A head that is already off stays under its present parent.
  if (!h || !IsClosed()) return;
  h->transform().SetParent(transform().parent(), true);
}

}  // namespace S
