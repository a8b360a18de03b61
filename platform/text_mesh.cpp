/*
 * Turns a string into a textured quad. Start and Update call Rebuild, which decodes the UTF-8,
 * measures the line, draws the glyphs into a coverage buffer, copies that into the texture's
 * alpha, and hands quad and material to the MeshRenderer on the same object. The fonts are shared
 * by all instances, while each instance holds its own texture and mesh.
 */
#include "platform/text_mesh.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <vector>

#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb_truetype.h>

#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/mesh.h"
#include "platform/render.h"

namespace eng {
namespace {

const char* kFontFile[2] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                            "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"};

// `info` points into `data`, so the bytes must stay in place for as long as the font is used.
struct Font {
  std::vector<unsigned char> data;
  stbtt_fontinfo info{};
  bool ok = false;
};

// Read once per face for the life of the process; a missing font draws nothing (logged once).
Font& LoadFont(bool bold) {
  static Font fonts[2];
  static bool tried[2] = {false, false};
  const int i = bold ? 1 : 0;
  Font& font = fonts[i];
  if (tried[i]) return font;
  tried[i] = true;
  std::ifstream in(kFontFile[i], std::ios::binary);
  font.data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  font.ok = !font.data.empty() &&
            stbtt_InitFont(&font.info, font.data.data(), stbtt_GetFontOffsetForIndex(font.data.data(), 0)) != 0;
  if (!font.ok) ENG_LOG_WARN("TextMesh: font %s could not be read; world text is not drawn", kFontFile[i]);
  return font;
}

// Code points of a UTF-8 string; a broken sequence becomes '?'.
std::vector<int> CodePoints(const std::string& s) {
  std::vector<int> out;
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte's high bits give the sequence length; a stray continuation byte gives 0 and,
    // like a sequence cut off by the end, costs one '?' and one byte.
    int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) {
      out.push_back('?');
      ++i;
      continue;
    }
    // The mask keeps the lead byte's payload and each further byte adds six bits: C3 A9 gives 3,
    // then (3 << 6) | 0x29 = 0xE9.
    int cp = n == 1 ? c : c & (0x7F >> n);
    for (int k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(cp);
    i += n;
  }
  return out;
}

}  // namespace

void TextMesh::Reflect(Fields& f) {
  f("text", text);
  f("characterSize", characterSize);
  f("color", color);
  f("bold", bold);
}

void TextMesh::SetText(std::string value) { text = std::move(value); }

void TextMesh::Start() { Rebuild(); }

void TextMesh::Update() {
  // Only the text is compared, so a new size, colour or weight shows at the next text change.
  if (!built_ || text != shown_) Rebuild();
}

void TextMesh::Rebuild() {
  // Set before the early returns, so a missing renderer is warned about once per text and not on
  // every Update.
  built_ = true;
  shown_ = text;
  width_ = 0;
  MeshRenderer* renderer = object().GetComponent<MeshRenderer>();
  if (!renderer) {
    ENG_LOG_WARN("TextMesh on \"%s\": no MeshRenderer to show the text on", object().name().c_str());
    return;
  }
  Font& font = LoadFont(bold);
  const std::vector<int> cps = CodePoints(text);
  if (!font.ok || cps.empty()) {
    renderer->SetEnabled(false);
    return;
  }
  // Scales the font so that ascent to descent spans kLinePixels.
  const float scale = stbtt_ScaleForPixelHeight(&font.info, static_cast<float>(kLinePixels));
  int ascent = 0, descent = 0, gap = 0;
  stbtt_GetFontVMetrics(&font.info, &ascent, &descent, &gap);
  const int baseline = static_cast<int>(std::lround(ascent * scale));
  float pen = 0;
  // This measuring pass must advance the pen exactly as the drawing pass below does, or the glyphs
  // would not fit the width.
  for (size_t i = 0; i < cps.size(); ++i) {
    int advance = 0, bearing = 0;
    stbtt_GetCodepointHMetrics(&font.info, cps[i], &advance, &bearing);
    pen += advance * scale + (i + 1 < cps.size() ? stbtt_GetCodepointKernAdvance(&font.info, cps[i], cps[i + 1]) * scale : 0);
  }
  const int pad = 4;
  // The padding goes on both sides: a pen of 100.2 gives w = 101 + 8 = 109, and h is 96 + 8 = 104.
  const int w = std::max(1, static_cast<int>(std::ceil(pen)) + 2 * pad);
  const int h = kLinePixels + 2 * pad;
  std::vector<unsigned char> coverage(static_cast<size_t>(w) * h, 0);
  pen = pad;
  for (size_t i = 0; i < cps.size(); ++i) {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // The box is relative to the pen on the baseline with y pointing down, so y0 is negative for a
    // glyph rising above it.
    stbtt_GetCodepointBitmapBox(&font.info, cps[i], scale, scale, &x0, &y0, &x1, &y1);
    const int gx = static_cast<int>(std::lround(pen)) + x0;
    const int gy = pad + baseline + y0;  // rows from the top
    // Clips the glyph at the right and bottom edges; one that starts left of or above the buffer,
    // or has an empty box such as a space, is not drawn.
    const int gw = std::min(x1 - x0, w - gx), gh = std::min(y1 - y0, h - gy);
    if (gx >= 0 && gy >= 0 && gw > 0 && gh > 0)
      stbtt_MakeCodepointBitmap(&font.info, &coverage[static_cast<size_t>(gy) * w + gx], gw, gh, w, scale, scale, cps[i]);
    int advance = 0, bearing = 0;
    stbtt_GetCodepointHMetrics(&font.info, cps[i], &advance, &bearing);
    pen += advance * scale + (i + 1 < cps.size() ? stbtt_GetCodepointKernAdvance(&font.info, cps[i], cps[i + 1]) * scale : 0);
  }
  texture_ = std::make_shared<Texture>(w, h, TextureFormat::RGBA8, "TextMesh " + text);
  // Every pixel starts opaque white; only alpha then takes the coverage, so the material colour
  // alone tints the text.
  texture_->pixels.assign(static_cast<size_t>(w) * h * 4, 255);
  for (int row = 0; row < h; ++row)  // texture rows are bottom first
    for (int x = 0; x < w; ++x)
      texture_->pixels[(static_cast<size_t>(h - 1 - row) * w + x) * 4 + 3] = coverage[static_cast<size_t>(row) * w + x];
  texture_->MarkChanged();

  // The padding is added on top of characterSize: 0.2 gives 0.2 * 104 / 96, about 0.217, so the
  // line itself stays 0.2 high.
  const float worldH = characterSize * static_cast<float>(h) / kLinePixels;
  const float worldW = worldH * static_cast<float>(w) / static_cast<float>(h);
  width_ = worldW;
  const float hx = worldW * 0.5f, hy = worldH * 0.5f;
  std::string why;
  // Corners run bottom left, top left, top right, bottom right; v = 0 at the bottom matches the
  // flipped texture rows.
  mesh_ = Meshes::FromData("TextMesh", {{-hx, -hy, 0}, {-hx, hy, 0}, {hx, hy, 0}, {hx, -hy, 0}}, {0, 1, 2, 0, 2, 3},
                           {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}},
                           {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}, {{0, 0}, {0, 1}, {1, 1}, {1, 0}}, why);
  if (!mesh_) {
    ENG_LOG_WARN("TextMesh on \"%s\": %s", object().name().c_str(), why.c_str());
    return;
  }
  renderer->SetMesh(mesh_);
  Material& m = renderer->material();
  m.shader = ShaderKind::Unlit;
  // The glyph shapes exist only in alpha, so without blending the quad would show as a solid
  // rectangle.
  m.blend = BlendMode::Transparent;
  m.doubleSided = true;
  m.mainTexture = texture_;
  m.SetColor(color);
  m.MarkChanged();
  // Undoes the disabling done for an earlier empty text.
  renderer->SetEnabled(true);
}

}  // namespace eng
