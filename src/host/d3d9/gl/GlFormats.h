#pragma once
// Direct3D 9 formats, vertex element types and state values as OpenGL takes them.
#include <epoxy/gl.h>

#include "host/d3d9/D3D9Types.h"

namespace host::d3d9::gl {

struct GlFormat {
    GLenum internal = 0;     // 0: the format has no GL texture
    GLenum format = 0, type = 0;
    bool compressed = false;
    bool depth = false, stencil = false;
    GLint swizzle[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
    uint32_t texelBytes = 0;  // uncompressed formats
};
GlFormat FormatOf(D3DFORMAT format);

struct GlVertexType {
    GLint size = 0;  // 0: no such type
    GLenum type = 0;
    GLboolean normalised = GL_FALSE;
};
GlVertexType VertexTypeOf(uint32_t declType);

GLenum PrimitiveOf(D3DPRIMITIVETYPE type);
GLenum CompareOf(DWORD d3dCompare);
GLenum BlendOf(DWORD d3dBlend, bool alpha);
GLenum BlendOpOf(DWORD d3dBlendOp);
GLenum StencilOpOf(DWORD d3dStencilOp);
GLenum AddressOf(DWORD d3dAddress);

} // namespace host::d3d9::gl
