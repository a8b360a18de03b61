/*
 * Lays out widgets under root canvases, lists what is to be drawn in draw order, and routes finger
 * touches to the widget they land on. No layout is stored: a Node is worked out from the root
 * canvas down on each walk or query, so a changed field shows up the next time someone asks.
 * UiSystem, one per world, holds the registered canvases, the held presses and the focused text
 * field. Drawing and hit testing share its Walk, so the widget drawn last is the one hit. A
 * finger's release goes to the widget that took its press, and the widget acts on it only when
 * told the finger lifted inside.
 */
#include "platform/ui.h"

#include <glm/gtx/matrix_transform_2d.hpp>

#include <algorithm>
#include <cassert>
#include <cmath>

#include "platform/engine/ComponentTypes.h"
#include "platform/engine/Log.h"
#include "platform/engine/World.h"
#include "platform/input.h"

namespace eng {
namespace {

// The root canvas counts as one: WalkObject runs depths 0 to 63 and ComputeNode collects up to 64
// objects, so both give up at the same widget.
constexpr int kMaxDepth = 64;      // deepest widget chain laid out; deeper objects are skipped
constexpr int kMaxPresses = 16;    // fingers tracked on widgets at once

// Layout state of one object: its space maps to screen pixels through `toScreen`.
struct Node {
  // Product of the canvas scale and each ancestor's local matrix, the outermost on the left.
  glm::mat3 toScreen{1.0f};
  // Measured before this object's own turn and scale, which are in toScreen. Children are anchored
  // inside this rectangle, in these same coordinates; the origin does not move to the object's
  // corner.
  UiRect rect;                        // this object's rectangle in its own space (canvas units)
  float alpha = 1;
  bool interactable = true;
  bool blocks = true;
  const Selectable* selectable = nullptr;  // nearest Selectable at or above
  int32_t canvasOrder = 0;
};

// With a scale factor of 2 on a 1920 x 1080 screen the rectangle is 960 x 540 units, and toScreen
// doubles it back to pixels.
Node RootNode(const Canvas& canvas) {
  Node n;
  float s = canvas.ScaleFactor();
  n.toScreen = glm::scale(glm::mat3(1.0f), vec2(s, s));
  n.rect = UiRect{vec2(0, 0), canvas.Size()};
  n.canvasOrder = canvas.sortOrder;
  return n;
}

// Applies one object's own layout, canvas group and selectable to its parent's node.
void ApplyObject(const Object& o, Node& n, bool isCanvasRoot) {
  // The root canvas keeps the screen-sized rectangle from RootNode; its own RectTransform and
  // transform are ignored, but its group and selectable below still count.
  if (!isCanvasRoot) {
    const RectTransform* rt = o.GetComponent<RectTransform>();
    // An object without a RectTransform takes over its parent's whole rectangle and turns about
    // the centre.
    UiRect rect = rt ? rt->LocalRect(n.rect) : n.rect;
    vec2 pivotPoint = rt ? rect.min + rect.size() * rt->pivot : rect.center();
    const Transform& t = o.transform();
    vec3 scale = t.localScale();
    float angle = glm::radians(QuatToEuler(t.localRotation()).z);
    // Each call multiplies on the right, so a point is first moved by -pivotPoint, then scaled,
    // turned and moved back. The pivot therefore stays put. The transform's local position is not
    // read; placement comes from the anchors alone.
    glm::mat3 local = glm::translate(glm::mat3(1.0f), pivotPoint);
    if (angle != 0) local = glm::rotate(local, angle);
    local = glm::scale(local, vec2(scale.x, scale.y));
    local = glm::translate(local, -pivotPoint);
    n.toScreen = n.toScreen * local;
    n.rect = rect;
  }
  if (const CanvasGroup* g = o.GetComponent<CanvasGroup>(); g && g->Enabled()) {
    // std::clamp would let a NaN through and spoil the alpha of the whole subtree, so a value that
    // is not finite counts as 0.
    n.alpha *= std::clamp(std::isfinite(g->alpha) ? g->alpha : 0.0f, 0.0f, 1.0f);
    // Flags are only ever narrowed on the way down: a group inside a switched-off group cannot
    // switch its widgets on again.
    n.interactable = n.interactable && g->interactable;
    n.blocks = n.blocks && g->blocksRaycasts;
  }
  // A nested enabled Selectable replaces the outer one for its subtree; a disabled one is passed
  // over and the outer one stays.
  if (const Selectable* s = o.GetComponent<Selectable>(); s && s->Enabled()) n.selectable = s;
}

vec2 Apply(const glm::mat3& m, vec2 p) {
  vec3 r = m * vec3(p, 1.0f);
  return vec2(r.x, r.y);
}

// Area scale of the matrix without its translation. It is negative when the object is mirrored, so
// callers take the absolute value.
float Determinant2(const glm::mat3& m) { return m[0][0] * m[1][1] - m[1][0] * m[0][1]; }

// The order is relied on elsewhere: 0 to 3 runs along the width (SetFromScreenX), and 0 and 2 are
// opposite corners (ScreenCenterOf).
void CornersOf(const Node& n, std::array<vec2, 4>& corners) {
  corners[0] = Apply(n.toScreen, n.rect.min);
  corners[1] = Apply(n.toScreen, vec2(n.rect.min.x, n.rect.max.y));
  corners[2] = Apply(n.toScreen, n.rect.max);
  corners[3] = Apply(n.toScreen, vec2(n.rect.max.x, n.rect.min.y));
}

UiRect BoundsOf(const std::array<vec2, 4>& c) {
  UiRect r{c[0], c[0]};
  for (const vec2& p : c) r.min = glm::min(r.min, p), r.max = glm::max(r.max, p);
  return r;
}

// Takes the screen point back into the node's own space, so the test is exact for turned widgets,
// where a test against the screen bounds would be too generous. The determinant check comes first
// because a collapsed matrix has no usable inverse.
bool NodeContains(const Node& n, vec2 screenPoint) {
  if (std::fabs(Determinant2(n.toScreen)) < 1e-9f) return false;  // scaled to nothing
  vec2 local = Apply(glm::inverse(n.toScreen), screenPoint);
  return n.rect.Contains(local);
}

// The node of `o` computed from its root canvas down; false when it is not under a root canvas.
bool ComputeNode(const Object& o, Node& out) {
  const Object* chain[kMaxDepth];
  int count = 0;
  const Canvas* canvas = nullptr;
  // Climbs to the root canvas and gathers the chain on the way. A nested canvas fails IsRoot and
  // is treated like any other widget. Active state is not checked, so hidden objects get a node
  // too.
  for (const Transform* t = &o.transform(); t; t = t->parent()) {
    if (count == kMaxDepth) return false;
    chain[count++] = &t->object();
    if (const Canvas* c = t->object().GetComponent<Canvas>(); c && c->IsRoot()) {
      canvas = c;
      break;
    }
  }
  if (!canvas) return false;
  out = RootNode(*canvas);
  // The chain was gathered child first, so it is applied backwards; the last entry is the root
  // canvas.
  for (int i = count - 1; i >= 0; --i) ApplyObject(*chain[i], out, i == count - 1);
  return true;
}

Color Multiply(Color a, Color b) { return Color{a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

// A slot is free while fingerId is negative. The target is a Ref so that a widget destroyed under
// the finger reads as null at release.
struct Press {
  int fingerId = -1;
  Ref<Selectable> target;
};

struct HitResult {
  Graphic* graphic = nullptr;
  const Selectable* selectable = nullptr;
  bool groupsInteractable = true;
};

}  // namespace

// ---- the per-world system -----------------------------------------------------------------------

class UiSystem {
 public:
  // The input model's hooks are reached through its static facade, which talks to the current input:
  // they are set only when that is this world's own.
  explicit UiSystem(World& world) : world_(world) {
    canvases_.reserve(32);
    if (&Input::Current() == &world.input()) {
      listener_ = Input::AddPointerListener([this](const Touch& t) { OnTouch(t); });
      Input::SetBlockingUiQuery([this](int, vec2 p) { return Ui::IsOverBlockingUi(world_, p); });
      hooked_ = true;
    } else {
      ENG_LOG_WARN("Ui: the world's input is not the current one; widgets will not get touches");
    }
    // Once noted, the back key reads as released until the end of the same frame.
    endOfFrameHook_ = world.AddStageHook(Stage::EndOfFrame, [this] { backKeyReleased_ = false; });
  }
  ~UiSystem() {
    // Another world's input may be current by now; this world's input dies with it and calls nobody.
    if (hooked_ && &Input::Current() == &world_.input()) {
      Input::RemovePointerListener(listener_);
      Input::SetBlockingUiQuery(nullptr);
    }
    // The hook captures this, so it has to go before the system does.
    world_.RemoveStageHook(endOfFrameHook_);
  }
  UiSystem(const UiSystem&) = delete;
  UiSystem& operator=(const UiSystem&) = delete;

  // Adding a canvas twice is ignored. One that was removed and is added again gets a new serial,
  // so it moves above the others of equal sortOrder.
  void Add(Canvas* c) {
    for (const Entry& e : canvases_)
      if (e.canvas == c) return;
    canvases_.push_back(Entry{c, nextSerial_++});
  }
  void Remove(Canvas* c) {
    for (size_t i = 0; i < canvases_.size(); ++i)
      if (canvases_[i].canvas == c) {
        canvases_.erase(canvases_.begin() + static_cast<std::ptrdiff_t>(i));
        return;
      }
  }

  // Walks every visible widget in draw order; `fn(node, object)` per object that is active.
  template <class Fn>
  void Walk(Fn&& fn) {
    // Sorted on each walk because sortOrder is a plain field that can change without notice. `fn`
    // must not enable or disable canvases: that would change canvases_ while the loop runs over
    // it.
    SortCanvases();
    for (const Entry& e : canvases_) {
      const Canvas& canvas = *e.canvas;
      // Checked again here because a canvas may have been moved under another one since it
      // registered.
      if (!canvas.IsActiveAndEnabled() || !canvas.IsRoot()) continue;
      Node root = RootNode(canvas);
      ApplyObject(canvas.object(), root, true);
      WalkObject(canvas.object(), root, canvas, fn, 0);
    }
  }

  // Keeps overwriting `best`, so the last match in draw order, the topmost, wins. A plain image
  // lying over a button is returned with a null selectable and so keeps the touch from the button.
  // Alpha is not looked at: a fully faded widget still takes touches unless its group stops
  // blocking.
  HitResult Hit(vec2 p) {
    HitResult best;
    Walk([&](const Node& n, const Object& o, const Canvas& canvas) {
      if (!canvas.receivesTouches || !n.blocks) return;
      for (int i = 0; i < o.ComponentCount(); ++i) {
        auto* g = detail::CastComponent<Graphic>(o.ComponentAt(i));
        if (!g || !g->Enabled() || !g->raycastTarget) continue;
        if (NodeContains(n, p)) best = HitResult{g, n.selectable, n.interactable};
      }
    });
    return best;
  }

  void OnTouch(const Touch& t) {
    if (t.phase == TouchPhase::Began) {
      HitResult h = Hit(t.position);
      auto* sel = const_cast<Selectable*>(h.selectable);
      // Done before the checks below, so a press on empty space or on a disabled widget ends
      // typing as well. Submit is not called, so onEndEdit does not run.
      if (focused_ && focused_.Get() != sel) focused_.Reset();  // a press elsewhere ends typing
      if (!sel || !sel->IsActiveAndEnabled() || !sel->interactable || !h.groupsInteractable) return;
      // Takes the first free slot; with all of them in use the press is dropped and the widget
      // hears nothing.
      for (Press& p : presses_)
        if (p.fingerId < 0) {
          p.fingerId = t.fingerId;
          p.target = sel;
          sel->OnTouchPress(t);
          return;
        }
      return;
    }
    // Any phase other than Began ends the press here, and only Ended can count as inside. Sliders
    // follow the moving finger by polling in Update instead.
    for (Press& p : presses_) {
      if (p.fingerId != t.fingerId) continue;
      Selectable* sel = p.target.Get();
      // The slot is cleared before the widget is told, so a handler that causes new touches or
      // destroys the widget finds no stale press.
      p.fingerId = -1;
      p.target.Reset();
      if (!sel) return;
      bool inside = false;
      if (t.phase == TouchPhase::Ended) {
        HitResult h = Hit(t.position);
        // Tested afresh at release, since layout, overlays and flags may have changed during the
        // hold. Only the lifting point matters: sliding off the widget and back again still counts
        // as inside.
        inside = h.selectable == sel && h.groupsInteractable && sel->interactable && sel->IsActiveAndEnabled();
      }
      sel->OnTouchRelease(t, inside);
      return;
    }
  }

  Ref<TextField> focused_;
  bool backKeyReleased_ = false;

 private:
  struct Entry {
    Canvas* canvas;
    uint64_t serial;
  };

  // Insertion sort by (sortOrder, enable order): stable, in place, no allocation.
  void SortCanvases() {
    // For example (order 0, serial 1), (5, 2), (0, 3) becomes serials 1, 3, 2: the third moves
    // ahead of order 5 but stays behind the older canvas of order 0. A list already in order costs
    // one pass.
    for (size_t i = 1; i < canvases_.size(); ++i) {
      Entry e = canvases_[i];
      size_t j = i;
      while (j > 0 && (canvases_[j - 1].canvas->sortOrder > e.canvas->sortOrder ||
                       (canvases_[j - 1].canvas->sortOrder == e.canvas->sortOrder && canvases_[j - 1].serial > e.serial))) {
        canvases_[j] = canvases_[j - 1];
        --j;
      }
      canvases_[j] = e;
    }
  }

  template <class Fn>
  void WalkObject(const Object& o, const Node& n, const Canvas& canvas, Fn& fn, int depth) {
    // Parent before children and children by index, so later siblings lie on top. Nested canvases
    // are walked here too, under the root's sortOrder and receivesTouches.
    fn(n, o, canvas);
    if (depth + 1 >= kMaxDepth) return;
    const Transform& t = o.transform();
    for (int i = 0; i < t.ChildCount(); ++i) {
      const Object& child = t.Child(i)->object();
      if (!child.activeSelf()) continue;
      // Each child starts from its own copy of the parent's node, so siblings do not affect one
      // another.
      Node cn = n;
      ApplyObject(child, cn, false);
      WalkObject(child, cn, canvas, fn, depth + 1);
    }
  }

  World& world_;
  std::vector<Entry> canvases_;
  uint64_t nextSerial_ = 1;
  std::array<Press, kMaxPresses> presses_{};
  int listener_ = 0;
  bool hooked_ = false;
  int endOfFrameHook_ = 0;
};

namespace {
UiSystem* CurrentSystem() {
  World* w = World::CurrentOrNull();
  return w ? &w->Module<UiSystem>() : nullptr;
}
}  // namespace

// ---- Canvas -------------------------------------------------------------------------------------

float Canvas::ScaleFactor() const {
  if (!scaleWithScreenSize) return 1;
  float w = static_cast<float>(Input::ScreenWidth()), h = static_cast<float>(Input::ScreenHeight());
  // Written as a negated comparison so that NaN is caught along with zero and negative sizes.
  if (!(referenceResolution.x > 0) || !(referenceResolution.y > 0)) return 1;
  float match = std::clamp(std::isfinite(matchWidthOrHeight) ? matchWidthOrHeight : 0.0f, 0.0f, 1.0f);
  // Blends the two ratios as logarithms, so that twice as large and half as large weigh the same.
  // With a reference of 1000 x 500 on a 2000 x 500 screen the logs are 1 and 0: match 0 gives a
  // factor of 2, match 1 gives 1, and match 0.5 gives about 1.41.
  float logWidth = std::log2(w / referenceResolution.x), logHeight = std::log2(h / referenceResolution.y);
  return std::exp2(logWidth + (logHeight - logWidth) * match);
}

vec2 Canvas::Size() const {
  float s = ScaleFactor();
  return vec2(static_cast<float>(Input::ScreenWidth()), static_cast<float>(Input::ScreenHeight())) / s;
}

// Starts at the parent, so the canvas's own component does not count. A canvas above counts even
// when it is disabled.
bool Canvas::IsRoot() const {
  for (const Transform* t = object().transform().parent(); t; t = t->parent())
    if (t->object().GetComponent<Canvas>()) return false;
  return true;
}

void Canvas::Reflect(Fields& f) {
  f("sortOrder", sortOrder);
  f("scaleWithScreenSize", scaleWithScreenSize);
  f("referenceResolution", referenceResolution);
  f("matchWidthOrHeight", matchWidthOrHeight);
  f("receivesTouches", receivesTouches);
}

void Canvas::OnEnable() {
  if (IsRoot()) world().Module<UiSystem>().Add(this);
}

// Looks the system up without creating it, as there may be none; for a nested canvas, which did
// not register, Remove finds nothing to do.
void Canvas::OnDisable() {
  if (UiSystem* s = world().FindModule<UiSystem>()) s->Remove(this);
}

// ---- RectTransform ------------------------------------------------------------------------------

UiRect RectTransform::LocalRect(const UiRect& parent) const {
  // On one axis with a parent from 0 to 100: anchors 0.5 and 0.5, sizeDelta 40, pivot 0.5 and
  // anchoredPosition 10 put the pivot at 60 and the rectangle at 40 to 80. With anchors 0 and 1,
  // sizeDelta is added to the stretched size: -20 at position 0 gives 10 to 90.
  vec2 span = parent.size();
  vec2 aMin = parent.min + span * anchorMin;
  vec2 aMax = parent.min + span * anchorMax;
  vec2 size = (aMax - aMin) + sizeDelta;
  vec2 pivotPoint = aMin + (aMax - aMin) * pivot + anchoredPosition;
  UiRect r;
  r.min = pivotPoint - size * pivot;
  r.max = r.min + size;
  return r;
}

// In canvas units, without the object's own scale; zero when it is not under a root canvas.
vec2 RectTransform::Size() const {
  Node n;
  return ComputeNode(object(), n) ? n.rect.size() : vec2(0, 0);
}

bool RectTransform::GetWorldCorners(std::array<vec2, 4>& corners) const {
  Node n;
  if (!ComputeNode(object(), n)) {
    corners.fill(vec2(0, 0));
    return false;
  }
  CornersOf(n, corners);
  return true;
}

UiRect RectTransform::ScreenRect() const {
  std::array<vec2, 4> c;
  // The result can be ignored: on failure the corners are all zero, which gives an empty rectangle
  // at the origin.
  GetWorldCorners(c);
  return BoundsOf(c);
}

// Pure geometry: whether the widget is active, covered or blocking plays no part, unlike in
// Ui::HitTest.
bool RectTransform::ContainsScreenPoint(vec2 point) const {
  Node n;
  return ComputeNode(object(), n) && NodeContains(n, point);
}

void RectTransform::Reflect(Fields& f) {
  f("anchorMin", anchorMin);
  f("anchorMax", anchorMax);
  f("pivot", pivot);
  f("anchoredPosition", anchoredPosition);
  f("sizeDelta", sizeDelta);
}

// ---- graphics -----------------------------------------------------------------------------------

void Graphic::Reflect(Fields& f) {
  f("color", color);
  f("raycastTarget", raycastTarget);
}

void Image::SetFillAmount(float amount) { fillAmount = std::isfinite(amount) ? std::clamp(amount, 0.0f, 1.0f) : 0.0f; }

void Image::Reflect(Fields& f) {
  Graphic::Reflect(f);
  f("sprite", sprite);
  f("imageType", type);  // "type" names the component in content
  f("fillMethod", fillMethod);
  f("fillAmount", fillAmount);
  f("fillOrigin", fillOrigin);
  f("fillClockwise", fillClockwise);
  f("cornerRadius", cornerRadius);
  f("preserveAspect", preserveAspect);
  // Reading content writes the field directly, so it is put through the setter again to bring it
  // into 0..1.
  if (f.reading()) SetFillAmount(fillAmount);
}

void RawImage::Reflect(Fields& f) {
  Graphic::Reflect(f);
  // Texture handles are made at run time; only the picture's cut comes from content.
  f("uvRect", uvRect);
}

void Text::Reflect(Fields& f) {
  Graphic::Reflect(f);
  f("text", text);
  f("fontSize", fontSize);
  f("alignment", alignment);
  f("bold", bold);
  f("wrap", wrap);
  f("outlineColor", outlineColor);
  f("outlineWidth", outlineWidth);
}

void CanvasGroup::Reflect(Fields& f) {
  f("alpha", alpha);
  f("interactable", interactable);
  f("blocksRaycasts", blocksRaycasts);
}

// ---- selectables --------------------------------------------------------------------------------

bool Selectable::IsInteractable() const {
  if (!interactable || !IsActiveAndEnabled()) return false;
  // Reaches the same answer as Node::interactable by climbing from the widget, so it can be asked
  // without a layout pass.
  for (const Transform* t = &transform(); t; t = t->parent())
    if (const CanvasGroup* g = t->object().GetComponent<CanvasGroup>(); g && g->Enabled() && !g->interactable)
      return false;
  return true;
}

Color Selectable::TintFor(const Graphic& graphic, bool groupsInteractable) const {
  // With no target set, the graphics on the selectable's own object are tinted. A target that was
  // set but destroyed is not unset, so then nothing is tinted.
  bool mine = targetGraphic.IsUnset() ? &graphic.object() == &object() : targetGraphic.Get() == &graphic;
  if (!mine) return Color{};
  // Disabled is tested before pressed, so a widget disabled under the finger shows the disabled
  // tint.
  if (!interactable || !groupsInteractable) return disabledTint;
  if (IsPressed()) return pressedTint;
  return Color{};
}

void Selectable::Reflect(Fields& f) {
  f("interactable", interactable);
  f("pressedTint", pressedTint);
  f("disabledTint", disabledTint);
  f("targetGraphic", targetGraphic);
}

void Selectable::OnTouchPress(const Touch& touch) { pressedFinger_ = touch.fingerId; }

void Selectable::OnTouchRelease(const Touch&, bool) { pressedFinger_ = -1; }

// Checks for itself because it is also called as a configured action, without the tests in
// OnTouch. The count goes up first, so handlers see the new one.
void Button::Click() {
  if (!IsInteractable()) return;
  ++clickCount_;
  onClick.Invoke();
}

void Button::Reflect(Fields& f) {
  Selectable::Reflect(f);
  f("onClick", onClick);
}

void Button::OnTouchRelease(const Touch& touch, bool inside) {
  // The base class clears pressedFinger_ first, so click handlers find the button already
  // released.
  Selectable::OnTouchRelease(touch, inside);
  if (inside) Click();
}

namespace {
// Runs configured calls, handing `dynamicArg` to those whose argument is of its kind.
void InvokeWithValue(const ActionList& list, const ActionArg& dynamicArg) {
  for (size_t i = 0; i < list.entries().size(); ++i) {
    const ActionList::Entry& e = list.entries()[i];
    Object* target = e.target.Get();
    if (!e.binding || !target) continue;
    // Compares argKind with the index of the value held in the variant, so both must list their
    // kinds in the same order. A call that takes another kind gets the argument configured for it.
    bool takesValue = static_cast<size_t>(e.binding->argKind) == dynamicArg.index();
    e.binding->call(*target, takesValue ? dynamicArg : e.arg);
  }
}
}  // namespace

int Slider::AddListener(std::function<void(float)> handler) {
  // An empty handler is refused with id 0, since Notify would throw on calling it.
  if (!handler) return 0;
  listeners_.push_back({nextListenerId_, std::move(handler)});
  return nextListenerId_++;
}

void Slider::RemoveListener(int id) {
  for (size_t i = 0; i < listeners_.size(); ++i)
    if (listeners_[i].id == id) {
      listeners_.erase(listeners_.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
}

float Slider::NormalizedValue() const {
  float span = maxValue - minValue;
  // The span may be negative: with minValue 10, maxValue 0 and value 7.5 the result is -2.5 / -10
  // = 0.25. An empty or NaN span gives 0 and avoids the division.
  if (!(std::fabs(span) > 0)) return 0;
  return std::clamp((value - minValue) / span, 0.0f, 1.0f);
}

void Slider::SetValueWithoutNotify(float v) {
  if (!std::isfinite(v)) v = minValue;
  // std::clamp needs its limits in order, and minValue may be the larger one.
  float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
  v = std::clamp(v, lo, hi);
  if (wholeNumbers) v = std::round(v);
  value = v;
  UpdateVisuals();
}

void Slider::SetValue(float v) {
  float before = value;
  SetValueWithoutNotify(v);
  // Compared after the limits were applied, so dragging on past the end of the track does not
  // notify again.
  if (value != before) Notify();
}

// Configured calls run before listeners. Each reads `value` afresh, so when one handler changes
// it, the later ones get the new value. A listener removed during the round is still called once
// from the copy.
void Slider::Notify() {
  InvokeWithValue(onValueChanged, ActionArg(value));
  std::vector<Listener> copy = listeners_;  // a handler may remove itself
  for (const Listener& l : copy) l.fn(value);
}

void Slider::UpdateVisuals() {
  float n = NormalizedValue();
  // Only the right anchor moves: at 0.25 the fill ends a quarter of the way across its parent. The
  // handle gets both anchors, so it keeps its width.
  if (RectTransform* fill = fillRect.Get()) fill->anchorMax.x = n;
  if (RectTransform* handle = handleRect.Get()) handle->anchorMin.x = handle->anchorMax.x = n;
}

void Slider::SetFromScreenX(float x) {
  std::array<vec2, 4> c;
  const RectTransform* rt = object().GetComponent<RectTransform>();
  if (!rt || !rt->GetWorldCorners(c)) return;
  // For corners 0 and 3 at (100, 50) and (300, 50), x = 150 gives t = 50 * 200 / 40000 = 0.25,
  // which on a range of 0 to 10 sets 2.5.
  vec2 along = c[3] - c[0];
  float length2 = glm::dot(along, along);
  // A slider scaled to nothing has no direction to project on, and the division below would fail.
  if (!(length2 > 0)) return;
  // Project on the bottom edge: the slider may be turned or scaled.
  vec2 p(x, c[0].y);
  float t = glm::dot(p - c[0], along) / length2;
  SetValue(minValue + std::clamp(t, 0.0f, 1.0f) * (maxValue - minValue));
}

void Slider::Reflect(Fields& f) {
  Selectable::Reflect(f);
  f("minValue", minValue);
  f("maxValue", maxValue);
  f("value", value);
  f("wholeNumbers", wholeNumbers);
  f("fillRect", fillRect);
  f("handleRect", handleRect);
  f("onValueChanged", onValueChanged);
}

// Reflect fills `value` without touching the fill and handle, so they are brought in line here.
void Slider::OnEnable() { UpdateVisuals(); }

void Slider::OnTouchPress(const Touch& touch) {
  Selectable::OnTouchPress(touch);
  SetFromScreenX(touch.position.x);
}

void Slider::Update() {
  if (pressedFinger_ < 0) return;
  // Follows the finger that pressed, even when it leaves the slider's rectangle; other fingers are
  // ignored.
  for (const Touch& t : Input::Touches())
    if (t.fingerId == pressedFinger_ && (t.phase == TouchPhase::Moved || t.phase == TouchPhase::Stationary)) {
      SetFromScreenX(t.position.x);
      return;
    }
}

int TextField::AddListener(std::function<void(const std::string&)> handler) {
  if (!handler) return 0;
  listeners_.push_back({nextListenerId_, std::move(handler)});
  return nextListenerId_++;
}

void TextField::RemoveListener(int id) {
  for (size_t i = 0; i < listeners_.size(); ++i)
    if (listeners_[i].id == id) {
      listeners_.erase(listeners_.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
}

namespace {
// Drops trailing bytes until `s` fits `limit` bytes without splitting a UTF-8 sequence.
void CutUtf8(std::string& s, size_t limit) {
  if (s.size() <= limit) return;
  // s[end] is the first byte to be dropped; while it is a continuation byte the cut would split a
  // character. For 61 C3 A9 with limit 2, A9 moves the cut back to 1 and only 61 stays.
  size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
  s.resize(end);
}
}  // namespace

void TextField::SetText(std::string value) {
  text = std::move(value);
  // The limit counts bytes, not characters: 10 holds ten ASCII letters but five two-byte ones.
  // Zero or less means no limit.
  if (characterLimit > 0) CutUtf8(text, static_cast<size_t>(characterLimit));
  Refresh();
}

void TextField::Type(std::string_view utf8) {
  if (!IsInteractable()) return;
  SetText(text + std::string(utf8));
}

void TextField::Backspace() {
  // The empty test also keeps size() - 1 from wrapping round.
  if (text.empty() || !IsInteractable()) return;
  size_t end = text.size() - 1;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  Refresh();
}

void TextField::Submit() {
  // Focus is given up before the handlers run, so a handler can call Focus to go on typing.
  if (UiSystem* s = world().FindModule<UiSystem>(); s && s->focused_.Get() == this) s->focused_.Reset();
  InvokeWithValue(onEndEdit, ActionArg(text));
  std::vector<Listener> copy = listeners_;
  for (const Listener& l : copy) l.fn(text);
}

void TextField::Focus() {
  if (IsInteractable()) world().Module<UiSystem>().focused_ = this;
}

bool TextField::IsFocused() const {
  UiSystem* s = world().FindModule<UiSystem>();
  return s && s->focused_.Get() == this;
}

void TextField::Refresh() {
  if (Text* t = textComponent.Get()) t->text = text;
  if (Graphic* p = placeholder.Get()) p->SetEnabled(text.empty());
}

void TextField::Reflect(Fields& f) {
  Selectable::Reflect(f);
  f("text", text);
  f("characterLimit", characterLimit);
  f("textComponent", textComponent);
  f("placeholder", placeholder);
  f("onEndEdit", onEndEdit);
}

void TextField::OnEnable() { Refresh(); }

// A disabled field loses the focus without onEndEdit being run.
void TextField::OnDisable() {
  if (UiSystem* s = world().FindModule<UiSystem>(); s && s->focused_.Get() == this) s->focused_.Reset();
}

void TextField::OnTouchRelease(const Touch& touch, bool inside) {
  Selectable::OnTouchRelease(touch, inside);
  // Focus is taken on release, so a finger that slides off the field does not start typing.
  if (inside) Focus();
}

// ---- facade -------------------------------------------------------------------------------------

void Ui::VisitDrawables(World& world, DrawVisitor visitor, void* context) {
  UiSystem* system = world.FindModule<UiSystem>();
  if (!system || !visitor) return;
  system->Walk([&](const Node& n, const Object& o, const Canvas&) {
    // Children need no special care: alpha is a product, so theirs is 0 as well.
    if (n.alpha <= 0) return;
    // The same threshold as in NodeContains, so a collapsed widget is neither drawn nor hit.
    if (std::fabs(Determinant2(n.toScreen)) < 1e-9f) return;
    for (int i = 0; i < o.ComponentCount(); ++i) {
      Component* c = o.ComponentAt(i);
      auto* g = detail::CastComponent<const Graphic>(c);
      if (!g || !g->Enabled()) continue;
      UiDrawItem item;
      if (auto* image = detail::CastComponent<const Image>(c)) {
        if (image->type == ImageType::Filled && image->fillAmount <= 0) continue;
        item.kind = UiDrawItem::Kind::Image;
      } else if (auto* raw = detail::CastComponent<const RawImage>(c)) {
        if (raw->texture == 0) continue;
        item.kind = UiDrawItem::Kind::RawImage;
      } else if (auto* text = detail::CastComponent<const Text>(c)) {
        if (text->text.empty()) continue;
        item.kind = UiDrawItem::Kind::Text;
      } else {
        continue;
      }
      Color tint = n.selectable ? n.selectable->TintFor(*g, n.interactable) : Color{};
      item.color = Multiply(g->color, tint);
      item.color.a *= n.alpha;
      // Checked again because the graphic's own colour or the tint can be transparent too.
      if (item.color.a <= 0) continue;
      item.graphic = g;
      CornersOf(n, item.corners);
      item.bounds = BoundsOf(item.corners);
      // The square root of the area scale is the geometric mean of both axes: scales of 2 and 8
      // give 4.
      item.pixelsPerUnit = std::sqrt(std::fabs(Determinant2(n.toScreen)));
      // Column 0 is where the x axis ends up on screen, so its angle is the total turn of the
      // widget and its parents.
      item.rotationDegrees = glm::degrees(std::atan2(n.toScreen[0][1], n.toScreen[0][0]));
      item.canvasOrder = n.canvasOrder;
      // The item is a local of this loop; a visitor that wants to keep it has to copy it.
      visitor(context, item);
    }
  });
}

Graphic* Ui::HitTest(World& world, vec2 screenPoint) {
  UiSystem* system = world.FindModule<UiSystem>();
  return system ? system->Hit(screenPoint).graphic : nullptr;
}

bool Ui::IsOverBlockingUi(World& world, vec2 screenPoint) { return HitTest(world, screenPoint) != nullptr; }

Selectable* Ui::SelectableAt(World& world, vec2 screenPoint) {
  UiSystem* system = world.FindModule<UiSystem>();
  return system ? const_cast<Selectable*>(system->Hit(screenPoint).selectable) : nullptr;
}

void Ui::Attach(World& world) { world.Module<UiSystem>(); }

TextField* Ui::FocusedTextField() {
  World* w = World::CurrentOrNull();
  UiSystem* s = w ? w->FindModule<UiSystem>() : nullptr;
  return s ? s->focused_.Get() : nullptr;
}

void Ui::TypeText(std::string_view utf8) {
  if (TextField* f = FocusedTextField()) f->Type(utf8);
}

void Ui::Backspace() {
  if (TextField* f = FocusedTextField()) f->Backspace();
}

void Ui::Submit() {
  if (TextField* f = FocusedTextField()) f->Submit();
}

// Goes through CurrentSystem, which asks for the module itself, while the reading side only looks
// for an existing one and answers false without it.
void Ui::NotifyBackKeyReleased() {
  if (UiSystem* s = CurrentSystem()) s->backKeyReleased_ = true;
}

bool Ui::BackKeyReleased() {
  World* w = World::CurrentOrNull();
  UiSystem* s = w ? w->FindModule<UiSystem>() : nullptr;
  return s && s->backKeyReleased_;
}

bool Ui::ScreenCenterOf(const Object& object, vec2& center) {
  Node n;
  if (!ComputeNode(object, n)) return false;
  std::array<vec2, 4> c;
  CornersOf(n, c);
  // The midpoint of opposite corners is the centre even when the widget is turned; it need not be
  // the pivot. On failure `center` is left as it was.
  center = (c[0] + c[2]) * 0.5f;
  return true;
}

// ---- registration -------------------------------------------------------------------------------

void RegisterUiComponents() {
  // Canvas is registered first, so finding it means an earlier call did the whole list.
  if (ComponentTypes::Find("Canvas")) return;
  ComponentTypes::Register<Canvas>("Canvas");
  ComponentTypes::Register<RectTransform>("RectTransform");
  ComponentTypes::Register<Image>("Image");
  ComponentTypes::Register<RawImage>("RawImage");
  ComponentTypes::Register<Text>("Text");
  ComponentTypes::Register<CanvasGroup>("CanvasGroup");
  ComponentTypes::Register<Button>("Button");
  ComponentTypes::Register<Slider>("Slider");
  ComponentTypes::Register<TextField>("TextField");
  Actions::Register("Button.Click", &Button::Click);
  Actions::Register("Slider.SetValue", &Slider::SetValue);
  Actions::Register("TextField.SetText", &TextField::SetText);
  Actions::Register("TextField.Focus", &TextField::Focus);
  Actions::Register("TextField.Submit", &TextField::Submit);
  Actions::Register("Image.SetFillAmount", &Image::SetFillAmount);
}

}  // namespace eng
