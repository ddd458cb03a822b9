#pragma once
// A small offscreen OpenGL 3.3 core context for the shader tests: EGL on Mesa's surfaceless
// platform (the software rasteriser where there is no graphics card), a float render target of a
// few pixels, and the GL calls the tests make, loaded through eglGetProcAddress.
#include <GL/glcorearb.h>

#include <string>
#include <vector>

#include "host/d3d9/gl/ShaderTranslator.h"

namespace glshadertest {

struct GlFunctions {
#define NR_GL_FUNCTIONS(X)                                                                                 \
    X(PFNGLGETSTRINGPROC, GetString)                                                                       \
    X(PFNGLGETERRORPROC, GetError)                                                                         \
    X(PFNGLCREATESHADERPROC, CreateShader)                                                                 \
    X(PFNGLSHADERSOURCEPROC, ShaderSource)                                                                 \
    X(PFNGLCOMPILESHADERPROC, CompileShader)                                                               \
    X(PFNGLGETSHADERIVPROC, GetShaderiv)                                                                   \
    X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog)                                                         \
    X(PFNGLDELETESHADERPROC, DeleteShader)                                                                 \
    X(PFNGLCREATEPROGRAMPROC, CreateProgram)                                                               \
    X(PFNGLATTACHSHADERPROC, AttachShader)                                                                 \
    X(PFNGLLINKPROGRAMPROC, LinkProgram)                                                                   \
    X(PFNGLGETPROGRAMIVPROC, GetProgramiv)                                                                 \
    X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog)                                                       \
    X(PFNGLDELETEPROGRAMPROC, DeleteProgram)                                                               \
    X(PFNGLUSEPROGRAMPROC, UseProgram)                                                                     \
    X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation)                                                     \
    X(PFNGLUNIFORM4FVPROC, Uniform4fv)                                                                     \
    X(PFNGLUNIFORM4IVPROC, Uniform4iv)                                                                     \
    X(PFNGLUNIFORM1IVPROC, Uniform1iv)                                                                     \
    X(PFNGLUNIFORM1IPROC, Uniform1i)                                                                       \
    X(PFNGLUNIFORM1FPROC, Uniform1f)                                                                       \
    X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays)                                                           \
    X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray)                                                           \
    X(PFNGLGENBUFFERSPROC, GenBuffers)                                                                     \
    X(PFNGLBINDBUFFERPROC, BindBuffer)                                                                     \
    X(PFNGLBUFFERDATAPROC, BufferData)                                                                     \
    X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer)                                                   \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray)                                           \
    X(PFNGLDISABLEVERTEXATTRIBARRAYPROC, DisableVertexAttribArray)                                         \
    X(PFNGLVERTEXATTRIB4FPROC, VertexAttrib4f)                                                             \
    X(PFNGLDRAWARRAYSPROC, DrawArrays)                                                                     \
    X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers)                                                           \
    X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer)                                                           \
    X(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D)                                                 \
    X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, CheckFramebufferStatus)                                             \
    X(PFNGLGENTEXTURESPROC, GenTextures)                                                                   \
    X(PFNGLDELETETEXTURESPROC, DeleteTextures)                                                             \
    X(PFNGLBINDTEXTUREPROC, BindTexture)                                                                   \
    X(PFNGLACTIVETEXTUREPROC, ActiveTexture)                                                               \
    X(PFNGLTEXIMAGE2DPROC, TexImage2D)                                                                     \
    X(PFNGLTEXIMAGE3DPROC, TexImage3D)                                                                     \
    X(PFNGLTEXPARAMETERIPROC, TexParameteri)                                                               \
    X(PFNGLVIEWPORTPROC, Viewport)                                                                         \
    X(PFNGLCLEARCOLORPROC, ClearColor)                                                                     \
    X(PFNGLCLEARPROC, Clear)                                                                               \
    X(PFNGLREADPIXELSPROC, ReadPixels)                                                                     \
    X(PFNGLDRAWBUFFERSPROC, DrawBuffers)                                                                   \
    X(PFNGLENABLEPROC, Enable)                                                                             \
    X(PFNGLDISABLEPROC, Disable)                                                                           \
    X(PFNGLDEPTHFUNCPROC, DepthFunc)                                                                       \
    X(PFNGLCLEARDEPTHPROC, ClearDepth)                                                                     \
    X(PFNGLREADBUFFERPROC, ReadBuffer)
#define NR_GL_DECLARE(type, name) type name = nullptr;
    NR_GL_FUNCTIONS(NR_GL_DECLARE)
#undef NR_GL_DECLARE
};

// The process's one context, made on first use; null with a message when there is none.
GlFunctions* Gl(std::string* error = nullptr);

// The compiled and linked program of a vertex and a fragment shader; 0 with the logs in `error`.
GLuint LinkProgram(const std::string& vertex, const std::string& fragment, std::string& error);

// A render target of width x height RGBA32F pixels (and a depth buffer), bound for drawing.
struct FloatTarget {
    int width = 1, height = 1;
    GLuint framebuffer = 0, colour[4] = {0, 0, 0, 0}, depth = 0;
};
FloatTarget& Target(int width, int height);

// Draws a triangle pair covering the whole target with `program` (attribute 0 = the clip-space
// position, 1..3 = the per-vertex values given, 4 of each per corner) and reads attachment
// `attachment` back, rows from the bottom.
std::vector<float> DrawAndRead(GLuint program, int width, int height, int attachment = 0,
                               const std::vector<std::vector<float>>& attributes = {});

// Assembles both shader texts, translates them and links the program; 0 with the message in
// `error` (the assembler's, the translator's or GL's with the GLSL). With `fixed` the pixel
// shader is its variant with those epilogue states fixed.
GLuint BuildProgram(const std::string& vertexAsm, const std::string& pixelAsm, std::string& error,
                    const host::d3d9::gl::PixelEpilogueStates* fixed = nullptr);

// Sets uniform `name` (e.g. "pc[3]") of the bound program when the program has it.
void SetVec4(GLuint program, const std::string& name, const float value[4]);
void SetIVec4(GLuint program, const std::string& name, const int value[4]);
void SetInt(GLuint program, const std::string& name, int value);
void SetFloat(GLuint program, const std::string& name, float value);

} // namespace glshadertest
