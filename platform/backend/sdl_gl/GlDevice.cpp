/*
 * Draws one frame of 3-D passes, overlays and 2-D interface with OpenGL, and keeps the GPU copies
 * of meshes and textures in step with their CPU originals. Init must succeed before Render does
 * anything; Render then frees released slots, draws the offscreen passes, the main pass and
 * finally the overlays and interface. Meshes and textures carry a slot (device id, 1-based index,
 * uploaded version) that Upload and Bind compare with the current version, so data is sent again
 * only after a change. Shader variants are built on first use and kept. GL state persists between
 * calls, so the drawing methods set what they depend on, and their order matters.
 */
#include "platform/backend/sdl_gl/GlDevice.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include <glm/gtc/type_ptr.hpp>

#include "platform/backend/sdl_gl/GlApi.h"
#include "platform/backend/sdl_gl/GlShaders.h"
#include "platform/input.h"
#include "platform/engine/Log.h"

namespace eng {

namespace {

// 12 bytes of position, 12 of normal, 4 of colour and 8 of uv make 36, which puts the fields at
// offsets 0, 12, 24 and 28. Upload uses these numbers both when packing and when describing the
// attributes, so they must change together.
constexpr int kVertexStride = 36;                  // position, normal, RGBA8 colour, uv
// 16 floats of matrix plus 3 columns of 4 make 28 floats, or 112 bytes per instance. DrawPass
// writes this layout and DrawBatches points attributes 4 to 10 into it.
constexpr int kInstanceFloats = 28;                // model matrix, then three padded normal-matrix columns
constexpr int kInstanceStride = kInstanceFloats * 4;

// A location is -1 when the linked program has no such active uniform, which is normal for
// variants that compile a feature out. The test lets callers set every uniform without knowing the
// variant.
void SetUniform(int location, Color c) {
  if (location >= 0) gl::Uniform4f(location, c.r, c.g, c.b, c.a);
}
// For uniforms declared as vec3: the alpha is dropped, because glUniform4f on a vec3 is a GL
// error.
void SetUniform3(int location, Color c) {
  if (location >= 0) gl::Uniform3f(location, c.r, c.g, c.b);
}
void SetUniform(int location, float v) {
  if (location >= 0) gl::Uniform1f(location, v);
}
void SetUniform(int location, vec3 v) {
  if (location >= 0) gl::Uniform3f(location, v.x, v.y, v.z);
}
// GL_FALSE means no transpose: glm stores matrices by column, as GL expects.
void SetUniform(int location, const mat4& m) {
  if (location >= 0) gl::UniformMatrix4fv(location, 1, GL_FALSE, glm::value_ptr(m));
}

}  // namespace

// Asks the driver by name on each call, so Lit keeps the results for the shaders used most. The
// program must have been linked, and the answer is -1 for a name it does not use.
int GlDevice::Program::Uniform(const char* name) const { return gl::GetUniformLocation(id, name); }

// ready_ is set at the very end of Init, so a device that never got that far makes no GL calls
// here. Otherwise the context must still be current while the device is destroyed.
GlDevice::~GlDevice() {
  if (!ready_) return;
  for (MeshGpu& m : meshes_)
    if (m.used) {
      gl::DeleteVertexArrays(1, &m.vao);
      gl::DeleteBuffers(1, &m.vbo);
      gl::DeleteBuffers(1, &m.ibo);
    }
  for (TextureGpu& t : textures_)
    if (t.used) {
      gl::DeleteTextures(1, &t.texture);
      // Framebuffer and depth buffer exist only for textures that have been drawn into, so they
      // may be 0 here.
      if (t.fbo) gl::DeleteFramebuffers(1, &t.fbo);
      if (t.depth) gl::DeleteRenderbuffers(1, &t.depth);
    }
  for (Program* p : {&sky_, &overlay_, &blob_})
    if (p->id) gl::DeleteProgram(p->id);
  for (LitProgram& p : litPrograms_)
    if (p.program.id) gl::DeleteProgram(p.program.id);
  for (Program& p : uiPrograms_)
    if (p.id) gl::DeleteProgram(p.id);
  if (sceneFbo_) gl::DeleteFramebuffers(1, &sceneFbo_);
  if (sceneColor_) gl::DeleteTextures(1, &sceneColor_);
  if (sceneDepth_) gl::DeleteRenderbuffers(1, &sceneDepth_);
  gl::DeleteVertexArrays(1, &emptyVao_);
  gl::DeleteVertexArrays(1, &uiVao_);
  gl::DeleteBuffers(1, &uiVbo_);
  gl::DeleteBuffers(1, &uiIbo_);
  gl::DeleteBuffers(1, &instanceBuffer_);
  gl::DeleteTextures(1, &whiteTexture_);
  // Meshes and textures still alive forget their slots: a later device starts afresh.
}

// Compiles both stages and links them into p. A compile failure returns before p.id is touched,
// whereas a link failure leaves the new program's id in p, which is why Lit and UiProgram delete
// it and reset it to 0 when this returns false. The reason for the failure is put in error.
bool GlDevice::BuildProgram(Program& p, const char* vertex, const char* fragment, std::string& error,
                            const std::string& defines) {
  auto compile = [&](GLenum kind, const char* body) -> uint32_t {
    uint32_t shader = gl::CreateShader(kind);
    // GL joins the three strings in this order. The version line has to come first because GLSL
    // allows nothing but blanks and comments before #version, and the defines must precede the
    // body that tests them.
    const char* sources[3] = {versionLine_.c_str(), defines.c_str(), body};
    gl::ShaderSource(shader, 3, sources, nullptr);
    gl::CompileShader(shader);
    int ok = 0;
    gl::GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
      char log[2048] = {};
      gl::GetShaderInfoLog(shader, sizeof log, nullptr, log);
      error = std::string(kind == GL_VERTEX_SHADER ? "vertex" : "fragment") + " shader: " + log;
      gl::DeleteShader(shader);
      return 0;
    }
    return shader;
  };
  uint32_t vs = compile(GL_VERTEX_SHADER, vertex);
  if (!vs) return false;
  uint32_t fs = compile(GL_FRAGMENT_SHADER, fragment);
  if (!fs) {
    gl::DeleteShader(vs);
    return false;
  }
  p.id = gl::CreateProgram();
  gl::AttachShader(p.id, vs);
  gl::AttachShader(p.id, fs);
  gl::LinkProgram(p.id);
  // Deleting an attached shader only marks it: GL keeps it until the program that holds it goes
  // too, so nothing more has to be remembered or freed later.
  gl::DeleteShader(vs);
  gl::DeleteShader(fs);
  int ok = 0;
  gl::GetProgramiv(p.id, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    gl::GetProgramInfoLog(p.id, sizeof log, nullptr, log);
    error = std::string("link: ") + log;
    return false;
  }
  return true;
}

// Runs once with a context current. The order counts: the functions are loaded first, then
// versionLine_ is set because BuildProgram puts it in front of each shader, and ready_ is raised
// last.
bool GlDevice::Init(bool gles, std::string& error) {
  const char* missing = nullptr;
  if (!gl::Load(missing)) {
    error = std::string("OpenGL function ") + missing + " is missing";
    return false;
  }
  // Both dialects accept the precision lines added below: GLSL ES has no default float precision
  // in fragment shaders, and desktop GLSL reads them without effect.
  versionLine_ = gles ? "#version 300 es\n" : "#version 330 core\n";
  versionLine_ += "precision highp float;\nprecision highp int;\n";
  const GLubyte* renderer = gl::GetString(GL_RENDERER);
  const GLubyte* version = gl::GetString(GL_VERSION);
  rendererName_ = renderer ? reinterpret_cast<const char*>(renderer) : "unknown";
  rendererName_ += std::string(", ") + (version ? reinterpret_cast<const char*>(version) : "?");
  if (!BuildProgram(sky_, gl::kFullScreenVertex, gl::kSkyFragment, error) ||
      !BuildProgram(overlay_, gl::kFullScreenVertex, gl::kOverlayFragment, error) ||
      !BuildProgram(blob_, gl::kBlobVertex, gl::kBlobFragment, error))
    return false;
  // The interface's shader with every mode: proves the source builds here, and serves mixed batches.
  if (!UiProgram(0x0f).id) {
    error = "the interface shader does not build";
    return false;
  }
  // The lit shader with everything on: proves the source builds here, and stands in for any that fails.
  if (!Lit(7).program.id) {
    error = "the lit shader does not build";
    return false;
  }

  // Core profile refuses to draw without a vertex array bound, even when the vertices take no
  // attributes. The sky, blob and overlay draws bind this one.
  gl::GenVertexArrays(1, &emptyVao_);
  gl::GenBuffers(1, &instanceBuffer_);

  gl::GenVertexArrays(1, &uiVao_);
  gl::GenBuffers(1, &uiVbo_);
  gl::GenBuffers(1, &uiIbo_);
  // The vertex array records the element buffer binding and, for each attribute, the array buffer
  // bound when its pointer is set. Both buffers are therefore bound before the pointers, and
  // DrawInterface later needs little more than to bind uiVao_.
  gl::BindVertexArray(uiVao_);
  gl::BindBuffer(GL_ARRAY_BUFFER, uiVbo_);
  gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, uiIbo_);
  const auto stride = static_cast<GLsizei>(sizeof(Vertex2D));
  gl::EnableVertexAttribArray(0);
  gl::VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex2D, position)));
  gl::EnableVertexAttribArray(1);
  gl::VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex2D, uv)));
  gl::EnableVertexAttribArray(2);
  gl::VertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex2D, local)));
  gl::EnableVertexAttribArray(3);
  // GL_TRUE normalises the bytes, so 255 reaches the shader as 1.0.
  gl::VertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(offsetof(Vertex2D, color)));
  gl::EnableVertexAttribArray(4);
  gl::VertexAttribPointer(4, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(offsetof(Vertex2D, outline)));
  gl::EnableVertexAttribArray(5);
  gl::VertexAttribPointer(5, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex2D, params)));
  // Unbinding keeps a later element buffer binding from being recorded in this vertex array.
  gl::BindVertexArray(0);

  uint32_t white = 0xffffffffu;
  gl::GenTextures(1, &whiteTexture_);
  gl::BindTexture(GL_TEXTURE_2D, whiteTexture_);
  gl::TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, &white);
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  // GL assumes rows padded to 4 bytes unless told otherwise. A one-byte-per-pixel texture 5 pixels
  // wide would then be read as 8 bytes a row, which skews the picture and runs past the end of the
  // data.
  gl::PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gl::PixelStorei(GL_PACK_ALIGNMENT, 1);
  instanceData_.reserve(1024 * kInstanceFloats);
  ready_ = true;
  return true;
}

// Fits the largest picture of the fixed portrait aspect (about 0.462) into the drawable and
// centres it. A 1920 x 1080 drawable is wider than that, so the height stays 1080, the width
// becomes 499 and x is 710, leaving 711 pixels on the right because of the integer division. Input
// is told the size of the picture, not of the window.
void GlDevice::SetLetterboxedViewport(int drawableWidth, int drawableHeight, int& x, int& y, int& width,
                                      int& height, const ScreenInsets& drawableInsets) {
  constexpr float kAspect = 1242.0f / 2688.0f;
  if (static_cast<float>(drawableWidth) / drawableHeight > kAspect) {
    height = drawableHeight;
    width = std::max(1, static_cast<int>(std::lround(drawableHeight * kAspect)));
  } else {
    width = drawableWidth;
    height = std::max(1, static_cast<int>(std::lround(drawableWidth / kAspect)));
  }
  x = (drawableWidth - width) / 2;
  y = (drawableHeight - height) / 2;
  SetViewport(drawableWidth, drawableHeight, x, y, width, height);
  Input::SetScreenSize(width, height);
  // The black bars around the picture already keep it clear of part of a notch.
  const float right = static_cast<float>(drawableWidth - x - width);
  const float top = static_cast<float>(drawableHeight - y - height);
  // Each inset shrinks by the bar on its side and stops at 0. With a 1242 x 2800 drawable the
  // picture is 2688 high with bars of 56, so a top inset of 100 leaves 44. GL counts y upwards, so
  // y is the bar at the bottom.
  Input::SetSafeAreaInsets({std::max(0.0f, drawableInsets.left - static_cast<float>(x)),
                            std::max(0.0f, drawableInsets.right - right),
                            std::max(0.0f, drawableInsets.top - top),
                            std::max(0.0f, drawableInsets.bottom - static_cast<float>(y))});
}

// Sizes are kept at 1 or more, so that a minimised window cannot lead to zero-sized targets or
// reads. The position is taken as given, in drawable pixels from the bottom left.
void GlDevice::SetViewport(int drawableWidth, int drawableHeight, int x, int y, int width, int height) {
  drawableWidth_ = std::max(1, drawableWidth);
  drawableHeight_ = std::max(1, drawableHeight);
  viewX_ = x;
  viewY_ = y;
  viewWidth_ = std::max(1, width);
  viewHeight_ = std::max(1, height);
}

// At 1 Render draws the main pass straight into the window; below 1 it goes through the scaled
// scene target.
void GlDevice::SetRenderScale(float scale) { renderScale_ = std::clamp(scale, 0.25f, 1.0f); }

// Returns the lit shader variant for three feature bits: 1 for lighting, 2 for a texture, 4 for
// the rim. Kind 5, for example, defines LIT 1, TEXTURED 0 and RIM 1. The variant is built on first
// request and found by its nonzero id afterwards.
GlDevice::LitProgram& GlDevice::Lit(int kind) {
  kind &= 7;
  LitProgram& l = litPrograms_[kind];
  if (l.program.id) return l;
  char defines[128];
  std::snprintf(defines, sizeof defines, "#define LIT %d\n#define TEXTURED %d\n#define RIM %d\n", kind & 1, (kind >> 1) & 1,
                (kind >> 2) & 1);
  std::string error;
  if (!BuildProgram(l.program, gl::kLitVertex, gl::kLitFragment, error, defines)) {
    ENG_LOG_WARN("GlDevice: lit shader of kind %d: %s", kind, error.c_str());
    if (l.program.id) gl::DeleteProgram(l.program.id);
    l.program.id = 0;
    // Falls back to the variant with everything on, which Init has already built. The test for 7
    // stops the recursion when that variant is the one that failed, and Init then sees id 0.
    return kind == 7 ? l : Lit(7);
  }
  const Program& p = l.program;
  // Locations are looked up once here, since DrawBatches sets them for each change of material.
  // Those the variant compiled out are -1 and are skipped by the setters.
  l.viewProjection = p.Uniform("u_viewProjection");
  l.color = p.Uniform("u_color");
  l.emission = p.Uniform("u_emission");
  l.opacity = p.Uniform("u_opacity");
  l.reddy = p.Uniform("u_reddy");
  l.reddyColor = p.Uniform("u_reddyColor");
  l.rim = p.Uniform("u_rim");
  l.texture = p.Uniform("u_texture");
  l.sunDirection = p.Uniform("u_sunDirection");
  l.sunColor = p.Uniform("u_sunColor");
  l.ambientSky = p.Uniform("u_ambientSky");
  l.ambientGround = p.Uniform("u_ambientGround");
  l.cameraPosition = p.Uniform("u_cameraPosition");
  return l;
}

// The same scheme as Lit for the interface, with one bit per drawing mode: modes 5 switches on
// UI_IMAGE and UI_TEXT. A value with no known bit is treated as all four, and so is a variant that
// fails to build. The id is 0 only if the full variant fails too.
GlDevice::Program& GlDevice::UiProgram(uint8_t modes) {
  modes &= 0x0f;
  if (modes == 0) modes = 0x0f;
  Program& p = uiPrograms_[modes];
  if (p.id) return p;
  char defines[128];
  std::snprintf(defines, sizeof defines, "#define UI_IMAGE %d\n#define UI_ROUNDED %d\n#define UI_TEXT %d\n#define UI_IMAGE_ROUNDED %d\n",
                modes & 1, (modes >> 1) & 1, (modes >> 2) & 1, (modes >> 3) & 1);
  std::string error;
  if (!BuildProgram(p, gl::kUiVertex, gl::kUiFragment, error, defines)) {
    ENG_LOG_WARN("GlDevice: interface shader for modes %d: %s", modes, error.c_str());
    if (p.id) gl::DeleteProgram(p.id);
    p.id = 0;
    if (modes != 0x0f) return UiProgram(0x0f);
  }
  return p;
}

// Makes the offscreen colour and depth target for the scaled 3-D view, reusing it while the size
// stays the same. On a size change the GL names are kept and just their storage is replaced. The
// default framebuffer is bound again afterwards.
bool GlDevice::PrepareSceneTarget(int width, int height) {
  if (sceneFbo_ && sceneWidth_ == width && sceneHeight_ == height) return true;
  if (!sceneFbo_) {
    gl::GenFramebuffers(1, &sceneFbo_);
    gl::GenTextures(1, &sceneColor_);
    gl::GenRenderbuffers(1, &sceneDepth_);
  }
  gl::ActiveTexture(GL_TEXTURE0);
  gl::BindTexture(GL_TEXTURE_2D, sceneColor_);
  gl::TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  // The default minifying filter expects mipmaps, and without them the texture would count as
  // incomplete.
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  gl::BindRenderbuffer(GL_RENDERBUFFER, sceneDepth_);
  gl::RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
  gl::BindFramebuffer(GL_FRAMEBUFFER, sceneFbo_);
  gl::FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, sceneColor_, 0);
  gl::FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, sceneDepth_);
  bool complete = gl::CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
  if (!complete) {
    ENG_LOG_WARN("GlDevice: the scaled 3-D view (%d x %d) cannot be drawn into; drawing at full size", width, height);
    // With the scale back at 1, Render stops asking for this target, so the failure is not
    // repeated frame after frame. The caller draws the current frame at full size.
    renderScale_ = 1;
    return false;
  }
  sceneWidth_ = width;
  sceneHeight_ = height;
  return true;
}

// ---- resources ------------------------------------------------------------------------------------

void GlDevice::ReleaseFreed() {
  // Frees the GL objects of meshes and textures that gave up their slots since the last call.
  // Render calls it before any drawing, so the slots can be taken again in the same frame.
  released_.clear();
  detail::TakeReleasedGpuSlots(detail::GpuKind::Mesh, id_, released_);
  for (uint32_t slot : released_) {
    // Slots count from 1, with 0 for none, so slot n lives at index n - 1. The used test also
    // drops a slot listed twice: putting it on the free list twice would hand the same slot to two
    // meshes.
    if (slot == 0 || slot > meshes_.size() || !meshes_[slot - 1].used) continue;
    MeshGpu& m = meshes_[slot - 1];
    gl::DeleteVertexArrays(1, &m.vao);
    gl::DeleteBuffers(1, &m.vbo);
    gl::DeleteBuffers(1, &m.ibo);
    // Clears used along with the index count and the dynamic flag, so the next owner starts
    // without leftovers.
    m = MeshGpu{};
    freeMeshSlots_.push_back(slot);
  }
  released_.clear();
  detail::TakeReleasedGpuSlots(detail::GpuKind::Texture, id_, released_);
  for (uint32_t slot : released_) {
    if (slot == 0 || slot > textures_.size() || !textures_[slot - 1].used) continue;
    TextureGpu& t = textures_[slot - 1];
    gl::DeleteTextures(1, &t.texture);
    if (t.fbo) gl::DeleteFramebuffers(1, &t.fbo);
    if (t.depth) gl::DeleteRenderbuffers(1, &t.depth);
    t = TextureGpu{};
    freeTextureSlots_.push_back(slot);
  }
}

// Makes sure the mesh has a slot on this device and that its current version is on the GPU, then
// returns the slot. A first call creates the objects and fills them; later calls with an unchanged
// version do neither. It may leave another array buffer and no vertex array bound, so callers bind
// their own afterwards.
GlDevice::MeshGpu& GlDevice::Upload(const Mesh& mesh) {
  const GpuSlot& slot = mesh.gpu();
  // The slot is not ours if another device gave it, if it was never set, or if it points at an
  // entry no longer in use. In each case a freed slot is taken before the list grows: with three
  // entries and none free, the new index is 4.
  if (slot.device != id_ || slot.index == 0 || slot.index > meshes_.size() || !meshes_[slot.index - 1].used) {
    if (!freeMeshSlots_.empty()) {
      slot.index = freeMeshSlots_.back();
      freeMeshSlots_.pop_back();
    } else {
      meshes_.emplace_back();
      slot.index = static_cast<uint32_t>(meshes_.size());
    }
    slot.device = id_;
    MeshGpu& m = meshes_[slot.index - 1];
    m.used = true;
    gl::GenVertexArrays(1, &m.vao);
    gl::GenBuffers(1, &m.vbo);
    gl::GenBuffers(1, &m.ibo);
    gl::BindVertexArray(m.vao);
    gl::BindBuffer(GL_ARRAY_BUFFER, m.vbo);
    gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ibo);
    gl::EnableVertexAttribArray(0);
    gl::VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, kVertexStride, reinterpret_cast<void*>(0));
    gl::EnableVertexAttribArray(1);
    gl::VertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, kVertexStride, reinterpret_cast<void*>(12));
    gl::EnableVertexAttribArray(2);
    gl::VertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, kVertexStride, reinterpret_cast<void*>(24));
    gl::EnableVertexAttribArray(3);
    gl::VertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, kVertexStride, reinterpret_cast<void*>(28));
    // The instance attributes: four matrix columns at 4 to 7 and three normal columns at 8 to 10.
    // Divisor 1 advances them once per instance instead of once per vertex. Their pointers are
    // left to DrawBatches, because the offset differs from batch to batch.
    for (int loc = 4; loc <= 10; ++loc) {
      gl::EnableVertexAttribArray(static_cast<GLuint>(loc));
      gl::VertexAttribDivisor(static_cast<GLuint>(loc), 1);
    }
    gl::BindVertexArray(0);
    // 0 stands for nothing uploaded yet, so a mesh version has to differ from 0 for its first
    // upload to happen.
    slot.uploaded = 0;
  }
  MeshGpu& m = meshes_[slot.index - 1];
  if (slot.uploaded != mesh.Version()) {
    // A mesh that changes after its first upload (skinned, blend shapes) streams from then on.
    bool dynamic = slot.uploaded != 0;
    m.dynamic = m.dynamic || dynamic;
    static std::vector<uint8_t> scratch;
    size_t n = mesh.positions.size();
    scratch.resize(n * kVertexStride);
    // Interleaves the separate arrays. Where one is shorter than the positions, the missing values
    // become an upward normal, opaque white and uv 0, so a mesh with positions alone can still be
    // drawn.
    for (size_t i = 0; i < n; ++i) {
      uint8_t* v = scratch.data() + i * kVertexStride;
      vec3 normal = i < mesh.normals.size() ? mesh.normals[i] : vec3(0, 1, 0);
      uint32_t color = i < mesh.colors.size() ? mesh.colors[i] : 0xffffffffu;
      vec2 uv = i < mesh.uvs.size() ? mesh.uvs[i] : vec2(0);
      std::memcpy(v, &mesh.positions[i], 12);
      std::memcpy(v + 12, &normal, 12);
      std::memcpy(v + 24, &color, 4);
      std::memcpy(v + 28, &uv, 8);
    }
    GLenum usage = m.dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW;
    gl::BindVertexArray(m.vao);
    gl::BindBuffer(GL_ARRAY_BUFFER, m.vbo);
    gl::BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(scratch.size()), scratch.data(), usage);
    // A first upload needs BufferData because the buffer has no storage yet, and so does a changed
    // index count. With the same count the existing storage is overwritten in place. The element
    // buffer needs no binding here, as binding m.vao brought it along.
    if (m.indexCount != mesh.indices.size() || !dynamic)
      gl::BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.indices.size() * 4), mesh.indices.data(), usage);
    else
      gl::BufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(mesh.indices.size() * 4), mesh.indices.data());
    gl::BindVertexArray(0);
    m.indexCount = static_cast<uint32_t>(mesh.indices.size());
    slot.uploaded = mesh.Version();
  }
  return m;
}

// Finds or assigns the texture's slot by the same rules as Upload. A new slot gets a GL name but
// no storage; that comes when Bind sees that the size does not match.
GlDevice::TextureGpu& GlDevice::TextureSlot(const Texture& texture) {
  const GpuSlot& slot = texture.gpu();
  if (slot.device != id_ || slot.index == 0 || slot.index > textures_.size() || !textures_[slot.index - 1].used) {
    if (!freeTextureSlots_.empty()) {
      slot.index = freeTextureSlots_.back();
      freeTextureSlots_.pop_back();
    } else {
      textures_.emplace_back();
      slot.index = static_cast<uint32_t>(textures_.size());
    }
    slot.device = id_;
    TextureGpu& t = textures_[slot.index - 1];
    t.used = true;
    gl::GenTextures(1, &t.texture);
    slot.uploaded = 0;
  }
  return textures_[slot.index - 1];
}

// Binds a texture to a unit, uploading it first if needed, and returns its GL name. The unit stays
// active afterwards, which matters to later texture calls. Null binds the white texture.
uint32_t GlDevice::Bind(const Texture* texture, int unit) {
  gl::ActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
  if (!texture) {
    gl::BindTexture(GL_TEXTURE_2D, whiteTexture_);
    return whiteTexture_;
  }
  TextureGpu& t = TextureSlot(*texture);
  gl::BindTexture(GL_TEXTURE_2D, t.texture);
  const GpuSlot& slot = texture->gpu();
  bool needsStorage = t.width != texture->width() || t.height != texture->height();
  if (texture->IsRenderTarget()) {
    // The GPU holds the picture; the CPU copy only follows it.
    if (needsStorage) {
      // The version is left out of the test on purpose: Render copies the result back into pixels,
      // and uploading it again would be wasted work. The CPU pixels are sent only when storage is
      // created or resized.
      gl::TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, texture->width(), texture->height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     texture->pixels.data());
      t.width = texture->width();
      t.height = texture->height();
    }
  } else if (slot.uploaded != texture->Version() || needsStorage) {
    // An R8 texture holds one byte per pixel, in the red channel alone; the other format takes
    // four.
    bool r8 = texture->format() == TextureFormat::R8;
    gl::TexImage2D(GL_TEXTURE_2D, 0, r8 ? GL_R8 : GL_RGBA8, texture->width(), texture->height(), 0, r8 ? GL_RED : GL_RGBA,
                   GL_UNSIGNED_BYTE, texture->pixels.data());
    t.width = texture->width();
    t.height = texture->height();
    slot.uploaded = texture->Version();
  }
  // The filter is a plain field that can change without a new version, so it is applied on each
  // bind. Clamping keeps filtering at the borders from picking up the opposite edge.
  GLint filter = texture->linearFilter ? GL_LINEAR : GL_NEAREST;
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  return t.texture;
}

// ---- drawing --------------------------------------------------------------------------------------

void GlDevice::DrawBatches(const FrameData& frame, const RenderPass& pass, size_t first, size_t last,
                           bool transparent) {
  // Draws the batches from first up to but not including last. Shader and material state is sent
  // again only when it changes, and these locals start empty on each call because the sky and blob
  // draws in between switch programs.
  const Material* bound = nullptr;
  uint32_t boundVersion = 0;
  const LitProgram* program = nullptr;
  if (transparent) {
    gl::Enable(GL_BLEND);
    // Transparent surfaces are still tested against depth but do not write it, so one does not
    // hide another drawn after it.
    gl::DepthMask(GL_FALSE);
  } else {
    gl::Disable(GL_BLEND);
    gl::DepthMask(GL_TRUE);
  }
  for (size_t b = first; b < last; ++b) {
    const DrawBatch& batch = pass.batches[b];
    const Material& m = *batch.material;
    if (&m != bound || m.Version() != boundVersion) {
      const MaterialParams& p = m.params();
      // A render target is never sampled while it is drawn into (a feedback loop, refused by WebGL), and an
      // untextured material gets the white texture rather than whatever the last draw left on unit 0.
      const Texture* texture = m.mainTexture.get() == pass.target ? nullptr : m.mainTexture.get();
      const bool lit = m.shader == ShaderKind::Lit;
      // An unlit material never asks for the rim. Lit and textured with a rim of 0 gives 3, and
      // with any other rim 7.
      const int kind = (lit ? 1 : 0) | (texture ? 2 : 0) | (lit && p.rim != 0 ? 4 : 0);
      LitProgram& l = Lit(kind);
      if (&l != program) {
        gl::UseProgram(l.program.id);
        program = &l;
        // Uniforms stay with their program, so camera and light are set once per program and pass,
        // even when batches alternate between programs. The stamp must be compared after
        // UseProgram, since the setters act on the program in use.
        if (l.passStamp != passStamp_) {
          SetUniform(l.viewProjection, pass.viewProjection);
          SetUniform(l.sunDirection, frame.sunDirection);
          SetUniform3(l.sunColor, frame.sunColor);
          SetUniform3(l.ambientSky, frame.ambientSky);
          SetUniform3(l.ambientGround, frame.ambientGround);
          SetUniform(l.cameraPosition, pass.cameraPosition);
          if (l.texture >= 0) gl::Uniform1i(l.texture, 0);
          l.passStamp = passStamp_;
        }
      }
      SetUniform(l.color, p.color);
      SetUniform(l.emission, p.emission);
      SetUniform(l.opacity, p.opacity);
      SetUniform(l.reddy, p.reddy);
      SetUniform(l.reddyColor, p.reddyColor);
      SetUniform(l.rim, p.rim);
      Bind(texture, 0);
      if (m.doubleSided) gl::Disable(GL_CULL_FACE); else gl::Enable(GL_CULL_FACE);
      if (transparent) {
        // Additive adds light to what is there and leaves the target's alpha alone. Ordinary
        // blending mixes by alpha and lets the target's alpha build up as coverage.
        if (m.blend == BlendMode::Additive)
          gl::BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
        else
          gl::BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
      }
      bound = &m;
      boundVersion = m.Version();
    }
    // Left-handed world: outward faces wind clockwise on screen (the other way when mirrored).
    gl::FrontFace(batch.mirrored ? GL_CCW : GL_CW);
    MeshGpu& mesh = Upload(*batch.mesh);
    gl::BindVertexArray(mesh.vao);
    // Attribute pointers take the array buffer bound at the moment they are set, and Upload may
    // have left a vertex buffer there.
    gl::BindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
    // GL 3.3 and ES 3.0 have no draw call with a starting instance, so the pointers are moved
    // instead. For first = 10 the base is 1120 bytes, with matrix columns at 1120, 1136, 1152 and
    // 1168 and normal columns at 1184, 1200 and 1216.
    size_t base = static_cast<size_t>(batch.first) * kInstanceStride;
    for (int k = 0; k < 4; ++k)
      gl::VertexAttribPointer(static_cast<GLuint>(4 + k), 4, GL_FLOAT, GL_FALSE, kInstanceStride,
                              reinterpret_cast<void*>(base + static_cast<size_t>(k) * 16));
    for (int k = 0; k < 3; ++k)
      gl::VertexAttribPointer(static_cast<GLuint>(8 + k), 3, GL_FLOAT, GL_FALSE, kInstanceStride,
                              reinterpret_cast<void*>(base + 64 + static_cast<size_t>(k) * 16));
    gl::DrawElementsInstanced(GL_TRIANGLES, static_cast<GLsizei>(mesh.indexCount), GL_UNSIGNED_INT, nullptr,
                              static_cast<GLsizei>(batch.count));
  }
  gl::BindVertexArray(0);
}

// Draws one pass into the framebuffer already bound, inside the given rectangle. Opaque batches
// come first, then the sky, the blob shadows and the transparent batches, which need the finished
// picture behind them. Without a camera the rectangle is just cleared.
void GlDevice::DrawPass(const FrameData& frame, const RenderPass& pass, int x, int y, int width, int height) {
  gl::Viewport(x, y, width, height);
  gl::Scissor(x, y, width, height);
  // Clear ignores the viewport but obeys the scissor, which keeps the clear colour out of the bars
  // around the picture.
  gl::Enable(GL_SCISSOR_TEST);
  // Clear also obeys the depth mask: with writes off, the old depth values would survive.
  gl::DepthMask(GL_TRUE);
  gl::ClearColor(pass.clearColor.r, pass.clearColor.g, pass.clearColor.b, 1);
  gl::Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (!pass.hasCamera) return;

  // Every item's instance data, once per pass; batches point into it.
  instanceData_.resize(pass.items.size() * kInstanceFloats);
  for (size_t i = 0; i < pass.items.size(); ++i) {
    const DrawItem& item = pass.items[i];
    float* d = instanceData_.data() + i * kInstanceFloats;
    // The model matrix is 16 floats, or 64 bytes, and the normal columns start at float 16. For c
    // = 1 they go to floats 20 to 22, with a zero in 23.
    std::memcpy(d, glm::value_ptr(item.model), 64);
    for (int c = 0; c < 3; ++c) {
      d[16 + c * 4] = item.normalMatrix[c].x;
      d[17 + c * 4] = item.normalMatrix[c].y;
      d[18 + c * 4] = item.normalMatrix[c].z;
      d[19 + c * 4] = 0;
    }
  }
  gl::BindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
  size_t bytes = instanceData_.size() * sizeof(float);
  // Grows at least twofold, so a slowly growing scene does not reallocate each frame: from room
  // for 1000 instances (112000 bytes), needing 1001 gives 224000. The buffer never shrinks.
  if (bytes > instanceCapacity_) {
    instanceCapacity_ = std::max(bytes, instanceCapacity_ * 2);
    gl::BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instanceCapacity_), nullptr, GL_STREAM_DRAW);
  }
  if (bytes > 0) gl::BufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), instanceData_.data());

  gl::Enable(GL_DEPTH_TEST);
  // Less-or-equal lets the sky through where depth still holds the cleared value of 1, which a
  // strict less would reject on the far plane.
  gl::DepthFunc(GL_LEQUAL);
  gl::Enable(GL_CULL_FACE);
  gl::CullFace(GL_BACK);
  ++passStamp_;  // each lit shader gets this pass's camera and light when first used in it
  DrawBatches(frame, pass, 0, pass.opaqueBatchCount, false);
  if (frame.sky) {
    const MaterialParams& p = frame.sky->params();
    // After the opaque meshes, on the far plane: only the pixels they left are shaded.
    gl::Enable(GL_DEPTH_TEST);
    gl::DepthFunc(GL_LEQUAL);
    gl::DepthMask(GL_FALSE);
    gl::Disable(GL_BLEND);
    gl::Disable(GL_CULL_FACE);
    gl::UseProgram(sky_.id);
    SetUniform(sky_.Uniform("u_inverseViewProjection"), glm::inverse(pass.viewProjection));
    SetUniform(sky_.Uniform("u_cameraPosition"), pass.cameraPosition);
    SetUniform(sky_.Uniform("u_top"), p.skyTop);
    SetUniform(sky_.Uniform("u_horizon"), p.skyHorizon);
    SetUniform(sky_.Uniform("u_bottom"), p.skyBottom);
    SetUniform(sky_.Uniform("u_exponent"), p.skyExponent);
    gl::BindVertexArray(emptyVao_);
    // No attributes are enabled, so the vertex shader has to work out the three corners from the
    // vertex number.
    gl::DrawArrays(GL_TRIANGLES, 0, 3);
    gl::DepthMask(GL_TRUE);
  }

  if (!pass.blobs.empty()) {
    gl::UseProgram(blob_.id);
    gl::Enable(GL_BLEND);
    gl::BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    gl::DepthMask(GL_FALSE);
    gl::Disable(GL_CULL_FACE);
    gl::Enable(GL_POLYGON_OFFSET_FILL);
    // Negative offsets pull the shadows slightly towards the camera, so they win the depth test
    // against the ground they lie on instead of flickering with it.
    gl::PolygonOffset(-1.0f, -4.0f);
    SetUniform(blob_.Uniform("u_viewProjection"), pass.viewProjection);
    int center = blob_.Uniform("u_center"), radius = blob_.Uniform("u_radius"), strength = blob_.Uniform("u_strength");
    gl::BindVertexArray(emptyVao_);
    for (const BlobShadow& b : pass.blobs) {
      SetUniform(center, b.center);
      if (radius >= 0) gl::Uniform2f(radius, b.radius.x, b.radius.y);
      SetUniform(strength, b.strength);
      gl::DrawArrays(GL_TRIANGLES, 0, 6);
    }
    gl::Disable(GL_POLYGON_OFFSET_FILL);
  }
  DrawBatches(frame, pass, pass.opaqueBatchCount, pass.batches.size(), true);
  // The transparent batches leave depth writes off, so they are turned on again here.
  gl::DepthMask(GL_TRUE);
}

// Blends one colour over the current viewport with a single large triangle, keeping the target's
// alpha. Render passes an edge of 0 for the full tint and a width in pixels for the glow. Size and
// origin are those of the letterboxed picture, in window pixels.
void GlDevice::DrawOverlay(Color color, float edgePixels) {
  gl::Disable(GL_DEPTH_TEST);
  gl::Disable(GL_CULL_FACE);
  gl::Enable(GL_BLEND);
  gl::BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
  gl::UseProgram(overlay_.id);
  SetUniform(overlay_.Uniform("u_color"), color);
  SetUniform(overlay_.Uniform("u_edge"), edgePixels);
  int size = overlay_.Uniform("u_size"), origin = overlay_.Uniform("u_origin");
  if (size >= 0) gl::Uniform2f(size, static_cast<float>(viewWidth_), static_cast<float>(viewHeight_));
  if (origin >= 0) gl::Uniform2f(origin, static_cast<float>(viewX_), static_cast<float>(viewY_));
  gl::BindVertexArray(emptyVao_);
  gl::DrawArrays(GL_TRIANGLES, 0, 3);
}

// Draws the 2-D batches in list order without a depth test, so later ones cover earlier ones. The
// vertices and indices of the whole list are uploaded once, and each batch draws a range of the
// indices.
void GlDevice::DrawInterface(const DrawList2D& ui) {
  if (ui.batches.empty()) return;
  gl::Disable(GL_DEPTH_TEST);
  gl::Disable(GL_CULL_FACE);
  gl::Enable(GL_BLEND);
  gl::BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  // The atlas stays on unit 1 for the whole list, while unit 0 changes with each batch.
  Bind(ui.fontAtlas, 1);
  // Has to come before the index upload, because the element buffer target belongs to the bound
  // vertex array.
  gl::BindVertexArray(uiVao_);
  gl::BindBuffer(GL_ARRAY_BUFFER, uiVbo_);
  size_t vbytes = ui.vertices.size() * sizeof(Vertex2D), ibytes = ui.indices.size() * 4;
  if (vbytes > uiVboCapacity_) {
    uiVboCapacity_ = std::max(vbytes, uiVboCapacity_ * 2);
    gl::BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(uiVboCapacity_), nullptr, GL_STREAM_DRAW);
  }
  if (ibytes > uiIboCapacity_) {
    uiIboCapacity_ = std::max(ibytes, uiIboCapacity_ * 2);
    gl::BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(uiIboCapacity_), nullptr, GL_STREAM_DRAW);
  }
  gl::BufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(vbytes), ui.vertices.data());
  gl::BufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(ibytes), ui.indices.data());
  uint32_t current = 0;
  for (const Batch2D& b : ui.batches) {
    if (b.indexCount == 0) continue;
    const Program& program = UiProgram(b.modes);
    // Compares ids rather than modes, so different modes that fell back to the same program cause
    // no switch.
    if (program.id != current) {
      gl::UseProgram(program.id);
      current = program.id;
      int screen = program.Uniform("u_screenSize");
      if (screen >= 0) gl::Uniform2f(screen, static_cast<float>(viewWidth_), static_cast<float>(viewHeight_));
      int image = program.Uniform("u_image"), font = program.Uniform("u_font");
      if (image >= 0) gl::Uniform1i(image, 0);
      if (font >= 0) gl::Uniform1i(font, 1);
    }
    Bind(b.texture, 0);
    // The last argument is a byte offset into the element buffer: firstIndex 6 gives 24.
    gl::DrawElements(GL_TRIANGLES, static_cast<GLsizei>(b.indexCount), GL_UNSIGNED_INT,
                     reinterpret_cast<void*>(static_cast<size_t>(b.firstIndex) * 4));
  }
  gl::BindVertexArray(0);
  // DrawInterface began by using unit 1, so unit 0 is made active again even if no batch was
  // drawn.
  gl::ActiveTexture(GL_TEXTURE0);
}

// Draws a complete frame and does nothing until Init has succeeded. Offscreen passes go first
// because the main pass and the interface may show their textures. Presenting the result is left
// to the caller.
void GlDevice::Render(const FrameData& frame) {
  if (!ready_) return;
  ReleaseFreed();

  for (size_t i = 0; i < frame.offscreenCount; ++i) {
    const RenderPass& pass = frame.offscreen[i];
    RenderTexture* target = pass.target;
    if (!target) continue;
    TextureGpu& t = TextureSlot(*target);
    if (!t.fbo || t.width != target->width() || t.height != target->height()) {
      // Gives the texture storage of the right size, which the framebuffer needs before it can be
      // complete.
      Bind(target, 0);
      if (!t.fbo) gl::GenFramebuffers(1, &t.fbo);
      gl::BindFramebuffer(GL_FRAMEBUFFER, t.fbo);
      gl::FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.texture, 0);
      if (target->depthBits() > 0) {
        if (!t.depth) gl::GenRenderbuffers(1, &t.depth);
        gl::BindRenderbuffer(GL_RENDERBUFFER, t.depth);
        // Depth requests above 16 bits get 24, the rest 16. A target with 0 depth bits gets no
        // depth buffer, and its draws then pass the depth test regardless.
        gl::RenderbufferStorage(GL_RENDERBUFFER, target->depthBits() > 16 ? GL_DEPTH_COMPONENT24 : GL_DEPTH_COMPONENT16,
                                target->width(), target->height());
        gl::FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, t.depth);
      }
      if (gl::CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        ENG_LOG_WARN("GlDevice: render texture %s cannot be drawn into", target->name.c_str());
    }
    gl::BindFramebuffer(GL_FRAMEBUFFER, t.fbo);
    // Last frame's interface may have left this very texture bound (a panel showing it).
    Bind(nullptr, 0);
    Bind(nullptr, 1);
    DrawPass(frame, pass, 0, 0, target->width(), target->height());
    // Copies the picture to the CPU while its framebuffer is still bound, which makes the CPU wait
    // for the GPU. Rows arrive bottom first, and pixels must have room for 4 bytes per pixel.
    gl::ReadPixels(0, 0, target->width(), target->height(), GL_RGBA, GL_UNSIGNED_BYTE, target->pixels.data());
    target->NoteRendered();
  }

  gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
  // Bars around the letterboxed picture.
  gl::Disable(GL_SCISSOR_TEST);
  // With the scissor off, the clear covers the whole drawable, so no leftovers show in the bars.
  gl::Viewport(0, 0, drawableWidth_, drawableHeight_);
  gl::ClearColor(0, 0, 0, 1);
  gl::Clear(GL_COLOR_BUFFER_BIT);
  // A 499 x 1080 view at scale 0.5 gives 250 x 540, as 249.5 rounds up.
  const int sceneWidth = std::max(1, static_cast<int>(std::lround(viewWidth_ * renderScale_)));
  const int sceneHeight = std::max(1, static_cast<int>(std::lround(viewHeight_ * renderScale_)));
  if (renderScale_ < 1 && PrepareSceneTarget(sceneWidth, sceneHeight)) {
    // The 3-D view at fewer pixels (a software rasteriser's cost is per pixel), stretched with filtering.
    gl::BindFramebuffer(GL_FRAMEBUFFER, sceneFbo_);
    DrawPass(frame, frame.main, 0, 0, sceneWidth, sceneHeight);
    gl::Disable(GL_SCISSOR_TEST);
    // Rebinds just the draw side; the scene target stays bound for reading and becomes the source
    // of the blit. The scissor was turned off before this because it would clip the blit as well.
    gl::BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    gl::BlitFramebuffer(0, 0, sceneWidth, sceneHeight, viewX_, viewY_, viewX_ + viewWidth_, viewY_ + viewHeight_,
                        GL_COLOR_BUFFER_BIT, GL_LINEAR);
    gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
    // DrawPass left the viewport and scissor at the scaled size, and the overlays and interface
    // need the real picture area.
    gl::Viewport(viewX_, viewY_, viewWidth_, viewHeight_);
    gl::Scissor(viewX_, viewY_, viewWidth_, viewHeight_);
    gl::Enable(GL_SCISSOR_TEST);
  } else {
    DrawPass(frame, frame.main, viewX_, viewY_, viewWidth_, viewHeight_);
  }
  // The tint goes between the 3-D view and the interface, so the interface keeps its own colours.
  if (frame.colouriseOn && frame.colourise.a > 0) {
    Color c = frame.colourise;
    DrawOverlay(Color{c.r, c.g, c.b, std::min(c.a, 1.0f)}, 0);
  }
  DrawInterface(frame.ui);
  // The glow lies on top of the interface. Its width follows the shorter side: for a 499 x 1080
  // view it is about 17.5 pixels.
  if (frame.edgeGlow.a > 0)
    DrawOverlay(frame.edgeGlow, 0.035f * static_cast<float>(std::min(viewWidth_, viewHeight_)));
  gl::Disable(GL_SCISSOR_TEST);
}

// Returns the letterboxed picture as RGBA with the top row first. It reads the window's
// framebuffer, so it must run after Render and before the buffers are swapped, when the contents
// become undefined.
void GlDevice::ReadViewport(std::vector<uint8_t>& rgba, int& width, int& height) {
  width = viewWidth_;
  height = viewHeight_;
  std::vector<uint8_t> raw(static_cast<size_t>(width) * height * 4);
  gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
  gl::ReadPixels(viewX_, viewY_, width, height, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
  rgba.resize(raw.size());
  size_t row = static_cast<size_t>(width) * 4;
  // GL delivers the bottom row first, so rows are copied in reverse: with a height of 4, output
  // row 0 comes from raw row 3.
  for (int y = 0; y < height; ++y)
    std::memcpy(&rgba[static_cast<size_t>(y) * row], &raw[static_cast<size_t>(height - 1 - y) * row], row);
}

}  // namespace eng
