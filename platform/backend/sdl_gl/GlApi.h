// The OpenGL functions the renderer uses, loaded through SDL once a context exists (no GL loader library).
// Only calls shared by OpenGL 3.3 core and OpenGL ES 3.0 / WebGL2 appear here.
#pragma once
#include <GL/glcorearb.h>

namespace eng::gl {

// A single table from which declarations are generated: X is a macro supplied at the point of use
// and applied once to each entry. An entry pairs the function pointer type from glcorearb.h with
// the GL name minus its gl prefix, so glClear is called as gl::Clear. A new GL function needs one
// more entry here, and the declarations made from the table follow by themselves. Each line but
// the last must end in a backslash with nothing after it, or the table is cut short.
#define CRADLE_GL_FUNCTIONS(X)                                                                             \
  X(PFNGLGETSTRINGPROC, GetString) X(PFNGLGETINTEGERVPROC, GetIntegerv) X(PFNGLGETERRORPROC, GetError)     \
  X(PFNGLVIEWPORTPROC, Viewport) X(PFNGLSCISSORPROC, Scissor) X(PFNGLENABLEPROC, Enable)                   \
  X(PFNGLDISABLEPROC, Disable) X(PFNGLCLEARCOLORPROC, ClearColor) X(PFNGLCLEARPROC, Clear)                 \
  X(PFNGLDEPTHMASKPROC, DepthMask) X(PFNGLDEPTHFUNCPROC, DepthFunc) X(PFNGLBLENDFUNCSEPARATEPROC, BlendFuncSeparate) \
  X(PFNGLCULLFACEPROC, CullFace) X(PFNGLFRONTFACEPROC, FrontFace) X(PFNGLPOLYGONOFFSETPROC, PolygonOffset) \
  X(PFNGLGENBUFFERSPROC, GenBuffers) X(PFNGLDELETEBUFFERSPROC, DeleteBuffers) X(PFNGLBINDBUFFERPROC, BindBuffer) \
  X(PFNGLBUFFERDATAPROC, BufferData) X(PFNGLBUFFERSUBDATAPROC, BufferSubData)                              \
  X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays) X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays)          \
  X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray) X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray) \
  X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer) X(PFNGLVERTEXATTRIBDIVISORPROC, VertexAttribDivisor) \
  X(PFNGLDRAWELEMENTSPROC, DrawElements) X(PFNGLDRAWELEMENTSINSTANCEDPROC, DrawElementsInstanced)          \
  X(PFNGLDRAWARRAYSPROC, DrawArrays) X(PFNGLCREATESHADERPROC, CreateShader) X(PFNGLSHADERSOURCEPROC, ShaderSource) \
  X(PFNGLCOMPILESHADERPROC, CompileShader) X(PFNGLGETSHADERIVPROC, GetShaderiv)                           \
  X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog) X(PFNGLCREATEPROGRAMPROC, CreateProgram)                 \
  X(PFNGLATTACHSHADERPROC, AttachShader) X(PFNGLLINKPROGRAMPROC, LinkProgram) X(PFNGLGETPROGRAMIVPROC, GetProgramiv) \
  X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog) X(PFNGLDELETESHADERPROC, DeleteShader)                 \
  X(PFNGLDELETEPROGRAMPROC, DeleteProgram) X(PFNGLUSEPROGRAMPROC, UseProgram)                             \
  X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation) X(PFNGLUNIFORM1IPROC, Uniform1i)                     \
  X(PFNGLUNIFORM1FPROC, Uniform1f) X(PFNGLUNIFORM2FPROC, Uniform2f) X(PFNGLUNIFORM3FPROC, Uniform3f)      \
  X(PFNGLUNIFORM4FPROC, Uniform4f) X(PFNGLUNIFORMMATRIX4FVPROC, UniformMatrix4fv)                         \
  X(PFNGLGENTEXTURESPROC, GenTextures) X(PFNGLDELETETEXTURESPROC, DeleteTextures) X(PFNGLBINDTEXTUREPROC, BindTexture) \
  X(PFNGLACTIVETEXTUREPROC, ActiveTexture) X(PFNGLTEXIMAGE2DPROC, TexImage2D) X(PFNGLTEXPARAMETERIPROC, TexParameteri) \
  X(PFNGLPIXELSTOREIPROC, PixelStorei) X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers)                       \
  X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers) X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer)          \
  X(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D) X(PFNGLGENRENDERBUFFERSPROC, GenRenderbuffers)    \
  X(PFNGLDELETERENDERBUFFERSPROC, DeleteRenderbuffers) X(PFNGLBINDRENDERBUFFERPROC, BindRenderbuffer)      \
  X(PFNGLRENDERBUFFERSTORAGEPROC, RenderbufferStorage) X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, FramebufferRenderbuffer) \
  X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, CheckFramebufferStatus) X(PFNGLREADPIXELSPROC, ReadPixels)           \
  X(PFNGLFINISHPROC, Finish) X(PFNGLBLITFRAMEBUFFERPROC, BlitFramebuffer)

// Turns one entry into a declaration: X(PFNGLCLEARPROC, Clear) becomes an extern variable Clear of
// type PFNGLCLEARPROC. Being extern it reserves no storage, so the header can be included in
// several source files, while each pointer still needs exactly one definition in one of them.
#define CRADLE_GL_DECLARE(type, name) extern type name;
// These are variables holding pointers, not functions, so a call made before Load has filled them
// goes through an unset pointer. Load in turn needs a current context, which fixes the order:
// context, then Load, then the other calls.
CRADLE_GL_FUNCTIONS(CRADLE_GL_DECLARE)
#undef CRADLE_GL_DECLARE

/// Loads every function through SDL_GL_GetProcAddress; false naming the first missing one in `missing`.
bool Load(const char*& missing);

}  // namespace eng::gl
