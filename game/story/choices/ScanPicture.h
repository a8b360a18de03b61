// A still of the ultrasound scan on the clinic's screen while the question is asked: it shows the
// picture of the sex the scan decided (GameLoop::Gender), so the player can look again before answering.
#pragma once
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"

namespace eng {
class Object;
}

class ScanPicture : public eng::Component {
 public:
  eng::Ref<eng::Object> girlObj, boyObj, noneObj;  ///< E: the three pictures (girl, boy, can't tell)

  /// Shows the picture of GameLoop::Gender alone.
  void ShowDecided();

  void Reflect(eng::Fields& f) override;
  void Start() override;
};
