// Interface widgets: screen-space canvases of anchored rectangles carrying images, labels, buttons,
// sliders and text fields, with canvas groups for fades and input switches. Widgets are plain state with
// a layout and a hit test; the renderer draws them through Ui::ForEachDrawable, touches reach them
// through the input model (press and release over the same interactable button is a click).
//
// Layout: a root canvas covers the screen; its unit is a reference pixel (1242 x 2688 by default) scaled
// to the real screen ("scale with screen size"). A RectTransform places its object's rectangle inside the
// parent's rectangle (anchors, pivot, anchored position, size delta, as in the usual anchored model); the
// object's Transform adds its local scale (x, y) and its rotation about the screen's depth axis, both
// about the pivot, so Tween::Scale / LocalRotate work on widgets. The Transform's position is not used.
// An object without a RectTransform fills its parent's rectangle. Screen pixels: origin bottom-left, y up.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Actions.h"
#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/Reflect.h"

namespace eng {

class World;
class Canvas;
class Graphic;
struct Touch;

/// An axis-aligned rectangle.
struct UiRect {
  vec2 min{0, 0};  ///< lower-left corner
  vec2 max{0, 0};  ///< upper-right corner
  /// Width and height.
  vec2 size() const { return max - min; }
  /// Middle point.
  vec2 center() const { return (min + max) * 0.5f; }
  /// True when `p` lies inside or on the edge.
  bool Contains(vec2 p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
};

/// A screen-space root: its children are laid out over the whole screen and drawn in sortOrder.
/// A Canvas below another canvas is part of that one (its own sortOrder is not used).
class Canvas : public Component {
 public:
  int32_t sortOrder = 0;                     ///< higher draws later (on top) and is hit first
  bool scaleWithScreenSize = true;           ///< false: one canvas unit is one screen pixel
  vec2 referenceResolution{1242, 2688};      ///< reference pixels the layout is designed at
  float matchWidthOrHeight = 0;              ///< 0: scale by width, 1: by height, between: blended (log scale)
  bool receivesTouches = true;               ///< false: touches pass through every widget of this canvas

  /// Screen pixels per canvas unit for the current screen size.
  float ScaleFactor() const;
  /// The canvas rectangle in canvas units (origin bottom-left).
  vec2 Size() const;
  /// True for a canvas with no Canvas above it (only those are drawn and hit directly).
  bool IsRoot() const;

  void Reflect(Fields& f) override;
  void OnEnable() override;
  void OnDisable() override;
};

/// Anchored rectangle of a widget inside its parent's rectangle (canvas units).
class RectTransform : public Component {
 public:
  vec2 anchorMin{0.5f, 0.5f};        ///< lower-left anchor, fraction of the parent rectangle
  vec2 anchorMax{0.5f, 0.5f};        ///< upper-right anchor
  vec2 pivot{0.5f, 0.5f};            ///< fraction of this rectangle that the position and scale refer to
  vec2 anchoredPosition{0, 0};       ///< pivot offset from the anchors' reference point, canvas units
  vec2 sizeDelta{100, 100};          ///< size minus the anchors' span, canvas units

  /// This rectangle in the parent's rectangle space (canvas units), before scale and rotation.
  UiRect LocalRect(const UiRect& parentRect) const;
  /// Size in canvas units for the current parent (0 when not under a canvas).
  vec2 Size() const;
  /// Corners in screen pixels: bottom-left, top-left, top-right, bottom-right; false (zeros) when not under a root canvas.
  bool GetWorldCorners(std::array<vec2, 4>& corners) const;
  /// Screen-pixel bounds of the corners.
  UiRect ScreenRect() const;
  /// True when the screen point (pixels) is inside the rotated, scaled rectangle.
  bool ContainsScreenPoint(vec2 point) const;
  /// Sets both anchors at once.
  void SetAnchors(vec2 min, vec2 max) { anchorMin = min, anchorMax = max; }

  void Reflect(Fields& f) override;
};

/// Base of everything drawn: a colour and whether it takes touches.
class Graphic : public Component {
 public:
  Color color{1, 1, 1, 1};       ///< multiplies the picture; alpha 0..1
  bool raycastTarget = true;     ///< takes touches (and blocks them from the game)

  void Reflect(Fields& f) override;
};

/// How an image's visible part is cut.
enum class ImageType { Simple, Filled };
ENG_ENUM_NAMES(ImageType, Simple, Filled)
/// Direction of a filled image.
enum class FillMethod { Horizontal, Vertical, Radial360 };
ENG_ENUM_NAMES(FillMethod, Horizontal, Vertical, Radial360)

/// A picture by sprite name ("" draws a plain rounded rectangle of the colour), optionally filled.
class Image : public Graphic {
 public:
  std::string sprite;                     ///< sprite name for the renderer; "" for none
  ImageType type = ImageType::Simple;     ///< "imageType" in content
  FillMethod fillMethod = FillMethod::Horizontal;
  float fillAmount = 1;                   ///< 0..1 of the picture shown when Filled
  int32_t fillOrigin = 0;                 ///< Horizontal 0 left / 1 right; Vertical 0 bottom / 1 top; Radial 0 bottom, 1 right, 2 top, 3 left
  bool fillClockwise = true;              ///< Radial360 direction
  float cornerRadius = 0;                 ///< rounded corners, canvas units (plain rectangles and sprites alike)
  bool preserveAspect = false;            ///< fit the sprite inside the rectangle keeping its aspect

  /// Sets fillAmount clamped to 0..1 (non-finite values become 0).
  void SetFillAmount(float amount);
  void Reflect(Fields& f) override;
};

/// A texture made at run time (photo, render target), by the renderer's handle.
class RawImage : public Graphic {
 public:
  uint32_t texture = 0;                   ///< renderer texture handle; 0 for none (draws nothing)
  vec4 uvRect{0, 0, 1, 1};                ///< x, y, width, height in texture fractions

  void Reflect(Fields& f) override;
};

/// Where text sits in its rectangle.
enum class TextAnchor { UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight };
ENG_ENUM_NAMES(TextAnchor, UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft,
               LowerCenter, LowerRight)

/// A text label (UTF-8).
/// A text's glyph rectangles as last laid out, with what they were laid out for (renderer internal:
/// text whose words, size and rectangle stay the same is not laid out again).
struct TextLayoutCache {
  std::string text;
  float pixelHeight = -1, width = -1, height = -1;
  bool bold = false, wrap = false;
  int alignment = -1;
  std::vector<vec4> rects;  ///< per drawn glyph: x0, y0, x1, y1 in the rectangle's local pixels
  std::vector<vec4> uvs;    ///< per drawn glyph: u0, v0, u1, v1 in the glyph atlas
};

class Text : public Graphic {
 public:
  Text() { raycastTarget = false; }
  std::string text;                            ///< UTF-8; '\n' breaks lines
  float fontSize = 64;                         ///< canvas units
  TextAnchor alignment = TextAnchor::MiddleCenter;
  bool bold = false;
  bool wrap = true;                            ///< break long lines at the rectangle's width
  Color outlineColor{0, 0, 0, 0};              ///< outline drawn around the glyphs when its alpha > 0
  float outlineWidth = 0;                      ///< canvas units
  mutable TextLayoutCache layoutCache;         ///< filled by the renderer

  void Reflect(Fields& f) override;
};

/// Opacity and input switch for a whole subtree (fades of panels).
class CanvasGroup : public Component {
 public:
  float alpha = 1;               ///< multiplies every graphic below, 0..1
  bool interactable = true;      ///< false: buttons below do not click
  bool blocksRaycasts = true;    ///< false: graphics below take no touches (they pass to the game)

  void Reflect(Fields& f) override;
};

/// Base of widgets that react to touches (buttons, sliders, text fields).
class Selectable : public Component {
 public:
  bool interactable = true;                        ///< false: touches are taken but do nothing
  Color pressedTint{0.82f, 0.82f, 0.86f, 1};       ///< multiplies the target graphic while pressed
  Color disabledTint{0.8f, 0.8f, 0.8f, 0.55f};     ///< ... while not interactable
  Ref<Graphic> targetGraphic;                      ///< tinted graphic (unset: every graphic on this object)

  /// interactable, and every CanvasGroup above lets input through.
  bool IsInteractable() const;
  /// True while a finger pressed on it and has not lifted.
  bool IsPressed() const { return pressedFinger_ >= 0; }
  /// The colour multiplier for `graphic` now (pressed, disabled or none).
  Color TintFor(const Graphic& graphic, bool groupsInteractable) const;

  void Reflect(Fields& f) override;

  // Called by the interface system; `inside` tells whether the release is over this widget.
  virtual void OnTouchPress(const Touch& touch);
  virtual void OnTouchRelease(const Touch& touch, bool inside);

 protected:
  int pressedFinger_ = -1;
};

/// A clickable button: configured calls (content) and run-time handlers.
class Button : public Selectable {
 public:
  ActionList onClick;                      ///< runs on every click (configured calls, then handlers)

  /// Adds a run-time click handler; returns an id for RemoveListener.
  int AddListener(std::function<void()> handler) { return onClick.AddListener(std::move(handler)); }
  void RemoveListener(int id) { onClick.RemoveListener(id); }
  /// Clicks it from code (ignored when not interactable).
  void Click();
  /// Clicks made so far (tests, debug).
  int ClickCount() const { return clickCount_; }

  void Reflect(Fields& f) override;
  void OnTouchRelease(const Touch& touch, bool inside) override;

 private:
  int clickCount_ = 0;
};

/// A horizontal slider dragged by a finger; value from minValue to maxValue.
class Slider : public Selectable {
 public:
  float minValue = 0;
  float maxValue = 1;
  float value = 0;
  bool wholeNumbers = false;
  Ref<RectTransform> fillRect;             ///< stretched from the left to the value
  Ref<RectTransform> handleRect;           ///< moved to the value
  ActionList onValueChanged;               ///< configured calls (float calls get the value), then handlers

  /// Adds a run-time handler called with the new value; returns an id.
  int AddListener(std::function<void(float)> handler);
  void RemoveListener(int id);
  /// Sets the value (clamped, rounded when wholeNumbers) and notifies when it changed.
  void SetValue(float v);
  /// Sets the value without notifying.
  void SetValueWithoutNotify(float v);
  /// (value - min) / (max - min), 0 when the range is empty.
  float NormalizedValue() const;

  void Reflect(Fields& f) override;
  void OnEnable() override;
  void Update() override;
  void OnTouchPress(const Touch& touch) override;

 private:
  void SetFromScreenX(float x);
  void UpdateVisuals();
  void Notify();
  struct Listener {
    int id;
    std::function<void(float)> fn;
  };
  std::vector<Listener> listeners_;
  int nextListenerId_ = 1;
};

/// A one-line text field: tapped to focus, typed into by the platform's keyboard, submitted with enter.
class TextField : public Selectable {
 public:
  std::string text;
  int32_t characterLimit = 0;              ///< bytes; 0 = no limit
  Ref<Text> textComponent;                 ///< shows the text
  Ref<Graphic> placeholder;                ///< shown while the text is empty
  ActionList onEndEdit;                    ///< on submit: configured calls (string calls get the text), then handlers

  /// Adds a run-time handler called with the text on submit; returns an id.
  int AddListener(std::function<void(const std::string&)> handler);
  void RemoveListener(int id);
  /// Replaces the text (cut to characterLimit at a character boundary).
  void SetText(std::string value);
  /// Appends typed UTF-8 text (cut to the limit).
  void Type(std::string_view utf8);
  /// Removes the last character.
  void Backspace();
  /// Ends editing: unfocuses and runs onEndEdit with the text.
  void Submit();
  /// Takes the keyboard focus.
  void Focus();
  bool IsFocused() const;

  void Reflect(Fields& f) override;
  void OnEnable() override;
  void OnDisable() override;
  void OnTouchRelease(const Touch& touch, bool inside) override;

 private:
  void Refresh();
  struct Listener {
    int id;
    std::function<void(const std::string&)> fn;
  };
  std::vector<Listener> listeners_;
  int nextListenerId_ = 1;
};

/// One visible graphic as the renderer needs it.
struct UiDrawItem {
  enum class Kind { Image, RawImage, Text };
  Kind kind = Kind::Image;
  const Graphic* graphic = nullptr;     ///< the widget (cast by kind for sprite, fill, text, texture)
  std::array<vec2, 4> corners{};        ///< screen pixels: bottom-left, top-left, top-right, bottom-right
  UiRect bounds;                        ///< screen-pixel bounds of the corners
  Color color;                          ///< colour x button tint, alpha x every canvas group above
  float pixelsPerUnit = 1;              ///< screen pixels per canvas unit here (font size, corner radius)
  float rotationDegrees = 0;            ///< counter-clockwise turn of the rectangle on screen
  int32_t canvasOrder = 0;              ///< sortOrder of its root canvas
};

/// The interface system of one world and its static facade.
class Ui {
 public:
  using DrawVisitor = void (*)(void* context, const UiDrawItem& item);

  /// Calls `fn(const UiDrawItem&)` for every visible graphic in draw order (canvases by sortOrder, then
  /// depth first); allocates nothing.
  template <class Fn>
  static void ForEachDrawable(World& world, Fn&& fn) {
    VisitDrawables(world, [](void* c, const UiDrawItem& item) { (*static_cast<std::remove_reference_t<Fn>*>(c))(item); },
                   &fn);
  }
  /// The same through a plain function pointer.
  static void VisitDrawables(World& world, DrawVisitor visitor, void* context);
  /// The topmost graphic that takes touches at the screen point (pixels), or null.
  static Graphic* HitTest(World& world, vec2 screenPoint);
  /// True when a graphic that takes touches lies under the screen point.
  static bool IsOverBlockingUi(World& world, vec2 screenPoint);
  /// The nearest Selectable at or above the hit graphic at the point, or null.
  static Selectable* SelectableAt(World& world, vec2 screenPoint);
  /// Sets up the world's interface system (touch listener, blocking query); canvases do it when enabled.
  static void Attach(World& world);

  /// The focused text field of the current world, or null.
  static TextField* FocusedTextField();
  /// Keyboard text for the focused field (UTF-8); ignored without one.
  static void TypeText(std::string_view utf8);
  /// Backspace for the focused field.
  static void Backspace();
  /// Enter for the focused field.
  static void Submit();

  /// The platform's back key was released (backends call this); readable until the frame's end.
  static void NotifyBackKeyReleased();
  /// True in the frame in which the back key was released.
  static bool BackKeyReleased();

  /// Centre of an object's rectangle in screen pixels (tap targets for tests and autoplay); false when it has none.
  static bool ScreenCenterOf(const Object& object, vec2& center);
};

/// Registers the widget component types ("Canvas", "RectTransform", "Image", ...) and their actions
/// ("Button.Click", "Slider.SetValue", ...); a second call does nothing.
void RegisterUiComponents();

}  // namespace eng
