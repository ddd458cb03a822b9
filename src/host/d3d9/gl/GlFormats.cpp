// The tables of the GL device: texel formats (with the swizzles that give Direct3D's channel
// defaults), vertex element types, primitives and state values.
#include "host/d3d9/gl/GlFormats.h"

namespace host::d3d9::gl {

namespace {

// Translates Direct3D's numbering of formats, vertex types, primitives and render state values
// into GL's. The functions are pure lookups with no shared state, so they can be called in any
// order. FormatOf assembles its answers from the three small builders here, while the others
// return a value straight from a switch or table. Input without an entry raises no error: the
// format and vertex type lookups return a default-made struct, and the state lookups fall back to
// a usable GL value.
GlFormat Plain(GLenum internal, GLenum format, GLenum type, uint32_t bytes) {
    GlFormat f;
    f.internal = internal;
    f.format = format;
    f.type = type;
    f.texelBytes = bytes;
    return f;
}

// Each argument names the stored channel, or the constant 0 or 1, that the shader sees in that
// position. It works on a copy, so it can wrap Plain in a single expression.
GlFormat Swizzled(GlFormat f, GLint r, GLint g, GLint b, GLint a) {
    f.swizzle[0] = r;
    f.swizzle[1] = g;
    f.swizzle[2] = b;
    f.swizzle[3] = a;
    return f;
}

// Format, type and texel size keep their defaults, because GL's compressed uploads take a byte
// count in place of a pixel format and type.
GlFormat Compressed(GLenum internal) {
    GlFormat f;
    f.internal = internal;
    f.compressed = true;
    return f;
}

} // namespace

// Direct3D names the packed formats from the highest bit down, while GL's _REV types put the first
// listed component in the lowest bits. This is why A2R10G10B10 pairs with GL_BGRA and A2B10G10R10
// with GL_RGBA.
GlFormat FormatOf(D3DFORMAT format) {
    switch (format) {
    // A8R8G8B8 is B, G, R, A in memory: GL's BGRA bytes.
    case D3DFMT_A8R8G8B8: return Plain(GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4);
    // The X byte may hold anything, so alpha is swizzled to 1 instead of being read from the
    // texture.
    case D3DFMT_X8R8G8B8: return Swizzled(Plain(GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4), GL_RED, GL_GREEN, GL_BLUE, GL_ONE);
    case D3DFMT_A8B8G8R8: return Plain(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4);
    case D3DFMT_X8B8G8R8: return Swizzled(Plain(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4), GL_RED, GL_GREEN, GL_BLUE, GL_ONE);
    case D3DFMT_R8G8B8: return Plain(GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE, 3);
    // This packed type is not reversed: the first component sits in the high bits, which is where
    // Direct3D keeps red, so plain GL_RGB fits.
    case D3DFMT_R5G6B5: return Plain(GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2);
    case D3DFMT_X1R5G5B5:
        // Blue is in bits 0 to 4, green in 5 to 9, red in 10 to 14: 0x7C00 is full red. Its top
        // bit is 0, which would read as transparent without the swizzle.
        return Swizzled(Plain(GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2), GL_RED, GL_GREEN, GL_BLUE, GL_ONE);
    case D3DFMT_A1R5G5B5: return Plain(GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2);
    // Blue takes the lowest four bits and alpha the highest, so 0xF00F is opaque blue.
    case D3DFMT_A4R4G4B4: return Plain(GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 2);
    case D3DFMT_A2R10G10B10: return Plain(GL_RGB10_A2, GL_BGRA, GL_UNSIGNED_INT_2_10_10_10_REV, 4);
    case D3DFMT_A2B10G10R10: return Plain(GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, 4);
    case D3DFMT_G16R16: return Swizzled(Plain(GL_RG16, GL_RG, GL_UNSIGNED_SHORT, 4), GL_RED, GL_GREEN, GL_ONE, GL_ONE);
    case D3DFMT_A16B16G16R16: return Plain(GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT, 8);
    // Luminance replicates into red, green and blue; a missing alpha reads 1, missing colour 0.
    case D3DFMT_L8: return Swizzled(Plain(GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1), GL_RED, GL_RED, GL_RED, GL_ONE);
    // Luminance is the low byte and arrives as GL's red; alpha is the high byte and arrives as
    // green, hence GL_GREEN in the alpha position.
    case D3DFMT_A8L8: return Swizzled(Plain(GL_RG8, GL_RG, GL_UNSIGNED_BYTE, 2), GL_RED, GL_RED, GL_RED, GL_GREEN);
    case D3DFMT_A8: return Swizzled(Plain(GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1), GL_ZERO, GL_ZERO, GL_ZERO, GL_RED);
    // Float formats: missing channels read 1.
    case D3DFMT_R16F: return Swizzled(Plain(GL_R16F, GL_RED, GL_HALF_FLOAT, 2), GL_RED, GL_ONE, GL_ONE, GL_ONE);
    case D3DFMT_G16R16F: return Swizzled(Plain(GL_RG16F, GL_RG, GL_HALF_FLOAT, 4), GL_RED, GL_GREEN, GL_ONE, GL_ONE);
    case D3DFMT_A16B16G16R16F: return Plain(GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, 8);
    case D3DFMT_R32F: return Swizzled(Plain(GL_R32F, GL_RED, GL_FLOAT, 4), GL_RED, GL_ONE, GL_ONE, GL_ONE);
    case D3DFMT_G32R32F: return Swizzled(Plain(GL_RG32F, GL_RG, GL_FLOAT, 8), GL_RED, GL_GREEN, GL_ONE, GL_ONE);
    case D3DFMT_A32B32G32R32F: return Plain(GL_RGBA32F, GL_RGBA, GL_FLOAT, 16);
    // The RGBA variant is needed for DXT1's one-bit alpha; the RGB variant would show the
    // transparent texels as opaque black.
    case D3DFMT_DXT1: return Compressed(GL_COMPRESSED_RGBA_S3TC_DXT1_EXT);
    // DXT2 has the same block layout as DXT3, and DXT4 the same as DXT5. They differ only in the
    // colour being premultiplied by alpha, and the texels are passed on as stored.
    case D3DFMT_DXT2:
    case D3DFMT_DXT3: return Compressed(GL_COMPRESSED_RGBA_S3TC_DXT3_EXT);
    case D3DFMT_DXT4:
    case D3DFMT_DXT5: return Compressed(GL_COMPRESSED_RGBA_S3TC_DXT5_EXT);
    case D3DFMT_D16:
    case D3DFMT_D16_LOCKABLE: {
        GlFormat f = Plain(GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, 2);
        f.depth = true;
        return f;
    }
    case D3DFMT_D32: {
        // The depth values of this format are floats on the GL side, unlike the 16-bit and 24-bit
        // cases, which use normalized integers.
        GlFormat f = Plain(GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, 4);
        f.depth = true;
        return f;
    }
    case D3DFMT_D24S8:
    case D3DFMT_D24X8: {
        // The type keeps depth in the upper 24 bits and stencil in the low 8. D24X8 shares the
        // entry, so it is marked as having stencil too.
        GlFormat f = Plain(GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 4);
        f.depth = true;
        f.stencil = true;
        return f;
    }
    default: return GlFormat{};
    }
}

// The fields are component count, component type and whether integers are normalized. Without
// normalization a byte of 200 reaches a float attribute as 200.0; the N types scale it to 200 /
// 255, about 0.78.
GlVertexType VertexTypeOf(uint32_t declType) {
    switch (declType) {
    case D3DDECLTYPE_FLOAT1: return {1, GL_FLOAT, GL_FALSE};
    case D3DDECLTYPE_FLOAT2: return {2, GL_FLOAT, GL_FALSE};
    case D3DDECLTYPE_FLOAT3: return {3, GL_FLOAT, GL_FALSE};
    case D3DDECLTYPE_FLOAT4: return {4, GL_FLOAT, GL_FALSE};
    // A D3DCOLOR is B, G, R, A in memory and reaches the shader as (r, g, b, a).
    case D3DDECLTYPE_D3DCOLOR: return {GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE};
    case D3DDECLTYPE_UBYTE4: return {4, GL_UNSIGNED_BYTE, GL_FALSE};
    case D3DDECLTYPE_SHORT2: return {2, GL_SHORT, GL_FALSE};
    case D3DDECLTYPE_SHORT4: return {4, GL_SHORT, GL_FALSE};
    case D3DDECLTYPE_UBYTE4N: return {4, GL_UNSIGNED_BYTE, GL_TRUE};
    case D3DDECLTYPE_SHORT2N: return {2, GL_SHORT, GL_TRUE};
    case D3DDECLTYPE_SHORT4N: return {4, GL_SHORT, GL_TRUE};
    case D3DDECLTYPE_USHORT2N: return {2, GL_UNSIGNED_SHORT, GL_TRUE};
    case D3DDECLTYPE_USHORT4N: return {4, GL_UNSIGNED_SHORT, GL_TRUE};
    // GL takes the packed types only as four components; the 2-bit w is then read as well.
    case D3DDECLTYPE_UDEC3: return {4, GL_UNSIGNED_INT_2_10_10_10_REV, GL_FALSE};
    case D3DDECLTYPE_DEC3N: return {4, GL_INT_2_10_10_10_REV, GL_TRUE};
    case D3DDECLTYPE_FLOAT16_2: return {2, GL_HALF_FLOAT, GL_FALSE};
    case D3DDECLTYPE_FLOAT16_4: return {4, GL_HALF_FLOAT, GL_FALSE};
    default: return {};
    }
}

GLenum PrimitiveOf(D3DPRIMITIVETYPE type) {
    switch (type) {
    case D3DPT_POINTLIST: return GL_POINTS;
    case D3DPT_LINELIST: return GL_LINES;
    case D3DPT_LINESTRIP: return GL_LINE_STRIP;
    case D3DPT_TRIANGLELIST: return GL_TRIANGLES;
    case D3DPT_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
    case D3DPT_TRIANGLEFAN: return GL_TRIANGLE_FAN;
    }
    // Reached only by a value outside the enumeration. The switch has no default, which lets a
    // compiler warn about an enumerator left out.
    return GL_TRIANGLES;
}

// Direct3D's comparisons run from 1 to 8; slot 0 only fills the table so that the value can index
// it directly. DWORD is unsigned, so one upper bound check is enough.
GLenum CompareOf(DWORD c) {
    static const GLenum kTable[] = {GL_NEVER,   GL_NEVER,    GL_LESS,   GL_EQUAL, GL_LEQUAL,
                                    GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    return c < 9 ? kTable[c] : GL_ALWAYS;
}

// Only the two constant factors depend on `alpha`. Values without a case, such as 0, give GL_ONE.
GLenum BlendOf(DWORD b, bool alpha) {
    switch (b) {
    case 1: return GL_ZERO;
    case 2: return GL_ONE;
    case 3: return GL_SRC_COLOR;
    case 4: return GL_ONE_MINUS_SRC_COLOR;
    case 5: return GL_SRC_ALPHA;
    case 6: return GL_ONE_MINUS_SRC_ALPHA;
    case 7: return GL_DST_ALPHA;
    case 8: return GL_ONE_MINUS_DST_ALPHA;
    case 9: return GL_DST_COLOR;
    case 10: return GL_ONE_MINUS_DST_COLOR;
    case 11: return GL_SRC_ALPHA_SATURATE;
    case 14: return alpha ? GL_CONSTANT_ALPHA : GL_CONSTANT_COLOR;
    case 15: return alpha ? GL_ONE_MINUS_CONSTANT_ALPHA : GL_ONE_MINUS_CONSTANT_COLOR;
    default: return GL_ONE;
    }
}

// The operand order agrees in both APIs: 2 is source minus destination and 3 is destination minus
// source. With 0.75 and 0.25 that makes 0.5 and -0.5, the latter stored as 0 in an unsigned
// normalized target.
GLenum BlendOpOf(DWORD op) {
    switch (op) {
    case 2: return GL_FUNC_SUBTRACT;
    case 3: return GL_FUNC_REVERSE_SUBTRACT;
    case 4: return GL_MIN;
    case 5: return GL_MAX;
    default: return GL_FUNC_ADD;
    }
}

GLenum StencilOpOf(DWORD op) {
    // Codes 4 and 5 saturate, 7 and 8 wrap. An 8-bit stencil value of 255 stays 255 under code 4
    // and becomes 0 under code 7.
    static const GLenum kTable[] = {GL_KEEP, GL_KEEP,      GL_ZERO, GL_REPLACE, GL_INCR,
                                    GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
    return op < 9 ? kTable[op] : GL_KEEP;
}

// Code 5 mirrors once around zero and then clamps: -0.25 samples at 0.25, while 1.5 and -1.5 both
// sample the edge. Wrap, which is 1, has no case of its own and is served by the default.
GLenum AddressOf(DWORD a) {
    switch (a) {
    case 2: return GL_MIRRORED_REPEAT;
    case 3: return GL_CLAMP_TO_EDGE;
    case 4: return GL_CLAMP_TO_BORDER;
    case 5: return GL_MIRROR_CLAMP_TO_EDGE;
    default: return GL_REPEAT;
    }
}

} // namespace host::d3d9::gl
