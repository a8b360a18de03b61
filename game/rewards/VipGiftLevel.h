// The VIP level: a royal nursery with wrapped gifts. The player taps each gift to open it (the lid
// flies off, a toy pops up with confetti); once all are open the baby poses for a souvenir photo, and
// the level is won when the player keeps the photo. Offered as a VIP level itself, play starts only once
// the VIP screen has closed.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/core/LevelBase.h"
#include "platform/engine/Routine.h"

namespace eng {
class AudioClip;
class VirtualCamera;
}
class TakePhotoManager;

class VipGiftLevel : public LevelBase {
 public:
  std::vector<eng::Ref<eng::Object>> gifts;     ///< E: gift boxes, each with children "Lid" and "Toy"
  eng::Ref<TakePhotoManager> photoManager;      ///< E: the photo at the end (unset: no photo)
  eng::Ref<eng::VirtualCamera> photoCamera;     ///< E: the view of the photo
  std::shared_ptr<eng::AudioClip> openClip;     ///< E: played as a gift opens
  std::string photoText = "SAY CHEESE!";        ///< E: tip shown while the photo is taken
  float beginDelay = 0.5f;                      ///< E: seconds from the screen's close to play
  float endDelay = 0.5f;                        ///< E: seconds from Next to the kill
  float wobbleDegrees = 6;                      ///< E: how far closed gifts rock
  std::vector<bool> opened;                     ///< per gift

  /// Opens gift `index` (wired from the gift's click); ignored while not playing or when already open.
  void OpenGift(int32_t index);
  /// Gifts opened so far.
  int32_t OpenedCount() const;
  /// Progress towards the photo, 0 to 1 (1 with no gifts).
  float completeRatio() const;

  void Reflect(eng::Fields& f) override;
  void Start() override;

 private:
  eng::Routine Run();
  void Wobble(double since);
  bool playing_ = false;
};
