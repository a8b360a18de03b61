// The naming game of the newborn: name buttons (one right name from the baby's gender, the others wrong),
// the baby's face that laughs at the right name and cries at a wrong one, and the manager the level
// script polls (IsAnswered, IsItCorrect).
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "game/core/GameLoop.h"
#include "game/story/newborn/StaticEvent.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"

namespace eng {
class Animator;
class AudioClip;
class SkinnedMeshRenderer;
class Text;
}  // namespace eng

/// One name button; its Button's onClick calls BtnNaming.
class MButtonNaming : public eng::Component {
 public:
  /// Raised when a name button is pressed: the name as shown, and whether it is the right one.
  static StaticEvent<const std::string&, bool> OnNameButtonPressed;

  eng::Ref<eng::Text> txtName;  ///< E: the label showing the name
  bool isCorrectButton = false; ///< set by Init

  /// Shows `name` in capitals and remembers whether it is the right name.
  void Init(const std::string& name, bool isCorrect);
  /// Raises OnNameButtonPressed with the shown name and the flag.
  void BtnNaming();
  /// The name as shown (capitals).
  const std::string& shownName() const { return shownName_; }

  void Reflect(eng::Fields& f) override;

 private:
  std::string shownName_;
};

/// The baby's face: blend-shape weights and animation triggers for the laugh and the cry.
class MBabyNaming : public eng::Component {
 public:
  eng::Ref<eng::Animator> anim;                  ///< E: gets the trigger "Laugh" or "Cry" (optional)
  eng::Ref<eng::SkinnedMeshRenderer> faceMesh;   ///< E: the face
  std::vector<int32_t> laughBlendShape;          ///< E: weights (0..100) from face blend shape 0 on
  std::vector<int32_t> cryBlendShape;            ///< E: the same for the cry
  std::shared_ptr<eng::AudioClip> audioClip;     ///< E: played with the result

  /// Sets face blend shape i to list[i] (shapes the face lacks are left out).
  void SetFaceBlendShapeValues(const std::vector<int32_t>& list);
  /// Laughs (right name) or cries (wrong name) and plays the sound.
  void BabyNameResult(bool isCorrect);

  void Reflect(eng::Fields& f) override;
  void OnCreate() override;
};

/// Fills the name buttons when the level starts and records the answer.
class MBabyNamingManager : public eng::Component {
 public:
  /// Which list a name comes from (Girl 0 and Boy 1 as the game's gender).
  using EGenderState = ::EGenderState;

  /// A name button was pressed (cleared before every level).
  static bool IsAnswered;
  /// The pressed name was the right one (cleared before every level).
  static bool IsItCorrect;

  std::vector<std::string> boyNames;               ///< E
  std::vector<std::string> girlNames;              ///< E
  std::vector<std::string> strangeNames;           ///< E: funny wrong names
  eng::Ref<eng::Object> buttonsParent;             ///< E: holds the name buttons; hidden once one is pressed
  std::vector<eng::Ref<MButtonNaming>> buttonNamings;  ///< E: the buttons, in order
  eng::Ref<MBabyNaming> babyNaming;                ///< E: the baby's face
  eng::Ref<eng::Object> confetti;                  ///< E: particle effect played at the answer

  /// Names the buttons for a baby of gender `genderState`: one random button gets a name of that gender
  /// (a girl's name for any gender but Boy) and is the right one; the first other button gets a name of
  /// the other list and the rest strange names. No name is shown twice while a list has names left (an
  /// exhausted list lends from the others); a button for which no distinct name is left is hidden.
  void SetButtonName(int32_t genderState);
  /// A uniformly drawn name of girlNames (0), boyNames (1) or strangeNames (2); "" for another value or
  /// an empty list.
  std::string GetRandomName(int32_t genderState) const;
  /// Handles a pressed name: hides the buttons, shows the baby's reaction, records the answer.
  void OnNameButtonPressed(const std::string& name, bool isCorrectButton);

  void Reflect(eng::Fields& f) override;
  void OnCreate() override;
  void Start() override;
  void OnDestroy() override;

 private:
  const std::vector<std::string>* NamesOf(int32_t genderState) const;
  int listenerId_ = 0;
};
