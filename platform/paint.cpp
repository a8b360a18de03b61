/*
 * Turns ray hits on uv-mapped mesh colliders into brush stamps on CPU-side RGBA8 pixels, and keeps
 * per-channel pixel counts in step with those writes. Each painter builds a ray, passes it to
 * FindPaintHit, then either stamps once or strokes on from the previous uv, depending on whether a
 * stroke is already running on the same paintable. Texture, counts, threshold and clear colour
 * live together in a Surface, which paintables of one world can share by name. EnsureTexture makes
 * or joins that surface, so code that touches pixels or counts has to run it first.
 */
#include "platform/paint.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "platform/engine/ComponentTypes.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/engine/World.h"
#include "platform/input.h"
#include "platform/render.h"

namespace eng {

namespace {

// Rounds to nearest, so 0.5 becomes 127.5 and then 128; clamping first keeps the result within a
// byte.
uint8_t ToByte(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

bool Finite(vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

}  // namespace

float ChannelCounts::Ratio(PaintChannel channel) const {
  if (total <= 0) return 0;
  return static_cast<float>(count[static_cast<int>(channel)]) / static_cast<float>(total);
}

// ---- Paintable --------------------------------------------------------------------------------

void Paintable::Reflect(Fields& f) {
  f("textureSize", textureSize);
  f("clearColor", clearColor);
  f("countThreshold", countThreshold);
  f("shareName", shareName);
}

void Paintable::OnCreate() {
  // Done before any stamp, so the renderer shows the clear colour from the start.
  EnsureTexture();
  // A collider left empty in content takes the drawn mesh, so rays report the uvs that are painted. A
  // skinned mesh gives its rest shape: later bakes of the same vertices keep these uvs.
  if (MeshCollider* collider = object().GetComponent<MeshCollider>(); collider && collider->vertices().empty()) {
    // The plain renderer's mesh wins; the skinned one is tried only when there is no MeshRenderer
    // with a mesh.
    if (MeshRenderer* meshRenderer = object().GetComponent<MeshRenderer>(); meshRenderer && meshRenderer->mesh)
      collider->SetMesh(*meshRenderer->mesh);
    else if (SkinnedMeshRenderer* skinned = object().GetComponent<SkinnedMeshRenderer>(); skinned && skinned->sharedMesh())
      collider->SetMesh(*skinned->sharedMesh());
  }
}

// The reference points into the current surface. Copy the shared_ptr to hold on to a texture,
// because a later change of textureSize or shareName can replace the surface behind it.
const std::shared_ptr<Texture>& Paintable::texture() {
  EnsureTexture();
  return surface_->texture;
}

const ChannelCounts& Paintable::counts() {
  EnsureTexture();
  return surface_->counts;
}

namespace {

// Shared surfaces by world and name; an entry dies with the last paintable holding it.
std::map<std::pair<const World*, std::string>, std::weak_ptr<Paintable::Surface>>& SharedSurfaces() {
  // Weak pointers, so the map alone keeps no texture alive. The world is part of the key, which
  // lets two worlds use the same name without sharing paint.
  static std::map<std::pair<const World*, std::string>, std::weak_ptr<Paintable::Surface>> surfaces;
  return surfaces;
}

}  // namespace

// Ends in one of three ways: the current surface still fits and stays, a live shared surface is
// joined, or a new texture is made and cleared.
void Paintable::EnsureTexture() {
  int size = std::clamp(textureSize, 8, 2048);
  // A size changed from code after creation makes a new, clear texture.
  if (surface_ && surface_->texture->width() == size && joinedShare_ == shareName) return;
  // Looks for a surface to join only when the name is new to this paintable. A size change under
  // the same name skips this, makes a new texture and registers it below, while other holders keep
  // the old surface.
  if (!shareName.empty() && joinedShare_ != shareName) {
    auto& surfaces = SharedSurfaces();
    const auto key = std::make_pair(&world(), shareName);
    if (auto it = surfaces.find(key); it != surfaces.end()) {
      if (std::shared_ptr<Surface> shared = it->second.lock()) {
        surface_ = std::move(shared);
        joinedShare_ = shareName;
        // Takes over the shared size; otherwise the next call would see a mismatch and split off a
        // texture of its own. A paintable set to 512 that joins a 256 surface becomes 256.
        textureSize = surface_->texture->width();
        if (Renderer* renderer = object().GetComponent<Renderer>()) renderer->material().mainTexture = surface_->texture;
        return;
      }
    }
    // Nothing to join: drop entries whose paintables are all gone before a new one is added.
    for (auto it = surfaces.begin(); it != surfaces.end();) it = it->second.expired() ? surfaces.erase(it) : std::next(it);
  }
  if (size != textureSize)
    ENG_LOG_WARN("Paintable %s: textureSize %d is outside 8..2048; using %d", object().name().c_str(), textureSize, size);
  // Never repaint a surface others still hold.
  if (!surface_ || surface_.use_count() > 1) surface_ = std::make_shared<Surface>();
  joinedShare_ = shareName;
  Surface& surface = *surface_;
  // Threshold and clear colour are copied into the surface here, so later edits of countThreshold
  // or clearColor have no effect until a new texture is made.
  surface.threshold = ToByte(std::clamp(countThreshold, 0.0f, 1.0f));
  if (surface.threshold == 0) surface.threshold = 1;  // a zero threshold would count every pixel of every channel
  surface.clearColor = clearColor;
  surface.texture = std::make_shared<Texture>(size, size, TextureFormat::RGBA8, object().name() + " paint");
  surface.texture->pixels.assign(static_cast<size_t>(size) * size * 4, 0);
  surface.counts = ChannelCounts{};
  // Has to be set before Clear, which uses the total as the count of each channel that reaches the
  // threshold.
  surface.counts.total = static_cast<int64_t>(size) * size;
  if (!shareName.empty()) SharedSurfaces()[std::make_pair(&world(), shareName)] = surface_;
  // Clear calls EnsureTexture again; texture, size and share name already match by now, so that
  // inner call returns at once instead of recursing.
  Clear(clearColor);
  if (Renderer* renderer = object().GetComponent<Renderer>()) renderer->material().mainTexture = surface.texture;
}

// Adds `sign` to the count of each channel at or above the threshold. Call it with -1 on the old
// pixel and +1 on the new one: at threshold 128, white turning to opaque red takes one from all
// four channels and gives red and alpha theirs back.
void Paintable::Classify(const uint8_t* px, int sign) {
  for (int c = 0; c < 4; ++c)
    if (px[c] >= surface_->threshold) surface_->counts.count[c] += sign;
}

// Leaves the surface's own clear colour alone, so erasing after Clear(red) still paints the
// original clear colour.
void Paintable::Clear(Color color) {
  EnsureTexture();
  Surface& surface = *surface_;
  const uint8_t rgba[4] = {ToByte(color.r), ToByte(color.g), ToByte(color.b), ToByte(color.a)};
  std::vector<uint8_t>& px = surface.texture->pixels;
  for (size_t i = 0; i < px.size(); i += 4) std::copy(rgba, rgba + 4, px.begin() + static_cast<std::ptrdiff_t>(i));
  // All pixels are now equal, so a channel counts either everywhere or nowhere.
  for (int c = 0; c < 4; ++c) surface.counts.count[c] = rgba[c] >= surface.threshold ? surface.counts.total : 0;
  surface.texture->MarkChanged();
}

void Paintable::Stamp(vec2 uv, const PaintBrush& brush) {
  EnsureTexture();
  // Written as a negated comparison so that a NaN radius is refused too.
  if (!Finite(uv) || !(brush.radius > 0) || !std::isfinite(brush.radius)) return;
  // Erasing ignores the brush colour's alpha; only pressure weakens it.
  const float strength = std::clamp(brush.pressure, 0.0f, 1.0f) *
                         (brush.mode == PaintBrush::Mode::Erase ? 1.0f : std::clamp(brush.color.a, 0.0f, 1.0f));
  if (strength <= 0) return;
  Texture& texture = *surface_->texture;
  const int size = texture.width();
  // Pixel centres sit at half steps, hence the -0.5: uv 0.5 on a 256 texture gives 127.5, midway
  // between pixels 127 and 128. The uv is not wrapped, so a stamp over the border loses the part
  // outside.
  const float cx = uv.x * size - 0.5f, cy = uv.y * size - 0.5f;
  const float r = brush.radius * size;
  const float inner = std::clamp(brush.hardness, 0.0f, 1.0f) * r;
  // With that centre and radius 0.03, r is 7.68 pixels and the box spans 119 to 136.
  const int x0 = std::max(0, static_cast<int>(std::floor(cx - r))), x1 = std::min(size - 1, static_cast<int>(std::ceil(cx + r)));
  const int y0 = std::max(0, static_cast<int>(std::floor(cy - r))), y1 = std::min(size - 1, static_cast<int>(std::ceil(cy + r)));
  if (x0 > x1 || y0 > y1) return;
  // Alpha heads for 1 because the brush's alpha has already gone into the strength.
  const Color target =
      brush.mode == PaintBrush::Mode::Erase ? surface_->clearColor : Color{brush.color.r, brush.color.g, brush.color.b, 1};
  const float to[4] = {target.r * 255.0f, target.g * 255.0f, target.b * 255.0f, target.a * 255.0f};
  uint8_t* px = texture.pixels.data();
  bool changed = false;
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      float d = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
      if (d > r) continue;
      // Full strength up to the inner radius, then linear down to 0 at the rim: with r 7.68 and
      // inner 3.84, a distance of 5.76 gives 0.5. The r <= inner test avoids dividing by zero at
      // hardness 1.
      float falloff = d <= inner || r <= inner ? 1.0f : 1.0f - (d - inner) / (r - inner);
      float k = strength * falloff;
      uint8_t* p = px + (static_cast<size_t>(y) * size + x) * 4;
      uint8_t next[4];
      for (int c = 0; c < 4; ++c) {
        // Blends from the present value, so overlapping stamps build up towards the target.
        float v = p[c] + (to[c] - p[c]) * k;
        next[c] = static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 255.0f)));
      }
      if (std::equal(next, next + 4, p)) continue;
      // The old pixel must be taken out of the counts before it is overwritten.
      Classify(p, -1);
      std::copy(next, next + 4, p);
      Classify(p, +1);
      changed = true;
    }
  }
  // Counts stamps that change no pixel as well, but not those refused above.
  ++stamps_;
  if (changed) texture.MarkChanged();
}

// Stamps start one step after `from`, which the previous stamp of the stroke has already painted.
// With radius 0.03 the spacing is 0.01, so a length of 0.045 takes 5 steps of 0.009. Equal end
// points still give one stamp.
void Paintable::Stroke(vec2 from, vec2 to, const PaintBrush& brush) {
  if (!Finite(from) || !Finite(to) || !(brush.radius > 0)) return;
  float length = glm::length(to - from);
  float spacing = brush.radius / 3.0f;
  // The painters end a stroke at a jump of half the screen; the cap only bounds one call's cost.
  int steps = std::clamp(static_cast<int>(std::ceil(length / spacing)), 1, 1024);
  for (int i = 1; i <= steps; ++i) Stamp(from + (to - from) * (static_cast<float>(i) / steps), brush);
}

Color Paintable::PixelAt(vec2 uv) {
  EnsureTexture();
  const Texture& texture = *surface_->texture;
  const int size = texture.width();
  // A uv of exactly 1 would land on pixel `size`, so it is clamped to the last one.
  int x = std::clamp(static_cast<int>(std::floor(uv.x * size)), 0, size - 1);
  int y = std::clamp(static_cast<int>(std::floor(uv.y * size)), 0, size - 1);
  if (!Finite(uv)) x = y = 0;
  const uint8_t* p = texture.pixels.data() + (static_cast<size_t>(y) * size + x) * 4;
  return Color{p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

// ---- ChannelCounter ----------------------------------------------------------------------------

int64_t ChannelCounter::Count(PaintChannel channel) const {
  // Looked up on each call, so a paintable added later is found. Reading its counts may create the
  // texture.
  Paintable* paintable = object().GetComponent<Paintable>();
  return paintable ? paintable->Count(channel) : 0;
}

float ChannelCounter::Ratio(PaintChannel channel) const {
  Paintable* paintable = object().GetComponent<Paintable>();
  return paintable ? paintable->Ratio(channel) : 0;
}

// ---- painters ----------------------------------------------------------------------------------

bool FindPaintHit(const Ray& ray, float maxDistance, LayerMask mask, PaintHit& out) {
  RaycastHit hit;
  // Only the nearest hit is looked at, so another collider within the mask blocks the paintable
  // behind it.
  if (!Physics::Raycast(ray, hit, maxDistance, mask, QueryTriggers::Ignore) || !hit.object) return false;
  auto* collider = hit.collider ? detail::CastComponent<MeshCollider>(hit.collider) : nullptr;
  if (!collider || collider->uvs().empty()) return false;
  Paintable* paintable = hit.object->GetComponent<Paintable>();
  if (!paintable || !paintable->IsActiveAndEnabled()) return false;
  // Filled only once all checks have passed; on false, `out` keeps its old values.
  out.paintable = paintable;
  out.uv = hit.textureCoord;
  out.point = hit.point;
  out.normal = hit.normal;
  return true;
}

namespace {

// Continues the stroke on the same surface, or starts a new one.
void PaintStroke(const PaintHit& hit, const PaintBrush& brush, Ref<Paintable>& last, vec2& lastUv, bool& strokeOn) {
  // The uvs of two paintables are unrelated, so joining them would draw a streak. Two paintables
  // sharing one surface count as different here.
  if (strokeOn && last.Get() == hit.paintable) hit.paintable->Stroke(lastUv, hit.uv, brush);
  else hit.paintable->Stamp(hit.uv, brush);
  last = hit.paintable;
  lastUv = hit.uv;
  strokeOn = true;
}

}  // namespace

void DecalPainter::Reflect(Fields& f) {
  f("brush", brush);
  f("layerMask", layerMask);
  f("onlyWhilePointerHeld", onlyWhilePointerHeld);
  f("maxDistance", maxDistance);
  f("maxPointerGap", maxPointerGap);
}

void DecalPainter::Update() {
  if (onlyWhilePointerHeld && !Input::PointerHeld()) {
    strokeOn_ = false;
    return;
  }
  Camera* cam = Camera::Main(world());
  if (!cam) return;
  const vec3 from = cam->transform().position();
  const vec3 tip = transform().position();
  const vec3 along = tip - from;
  const float length = glm::length(along);
  // Without a length the ray has no direction; the negated test stops NaN as well.
  if (!(length > 1e-5f)) return;
  const vec3 screen = cam->WorldToScreenPoint(tip);
  const float screenHeight = static_cast<float>(Input::ScreenHeight());
  // The gap only keeps a pen that is still gliding towards the finger from starting a streak: once a
  // stroke runs, a fast finger that outruns the pen must not cut it into dots.
  if (!strokeOn_ && maxPointerGap > 0 && Input::PointerHeld()) {
    // Scales the gap to the real screen: 100 on a screen 1344 high becomes 50 pixels.
    const float gap = maxPointerGap * screenHeight / 2688.0f;
    if (screen.z <= 0 || glm::length(vec2(screen) - Input::PointerPosition()) > gap) return;
  }
  // A jump of half the screen in one frame is a new touch, not a stroke.
  if (strokeOn_ && glm::length(vec2(screen) - lastScreen_) > 0.5f * screenHeight) strokeOn_ = false;
  PaintHit hit;
  if (!FindPaintHit(Ray{from, along / length}, maxDistance, layerMask, hit)) {
    // A miss ends the stroke, so coming back onto the surface begins with a single stamp rather
    // than a line across the gap.
    strokeOn_ = false;
    return;
  }
  PaintStroke(hit, brush, last_, lastUv_, strokeOn_);
  lastScreen_ = vec2(screen);
}

// CheckAndDecreaseAlphaOfParticle is not among the fields; code has to assign it.
void ScreenPainter::Reflect(Fields& f) {
  f("brush", brush);
  f("layerMask", layerMask);
  f("maxDistance", maxDistance);
  f("surfaceOffset", surfaceOffset);
  f("liquidReach", liquidReach);
  f("checkLiquidDistance", checkLiquidDistance);
}

bool ScreenPainter::PaintAtScreenPoint(vec2 screen) {
  Camera* cam = Camera::Main(world());
  if (!cam) return false;
  // A jump of half the screen in one frame is a new touch, not a stroke.
  if (strokeOn_ && glm::length(screen - lastScreen_) > 0.5f * static_cast<float>(Input::ScreenHeight())) strokeOn_ = false;
  lastScreen_ = screen;
  PaintHit hit;
  if (!FindPaintHit(cam->ScreenPointToRay(screen), maxDistance, layerMask, hit)) {
    strokeOn_ = false;
    return false;
  }
  // Must be set before the liquid callback runs, since that measures from this point.
  lastPaintPos = hit.point + hit.normal * surfaceOffset;
  PaintBrush stamp = brush;
  // With no callback assigned the check is skipped and the brush paints at its own pressure.
  if (checkLiquidDistance && CheckAndDecreaseAlphaOfParticle) {
    float distance = CheckAndDecreaseAlphaOfParticle();
    // A NaN distance counts as out of reach, and a reach of 0 or less paints nothing, which also
    // protects the division below.
    if (!(distance <= liquidReach) || !(liquidReach > 0)) {
      strokeOn_ = false;  // no gel here: the next painted point starts a new stroke
      return true;
    }
    // With reach 0.03, a distance of 0.01 leaves two thirds of the pressure. `stamp` is a copy, so
    // the brush setting itself does not fade.
    stamp.pressure *= (liquidReach - distance) / liquidReach;
  }
  PaintStroke(hit, stamp, last_, lastUv_, strokeOn_);
  return true;
}

void ScreenPainter::Update() {
  if (!Input::PointerHeld()) {
    strokeOn_ = false;
    return;
  }
  PaintAtScreenPoint(Input::PointerPosition());
}

void RegisterPaintComponents() {
  // Makes repeated calls harmless: only the first one registers.
  static bool done = false;
  if (done) return;
  done = true;
  ComponentTypes::Register<Paintable>("Paintable");
  ComponentTypes::Register<ChannelCounter>("ChannelCounter");
  ComponentTypes::Register<DecalPainter>("DecalPainter");
  ComponentTypes::Register<ScreenPainter>("ScreenPainter");
}

}  // namespace eng
