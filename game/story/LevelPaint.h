// The drawing level: the player picks one of four coloured pens, draws on a sheet of paper and
// presses Done; the drawing is then carried into an end scene and hung up. Pens can be swapped and
// the paper cleared at any time before Done.
#pragma once
#include <string>

#include "game/core/LevelBase.h"
#include "platform/engine/Math.h"
#include "platform/engine/Routine.h"
#include "platform/paint.h"
#include "platform/tween.h"

namespace eng {
class CanvasGroup;
class Material;
}

class LevelPaint : public LevelBase {
 public:
  eng::Ref<eng::DecalPainter> paintDecal;      ///< E: the pen tip; its brush colour is the pen colour
  eng::Ref<eng::Paintable> paintable;          ///< E: the paper
  eng::Ref<eng::Object> paintScreenTarget;     ///< E: where a chosen pen goes
  eng::Color redColor{0.91f, 0.25f, 0.3f, 1};     ///< E
  eng::Color blueColor{0.22f, 0.45f, 0.9f, 1};    ///< E
  eng::Color purpleColor{0.6f, 0.3f, 0.8f, 1};    ///< E
  eng::Color yellowColor{0.98f, 0.8f, 0.15f, 1};  ///< E
  eng::vec3 lastObjDefaultPos{0, 0, 0};        ///< world position of the chosen pen before it moved
  eng::vec3 lastObjDefaultRot{0, 0, 0};        ///< its world Euler angles then
  eng::Ref<eng::Object> lastObj;               ///< the chosen pen, or none
  eng::Ref<eng::Object> highLightObj;          ///< E: the pens' highlight
  bool isDone = false;                         ///< Done was pressed
  eng::Ref<eng::CanvasGroup> canvasGroup;      ///< E: the level's buttons

  /// Chooses `pen`: the previous pen goes home, the decal takes the colour its name says ("blue",
  /// "purple", "red", "yellow"; other names draw blue) and the pen glides to the paint target.
  void SetColor(eng::Transform& pen);
  /// SetColor for the pen at `penPath` below the level (what the pens' click actions call).
  void SetColorByPath(const std::string& penPath);
  /// Clears the paper to white.
  void ClearPainting();
  /// Ends the drawing once something has been drawn; before that it only says to draw first.
  void Done();
  /// Starts the highlight's scale and opacity pulses.
  void SetHighlights();
  /// The decal colour for a pen name.
  eng::Color ColorForPen(const std::string& penName) const;

  void Reflect(eng::Fields& f) override;
  void Start() override;

 private:
  eng::Routine Run();
  void SendPenHome(eng::Object& pen);
  bool HasDrawing();
  eng::TweenHandle scalePulse_, opacityPulse_;
  int64_t stampsAtClear_ = 0;  // the paper's stamp count when it was last blank
};
