// The gel layer on Mom's belly: a paintable skin over the belly whose channel counter the gel levels
// and the ultrasound watch through the sequencer, and the smears a level paints on it when it starts
// without the gel of the levels before.
#pragma once
#include <cstdint>

#include "platform/engine/Component.h"
#include "platform/paint.h"

/// On the belly layer (Paintable, ChannelCounter, skinned renderer, mesh collider): names its object the
/// sequencer's belly counter whenever it is enabled, so the newest belly is the one counted, and gives
/// the collider the posed shape once (Mom lies still while the gel is on).
class BellyGelLayer : public eng::Component {
 public:
  void OnEnable() override;
  void Start() override;
};

/// Paints `count` blobs of gel, once, when it starts, on the paintable its forward axis meets at points
/// spread around its own position (within `spread` world units, in its local x/y plane; rays start
/// kReach behind it and run 2 x kReach).
class GelSmear : public eng::Component {
 public:
  static constexpr float kReach = 0.3f;
  eng::PaintBrush brush;     ///< E: the gel's colour and blob size
  int32_t count = 12;        ///< E: blobs (0..256)
  float spread = 0.08f;      ///< E: world units from the centre to the outer ring
  eng::LayerMask layerMask;  ///< E: surfaces it paints on

  /// Blobs painted by the last Smear().
  int32_t painted = 0;
  /// Paints the blobs now.
  void Smear();

  void Start() override { Smear(); }
  void Reflect(eng::Fields& f) override;
};
