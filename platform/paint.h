// Painting kit: textures that are painted where a ray meets a mesh collider with uvs (also a baked
// skinned mesh), brush stamps with colour and pressure, erase and clear, a decal painter that paints
// under its own position, a screen painter that paints under the touch (with the liquid hook of the gel
// levels), and per-channel pixel counts kept up to date by every write instead of by rescans.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/camera.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"
#include "platform/engine/Reflect.h"
#include "platform/physics.h"

namespace eng {

class Texture;

/// How one stamp paints.
struct PaintBrush {
  enum class Mode { Paint, Erase };
  ENG_ENUM_NAMES_IN_CLASS(Mode, Paint, Erase)
  Color color{0, 0, 0, 1};  ///< paint colour; its alpha scales the strength
  float radius = 0.03f;     ///< stamp radius in uv units (fraction of the texture's width)
  float hardness = 0.5f;    ///< 0..1: inner share of the radius painted at full strength
  float pressure = 1;       ///< 0..1: strength of the stamp
  Mode mode = Mode::Paint;  ///< Erase paints the paintable's clear colour
  void Reflect(Fields& f) {
    f("color", color);
    f("radius", radius);
    f("hardness", hardness);
    f("pressure", pressure);
    f("mode", mode);
  }
};

/// Channel indices of ChannelCounts.
enum class PaintChannel : int { Red = 0, Green = 1, Blue = 2, Alpha = 3 };

/// Pixels whose channel value reaches the paintable's threshold, per channel, and the pixel total.
struct ChannelCounts {
  int64_t count[4] = {0, 0, 0, 0};
  int64_t total = 0;
  /// count / total for one channel; 0 for an empty texture.
  float Ratio(PaintChannel channel) const;
};

/// A surface that can be painted: owns a square RGBA8 texture that it puts on its renderer's own
/// material, and gives its mesh (with uvs) to an empty mesh collider on the same object.
/// Paintables of one world with the same `shareName` paint one texture with one set of counts: a body
/// that each level brings anew keeps the paint of the level before while any holder lives (the first
/// one made sets the size, clear colour and threshold).
class Paintable : public Component {
 public:
  int32_t textureSize = 256;          ///< E: width and height in pixels (clamped to 8..2048)
  Color clearColor{1, 1, 1, 1};       ///< E: starting colour and what erasing paints
  float countThreshold = 0.5f;        ///< E: a channel counts once its value reaches this (0..1)
  std::string shareName;              ///< E: texture shared with the paintables of this name; "" own

  /// The texture (made on first use).
  const std::shared_ptr<Texture>& texture();
  /// One round stamp centred at `uv`.
  void Stamp(vec2 uv, const PaintBrush& brush);
  /// Stamps from `from` to `to` spaced a third of the radius apart (no gaps in fast strokes; at most
  /// 1024 stamps a call).
  void Stroke(vec2 from, vec2 to, const PaintBrush& brush);
  /// Fills the whole texture with `color`.
  void Clear(Color color);
  /// The colour of the pixel at `uv` (clamped into the texture).
  Color PixelAt(vec2 uv);
  /// Counts of the current pixels.
  const ChannelCounts& counts();
  /// Shorthands of counts().
  int64_t Count(PaintChannel channel) { return counts().count[static_cast<int>(channel)]; }
  float Ratio(PaintChannel channel) { return counts().Ratio(channel); }
  /// Stamps painted since creation (tests and benchmarks).
  int64_t stampCount() const { return stamps_; }

  void OnCreate() override;
  void Reflect(Fields& f) override;

  /// The texture with its counts; shared between paintables of one shareName.
  struct Surface {
    std::shared_ptr<Texture> texture;
    ChannelCounts counts;
    uint8_t threshold = 128;
    Color clearColor{1, 1, 1, 1};
  };

 private:
  void EnsureTexture();
  void Classify(const uint8_t* px, int sign);
  std::shared_ptr<Surface> surface_;
  std::string joinedShare_;  // the shareName surface_ was made or joined under
  int64_t stamps_ = 0;
};

/// Reads the channel counts of the Paintable on its own object (the object whose renderer shows them).
class ChannelCounter : public Component {
 public:
  /// Pixels at or above the threshold in `channel`; 0 without a paintable.
  int64_t Count(PaintChannel channel) const;
  /// Count over all pixels; 0 without a paintable.
  float Ratio(PaintChannel channel) const;
  /// Shorthands for the two channels the gel levels watch.
  int64_t RedCount() const { return Count(PaintChannel::Red); }
  int64_t BlueCount() const { return Count(PaintChannel::Blue); }
  float RedRatio() const { return Ratio(PaintChannel::Red); }
  float BlueRatio() const { return Ratio(PaintChannel::Blue); }
};

/// Where a ray met a paintable.
struct PaintHit {
  Paintable* paintable = nullptr;
  vec2 uv{0, 0};
  vec3 point{0, 0, 0};
  vec3 normal{0, 0, 0};
};
/// Casts `ray` and reports the first collider hit when it is a paintable mesh collider with uvs.
bool FindPaintHit(const Ray& ray, float maxDistance, LayerMask mask, PaintHit& out);

/// Paints with its brush where the line from the main camera through its own position meets a
/// paintable, while the pointer is held (or always, without `onlyWhilePointerHeld`): a pen tip.
/// With `maxPointerGap` a stroke starts only once its own screen point is that close to the finger, so
/// a pen still gliding towards the finger leaves no streak; a started stroke follows the pen however
/// far a fast finger runs ahead. A jump of half the screen in one frame starts a new stroke.
class DecalPainter : public Component {
 public:
  PaintBrush brush;                  ///< E: the pen
  LayerMask layerMask;               ///< E: surfaces it paints on
  bool onlyWhilePointerHeld = true;  ///< E: lifts the pen while no finger is down
  float maxDistance = 100;           ///< E: world units from the camera
  float maxPointerGap = 0;           ///< E: pixels at a 2688-pixel-high screen (scaled); 0: no check

  void Update() override;
  void OnEnable() override { strokeOn_ = false; }
  void Reflect(Fields& f) override;

 private:
  Ref<Paintable> last_;
  vec2 lastUv_{0, 0};
  vec2 lastScreen_{0, 0};  // screen point of the last stamp, pixels
  bool strokeOn_ = false;
};

/// Paints with its brush on the paintable under the primary pointer while it is held, stamping along the
/// segment between frames (a jump of half the screen starts a new stroke). Each paint point
/// is remembered in `lastPaintPos` (hit point plus normal times `surfaceOffset`); with
/// `checkLiquidDistance` the liquid callback then decides: a result above `liquidReach` paints nothing,
/// otherwise the pressure is (liquidReach - result) / liquidReach.
class ScreenPainter : public Component {
 public:
  PaintBrush brush;                 ///< E
  LayerMask layerMask;              ///< E: surfaces it paints on
  float maxDistance = 100;          ///< E: world units from the camera
  float surfaceOffset = 0.01f;      ///< E: lift of lastPaintPos off the surface, world units
  float liquidReach = 0.03f;        ///< E: world units from a liquid drop within which paint lands
  bool checkLiquidDistance = false;
  /// Liquid hook: distance from lastPaintPos to the nearest liquid drop (it may thin the liquid there).
  std::function<float()> CheckAndDecreaseAlphaOfParticle;
  vec3 lastPaintPos{0, 0, 0};

  /// Paints once under `screen` pixels; true when a paintable was under it.
  bool PaintAtScreenPoint(vec2 screen);
  void Update() override;
  void OnEnable() override { strokeOn_ = false; }
  void Reflect(Fields& f) override;

 private:
  Ref<Paintable> last_;
  vec2 lastUv_{0, 0};
  vec2 lastScreen_{0, 0};  // screen point of the last stamp, pixels
  bool strokeOn_ = false;
};

/// Registers Paintable, ChannelCounter, DecalPainter and ScreenPainter with the content loader.
void RegisterPaintComponents();

}  // namespace eng
