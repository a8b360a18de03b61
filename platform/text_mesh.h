// Text drawn in the 3-D world (a word on a speech balloon, a letter on a toy block): the string is
// rasterised once per change into a texture of its own and shown on a flat quad facing -Z, centred on
// the object, one line `characterSize` world units high. It needs a MeshRenderer on the same object.
#pragma once
#include <memory>
#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/Reflect.h"

namespace eng {

class Texture;
class Mesh;

class TextMesh : public Component {
 public:
  /// Pixels of one line in the texture (enough for a phone screen at close range).
  static constexpr int kLinePixels = 96;

  std::string text;              ///< E: UTF-8, one line
  float characterSize = 0.2f;    ///< E: world height of the line
  Color color{1, 1, 1, 1};       ///< E: multiplies the white glyphs
  bool bold = true;              ///< E

  /// Changes the text (drawn again only when it differs).
  void SetText(std::string value);
  /// World width of the text as drawn now (0 for none).
  float Width() const { return width_; }
  /// The texture of the text drawn now (null for an empty text or a missing font).
  const std::shared_ptr<Texture>& texture() const { return texture_; }

  void Reflect(Fields& f) override;
  void Start() override;
  void Update() override;

 private:
  void Rebuild();
  std::string shown_;
  bool built_ = false;
  float width_ = 0;
  std::shared_ptr<Texture> texture_;
  std::shared_ptr<Mesh> mesh_;
};

}  // namespace eng
