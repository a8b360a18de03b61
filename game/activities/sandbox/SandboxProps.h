// The passive props of the sandbox castle: the shovel that carries a scoop of sand, the bucket whose
// sand fill grows with every scoop tipped into it, and the marked spots where a castle piece appears
// when a full bucket is turned over them. The SandboxCastleManager moves them; they only show state.
#pragma once
#include <memory>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/tween.h"

namespace eng {
class AudioClip;
class ParticleSystem;
class Renderer;
}  // namespace eng

namespace S {

class Shovel : public eng::Component {
 public:
  eng::Ref<eng::Object> sandPiece;              ///< E: the scoop of sand on the blade (shown while carried)
  eng::Ref<eng::ParticleSystem> sandParticles;  ///< E: a puff of sand when a scoop is taken or tipped
  std::shared_ptr<eng::AudioClip> sandSound;    ///< E: played at each scoop and tip

  /// The scoop on the blade is shown.
  bool hasGrabbedSandPiece() const;
  /// Plays the sand sound at the shovel and shows the scoop.
  void GrabSandPiece();
  /// Plays the sand sound at the shovel and hides the scoop.
  void DropSandPiece();

  void Reflect(eng::Fields& f) override;

 private:
  void SandEffect();
};

class Bucket : public eng::Component {
 public:
  /// Below this vertical scale the sand inside is not drawn at all.
  static constexpr float kVisibleFill = 0.1f;

  eng::Ref<eng::Renderer> sandFill;  ///< E: the sand inside; its vertical scale is the fill

  /// How full the bucket is, 0..1 (the fill's vertical scale).
  float currentFill() const;
  /// Tweens the fill to `ratio` (clamped to 0..1) over `time` seconds, replacing a running fill tween.
  void SetSandFillRatio(float ratio, float time);

  void Reflect(eng::Fields& f) override;

 private:
  void CheckForFill();
  eng::TweenHandle fillTween_;
  float fillWithoutRenderer_ = 0;  // keeps the bucket usable when the content gave it no fill
};

class CastlePlaceTarget : public eng::Component {
 public:
  eng::Ref<eng::Renderer> hintRenderer;  ///< E: ghost outline of the piece
  eng::Ref<eng::Renderer> realPiece;     ///< E: the finished piece

  /// The real piece is shown.
  bool hasPlaced() const;
  /// Shows or hides the hint, unless the piece is already placed.
  void SetEnableHint(bool en);
  /// Hides the hint and shows the real piece.
  void Place();

  void Reflect(eng::Fields& f) override;

 private:
  bool placedWithoutPiece_ = false;  // keeps the spot usable when the content gave it no piece
};

}  // namespace S
