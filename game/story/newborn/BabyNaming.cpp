/*
 * Runs the naming game in three parts: the manager fills the buttons, a pressed button raises a
 * static event with its shown name and its flag, and the manager's handler hides the buttons,
 * hands the result to the baby's face and records it in static flags. The manager subscribes in
 * OnCreate and has to unsubscribe in OnDestroy, because the event outlives the objects of a level.
 * Names are compared by their capitals, so two spellings that would look alike on the buttons
 * count as one.
 */
#include "game/story/newborn/BabyNaming.h"

#include <algorithm>

#include "game/core/GameRandom.h"
#include "game/story/newborn/ParticleEffect.h"
#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/engine/Reflect.h"
#include "platform/render.h"
#include "platform/ui.h"

StaticEvent<const std::string&, bool> MButtonNaming::OnNameButtonPressed;
bool MBabyNamingManager::IsAnswered = false;
bool MBabyNamingManager::IsItCorrect = false;

namespace {

// Names are shown in capitals; letters outside ASCII are kept as written.
std::string Capitals(const std::string& name) {
  std::string out = name;
  // Works byte by byte: 'm' (109) becomes 109 - 97 + 65 = 77, which is 'M'. The bytes of a
  // multi-byte UTF-8 letter lie above 'z', so none of them is altered.
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// A uniformly drawn entry of `names` whose capitals are not among `shown`; "" when none is left.
std::string DrawUnshown(const std::vector<std::string>& names, const std::vector<std::string>& shown) {
  // Holds pointers into `names`, valid because the list does not change during the call. An entry
  // listed twice is collected twice and so has twice the chance.
  std::vector<const std::string*> left;
  for (const std::string& name : names)
    if (!name.empty() && std::find(shown.begin(), shown.end(), Capitals(name)) == shown.end()) left.push_back(&name);
  const int32_t pick = GameRandom::Index(static_cast<int32_t>(left.size()));
  // A negative pick stands for an empty selection and must not be used as an index.
  return pick < 0 ? std::string() : *left[static_cast<size_t>(pick)];
}

}  // namespace

// ---- MButtonNaming --------------------------------------------------------------------------------

void MButtonNaming::Reflect(eng::Fields& f) {
  f("txtName", txtName);
  f("isCorrectButton", isCorrectButton);
}

void MButtonNaming::Init(const std::string& name, bool isCorrect) {
  // Kept apart from the label, so that a press reports the name even when txtName is unset.
  shownName_ = Capitals(name);
  isCorrectButton = isCorrect;
  if (eng::Text* text = txtName.Get()) text->text = shownName_;
}

void MButtonNaming::BtnNaming() { OnNameButtonPressed.Raise(shownName_, isCorrectButton); }

// ---- MBabyNaming ----------------------------------------------------------------------------------

void MBabyNaming::Reflect(eng::Fields& f) {
  f("anim", anim);
  f("faceMesh", faceMesh);
  f("laughBlendShape", laughBlendShape);
  f("cryBlendShape", cryBlendShape);
  f("audioClip", audioClip);
}

// Clears the first four shapes at wake-up; a face with fewer is handled by the limit in
// SetFaceBlendShapeValues.
void MBabyNaming::OnCreate() { SetFaceBlendShapeValues({0, 0, 0, 0}); }

void MBabyNaming::SetFaceBlendShapeValues(const std::vector<int32_t>& list) {
  eng::SkinnedMeshRenderer* face = faceMesh.Get();
  if (!face) return;
  // The shorter side decides: a list of 2 weights on a face with 5 shapes sets shapes 0 and 1, and
  // shapes 2 to 4 keep their earlier weights. The result lists therefore need an entry, 0 if need
  // be, for each shape they have to reset.
  const int count = std::min(static_cast<int>(list.size()), face->BlendShapeCount());
  for (int i = 0; i < count; ++i) face->SetBlendShapeWeight(i, static_cast<float>(list[static_cast<size_t>(i)]));
}

void MBabyNaming::BabyNameResult(bool isCorrect) {
  if (eng::Animator* animator = anim.Get()) animator->SetTrigger(isCorrect ? "Laugh" : "Cry");
  SetFaceBlendShapeValues(isCorrect ? laughBlendShape : cryBlendShape);
  GameLoop::PlaySound(audioClip, 1, 1, false);
}

// ---- MBabyNamingManager ---------------------------------------------------------------------------

void MBabyNamingManager::Reflect(eng::Fields& f) {
  f("boyNames", boyNames);
  f("girlNames", girlNames);
  f("strangeNames", strangeNames);
  f("buttonsParent", buttonsParent);
  f("buttonNamings", buttonNamings);
  f("babyNaming", babyNaming);
  f("confetti", confetti);
}

void MBabyNamingManager::OnCreate() {
  // The handler captures `this`, so the id has to be kept for OnDestroy; a handler left behind
  // would call into a destroyed manager.
  listenerId_ = MButtonNaming::OnNameButtonPressed.Add(
      [this](const std::string& name, bool isCorrect) { OnNameButtonPressed(name, isCorrect); });
}

void MBabyNamingManager::OnDestroy() { MButtonNaming::OnNameButtonPressed.Remove(listenerId_); }

void MBabyNamingManager::Start() {
  if (eng::Object* buttons = buttonsParent.Get()) buttons->SetActive(true);
  SetButtonName(static_cast<int32_t>(GameLoop::Gender));
}

// The pointer refers to a member list and is null for a value outside the three genders, which
// GetRandomName turns into an empty name.
const std::vector<std::string>* MBabyNamingManager::NamesOf(int32_t genderState) const {
  switch (genderState) {
    case static_cast<int32_t>(EGenderState::Girl): return &girlNames;
    case static_cast<int32_t>(EGenderState::Boy): return &boyNames;
    case static_cast<int32_t>(EGenderState::Strange): return &strangeNames;
    default: return nullptr;
  }
}

std::string MBabyNamingManager::GetRandomName(int32_t genderState) const {
  const std::vector<std::string>* names = NamesOf(genderState);
  const int32_t pick = names ? GameRandom::Index(static_cast<int32_t>(names->size())) : -1;
  return pick < 0 ? std::string() : (*names)[static_cast<size_t>(pick)];
}

// Draws the position of the right button first, then the names. For a boy with four buttons and
// right = 2, button 0 gets a girl's name, button 2 the boy's name, and buttons 1 and 3 strange
// names.
void MBabyNamingManager::SetButtonName(int32_t genderState) {
  const int32_t count = static_cast<int32_t>(buttonNamings.size());
  const int32_t right = GameRandom::Index(count);
  if (right < 0) {
    ENG_LOG_WARN("MBabyNamingManager on '%s': no name buttons to fill", object().name().c_str());
    return;
  }
  const int32_t boy = static_cast<int32_t>(EGenderState::Boy);
  const int32_t girl = static_cast<int32_t>(EGenderState::Girl);
  // From here on the gender is Boy or Girl, so NamesOf(own) and NamesOf(other) are not null and
  // can be dereferenced.
  const int32_t own = genderState == boy ? boy : girl;
  const int32_t other = own == boy ? girl : boy;
  const int32_t strange = static_cast<int32_t>(EGenderState::Strange);

  // The right name is drawn first so that no wrong button can take it.
  std::vector<std::string> shown;
  const std::string rightName = DrawUnshown(*NamesOf(own), shown);
  if (rightName.empty())
    ENG_LOG_WARN("MBabyNamingManager on '%s': no %s names for the right button", object().name().c_str(),
                 own == boy ? "boy" : "girl");
  shown.push_back(Capitals(rightName));

  bool otherListUsed = false;
  for (int32_t i = 0; i < count; ++i) {
    MButtonNaming* button = buttonNamings[static_cast<size_t>(i)].Get();
    if (!button) continue;
    if (i == right) {
      button->Init(rightName, true);
      continue;
    }
    // A wrong name never comes from the baby's own list; a used-up list lends from the other one.
    const int32_t first = otherListUsed ? strange : other;
    // Set even if the other list turns out to be used up; later wrong buttons then start with the
    // strange names and come back to the other list only as a fallback.
    otherListUsed = true;
    std::string name = DrawUnshown(*NamesOf(first), shown);
    if (name.empty()) name = DrawUnshown(*NamesOf(first == strange ? other : strange), shown);
    if (name.empty()) {
      ENG_LOG_WARN("MBabyNamingManager on '%s': no name left for button %d; it is hidden", object().name().c_str(),
                   static_cast<int>(i));
      button->object().SetActive(false);
      continue;
    }
    // An earlier call may have hidden this button for want of a name.
    button->object().SetActive(true);
    button->Init(name, false);
    // Stored in capitals because DrawUnshown compares capitals; stored as written, "Mia" could be
    // drawn again.
    shown.push_back(Capitals(name));
  }
}

void MBabyNamingManager::OnNameButtonPressed(const std::string& name, bool isCorrectButton) {
  (void)name;
  // Hiding the parent takes all buttons below it away together, so a second press cannot replace
  // the recorded answer.
  if (eng::Object* buttons = buttonsParent.Get()) buttons->SetActive(false);
  if (MBabyNaming* baby = babyNaming.Get()) baby->BabyNameResult(isCorrectButton);
  IsAnswered = true;
  IsItCorrect = isCorrectButton;
  PlayParticleEffect(confetti.Get());
  GameLoop::HapticSuccess();
}
