// The interface pass: widgets of platform/ui.h become 2-D triangles. Rounded rectangles are drawn by a
// distance test in the shader; fills are cut on the CPU (exact polygons); text uses signed-distance glyphs
// of DejaVu Sans baked on demand into one atlas, so any size and an outline cost nothing extra.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <unordered_map>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#include <stb_image.h>

#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb_truetype.h>

#include "platform/engine/Log.h"
#include "platform/engine/Resources.h"
#include "platform/engine/World.h"
#include "platform/particles.h"
#include "platform/render_internal.h"
#include "platform/ui.h"

namespace eng {

// ---- fonts ----------------------------------------------------------------------------------------

namespace {

// Visiting the world's drawable widgets appends triangles to one draw list in visit order. Images
// go through an optional fill cut and then AddPolygon; text is broken into lines first and then
// becomes one quad per visible glyph. Both map local rectangle coordinates to the screen through
// the widget's corners. Two process-wide caches feed them: a glyph atlas that bakes on first use,
// and a sprite list that draws built-in shapes or loads files. Measuring text uses the same line
// breaking as drawing, so the two agree on where lines end.
constexpr float kGlyphPixels = 48;     // glyphs are baked at this pixel height
constexpr int kGlyphPadding = 8;       // distance range on each side, atlas pixels
constexpr float kOnEdge = 128;         // atlas value on the outline
// 128 / 8 = 16 per pixel, so the value runs from 128 on the outline down to 0 at 8 pixels outside,
// just where the padding ends.
constexpr float kDistScale = kOnEdge / kGlyphPadding;  // atlas value change per pixel
constexpr int kAtlasSize = 1024;

const char* kFontFiles[2] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                             "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"};

// A glyph that stays empty draws nothing but still moves the pen: a space, or one that found the
// atlas full.
struct Glyph {
  vec2 uv0{0}, uv1{0};     // atlas corners (bottom-left, top-right)
  vec2 offset{0};          // bottom-left of the bitmap from the pen on the baseline, base pixels (y up)
  vec2 size{0};            // bitmap size, base pixels
  float advance = 0;       // base pixels
  bool empty = true;
};

struct FontFace {
  // stb_truetype reads the font from these bytes through info, so they must stay unchanged and in
  // place while the face is in use.
  std::vector<unsigned char> data;
  stbtt_fontinfo info{};
  bool loaded = false;
  float scale = 1;          // font units to base pixels
  float ascent = 0, descent = 0, lineGap = 0;  // base pixels (descent negative)
};

struct FontAtlas {
  FontFace faces[2];
  bool triedLoading = false;
  std::shared_ptr<Texture> texture;
  std::unordered_map<uint32_t, Glyph> glyphs;  // key: face << 24 | codepoint
  int shelfX = 1, shelfY = 1, shelfHeight = 0;
  bool warnedFull = false;
  // Glyphs placed in the atlas whose distance fields are not drawn yet: that waits until a device
  // reads the atlas (headless frames never do).
  struct PendingGlyph {
    FontFace* face;
    uint32_t codepoint;
    int x, y, w, h;
  };
  std::vector<PendingGlyph> pending;

  void Load() {
    if (triedLoading) return;
    // Set before the work, so missing fonts are looked for and reported once, not again at the
    // next glyph.
    triedLoading = true;
    texture = std::make_shared<Texture>(kAtlasSize, kAtlasSize, TextureFormat::R8, "FontAtlas");
    glyphs.reserve(512);
    for (int f = 0; f < 2; ++f) {
      FontFace& face = faces[f];
      std::ifstream in(kFontFiles[f], std::ios::binary);
      if (!in) {
        ENG_LOG_WARN("Text: font %s not found; text in that face is not drawn", kFontFiles[f]);
        continue;
      }
      face.data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      if (!stbtt_InitFont(&face.info, face.data.data(), stbtt_GetFontOffsetForIndex(face.data.data(), 0))) {
        ENG_LOG_WARN("Text: font %s could not be read", kFontFiles[f]);
        continue;
      }
      // This scale makes ascent minus descent equal 48 pixels; a requested size is then a factor
      // of pixelHeight / 48.
      face.scale = stbtt_ScaleForPixelHeight(&face.info, kGlyphPixels);
      int a, d, g;
      stbtt_GetFontVMetrics(&face.info, &a, &d, &g);
      face.ascent = a * face.scale;
      face.descent = d * face.scale;
      face.lineGap = g * face.scale;
      face.loaded = true;
    }
  }

  FontFace& Face(bool bold) {
    Load();
    FontFace& f = faces[bold ? 1 : 0];
    // A missing bold face falls back to the regular one, which may be missing too, so Kern and
    // AddText test loaded.
    return f.loaded ? f : faces[0];
  }

  const Glyph& Get(bool bold, uint32_t codepoint) {
    Load();
    int faceIndex = bold && faces[1].loaded ? 1 : 0;
    uint32_t key = (static_cast<uint32_t>(faceIndex) << 24) | (codepoint & 0xffffff);
    auto it = glyphs.find(key);
    if (it != glyphs.end()) return it->second;
    Glyph g = Bake(faces[faceIndex], codepoint);
    // Failed bakes are kept too and not tried again. References into an unordered_map survive
    // later insertions, so callers may hold the result.
    return glyphs.emplace(key, g).first->second;
  }

  // Measures the glyph and gives it its place in the atlas; its pixels come with DrawPending.
  Glyph Bake(FontFace& face, uint32_t codepoint) {
    Glyph g;
    if (!face.loaded) return g;
    int advance, bearing;
    stbtt_GetCodepointHMetrics(&face.info, static_cast<int>(codepoint), &advance, &bearing);
    g.advance = advance * face.scale;
    // The box stbtt_GetCodepointSDF makes: the glyph's pixel box grown by the padding on every side.
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetCodepointBitmapBoxSubpixel(&face.info, static_cast<int>(codepoint), face.scale, face.scale, 0, 0, &x0,
                                        &y0, &x1, &y1);
    if (x0 == x1 || y0 == y1) return g;  // a space
    int w = x1 - x0 + 2 * kGlyphPadding, h = y1 - y0 + 2 * kGlyphPadding;
    int xoff = x0 - kGlyphPadding, yoff = y0 - kGlyphPadding;
    if (shelfX + w + 1 > kAtlasSize) {
      shelfX = 1;
      shelfY += shelfHeight + 1;
      shelfHeight = 0;
    }
    if (shelfY + h + 1 > kAtlasSize) {
      if (!warnedFull) ENG_LOG_WARN("Text: the glyph atlas is full; later glyphs are not drawn");
      warnedFull = true;
      return g;
    }
    pending.push_back({&face, codepoint, shelfX, shelfY, w, h});
    g.uv0 = vec2(shelfX, shelfY) / static_cast<float>(kAtlasSize);
    g.uv1 = vec2(shelfX + w, shelfY + h) / static_cast<float>(kAtlasSize);
    g.offset = vec2(xoff, -(yoff + h));
    g.size = vec2(w, h);
    g.empty = false;
    shelfX += w + 1;
    shelfHeight = std::max(shelfHeight, h);
    return g;
  }

  // Draws the distance fields of the glyphs placed since the last call into the atlas.
  void DrawPending() {
    if (pending.empty()) return;
    for (const PendingGlyph& p : pending) {
      int w = 0, h = 0, xoff = 0, yoff = 0;
      unsigned char* sdf =
          stbtt_GetCodepointSDF(&p.face->info, p.face->scale, static_cast<int>(p.codepoint), kGlyphPadding,
                                static_cast<unsigned char>(kOnEdge), kDistScale, &w, &h, &xoff, &yoff);
      if (!sdf) continue;
      // Atlas rows are bottom first; the bitmap's rows are top first.
      const int rows = std::min(h, p.h), columns = std::min(w, p.w);
      for (int row = 0; row < rows; ++row) {
        int atlasRow = p.y + (p.h - 1 - row);
        std::memcpy(&texture->pixels[static_cast<size_t>(atlasRow) * kAtlasSize + static_cast<size_t>(p.x)],
                    sdf + static_cast<size_t>(row) * static_cast<size_t>(w), static_cast<size_t>(columns));
      }
      stbtt_FreeSDF(sdf, nullptr);
    }
    pending.clear();
    texture->MarkChanged();
  }

  float Kern(bool bold, uint32_t a, uint32_t b) {
    FontFace& face = Face(bold);
    if (!face.loaded) return 0;
    return stbtt_GetCodepointKernAdvance(&face.info, static_cast<int>(a), static_cast<int>(b)) * face.scale;
  }
};

FontAtlas& Atlas() {
  static FontAtlas* atlas = new FontAtlas;
  return *atlas;
}

// Next code point of UTF-8 text; malformed bytes read as U+FFFD one byte at a time.
uint32_t NextCodepoint(std::string_view s, size_t& i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  // The bounds test comes first, so a sequence cut off by the end of the text reads as malformed
  // instead of reading past the end.
  auto cont = [&](size_t k) { return k < s.size() && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80; };
  if (c < 0x80) {
    i += 1;
    return c;
  }
  if ((c & 0xE0) == 0xC0 && cont(i + 1)) {
    // The bytes C3 A9 give (3 << 6) | 0x29 = 0xE9.
    uint32_t cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu);
    i += 2;
    // A value that would fit a shorter form is replaced, though the whole sequence is still
    // consumed: C0 80 moves i by two and gives U+FFFD.
    return cp >= 0x80 ? cp : 0xFFFD;
  }
  if ((c & 0xF0) == 0xE0 && cont(i + 1) && cont(i + 2)) {
    uint32_t cp = ((c & 0x0Fu) << 12) | ((static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 6) |
                  (static_cast<unsigned char>(s[i + 2]) & 0x3Fu);
    i += 3;
    return cp >= 0x800 ? cp : 0xFFFD;
  }
  if ((c & 0xF8) == 0xF0 && cont(i + 1) && cont(i + 2) && cont(i + 3)) {
    uint32_t cp = ((c & 0x07u) << 18) | ((static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 12) |
                  ((static_cast<unsigned char>(s[i + 2]) & 0x3Fu) << 6) | (static_cast<unsigned char>(s[i + 3]) & 0x3Fu);
    i += 4;
    return cp >= 0x10000 && cp <= 0x10FFFF ? cp : 0xFFFD;
  }
  i += 1;
  return 0xFFFD;
}

struct LineSpan {
  size_t begin, end;  // byte range
  float width;        // pixels at the requested size
};

// Breaks text into lines no wider than maxWidth (when wrapping), at spaces where possible.
void LayoutLines(std::string_view text, float pixelHeight, bool bold, bool wrap, float maxWidth,
                 std::vector<LineSpan>& lines) {
  FontAtlas& atlas = Atlas();
  float k = pixelHeight / kGlyphPixels;
  lines.clear();
  size_t lineStart = 0, i = 0;
  float width = 0;
  size_t lastSpace = std::string_view::npos;
  float widthAtSpace = 0;
  uint32_t prev = 0;
  while (i < text.size()) {
    size_t at = i;
    uint32_t cp = NextCodepoint(text, i);
    if (cp == '\n') {
      lines.push_back({lineStart, at, width});
      lineStart = i;
      width = 0;
      lastSpace = std::string_view::npos;
      prev = 0;
      continue;
    }
    float advance = (atlas.Get(bold, cp).advance + (prev ? atlas.Kern(bold, prev, cp) : 0)) * k;
    // A break needs at least one glyph on the line (at > lineStart), so a box narrower than a
    // glyph still makes progress. A space does not cause a break; it may hang over the edge.
    if (wrap && maxWidth > 0 && width + advance > maxWidth && at > lineStart && cp != ' ') {
      if (lastSpace != std::string_view::npos) {
        // With glyphs 10 wide, no kerning and maxWidth 45, "ab cd" overflows at d (50): the line
        // is bytes 0 to 2 with width 20, and reading starts again at c. The space belongs to
        // neither line.
        lines.push_back({lineStart, lastSpace, widthAtSpace});
        lineStart = lastSpace + 1;
        i = lineStart;
      } else {
        // A word too long for the line is split before the glyph that overflowed, which is then
        // measured again as the first of the next line.
        lines.push_back({lineStart, at, width});
        lineStart = at;
        i = at;
      }
      width = 0;
      lastSpace = std::string_view::npos;
      prev = 0;
      continue;
    }
    if (cp == ' ') {
      lastSpace = at;
      widthAtSpace = width;
    }
    width += advance;
    prev = cp;
  }
  // Runs for empty text too, so there is at least one line, and text ending in a newline gets an
  // empty last line.
  lines.push_back({lineStart, text.size(), width});
}

}  // namespace

vec2 MeasureText(std::string_view text, float pixelHeight, bool bold, bool wrap, float maxWidth) {
  std::vector<LineSpan> lines;
  LayoutLines(text, pixelHeight, bold, wrap, maxWidth, lines);
  FontFace& face = Atlas().Face(bold);
  float k = pixelHeight / kGlyphPixels;
  float lineHeight = (face.ascent - face.descent + face.lineGap) * k;
  float w = 0;
  for (const LineSpan& l : lines) w = std::max(w, l.width);
  return vec2(w, lineHeight * static_cast<float>(lines.size()));
}

// ---- sprites --------------------------------------------------------------------------------------

namespace {

// Built-in shapes as white pictures with soft edges, tinted by the image colour.
float SpriteCoverage(std::string_view name, vec2 p) {
  // p in -1..1, y up; returns a signed distance (negative inside) in those units.
  auto box = [](vec2 q, vec2 half) {
    // d is positive along an axis when q is beyond that side. Outside, the length term gives the
    // distance to the nearest edge or corner; inside, the second term gives the negative distance
    // to the nearest side.
    vec2 d = glm::abs(q) - half;
    return glm::length(glm::max(d, vec2(0))) + std::min(std::max(d.x, d.y), 0.0f);
  };
  auto segment = [](vec2 q, vec2 a, vec2 b) {
    vec2 pa = q - a, ba = b - a;
    float h = std::clamp(glm::dot(pa, ba) / glm::dot(ba, ba), 0.0f, 1.0f);
    return glm::length(pa - ba * h);
  };
  if (name == "Circle") return glm::length(p) - 0.92f;
  if (name == "Ring") return std::fabs(glm::length(p) - 0.78f) - 0.14f;
  if (name == "Square") return box(p, vec2(0.92f));
  // A box of half size 0.62 grown by 0.3 reaches 0.92 with corner radius 0.3.
  if (name == "RoundedSquare") return box(p, vec2(0.62f)) - 0.3f;
  if (name == "Heart") {
    // Two circles over a rotated square.
    vec2 q(std::fabs(p.x), p.y + 0.1f);
    float circle = glm::length(q - vec2(0.38f, 0.3f)) - 0.42f;
    vec2 r = glm::mat2(0.7071f, -0.7071f, 0.7071f, 0.7071f) * (p - vec2(0, -0.15f));
    float square = box(r, vec2(0.52f));
    return std::min(circle, square);
  }
  if (name == "Star") {
    // Fold into one half of a point's sector; the edge runs from the tip to the inner corner.
    float sector = 6.2831853f / 5.0f;
    // The swapped arguments measure the angle from straight up, so the first tip points up.
    float angle = std::atan2(p.x, p.y);
    // With a sector of 72 degrees, 80 degrees folds to |476 mod 72 - 36| = 8, its angle from the
    // nearest tip. Adding a full turn keeps fmod's input positive.
    float a = std::fabs(std::fmod(angle + 6.2831853f + sector * 0.5f, sector) - sector * 0.5f);
    vec2 q = glm::length(p) * vec2(std::cos(a), std::sin(a));
    vec2 tip(0.95f, 0), inner(0.42f * std::cos(sector * 0.5f), 0.42f * std::sin(sector * 0.5f));
    vec2 e = inner - tip;
    vec2 n = glm::normalize(vec2(e.y, -e.x));
    // Makes n point away from the centre, so that the inside comes out negative whichever way the
    // edge runs.
    if (glm::dot(-tip, n) > 0) n = -n;
    return glm::dot(q - tip, n);
  }
  if (name == "Check") return std::min(segment(p, vec2(-0.6f, 0.0f), vec2(-0.15f, -0.5f)),
                                       segment(p, vec2(-0.15f, -0.5f), vec2(0.65f, 0.55f))) - 0.16f;
  if (name == "Cross") return std::min(segment(p, vec2(-0.6f, -0.6f), vec2(0.6f, 0.6f)),
                                       segment(p, vec2(-0.6f, 0.6f), vec2(0.6f, -0.6f))) - 0.15f;
  if (name == "Play") {
    // A triangle pointing right: the largest of its three edge distances.
    const vec2 v[3] = {vec2(-0.5f, 0.62f), vec2(-0.5f, -0.62f), vec2(0.68f, 0)};
    float d = -1e9f;
    for (int i = 0; i < 3; ++i) {
      vec2 e = v[(i + 1) % 3] - v[i];
      vec2 n = glm::normalize(vec2(e.y, -e.x));
      if (glm::dot(-v[i], n) > 0) n = -n;
      // A point is inside when it is behind all three edges, which is when the largest distance is
      // negative.
      d = std::max(d, glm::dot(p - v[i], n));
    }
    return d;
  }
  return 1e9f;
}

bool IsBuiltInSprite(std::string_view name) {
  // Must list the names SpriteCoverage handles: a name found just here bakes to a blank picture,
  // one found just there is looked up as a file.
  static const char* names[] = {"Circle", "Ring", "Square", "RoundedSquare", "Heart", "Star", "Check", "Cross", "Play"};
  for (const char* n : names)
    if (name == n) return true;
  return false;
}

std::shared_ptr<Texture> MakeBuiltInSprite(std::string_view name) {
  constexpr int kSize = 128;
  auto t = std::make_shared<Texture>(kSize, kSize, TextureFormat::RGBA8, std::string(name));
  float pixel = 2.0f / kSize;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      vec2 p((x + 0.5f) / kSize * 2 - 1, (y + 0.5f) / kSize * 2 - 1);
      float d = SpriteCoverage(name, p);
      // The edge fades over 1.5 pixels: alpha is 0.5 at distance 0, 1 at 0.75 pixels inside and 0
      // at 0.75 outside.
      float alpha = std::clamp(0.5f - d / (1.5f * pixel), 0.0f, 1.0f);
      uint8_t* px = &t->pixels[(static_cast<size_t>(y) * kSize + static_cast<size_t>(x)) * 4];
      // Transparent pixels are white too, so filtering at the edge does not mix in a dark colour.
      px[0] = px[1] = px[2] = 255;
      px[3] = static_cast<uint8_t>(std::lround(alpha * 255));
    }
  Graphics::TrackTexture(t);
  return t;
}

// A short list searched by string_view: looking a name up every frame makes no strings.
struct SpriteCache {
  std::vector<std::pair<std::string, std::shared_ptr<Texture>>> byName;
};
SpriteCache& Sprites() {
  static SpriteCache* c = new SpriteCache;
  return *c;
}

// Walks the chunks up to the end marker before the decoder does: a chunk that claims more bytes than
// the file holds, or a file cut short, is refused (the decoder would first allocate what a chunk claims,
// gigabytes for a few bytes of file), and data chunks of no bytes are dropped (legal, the image stays
// the same; the decoder would copy from them into a buffer it has not made yet). False for a refused file.
bool PrepareChunks(std::vector<unsigned char>& png) {
  static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (png.size() < 8 || std::memcmp(png.data(), kSignature, 8) != 0) return true;  // the decoder says what it is
  size_t at = 8;
  while (at < png.size()) {
    if (png.size() - at < 12) return false;  // half a chunk: there is no end marker to reach
    const size_t length = (size_t{png[at]} << 24) | (size_t{png[at + 1]} << 16) | (size_t{png[at + 2]} << 8) | png[at + 3];
    if (length > png.size() - at - 12) return false;
    if (std::memcmp(&png[at + 4], "IEND", 4) == 0) return true;  // whatever follows is not read
    if (length == 0 && std::memcmp(&png[at + 4], "IDAT", 4) == 0) {
      png.erase(png.begin() + static_cast<std::ptrdiff_t>(at), png.begin() + static_cast<std::ptrdiff_t>(at + 12));
      continue;
    }
    at += 12 + length;
  }
  return false;  // no end marker
}

}  // namespace

// PNG files as RGBA8 textures, rows bottom first.
std::shared_ptr<Texture> LoadImageFile(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.empty() || bytes.size() > Resources::kMaxFileBytes) {
    ENG_LOG_WARN("%s: cannot read the image (missing, empty or too large)", file.c_str());
    return nullptr;
  }
  if (!PrepareChunks(bytes)) {
    ENG_LOG_WARN("%s: not a readable PNG (cut short, or a chunk runs past the end of the file)", file.c_str());
    return nullptr;
  }
  int w = 0, h = 0, channels = 0;
  unsigned char* data = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels, 4);
  if (!data || w <= 0 || h <= 0 || w > 4096 || h > 4096) {
    ENG_LOG_WARN("%s: not a readable PNG of at most 4096 x 4096 pixels", file.c_str());
    if (data) stbi_image_free(data);
    return nullptr;
  }
  std::string name = file.substr(file.rfind('/') + 1);
  auto t = std::make_shared<Texture>(w, h, TextureFormat::RGBA8, name);
  size_t row = static_cast<size_t>(w) * 4;
  for (int y = 0; y < h; ++y)
    std::memcpy(&t->pixels[static_cast<size_t>(h - 1 - y) * row], data + static_cast<size_t>(y) * row, row);
  stbi_image_free(data);
  Graphics::TrackTexture(t);
  return t;
}

// Built-in names win over files of the same name under Sprites/. The result is null when neither
// is found, which AddImage takes as a rectangle without a picture.
std::shared_ptr<Texture> LoadSprite(std::string_view name) {
  SpriteCache& cache = Sprites();
  for (const auto& entry : cache.byName)
    if (entry.first == name) return entry.second;
  std::string key(name);
  std::shared_ptr<Texture> t;
  if (IsBuiltInSprite(name)) {
    t = MakeBuiltInSprite(name);
  } else {
    std::string error;
    std::shared_ptr<void> loaded = Resources::LoadAny(std::type_index(typeid(Texture)), "Sprites/" + key, error);
    if (loaded) {
      t = std::static_pointer_cast<Texture>(loaded);
    } else {
      ENG_LOG_WARN("Image: sprite \"%s\" is neither built in nor a file: %s; drawn as a plain rectangle", key.c_str(),
                   error.c_str());
    }
  }
  cache.byName.emplace_back(key, t);  // a missing sprite is remembered too, so it warns once
  return t;
}

// ---- geometry -------------------------------------------------------------------------------------

namespace {

enum Mode2D { kModeImage = 0, kModeRounded = 1, kModeText = 2, kModeImageRounded = 3 };

// Maps local rectangle coordinates (0..w, 0..h) to screen pixels through the widget's corners.
struct LocalFrame {
  vec2 origin, xAxis, yAxis;  // per local unit
  float width, height;
  explicit LocalFrame(const std::array<vec2, 4>& c) {
    origin = c[0];
    // Corner 0 is the local origin, corner 1 lies up from it and corner 3 across. With these at
    // (100, 50), (100, 90) and (300, 50) the size is 200 x 40 and local (50, 10) lands on (150,
    // 60).
    vec2 across = c[3] - c[0], up = c[1] - c[0];
    width = glm::length(across);
    height = glm::length(up);
    xAxis = width > 1e-6f ? across / width : vec2(1, 0);
    yAxis = height > 1e-6f ? up / height : vec2(0, 1);
  }
  vec2 ToScreen(vec2 local) const { return origin + xAxis * local.x + yAxis * local.y; }
};

// Text never shares a batch with shapes: each batch's shader then holds only the code of its own modes.
void BeginBatch(DrawList2D& out, const Texture* texture, int mode) {
  const auto bit = static_cast<uint8_t>(1u << mode);
  const bool text = mode == kModeText;
  if (!out.batches.empty()) {
    Batch2D& last = out.batches.back();
    const bool lastText = (last.modes & (1u << kModeText)) != 0;
    if (text == lastText || last.indexCount == 0) {
      if (!texture || last.texture == texture) {
        last.modes |= bit;
        return;
      }
      if (!last.texture) {
        // Untextured triangles so far draw with any texture.
        last.texture = texture;
        last.modes |= bit;
        return;
      }
    }
  }
  out.batches.push_back(Batch2D{static_cast<uint32_t>(out.indices.size()), 0, texture, bit});
}

struct PolyStyle {
  const Texture* texture = nullptr;
  vec4 uvRect{0, 0, 1, 1};   // the picture's part shown over the local rectangle
  vec2 rectMin{0}, rectSize{1};  // local rectangle the picture spans
  uint32_t color = 0xffffffffu;
  float mode = kModeImage;
  float radius = 0;
};

// A convex polygon in local coordinates, as a fan.
void AddPolygon(DrawList2D& out, const LocalFrame& frame, const vec2* points, int count, const PolyStyle& style) {
  if (count < 3) return;
  BeginBatch(out, style.texture, static_cast<int>(style.mode));
  uint32_t base = static_cast<uint32_t>(out.vertices.size());
  vec2 half = style.rectSize * 0.5f;
  for (int i = 0; i < count; ++i) {
    vec2 local = points[i];
    vec2 t = (local - style.rectMin) / glm::max(style.rectSize, vec2(1e-6f));
    Vertex2D v;
    v.position = frame.ToScreen(local);
    v.uv = vec2(style.uvRect.x + t.x * style.uvRect.z, style.uvRect.y + t.y * style.uvRect.w);
    v.local = local - style.rectMin - half;
    v.color = style.color;
    v.outline = 0;
    v.params = vec4(style.mode, half.x, half.y, style.radius);
    out.vertices.push_back(v);
  }
  for (int i = 1; i + 1 < count; ++i) out.indices.insert(out.indices.end(), {base, base + i, base + i + 1});
  out.batches.back().indexCount += static_cast<uint32_t>(3 * (count - 2));
  ++out.quads;
}

// The visible part of a filled picture over rect (min, size), as a convex polygon.
int FillPolygon(vec2 min, vec2 size, FillMethod method, float amount, int origin, bool clockwise, vec2* out) {
  // out needs room for seven points: the centre, the start, up to four corners and the end.
  amount = std::clamp(amount, 0.0f, 1.0f);
  vec2 max = min + size;
  if (method == FillMethod::Horizontal || method == FillMethod::Vertical) {
    bool horizontal = method == FillMethod::Horizontal;
    vec2 a = min, b = max;
    if (horizontal) {
      // Origin 1 fills from the right: a width of 100 with amount 0.25 shows 75 to 100, while
      // other origins show 0 to 25.
      if (origin == 1) a.x = max.x - size.x * amount; else b.x = min.x + size.x * amount;
    } else {
      if (origin == 1) a.y = max.y - size.y * amount; else b.y = min.y + size.y * amount;
    }
    out[0] = a;
    out[1] = vec2(b.x, a.y);
    out[2] = b;
    out[3] = vec2(a.x, b.y);
    return amount > 0 ? 4 : 0;
  }
  if (amount <= 0) return 0;
  // Radial: sweep from the origin side's middle, around the centre, clipped to the rectangle.
  vec2 c = min + size * 0.5f;
  const float kTau = 6.2831853f;
  float startAngles[4] = {-kTau / 4, 0, kTau / 4, kTau / 2};  // bottom, right, top, left
  float start = startAngles[std::clamp(origin, 0, 3)];
  float sweep = amount * kTau * (clockwise ? -1.0f : 1.0f);
  auto boundary = [&](float angle) {
    vec2 d(std::cos(angle), std::sin(angle));
    float tx = std::fabs(d.x) > 1e-6f ? (size.x * 0.5f) / std::fabs(d.x) : 1e9f;
    float ty = std::fabs(d.y) > 1e-6f ? (size.y * 0.5f) / std::fabs(d.y) : 1e9f;
    return c + d * std::min(tx, ty);
  };
  int n = 0;
  // The centre must come first: AddPolygon fans from point 0, which also covers sweeps over half a
  // turn, where the outline is not convex.
  out[n++] = c;
  out[n++] = boundary(start);
  // Corners passed by the sweep keep the cut exact.
  float corners[4] = {std::atan2(-size.y, size.x), std::atan2(size.y, size.x), std::atan2(size.y, -size.x),
                      std::atan2(-size.y, -size.x)};
  float passed[4];
  int m = 0;
  for (float k : corners) {
    // How far the sweep travels to reach this corner. On a square from the bottom,
    // counterclockwise with amount 0.5, the corners lie 45, 135, 225 and 315 degrees on; the first
    // two are within the 180 swept, giving five points in all.
    float rel = k - start;
    while (rel <= 0) rel += kTau;
    while (rel > kTau) rel -= kTau;
    if (clockwise) rel = kTau - rel;
    if (rel < std::fabs(sweep) - 1e-5f) {
      // Insertion keeps them in sweep order (at most four).
      int at = m++;
      while (at > 0 && passed[at - 1] > rel) {
        passed[at] = passed[at - 1];
        --at;
      }
      passed[at] = rel;
    }
  }
  for (int i = 0; i < m; ++i) out[n++] = boundary(start + (clockwise ? -passed[i] : passed[i]));
  out[n++] = boundary(start + sweep);
  return n;
}

void AddImage(DrawList2D& out, const UiDrawItem& item, const Texture* texture, vec4 uvRect, const Image* image) {
  LocalFrame frame(item.corners);
  vec2 rectMin(0), rectSize(frame.width, frame.height);
  if (image && image->preserveAspect && texture && texture->height() > 0 && rectSize.y > 0) {
    float aspect = static_cast<float>(texture->width()) / static_cast<float>(texture->height());
    // A square picture in a 200 x 100 rectangle becomes 100 x 100 starting at x = 50.
    if (rectSize.x / rectSize.y > aspect) {
      float w = rectSize.y * aspect;
      rectMin.x = (rectSize.x - w) * 0.5f;
      rectSize.x = w;
    } else {
      float h = rectSize.x / aspect;
      rectMin.y = (rectSize.y - h) * 0.5f;
      rectSize.y = h;
    }
  }
  PolyStyle style;
  style.texture = texture;
  style.uvRect = uvRect;
  style.rectMin = rectMin;
  style.rectSize = rectSize;
  style.color = PackColor(item.color);
  float radius = image ? image->cornerRadius * item.pixelsPerUnit : 0;
  radius = std::min(radius, 0.5f * std::min(rectSize.x, rectSize.y));
  style.radius = std::max(radius, 0.0f);
  style.mode = texture ? (style.radius > 0 ? kModeImageRounded : kModeImage) : kModeRounded;
  vec2 points[12];
  int count;
  if (image && image->type == ImageType::Filled) {
    count = FillPolygon(rectMin, rectSize, image->fillMethod, image->fillAmount, image->fillOrigin,
                        image->fillClockwise, points);
  } else {
    points[0] = rectMin;
    points[1] = vec2(rectMin.x + rectSize.x, rectMin.y);
    points[2] = rectMin + rectSize;
    points[3] = vec2(rectMin.x, rectMin.y + rectSize.y);
    count = 4;
  }
  AddPolygon(out, frame, points, count, style);
}

// Lays the text out into `cache` for a rectangle of `width` x `height` pixels: lines, alignment, kerning.
void LayoutText(const Text& text, float pixelHeight, float width, float height, std::vector<LineSpan>& lines,
                TextLayoutCache& cache) {
  FontAtlas& atlas = Atlas();
  FontFace& face = atlas.Face(text.bold);
  cache.text = text.text;
  cache.pixelHeight = pixelHeight;
  cache.width = width;
  cache.height = height;
  cache.bold = text.bold;
  cache.wrap = text.wrap;
  cache.alignment = static_cast<int>(text.alignment);
  cache.rects.clear();
  cache.uvs.clear();
  float k = pixelHeight / kGlyphPixels;
  LayoutLines(text.text, pixelHeight, text.bold, text.wrap, width, lines);
  float lineHeight = (face.ascent - face.descent + face.lineGap) * k;
  float total = lineHeight * static_cast<float>(lines.size());
  int column = cache.alignment % 3, row = cache.alignment / 3;  // row 0 upper, 1 middle, 2 lower
  float top = row == 0 ? height : row == 1 ? (height + total) * 0.5f : total;
  for (size_t li = 0; li < lines.size(); ++li) {
    const LineSpan& line = lines[li];
    float x = column == 0 ? 0 : column == 1 ? (width - line.width) * 0.5f : width - line.width;
    float baseline = top - face.ascent * k - lineHeight * static_cast<float>(li);
    std::string_view s(text.text);
    size_t i = line.begin;
    uint32_t prev = 0;
    while (i < line.end) {
      uint32_t cp = NextCodepoint(s, i);
      if (prev) x += atlas.Kern(text.bold, prev, cp) * k;
      const Glyph& g = atlas.Get(text.bold, cp);
      if (!g.empty) {
        vec2 p0(x + g.offset.x * k, baseline + g.offset.y * k);
        vec2 p1 = p0 + g.size * k;
        cache.rects.push_back(vec4(p0, p1));
        cache.uvs.push_back(vec4(g.uv0, g.uv1));
      }
      x += g.advance * k;
      prev = cp;
    }
  }
}

void AddText(DrawList2D& out, const UiDrawItem& item, const Text& text, std::vector<LineSpan>& lines) {
  if (text.text.empty() || item.color.a <= 0) return;
  // A label scaled away (a closing title) is gone, not a one-pixel smudge.
  if (!(text.fontSize * item.pixelsPerUnit >= 1.0f)) return;
  if (!Atlas().Face(text.bold).loaded) return;
  LocalFrame frame(item.corners);
  float pixelHeight = std::max(1.0f, text.fontSize * item.pixelsPerUnit);
  float k = pixelHeight / kGlyphPixels;
  TextLayoutCache& cache = text.layoutCache;
  if (cache.pixelHeight != pixelHeight || cache.width != frame.width || cache.height != frame.height ||
      cache.bold != text.bold || cache.wrap != text.wrap || cache.alignment != static_cast<int>(text.alignment) ||
      cache.text != text.text)
    LayoutText(text, pixelHeight, frame.width, frame.height, lines, cache);
  uint32_t color = PackColor(item.color);
  Color outline = text.outlineColor;
  outline.a *= item.color.a / std::max(text.color.a, 1e-6f) * text.color.a;
  float outlinePixels = text.outlineColor.a > 0 ? std::max(0.0f, text.outlineWidth * item.pixelsPerUnit) : 0;
  // Outline width in atlas values, limited by the distance range baked around each glyph.
  float outlineValue = std::min(outlinePixels / k, kGlyphPadding - 1.0f) * kDistScale / 255.0f;
  uint32_t outlineColor = PackColor(outline);

  BeginBatch(out, nullptr, kModeText);
  for (size_t q = 0; q < cache.rects.size(); ++q) {
    const vec4& r = cache.rects[q];
    const vec4& t = cache.uvs[q];
    vec2 local[4] = {vec2(r.x, r.y), vec2(r.z, r.y), vec2(r.z, r.w), vec2(r.x, r.w)};
    vec2 uv[4] = {vec2(t.x, t.y), vec2(t.z, t.y), vec2(t.z, t.w), vec2(t.x, t.w)};
    uint32_t base = static_cast<uint32_t>(out.vertices.size());
    for (int c = 0; c < 4; ++c) {
      Vertex2D v;
      v.position = frame.ToScreen(local[c]);
      v.uv = uv[c];
      v.local = vec2(0);
      v.color = color;
      v.outline = outlineColor;
      v.params = vec4(kModeText, outlineValue, 0, 0);
      out.vertices.push_back(v);
    }
    out.indices.insert(out.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    out.batches.back().indexCount += 6;
    ++out.quads;
  }
}

struct PassContext {
  DrawList2D* out;
  std::vector<LineSpan>* lines;
};

void VisitItem(void* context, const UiDrawItem& item) {
  PassContext& ctx = *static_cast<PassContext*>(context);
  switch (item.kind) {
    case UiDrawItem::Kind::Image: {
      const auto& image = static_cast<const Image&>(*item.graphic);
      // The batch keeps a raw pointer; the sprite cache holds the texture after this copy is gone.
      std::shared_ptr<Texture> sprite = image.sprite.empty() ? nullptr : LoadSprite(image.sprite);
      AddImage(*ctx.out, item, sprite.get(), vec4(0, 0, 1, 1), &image);
      break;
    }
    case UiDrawItem::Kind::RawImage: {
      const auto& raw = static_cast<const RawImage&>(*item.graphic);
      std::shared_ptr<Texture> texture = raw.texture ? Graphics::FindTexture(raw.texture) : nullptr;
      // Unlike an Image without its sprite, a raw image without its texture draws nothing.
      if (texture) AddImage(*ctx.out, item, texture.get(), raw.uvRect, nullptr);
      break;
    }
    case UiDrawItem::Kind::Text:
      AddText(*ctx.out, item, static_cast<const Text&>(*item.graphic), *ctx.lines);
      break;
  }
}

// The live particles of a system drawn over the interface, as screen squares (or round dots for a
// system without a material) sized by their distance from the main camera, tinted by the material.
void AddParticlesOverInterface(const ParticleSystem& system, const RenderPass& main, DrawList2D& out) {
  const Color tint = system.material ? system.material->color() : Color{1, 1, 1, 1};
  const bool round = !system.material;
  const mat4 toClip = main.viewProjection * system.simulationToWorld();
  // Pixels per world unit at clip depth w = 1 (perspective: divided by w; orthographic: w stays 1).
  const float pixelsAtUnitDepth = main.projection[1][1] * 0.5f * static_cast<float>(main.height);
  const Particle* particles = system.liveParticles();
  for (int i = 0; i < system.particleCount(); ++i) {
    const Particle& p = particles[i];
    if (p.startColor.a == 0 || !(p.startSize > 0)) continue;
    const vec4 clip = toClip * vec4(p.position, 1);
    if (!(clip.w > 1e-4f)) continue;  // behind the camera
    const vec2 centre((clip.x / clip.w * 0.5f + 0.5f) * static_cast<float>(main.width),
                      (clip.y / clip.w * 0.5f + 0.5f) * static_cast<float>(main.height));
    const float half = 0.5f * p.startSize * pixelsAtUnitDepth / clip.w;
    if (!(half >= 0.25f) || centre.x + half < 0 || centre.y + half < 0 || centre.x - half > main.width ||
        centre.y - half > main.height)
      continue;
    const std::array<vec2, 4> corners = {centre + vec2(-half, -half), centre + vec2(-half, half),
                                         centre + vec2(half, half), centre + vec2(half, -half)};
    PolyStyle style;
    style.rectSize = vec2(2 * half);
    style.color = PackColor(Color{p.startColor.r / 255.0f * tint.r, p.startColor.g / 255.0f * tint.g,
                                  p.startColor.b / 255.0f * tint.b, p.startColor.a / 255.0f * tint.a});
    style.mode = kModeRounded;
    style.radius = round ? half : 0;
    const vec2 points[4] = {vec2(0), vec2(2 * half, 0), vec2(2 * half), vec2(0, 2 * half)};
    AddPolygon(out, LocalFrame(corners), points, 4, style);
  }
}

}  // namespace

void BuildInterfacePass(World& world, const RenderPass& main, DrawList2D& out) {
  out.Clear();
  static std::vector<LineSpan>* lines = new std::vector<LineSpan>;
  PassContext ctx{&out, lines};
  Ui::VisitDrawables(world, &VisitItem, &ctx);
  if (ParticleWorld* particles = world.FindModule<ParticleWorld>(); particles && main.hasCamera)
    for (const ParticleSystem* system : particles->systems())
      if (system && system->overInterface && system->particleCount() > 0)
        AddParticlesOverInterface(*system, main, out);
  Atlas().DrawPending();
  out.fontAtlas = Atlas().texture.get();
}

}  // namespace eng
