// The GL device's drawing side: resources mirrored into GL, states applied per draw, draws,
// clears, copies, read-backs, queries and presents.
#include "host/d3d9/gl/GlDrawing.h"

#include <algorithm>
#include <cctype>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

#include "host/d3d9/D3DX9.h"
#include "host/d3d9/gl/GlFixedFunction.h"

namespace host::d3d9::gl {

namespace {

// Guards the two strings below, which any thread that starts a device or skips a draw may write
// while another reads them. The three counters are atomics, so they are raised and read without
// this lock.
std::mutex gReportLock;
std::string gLastDescription;
std::string gLastSkip;
std::atomic<uint64_t> gPresents{0};
std::atomic<uint64_t> gPictures{0};
std::atomic<uint64_t> gSkipped{0};

// Folds the bytes one at a time, xor then multiply, so their order counts as well as their values.
// The seed goes into the start value: CodeOf passes 1 for vertex and 2 for pixel code, which keeps
// the two stages' entries apart in the one map they share.
uint64_t HashBytes(const uint8_t* data, size_t size, uint64_t seed) {
    uint64_t h = 1469598103934665603ull ^ seed;
    for (size_t i = 0; i < size; ++i) {
        h ^= data[i];
        h *= 1099511628211ull;
    }
    return h;
}

// Declared ahead because ApplyStates calls it, while its definition stands further down, after
// ApplyStates.
void GiveConstants(GLint base, const std::vector<GLint>& at, std::vector<float>& last, const float* now, size_t registers);

float AsFloat(DWORD bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// D3DCOLOR packs alpha, red, green and blue from the high byte down, while GL takes red first. For
// example 0xFF804000 becomes 0.502, 0.251, 0.0 and alpha 1.0.
void ColourOf(D3DCOLOR c, float out[4]) {
    out[0] = float((c >> 16) & 0xFF) / 255.0f;
    out[1] = float((c >> 8) & 0xFF) / 255.0f;
    out[2] = float(c & 0xFF) / 255.0f;
    out[3] = float((c >> 24) & 0xFF) / 255.0f;
}

// Gives the shader's name, or 0 with the compiler's log in `error`. A refused shader object is
// deleted here, so a caller that gets 0 has nothing to release. `error` is written without a test
// and must point to a string.
GLuint Compile(GLenum stage, const std::string& source, std::string* error) {
    GLuint shader = glCreateShader(stage);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetShaderInfoLog(shader, sizeof log - 1, nullptr, log);
        *error = std::string("GLSL compile: ") + log;
        // NR_GL_SHADER_SOURCES=1 prints the refused source with its line numbers.
        if (const char* dump = std::getenv("NR_GL_SHADER_SOURCES"); dump && *dump == '1') {
            int line = 1;
            std::fprintf(stderr, "%4d: ", line);
            for (char ch : source) {
                std::fputc(ch, stderr);
                if (ch == '\n') std::fprintf(stderr, "%4d: ", ++line);
            }
            std::fputc('\n', stderr);
        }
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// The pixel epilogue's states of a draw with the device's states: the alpha test unless it is off
// or always passes; fog, set off for shader model 3 pixel shaders: table fog on the pixel's depth
// when D3DRS_FOGTABLEMODE chooses it, else the vertex stage's factor where the vertex stage
// writes one; the sRGB write; the sRGB decoding of the samplers the pixel shader reads.
PixelEpilogueStates EpilogueStatesOf(null::Device& device, const GlShaderCode* vertex, const GlShaderCode* pixel) {
    const DWORD* rs = device.RenderStates();
    PixelEpilogueStates e;
    e.alphaTest = rs[D3DRS_ALPHATESTENABLE] && rs[D3DRS_ALPHAFUNC] != 8;  // D3DCMP_ALWAYS passes all
    const bool pixel30 = pixel && pixel->glsl.major >= 3;
    // Shader model 3 pixel shaders compute fog themselves, so blending it again in the epilogue
    // would fog the pixel twice.
    const bool fogOn = rs[D3DRS_FOGENABLE] && !pixel30;
    // Table fog takes precedence over the vertex factor. With fog on and table mode 3 (linear),
    // fogMode is 3 and fogVertex stays false; with table mode 0 and a vertex stage that writes
    // fog, fogMode is 0 and fogVertex is true. A mode above 3 counts as none.
    e.fogMode = fogOn && rs[D3DRS_FOGTABLEMODE] <= 3 ? uint32_t(rs[D3DRS_FOGTABLEMODE]) : 0;
    e.fogVertex = fogOn && e.fogMode == 0 && vertex && vertex->glsl.writesFog;
    e.srgbWrite = rs[D3DRS_SRGBWRITEENABLE] != 0;
    // One bit per sampler that the shader really reads: samplers 0 and 2 with the sRGB state set
    // give 5. States left on unread samplers are ignored, so they do not lead to further shader
    // variants of the same code.
    if (pixel)
        for (const SamplerUse& s : pixel->glsl.samplers)
            if (s.index < kPixelSamplers && s.index < 16 && device.SamplerStates(int(s.index))[D3DSAMP_SRGBTEXTURE])
                e.srgbTextures |= 1u << s.index;
    return e;
}

} // namespace

// Deleting GL names needs a current context, so the destructor takes a hold like every other entry
// point and deletes nothing when it gets none. Textures, buffers, programs, shaders and samplers
// are shared between the two contexts; framebuffers, vertex arrays and queries belong to the one
// that made them.
GlDrawing::~GlDrawing() {
    const Call held(*this, "the device's release");
    if (!held) return;
    // Shared objects go from either context; the other context's own go with the context.
    for (auto& [object, texture] : mTextures) glDeleteTextures(1, &texture.name);
    for (auto& [object, buffer] : mBuffers) glDeleteBuffers(1, &buffer.name);
    for (auto& [object, query] : mQueries)
        if (query.context == mAt) glDeleteQueries(1, &query.name);
    for (auto& [key, program] : mPrograms)
        if (program.name) glDeleteProgram(program.name);
    // A pixel shader may have been compiled several times, once for each set of epilogue states
    // met. A variant whose compilation failed is kept as 0 and is passed over.
    const auto deleteCode = [](GlShaderCode& code) {
        if (code.name) glDeleteShader(code.name);
        for (auto& [key, variant] : code.variants)
            if (variant) glDeleteShader(variant);
    };
    for (auto& [hash, code] : mCode) deleteCode(*code);
    if (mFixedPixel) deleteCode(*mFixedPixel);
    if (mFixedVertex && mFixedVertex->name) glDeleteShader(mFixedVertex->name);
    // These are the names of the context now held. The framebuffers and vertex arrays in the other
    // entry of mLocals mean nothing here: the same numbers could name different objects of this
    // context.
    GlLocal& local = Local();
    for (auto& [key, fbo] : local.framebuffers) glDeleteFramebuffers(1, &fbo);
    glDeleteFramebuffers(1, &local.readFbo);
    glDeleteFramebuffers(1, &local.drawFbo);
    glDeleteBuffers(1, &local.userVertices);
    glDeleteBuffers(1, &local.userIndices);
    glDeleteSamplers(kSamplerSlots, mSamplers);
    glDeleteVertexArrays(1, &local.vao);
    for (GLuint show : mShowProgram)
        if (show) glDeleteProgram(show);
    if (local.showVao) glDeleteVertexArrays(1, &local.showVao);
    if (mRampTexture) glDeleteTextures(1, &mRampTexture);
}

// Sets up what a context cannot share: its vertex array, its two work framebuffers, its streaming
// buffers and its fixed state. Start calls it for the main context, Call for the helper the first
// time that one is taken. The context must be current.
void GlDrawing::StartLocal(GlLocal& local) {
    local.started = true;
    glGenVertexArrays(1, &local.vao);
    // A core profile has no default vertex array, so attribute calls and draws fail until one is
    // bound.
    glBindVertexArray(local.vao);
    glGenFramebuffers(1, &local.readFbo);
    glGenFramebuffers(1, &local.drawFbo);
    glGenBuffers(1, &local.userVertices);
    glGenBuffers(1, &local.userIndices);
    // Direct3D's depth range 0..1 straight into the window's depth; its y flip is the vertex
    // epilogue's, so GL's lower-left origin stays.
    if (mContext.HasClipControl()) glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
    // With y flipped into rows stored top first, Direct3D's clockwise triangles turn
    // counter-clockwise in GL's window coordinates: those are the front faces.
    glFrontFace(GL_CCW);
    // GL's default alignment of 4 would pad rows: five 16-bit texels take 10 bytes, but GL would
    // step 12. With 1, a row's step is exactly what the row length says.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Without this GL takes the point size from glPointSize and ignores the size the vertex shader
    // writes.
    glEnable(GL_PROGRAM_POINT_SIZE);
}

// Creates the main context first, since nothing below works without a current one. On false the
// reason is in `error` and the drawing is not usable; GlDrawingFactory then destroys it.
bool GlDrawing::Start(const D3DPRESENT_PARAMETERS& p, std::string* error) {
    if (!mContext.Create(p.BackBufferWidth, p.BackBufferHeight, mOptions.window, error)) return false;
    // Index 0 is the main context and 1 the helper, in mAt, in mLocals and in the context recorded
    // with each query.
    mAt = 0;
    StartLocal(mLocals[0]);
    glGenSamplers(kSamplerSlots, mSamplers);
    std::lock_guard guard(gReportLock);
    gLastDescription = mContext.Describe();
    return true;
}

// Counts each draw left out, but prints a reason only when it differs from the one before and
// while the process has skipped at most 8 draws. A broken shader used a thousand times thus gives
// one line, not a thousand.
void GlDrawing::Skip(const std::string& why) {
    ++gSkipped;
    std::lock_guard guard(gReportLock);
    if (gLastSkip != why && gSkipped.load() <= 8) std::fprintf(stderr, "GL device: draw skipped: %s\n", why.c_str());
    gLastSkip = why;
}

// ---- resources ----

GlTexture* GlDrawing::TextureOf(null::Object* object) {
    // Finds or makes the GL twin of a Direct3D object, on first use. An object already known is
    // still passed through Upload, so each use sees the latest locked data. Null comes back for a
    // null object, for an object of another kind and for a format GL has no match for.
    if (!object) return nullptr;
    auto found = mTextures.find(object);
    if (found != mTextures.end()) {
        Upload(object, found->second);
        return &found->second;
    }
    GlTexture texture;
    const null::Image* image = nullptr;
    uint32_t width = 0, height = 0, depth = 1, levels = 1;
    if (auto* t = dynamic_cast<null::Texture*>(object)) {
        image = &t->image;
        texture.target = GL_TEXTURE_2D;
    } else if (auto* c = dynamic_cast<null::CubeTexture*>(object)) {
        image = &c->image;
        texture.target = GL_TEXTURE_CUBE_MAP;
    } else if (auto* v = dynamic_cast<null::VolumeTexture*>(object)) {
        image = &v->image;
        texture.target = GL_TEXTURE_3D;
    } else if (auto* s = dynamic_cast<null::Surface*>(object)) {
        // A surface that stands alone, such as one made directly as a render target, becomes a 2D
        // texture with a single level, so it can be attached to a framebuffer like a texture's
        // level.
        texture.format = s->desc.Format;
        width = s->desc.Width;
        height = s->desc.Height;
    } else {
        return nullptr;
    }
    if (image) {
        texture.format = image->format;
        levels = image->levelCount;
        width = image->levels[0].width;
        height = image->levels[0].height;
        depth = image->levels[0].depth;
    }
    const GlFormat f = FormatOf(texture.format);
    // Nothing is recorded for a format without a match, so no GL name is spent on it and the next
    // use asks again.
    if (f.internal == 0) return nullptr;
    glGenTextures(1, &texture.name);
    glBindTexture(texture.target, texture.name);
    // GL expects a mip chain down to 1x1 by default and treats a shorter one as incomplete when a
    // mipmap filter is set. A texture with 3 levels therefore gets a maximum level of 2.
    glTexParameteri(texture.target, GL_TEXTURE_MAX_LEVEL, GLint(levels - 1));
    // The swizzle puts right the channels that the GL format stores elsewhere or lacks, so shaders
    // need not know the Direct3D format.
    glTexParameteriv(texture.target, GL_TEXTURE_SWIZZLE_RGBA, f.swizzle);
    // Storage for every level is allocated empty here, and Upload then fills it with sub-image
    // calls. Sizes halve and stop at 1: level 5 of a 64x16 texture is 2x1, since 16 >> 5 gives 0.
    for (uint32_t level = 0; level < levels; ++level) {
        const uint32_t w = std::max(1u, width >> level), h = std::max(1u, height >> level),
                       d = std::max(1u, depth >> level);
        // With a null pointer there are no texels to describe, but GL still checks this pair. For
        // compressed formats an ordinary RGBA pair is passed, as the internal format alone settles
        // the storage.
        const GLenum format = f.compressed ? GL_RGBA : f.format;
        const GLenum type = f.compressed ? GL_UNSIGNED_BYTE : f.type;
        if (texture.target == GL_TEXTURE_3D) {
            glTexImage3D(GL_TEXTURE_3D, GLint(level), GLint(f.internal), GLsizei(w), GLsizei(h), GLsizei(d), 0, format,
                         type, nullptr);
        } else if (texture.target == GL_TEXTURE_CUBE_MAP) {
            for (GLenum face = 0; face < 6; ++face)
                glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, GLint(level), GLint(f.internal), GLsizei(w),
                             GLsizei(h), 0, format, type, nullptr);
        } else {
            glTexImage2D(GL_TEXTURE_2D, GLint(level), GLint(f.internal), GLsizei(w), GLsizei(h), 0, format, type,
                         nullptr);
        }
    }
    // Version 0 stands for nothing uploaded: a level still at version 0 keeps its empty storage,
    // and any other version is uploaded at once. A cube has one entry for each level of each face.
    texture.uploaded.assign(image ? image->levels.size() : 1, 0);
    // Upload must work on the entry in the map, not on the local copy, or the versions it records
    // would be lost and every level would be sent again at the next use.
    GlTexture& kept = mTextures[object] = texture;
    Upload(object, kept);
    return &kept;
}

// Brings GL up to date with the levels written since the last call, by comparing each level's
// version with the one recorded at its last upload. It may bind the texture to whichever unit is
// active, which callers have to allow for.
void GlDrawing::Upload(null::Object* object, GlTexture& texture) {
    std::vector<null::Level>* levels = nullptr;
    uint32_t levelCount = 1;
    null::Level* own = nullptr;
    if (auto* t = dynamic_cast<null::Texture*>(object)) {
        levels = &t->image.levels;
        levelCount = t->image.levelCount;
    } else if (auto* c = dynamic_cast<null::CubeTexture*>(object)) {
        levels = &c->image.levels;
        levelCount = c->image.levelCount;
    } else if (auto* v = dynamic_cast<null::VolumeTexture*>(object)) {
        levels = &v->image.levels;
        levelCount = v->image.levelCount;
    } else if (auto* s = dynamic_cast<null::Surface*>(object)) {
        own = s->level;
    }
    const GlFormat f = FormatOf(texture.format);
    const size_t count = levels ? levels->size() : 1;
    bool bound = false;
    for (size_t i = 0; i < count && i < texture.uploaded.size(); ++i) {
        null::Level& level = levels ? (*levels)[i] : *own;
        if (level.version == texture.uploaded[i]) continue;
        texture.uploaded[i] = level.version;
        // A level whose bytes have not been allocated has nothing to send. Its version is already
        // recorded, so it is looked at again when the version moves on.
        if (level.data.size() != level.bytes || level.bytes == 0) continue;
        if (!bound) {
            glBindTexture(texture.target, texture.name);
            bound = true;
        }
        // A cube's levels are stored face after face, each with its whole chain. With 4 levels per
        // face, index 9 is mip 1 (9 % 4) of face 2 (9 / 4), which is the positive Y face.
        const GLint mip = GLint(i % levelCount);
        const GLenum target = texture.target == GL_TEXTURE_CUBE_MAP
                                  ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + GLenum(i / levelCount))
                                  : texture.target;
        if (f.compressed) {
            if (target == GL_TEXTURE_3D) {
                glCompressedTexSubImage3D(target, mip, 0, 0, 0, GLsizei(level.width), GLsizei(level.height),
                                          GLsizei(level.depth), f.internal, GLsizei(level.bytes), level.data.data());
            } else {
                glCompressedTexSubImage2D(target, mip, 0, 0, GLsizei(level.width), GLsizei(level.height), f.internal,
                                          GLsizei(level.slicePitch), level.data.data());
            }
            continue;
        }
        // GL counts the row length in texels, Direct3D's pitch in bytes: a pitch of 256 with
        // 4-byte texels gives 64. The pitch may be wider than the level, and without this the rows
        // would shear.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, f.texelBytes ? GLint(level.rowPitch / f.texelBytes) : 0);
        if (target == GL_TEXTURE_3D) {
            // The distance between two slices is likewise given in rows: a slice pitch of 4096 and
            // a row pitch of 256 make 16 rows.
            glPixelStorei(GL_UNPACK_IMAGE_HEIGHT, level.rowPitch ? GLint(level.slicePitch / level.rowPitch) : 0);
            glTexSubImage3D(target, mip, 0, 0, 0, GLsizei(level.width), GLsizei(level.height), GLsizei(level.depth),
                            f.format, f.type, level.data.data());
            glPixelStorei(GL_UNPACK_IMAGE_HEIGHT, 0);
        } else {
            glTexSubImage2D(target, mip, 0, 0, GLsizei(level.width), GLsizei(level.height), f.format, f.type,
                            level.data.data());
        }
        // Unpack settings stay in the context. The gamma ramp's upload in ShowInWindow counts on
        // tightly packed rows, so the default goes back after each level.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    }
}

// Describes a surface as something a framebuffer can take. Format and size are filled in even when
// there is no GL texture, so callers test `texture` before they use the result.
GlAttachment GlDrawing::AttachmentOf(null::Surface* surface) {
    GlAttachment a;
    if (!surface) return a;
    a.format = surface->desc.Format;
    a.width = surface->desc.Width;
    a.height = surface->desc.Height;
    // A surface that belongs to a texture attaches the texture itself. What is drawn into it can
    // then be sampled through the texture without a copy.
    null::Object* owner = surface->container ? surface->container : surface;
    GlTexture* texture = TextureOf(owner);
    if (!texture) return a;
    a.texture = texture->name;
    a.target = texture->target;
    if (surface->container) {
        const null::Image* image = nullptr;
        if (auto* t = dynamic_cast<null::Texture*>(owner)) image = &t->image;
        if (auto* c = dynamic_cast<null::CubeTexture*>(owner)) image = &c->image;
        if (image && !image->levels.empty()) {
            // The surface points at its entry in the image's level array, so the distance from the
            // start is its index, laid out as in Upload. In a cube with 3 levels, index 7 is level
            // 1 of face 2.
            const size_t index = size_t(surface->level - image->levels.data());
            a.level = GLint(index % image->levelCount);
            if (texture->target == GL_TEXTURE_CUBE_MAP)
                a.target = GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + GLenum(index / image->levelCount));
        }
    }
    return a;
}

// Gives the GL buffer of a vertex or index buffer, made on first use, after sending the bytes
// written since the last call. The buffer is left bound to `target`, and callers rely on that for
// the attribute pointer or the indexed draw that follows.
GLuint GlDrawing::BufferOf(null::Object* object, null::BufferStore& store, GLenum target) {
    GlBuffer& buffer = mBuffers[object];
    if (buffer.name == 0) {
        glGenBuffers(1, &buffer.name);
        glBindBuffer(target, buffer.name);
        glBufferData(target, GLsizeiptr(store.length), nullptr,
                     (store.usage & D3DUSAGE_DYNAMIC) ? GL_STREAM_DRAW : GL_STATIC_DRAW);
        buffer.length = store.length;
        store.dirtyBegin = 0;
        // A new GL buffer holds nothing, so all the bytes count as changed, whatever range was
        // noted before. If the store has no bytes yet, the range is empty and only the space is
        // reserved.
        store.dirtyEnd = store.data.size() == store.length ? store.length : 0;
    } else {
        glBindBuffer(target, buffer.name);
    }
    // One range covers all the changes: with bytes 256 to 512 written, 256 bytes are sent from
    // offset 256, and the rest of the buffer stays as it is in GL.
    if (store.dirtyEnd > store.dirtyBegin && store.data.size() == store.length) {
        glBufferSubData(target, GLintptr(store.dirtyBegin), GLsizeiptr(store.dirtyEnd - store.dirtyBegin),
                        store.data.data() + store.dirtyBegin);
    }
    // The range starts afresh, so the next use with no write in between sends nothing.
    store.dirtyBegin = store.dirtyEnd = 0;
    return buffer.name;
}

// Forgets everything kept under the object's address. An entry left behind could be found later by
// a new object that happens to get the same address, which would then draw with the old one's
// data.
void GlDrawing::Dropped(null::Object* object) {
    // What the object kept in GL goes now when this thread can have the main context; else the
    // next call that has a context deletes it (the game thread releases what the render thread
    // draws with, many a frame: a release is not worth taking the helper for).
    const Call held(*this, nullptr, false);
    if (auto found = mTextures.find(object); found != mTextures.end()) {
        const GLuint name = found->second.name;
        // Framebuffers are cached by the texture names attached to them, and GL may hand out a
        // deleted name again. Both contexts' caches therefore lose every key that contains the
        // name. A level number or target equal to it matches too, which costs no more than
        // building that framebuffer again.
        for (GlLocal& local : mLocals) {
            for (auto it = local.framebuffers.begin(); it != local.framebuffers.end();) {
                if (std::find(it->first.begin(), it->first.end(), name) != it->first.end()) {
                    local.deadFramebuffers.push_back(it->second);
                    it = local.framebuffers.erase(it);
                } else {
                    ++it;
                }
            }
        }
        mDead.textures.push_back(name);
        mTextures.erase(found);
    }
    mCodeOfShader.erase(object);
    if (auto found = mBuffers.find(object); found != mBuffers.end()) {
        mDead.buffers.push_back(found->second.name);
        mBuffers.erase(found);
    }
    // A query goes on the list of the context that made it, since no other context can delete it.
    if (auto found = mQueries.find(object); found != mQueries.end()) {
        mLocals[found->second.context].deadQueries.push_back(found->second.name);
        mQueries.erase(found);
    }
    if (held) DeleteDead();
}

// Deletes what Dropped and QueryIssued have put aside. A context must be held: the current one
// deletes its own framebuffers and queries, and the shared textures and buffers go from whichever
// context gets here first.
void GlDrawing::DeleteDead() {
    // A texture goes from every framebuffer of this context before it is deleted (the other
    // context's framebuffers that held it are deleted by that context's next call).
    GlLocal& local = Local();
    if (!local.deadFramebuffers.empty())
        glDeleteFramebuffers(GLsizei(local.deadFramebuffers.size()), local.deadFramebuffers.data());
    if (!local.deadQueries.empty()) glDeleteQueries(GLsizei(local.deadQueries.size()), local.deadQueries.data());
    local.deadFramebuffers.clear();
    local.deadQueries.clear();
    if (!mDead.textures.empty()) glDeleteTextures(GLsizei(mDead.textures.size()), mDead.textures.data());
    if (!mDead.buffers.empty()) glDeleteBuffers(GLsizei(mDead.buffers.size()), mDead.buffers.data());
    mDead = DeadNames{};
}

// ---- the context's hold for one call ----

GlDrawing::Call::Call(GlDrawing& drawing, const char* what, bool helper)
    : mDrawing(drawing), mHeld(GlContext::Held::None), mOuter(drawing.mCallDepth == 0) {
    // Entry points can run inside one another, for example when a Dropped arrives during a draw.
    // The depth lets an inner hold use the outer one's context instead of acquiring it a second
    // time.
    ++drawing.mCallDepth;
    if (!mOuter) {
        mHeld = drawing.mHeldNow;
        return;
    }
    mHeld = drawing.mContext.Acquire(helper);
    drawing.mHeldNow = mHeld;
    if (mHeld != GlContext::Held::None) {
        // mAt has to be set before Local() is used, because Local() picks the entry of mLocals by
        // it.
        drawing.mAt = mHeld == GlContext::Held::Helper ? 1 : 0;
        // The helper context is set up when it is first taken, so a program that draws from one
        // thread does not pay for a second set of objects.
        if (!drawing.Local().started) drawing.StartLocal(drawing.Local());
        // Names put aside while no context could be had are deleted here, before the call does its
        // own work.
        drawing.DeleteDead();
        return;
    }
    // Callers that pass no name, Dropped and QueryPixels, have an answer of their own for a
    // missing context, so nothing is printed for them.
    if (!what) return;
    // Neither context can be had: this call cannot be drawn (said once for each kind of call).
    std::lock_guard guard(gReportLock);
    static std::set<std::string> told;
    if (told.insert(what).second)
        std::fprintf(stderr, "GL device: %s from a thread while another draws a frame is left out: %s\n", what,
                     drawing.mContext.Refusal().c_str());
}

// Only the outermost hold gives the context back. If an inner one did, the rest of the outer call
// would make GL calls with no context. mAt returns to the main context as the default between
// calls.
GlDrawing::Call::~Call() {
    --mDrawing.mCallDepth;
    if (!mOuter) return;
    if (mHeld != GlContext::Held::None) mDrawing.mContext.EndCall(mHeld);
    mDrawing.mHeldNow = GlContext::Held::None;
    mDrawing.mAt = 0;
}

// ---- shaders ----

const GlShaderCode* GlDrawing::CodeOf(const std::vector<uint8_t>& blob, bool vertex) {
    // Translated shaders are shared by content, so two shader objects with the same bytes use one
    // compiled shader. Failures are kept as well: a refused blob holds its reason, is reported
    // once and is not translated again.
    const uint64_t hash = HashBytes(blob.data(), blob.size(), vertex ? 1 : 2);
    auto found = mCode.find(hash);
    if (found != mCode.end()) return found->second.get();
    auto code = std::make_unique<GlShaderCode>();
    ShaderBlob parsed;
    std::string error;
    // Three stages can refuse a shader: reading the blob, translating it and compiling the GLSL.
    // Each puts its reason in `code->error` and leaves the name 0, which is what ProgramOf tests.
    if (!ReadShaderBlob(blob.data(), blob.size(), &parsed, &error)) {
        code->error = "shader blob: " + error;
    } else if (!TranslateShaderCode(parsed.version, parsed.code.data(), parsed.code.size(), code->glsl, error)) {
        code->error = "translation: " + error;
    } else {
        code->name = Compile(vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER, code->glsl.source, &code->error);
    }
    if (!code->error.empty()) std::fprintf(stderr, "GL device: a %s shader is refused: %s\n", vertex ? "vertex" : "pixel",
                                           code->error.c_str());
    return (mCode[hash] = std::move(code)).get();
}

// Stands in when no pixel shader is set. Major version 2 lets EpilogueStatesOf apply fog to it,
// and the listed sampler makes ProgramOf and BindTextures serve stage 0 as they do for a
// translated shader.
const GlShaderCode* GlDrawing::FixedPixelCode() {
    if (!mFixedPixel) {
        mFixedPixel = std::make_unique<GlShaderCode>();
        mFixedPixel->glsl.stage = ShaderStage::Pixel;
        mFixedPixel->glsl.major = 2;
        mFixedPixel->glsl.source = FixedPixelSource();
        mFixedPixel->glsl.samplers.push_back(SamplerUse{0, SamplerType::Texture2D, "s0"});
        mFixedPixel->name = Compile(GL_FRAGMENT_SHADER, mFixedPixel->glsl.source, &mFixedPixel->error);
    }
    return mFixedPixel.get();
}

// Stands in when no vertex shader is set. Marking it as writing fog allows the vertex fog factor
// to be used, and the inputs filled in by FixedVertexSource are what BindVertices matches against
// the vertex layout.
const GlShaderCode* GlDrawing::FixedVertexCode() {
    if (!mFixedVertex) {
        mFixedVertex = std::make_unique<GlShaderCode>();
        mFixedVertex->glsl.stage = ShaderStage::Vertex;
        mFixedVertex->glsl.major = 2;
        mFixedVertex->glsl.writesFog = true;
        mFixedVertex->glsl.source = FixedVertexSource(&mFixedVertex->glsl.inputs);
        mFixedVertex->name = Compile(GL_VERTEX_SHADER, mFixedVertex->glsl.source, &mFixedVertex->error);
        if (!mFixedVertex->error.empty())
            std::fprintf(stderr, "GL device: the fixed vertex stage is refused: %s\n", mFixedVertex->error.c_str());
    }
    return mFixedVertex.get();
}

const std::vector<D3DVERTEXELEMENT9>* GlDrawing::ElementsOf(null::Device& device) {
    // A vertex declaration is taken before an FVF code. The FVF is decoded again only when the
    // code changes or the last decoding gave no elements, so many draws with one FVF decode it
    // once. Null means there is no layout to draw with.
    if (const null::Declaration* decl = device.CurrentDeclaration()) return &decl->elements;
    const DWORD fvf = device.CurrentFvf();
    if (fvf != mFvf || mFvfElements.empty()) {
        mFvf = fvf;
        if (!FvfElements(fvf, &mFvfElements)) mFvfElements.clear();
    }
    return mFvfElements.empty() ? nullptr : &mFvfElements;
}

GlProgram* GlDrawing::ProgramOf(null::Device& device) {
    auto codeOf = [&](null::Object* object, const std::vector<uint8_t>& blob, bool vertex) {
        KnownCode& known = mCodeOfShader[object];
        // Hashing the whole blob for every draw would be slow, so each shader object remembers its
        // code. The blob's address and size are compared to notice an object whose bytes have been
        // replaced.
        if (!known.code || known.blob != blob.data() || known.size != blob.size())
            known = KnownCode{CodeOf(blob, vertex), blob.data(), blob.size()};
        return known.code;
    };
    null::VertexShader* vs = device.CurrentVertexShader();
    null::PixelShader* ps = device.CurrentPixelShader();
    // Either stage can be the fixed one, so a vertex shader without a pixel shader still draws,
    // and the reverse.
    const GlShaderCode* v = vs ? codeOf(vs, vs->code, true) : FixedVertexCode();
    GlShaderCode* p = const_cast<GlShaderCode*>(ps ? codeOf(ps, ps->code, false) : FixedPixelCode());
    const PixelEpilogueStates states = EpilogueStatesOf(device, v, p);
    const uint32_t key = states.Key();
    // A program belongs to a vertex shader, a pixel shader and a set of epilogue states. Changing
    // the fog mode alone gives another program built from the same two shaders.
    GlProgram& program = mPrograms[{v, p, key}];
    // A program is built once. One that failed keeps its error text, so later draws go straight to
    // Skip without compiling or linking again.
    if (program.name == 0 && program.error.empty()) {
        program.vertex = v;
        program.pixel = p;
        GLuint pixelName = p->name;
        if (p->name) {
            // Variants are kept with the pixel shader, not with the program, so pairing it with
            // another vertex shader under the same states compiles nothing new. A failed variant
            // stays 0 and the general shader is linked in its place, which takes the states from
            // uniforms.
            auto [variant, made] = p->variants.try_emplace(key, 0);
            if (made) {
                std::string error;
                variant->second = Compile(GL_FRAGMENT_SHADER, WithEpilogueStates(p->glsl.source, states), &error);
            }
            if (variant->second) pixelName = variant->second;
        }
        if (!v->name || !p->name) {
            program.error = !v->name ? "vertex shader: " + v->error : "pixel shader: " + p->error;
        } else {
            program.name = glCreateProgram();
            glAttachShader(program.name, v->name);
            glAttachShader(program.name, pixelName);
            glLinkProgram(program.name);
            GLint ok = 0;
            glGetProgramiv(program.name, GL_LINK_STATUS, &ok);
            if (!ok) {
                char log[2048] = {};
                glGetProgramInfoLog(program.name, sizeof log - 1, nullptr, log);
                program.error = std::string("GLSL link: ") + log;
                glDeleteProgram(program.name);
                program.name = 0;
            }
        }
        if (program.name) {
            const GLuint n = program.name;
            program.vc = glGetUniformLocation(n, "vc");
            // Looks up each array element by name, because GL does not promise that the locations
            // of neighbouring elements are consecutive. An element past the end of the shader's
            // array gives -1, and an unused array gives an empty list.
            auto registers = [n](const char* name, GLint base, int count) {
                std::vector<GLint> at;
                if (base < 0) return at;
                for (int i = 0; i < count; ++i)
                    at.push_back(glGetUniformLocation(n, (std::string(name) + "[" + std::to_string(i) + "]").c_str()));
                return at;
            };
            program.vcAt = registers("vc", program.vc, 256);
            program.vi = glGetUniformLocation(n, "vi");
            program.vb = glGetUniformLocation(n, "vb");
            program.pc = glGetUniformLocation(n, "pc");
            program.pcAt = registers("pc", program.pc, 224);
            program.pi = glGetUniformLocation(n, "pi");
            program.pb = glGetUniformLocation(n, "pb");
            program.posFixup = glGetUniformLocation(n, "nr_PosFixup");
            program.clipPlanes = glGetUniformLocation(n, "nr_ClipPlanes");
            program.alphaFunc = glGetUniformLocation(n, "nr_AlphaFunc");
            program.alphaRef = glGetUniformLocation(n, "nr_AlphaRef");
            program.fogMode = glGetUniformLocation(n, "nr_FogMode");
            program.fogVertex = glGetUniformLocation(n, "nr_FogVertex");
            program.fogParams = glGetUniformLocation(n, "nr_FogParams");
            program.fogColor = glGetUniformLocation(n, "nr_FogColor");
            program.screenFixup = glGetUniformLocation(n, "nr_ScreenFixup");
            program.fixedTexture = glGetUniformLocation(n, "nr_FixedTexture");
            program.srgbWrite = glGetUniformLocation(n, "nr_SrgbWrite");
            program.srgbTextures = glGetUniformLocation(n, "nr_SrgbTextures");
            program.fixedVertex = v == mFixedVertex.get();
            program.transformed = glGetUniformLocation(n, "nr_Transformed");
            program.viewport = glGetUniformLocation(n, "nr_Viewport");
            program.lighting = glGetUniformLocation(n, "nr_Lighting");
            program.materialSources = glGetUniformLocation(n, "nr_MaterialSources");
            program.ambient = glGetUniformLocation(n, "nr_Ambient");
            program.vertexFogMode = glGetUniformLocation(n, "nr_VertexFogMode");
            program.rangeFog = glGetUniformLocation(n, "nr_RangeFog");
            program.vertexFogParams = glGetUniformLocation(n, "nr_VertexFogParams");
            program.specularAdd = glGetUniformLocation(n, "nr_SpecularAdd");
            // glUniform acts on the program in use. Sampler units are part of the program's state
            // and do not change, so setting them once here is enough. The numbers must match the
            // units BindTextures binds: a pixel sampler's own index, and kPixelSamplers + 1 +
            // index for a vertex sampler.
            glUseProgram(n);
            for (const SamplerUse& s : v->glsl.samplers)
                glUniform1i(glGetUniformLocation(n, s.name.c_str()), GLint(kPixelSamplers + 1 + s.index));
            for (const SamplerUse& s : p->glsl.samplers)
                glUniform1i(glGetUniformLocation(n, s.name.c_str()), GLint(s.index));
        }
    }
    // Each draw with a failed program is counted as skipped, not only the one that found the
    // error.
    if (!program.name) {
        Skip(program.error);
        return nullptr;
    }
    return &program;
}

// ---- targets ----

GLuint GlDrawing::FramebufferOf(const GlAttachment* colours, int colourCount, const GlAttachment* depth) {
    // The key lists texture, target and level for each colour slot and then for depth, with zeros
    // where there is no depth. One colour target without depth gives six numbers. The target is
    // needed because the faces of a cube share one texture name.
    std::vector<GLuint> key;
    for (int i = 0; i < colourCount; ++i) key.insert(key.end(), {colours[i].texture, colours[i].target, GLuint(colours[i].level)});
    key.insert(key.end(), {depth ? depth->texture : 0, depth ? depth->target : 0, depth ? GLuint(depth->level) : 0});
    // Framebuffers are not shared between contexts, so each context has its own cache.
    GlLocal& local = Local();
    auto found = local.framebuffers.find(key);
    if (found != local.framebuffers.end()) return found->second;
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    // An empty slot between two targets keeps GL_NONE, so shader output 2 still reaches target 2
    // when target 1 is not set.
    GLenum buffers[4] = {GL_NONE, GL_NONE, GL_NONE, GL_NONE};
    for (int i = 0; i < colourCount; ++i) {
        if (!colours[i].texture) continue;
        glFramebufferTexture2D(GL_FRAMEBUFFER, GLenum(GL_COLOR_ATTACHMENT0 + i), colours[i].target, colours[i].texture,
                               colours[i].level);
        buffers[i] = GLenum(GL_COLOR_ATTACHMENT0 + i);
    }
    glDrawBuffers(std::max(colourCount, 1), buffers);
    if (depth && depth->texture) {
        const GlFormat f = FormatOf(depth->format);
        // A format with stencil has to be attached to both points at once. Attached as depth
        // alone, its stencil bits would be out of reach of the stencil test.
        glFramebufferTexture2D(GL_FRAMEBUFFER, f.stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                               depth->target, depth->texture, depth->level);
    }
    local.framebuffers[key] = fbo;
    return fbo;
}

// Makes the device's targets the current framebuffer. False means target 0 has no GL texture, and
// the callers then draw or clear nothing.
bool GlDrawing::BindTargets(null::Device& device) {
    GlAttachment colours[4];
    int count = 0;
    for (int i = 0; i < 4; ++i) {
        if (null::Surface* rt = device.RenderTarget(i)) {
            colours[i] = AttachmentOf(rt);
            // The count runs to the highest target set: with targets 0 and 2 it is 3, and slot 1
            // stays an empty attachment.
            count = i + 1;
        }
    }
    GlAttachment depth = AttachmentOf(device.DepthStencil());
    if (!colours[0].texture) return false;
    glBindFramebuffer(GL_FRAMEBUFFER, FramebufferOf(colours, count, device.DepthStencil() ? &depth : nullptr));
    return true;
}

// ---- clear ----

void GlDrawing::Clear(null::Device& device, DWORD rectCount, const RECT* rects, DWORD flags, D3DCOLOR colour, float z,
                      DWORD stencil) {
    // Direct3D confines a clear to the viewport, the scissor rectangle when that test is on, and
    // the given rectangles. GL's clear ignores the viewport, so the intersection is worked out
    // here and given as the GL scissor.
    const Call held(*this, "Clear");
    if (!held || !BindTargets(device)) return;
    const D3DVIEWPORT9& vp = device.Viewport();
    RECT area{int32_t(vp.X), int32_t(vp.Y), int32_t(vp.X + vp.Width), int32_t(vp.Y + vp.Height)};
    if (device.RenderStates()[D3DRS_SCISSORTESTENABLE]) {
        const RECT& s = device.Scissor();
        // With a viewport of 800x600 at 0,0 and a scissor from 100,100 to 900,500, the area
        // becomes 100,100 to 800,500.
        area = RECT{std::max(area.left, s.left), std::max(area.top, s.top), std::min(area.right, s.right),
                    std::min(area.bottom, s.bottom)};
    }
    float c[4];
    ColourOf(colour, c);
    glClearColor(c[0], c[1], c[2], c[3]);
    glClearDepth(z);
    glClearStencil(GLint(stencil));
    // glClear obeys the write masks, and the last draw may have left some channels, depth or
    // stencil bits closed. They are opened here, and the next draw's ApplyStates sets its own
    // again.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFFFFFFFFu);
    glDisable(GL_FRAMEBUFFER_SRGB);
    GLbitfield mask = 0;
    if (flags & D3DCLEAR_TARGET) mask |= GL_COLOR_BUFFER_BIT;
    if (flags & D3DCLEAR_ZBUFFER) mask |= GL_DEPTH_BUFFER_BIT;
    if (flags & D3DCLEAR_STENCIL) mask |= GL_STENCIL_BUFFER_BIT;
    glEnable(GL_SCISSOR_TEST);
    // With no rectangles the loop still runs once, over the whole area.
    const DWORD count = rectCount ? rectCount : 1;
    for (DWORD i = 0; i < count; ++i) {
        RECT r = area;
        if (rectCount) {
            r = RECT{std::max(area.left, rects[i].left), std::max(area.top, rects[i].top),
                     std::min(area.right, rects[i].right), std::min(area.bottom, rects[i].bottom)};
        }
        // Rectangles that do not overlap the area come out empty or inverted, and glScissor
        // rejects a negative size.
        if (r.right <= r.left || r.bottom <= r.top) continue;
        // Rows are stored top first: Direct3D's rectangle is GL's as it stands.
        glScissor(r.left, r.top, r.right - r.left, r.bottom - r.top);
        glClear(mask);
    }
}

// ---- draws ----

void GlDrawing::ApplyStates(null::Device& device, const GlProgram& program, const std::vector<D3DVERTEXELEMENT9>& elements) {
    // Sets the GL state of a draw from the device's states each time, without remembering the
    // last. Clear, StretchRect and ShowInWindow can therefore change these states freely. The
    // program must already be in use, because the uniforms below go to the current one.
    const DWORD* rs = device.RenderStates();
    const D3DVIEWPORT9& vp = device.Viewport();
    glViewport(GLint(vp.X), GLint(vp.Y), GLsizei(vp.Width), GLsizei(vp.Height));
    glDepthRange(vp.MinZ, vp.MaxZ);
    if (rs[D3DRS_SCISSORTESTENABLE]) {
        const RECT& s = device.Scissor();
        glEnable(GL_SCISSOR_TEST);
        // An inverted scissor rectangle becomes an empty one: GL would refuse a negative width and
        // keep the old rectangle.
        glScissor(s.left, s.top, std::max(0, s.right - s.left), std::max(0, s.bottom - s.top));
    } else {
        glDisable(GL_SCISSOR_TEST);
    }
    // Depth.
    const bool depthSurface = device.DepthStencil() != nullptr;
    // Both tests need a depth surface. With none bound they are turned off, and the draw goes
    // through whatever the states say.
    if (rs[D3DRS_ZENABLE] && depthSurface) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(CompareOf(rs[D3DRS_ZFUNC]));
    } else {
        glDisable(GL_DEPTH_TEST);
    }
    glDepthMask(rs[D3DRS_ZWRITEENABLE] && rs[D3DRS_ZENABLE] ? GL_TRUE : GL_FALSE);
    const float bias = AsFloat(rs[D3DRS_DEPTHBIAS]), slope = AsFloat(rs[D3DRS_SLOPESCALEDEPTHBIAS]);
    if (bias != 0.0f || slope != 0.0f) {
        glEnable(GL_POLYGON_OFFSET_FILL);
        glEnable(GL_POLYGON_OFFSET_LINE);
        // Direct3D's bias is a fraction of the depth range, while GL counts in smallest depth
        // steps. A bias of 0.0001 becomes about 1678 steps on a 24-bit buffer (16777215) and about
        // 6.6 on a 16-bit one (65535).
        const D3DFORMAT df = depthSurface ? device.DepthStencil()->desc.Format : D3DFMT_D24S8;
        const float units = (df == D3DFMT_D16 || df == D3DFMT_D16_LOCKABLE) ? 65535.0f : 16777215.0f;
        glPolygonOffset(slope, bias * units);
    } else {
        glDisable(GL_POLYGON_OFFSET_FILL);
        glDisable(GL_POLYGON_OFFSET_LINE);
    }
    // Stencil: Direct3D's front (clockwise) faces are GL's front faces.
    if (rs[D3DRS_STENCILENABLE] && depthSurface) {
        glEnable(GL_STENCIL_TEST);
        const GLint ref = GLint(rs[D3DRS_STENCILREF]);
        glStencilFuncSeparate(GL_FRONT, CompareOf(rs[D3DRS_STENCILFUNC]), ref, rs[D3DRS_STENCILMASK]);
        glStencilOpSeparate(GL_FRONT, StencilOpOf(rs[D3DRS_STENCILFAIL]), StencilOpOf(rs[D3DRS_STENCILZFAIL]),
                            StencilOpOf(rs[D3DRS_STENCILPASS]));
        // Direct3D has separate operations for counter-clockwise faces only in two-sided mode.
        // Otherwise both GL faces get the same settings, or back faces would keep what an earlier
        // two-sided draw left. Reference and masks are common to both in either case.
        if (rs[D3DRS_TWOSIDEDSTENCILMODE]) {
            glStencilFuncSeparate(GL_BACK, CompareOf(rs[D3DRS_CCW_STENCILFUNC]), ref, rs[D3DRS_STENCILMASK]);
            glStencilOpSeparate(GL_BACK, StencilOpOf(rs[D3DRS_CCW_STENCILFAIL]), StencilOpOf(rs[D3DRS_CCW_STENCILZFAIL]),
                                StencilOpOf(rs[D3DRS_CCW_STENCILPASS]));
        } else {
            glStencilFuncSeparate(GL_BACK, CompareOf(rs[D3DRS_STENCILFUNC]), ref, rs[D3DRS_STENCILMASK]);
            glStencilOpSeparate(GL_BACK, StencilOpOf(rs[D3DRS_STENCILFAIL]), StencilOpOf(rs[D3DRS_STENCILZFAIL]),
                                StencilOpOf(rs[D3DRS_STENCILPASS]));
        }
        glStencilMask(rs[D3DRS_STENCILWRITEMASK]);
    } else {
        glDisable(GL_STENCIL_TEST);
    }
    // Faces and fill.
    switch (rs[D3DRS_CULLMODE]) {
    case 2: glEnable(GL_CULL_FACE), glCullFace(GL_FRONT); break;  // D3DCULL_CW culls the front faces
    case 3: glEnable(GL_CULL_FACE), glCullFace(GL_BACK); break;   // D3DCULL_CCW culls the back faces
    default: glDisable(GL_CULL_FACE); break;
    }
    glPolygonMode(GL_FRONT_AND_BACK, rs[D3DRS_FILLMODE] == 1 ? GL_POINT : rs[D3DRS_FILLMODE] == 2 ? GL_LINE : GL_FILL);
    // Blending.
    if (rs[D3DRS_ALPHABLENDENABLE]) {
        glEnable(GL_BLEND);
        GLenum src = BlendOf(rs[D3DRS_SRCBLEND], false), dst = BlendOf(rs[D3DRS_DESTBLEND], false);
        // These two source values set both factors by themselves, so what D3DRS_DESTBLEND says is
        // overridden.
        if (rs[D3DRS_SRCBLEND] == 12) src = GL_SRC_ALPHA, dst = GL_ONE_MINUS_SRC_ALPHA;  // both source alpha
        if (rs[D3DRS_SRCBLEND] == 13) src = GL_ONE_MINUS_SRC_ALPHA, dst = GL_SRC_ALPHA;  // both inverse
        // Alpha follows the colour factors and operation unless the separate alpha states are on.
        GLenum srcA = src, dstA = dst, opA = BlendOpOf(rs[D3DRS_BLENDOP]);
        if (rs[D3DRS_SEPARATEALPHABLENDENABLE]) {
            srcA = BlendOf(rs[D3DRS_SRCBLENDALPHA], true);
            dstA = BlendOf(rs[D3DRS_DESTBLENDALPHA], true);
            opA = BlendOpOf(rs[D3DRS_BLENDOPALPHA]);
        }
        glBlendFuncSeparate(src, dst, srcA, dstA);
        glBlendEquationSeparate(BlendOpOf(rs[D3DRS_BLENDOP]), opA);
        float factor[4];
        ColourOf(rs[D3DRS_BLENDFACTOR], factor);
        glBlendColor(factor[0], factor[1], factor[2], factor[3]);
    } else {
        glDisable(GL_BLEND);
    }
    // Each target has its own mask. The bits are red 1, green 2, blue 4 and alpha 8, so a value of
    // 7 leaves the target's alpha untouched. Index i is the same target here as in BindTargets,
    // since draw buffer i is attachment i.
    const DWORD writeStates[4] = {D3DRS_COLORWRITEENABLE, D3DRS_COLORWRITEENABLE1, D3DRS_COLORWRITEENABLE2,
                                  D3DRS_COLORWRITEENABLE3};
    for (GLuint i = 0; i < 4; ++i) {
        const DWORD m = rs[writeStates[i]];
        glColorMaski(i, (m & 1) != 0, (m & 2) != 0, (m & 4) != 0, (m & 8) != 0);
    }
    // The vertex epilogue: y flipped into rows stored top first, Direct3D 9's pixel centres half a
    // pixel up and left of GL's, depth 0..1 mapped unless the clip control does it.
    if (program.posFixup >= 0) {
        // In clip coordinates the viewport is 2 wide, so one over its width is half a pixel: 1/800
        // = 0.00125 for a width of 800. The first value asks for the depth mapping when the clip
        // control is missing.
        glUniform4f(program.posFixup, mContext.HasClipControl() ? 0.0f : 1.0f, 1.0f, 1.0f / float(vp.Width),
                    1.0f / float(vp.Height));
    }
    if (program.screenFixup >= 0) glUniform4f(program.screenFixup, 0.0f, 0.0f, 0.0f, 0.0f);
    // User clip planes: the vertex epilogue writes a distance for each, GL clips by those enabled.
    {
        // The planes are given as one block of six. Those not enabled stay zero in it, and their
        // clip distances are turned off so that they cut nothing.
        const DWORD enabled = rs[D3DRS_CLIPPLANEENABLE];
        float planes[6][4] = {};
        for (int i = 0; i < 6; ++i) {
            if (enabled & (1u << i)) {
                std::copy(device.ClipPlane(i), device.ClipPlane(i) + 4, planes[i]);
                glEnable(GLenum(GL_CLIP_DISTANCE0 + i));
            } else {
                glDisable(GLenum(GL_CLIP_DISTANCE0 + i));
            }
        }
        if (program.clipPlanes >= 0) glUniform4fv(program.clipPlanes, 6, &planes[0][0]);
    }
    if (program.fixedTexture >= 0) {
        // The fixed pixel stage samples only a live 2D texture on stage 0. A cube, a volume, a
        // released texture or none at all gives 0.
        const null::Object* t = device.TextureObject(0);
        glUniform1i(program.fixedTexture, t && !t->released && t->kind == null::Kind::Texture ? 1 : 0);
    }
    // The pixel epilogue: alpha test, fog and sRGB (uniforms of the shader where its variant
    // does not fix them).
    const PixelEpilogueStates epilogue = EpilogueStatesOf(device, program.vertex, program.pixel);
    // With the test off the function is given as 0, which is no D3DCMP value, so the shader can
    // tell it from every real comparison.
    if (program.alphaFunc >= 0) glUniform1i(program.alphaFunc, rs[D3DRS_ALPHATESTENABLE] ? GLint(rs[D3DRS_ALPHAFUNC]) : 0);
    if (program.alphaRef >= 0) glUniform1f(program.alphaRef, float(rs[D3DRS_ALPHAREF] & 0xFF) / 255.0f);
    const bool vertexFog = epilogue.fogVertex;
    if (program.fogMode >= 0) glUniform1i(program.fogMode, GLint(epilogue.fogMode));
    if (program.fogVertex >= 0) glUniform1i(program.fogVertex, vertexFog ? 1 : 0);
    if (program.fogColor >= 0) {
        float c[4];
        ColourOf(rs[D3DRS_FOGCOLOR], c);
        glUniform4f(program.fogColor, c[0], c[1], c[2], 1.0f);
    }
    if (program.fogParams >= 0)
        glUniform4f(program.fogParams, AsFloat(rs[D3DRS_FOGSTART]), AsFloat(rs[D3DRS_FOGEND]), AsFloat(rs[D3DRS_FOGDENSITY]),
                    0.0f);
    // sRGB: the written colour encoded, each sampler's texels decoded as its state asks.
    if (program.srgbWrite >= 0) glUniform1i(program.srgbWrite, epilogue.srgbWrite ? 1 : 0);
    if (program.srgbTextures >= 0) glUniform1i(program.srgbTextures, GLint(epilogue.srgbTextures));
    if (program.specularAdd >= 0) glUniform1i(program.specularAdd, rs[D3DRS_SPECULARENABLE] ? 1 : 0);
    // Only the fixed vertex stage has these uniforms. Its state depends on the vertex layout as
    // well as the render states, which is why the elements are passed in.
    if (program.fixedVertex) {
        const FixedVertexState f = FixedVertexStateOf(rs, elements);
        glUniform1i(program.transformed, f.transformed);
        // The size is kept at 1 or more, so a division by it in the shader cannot be by zero.
        glUniform4f(program.viewport, float(vp.X), float(vp.Y), float(std::max<DWORD>(vp.Width, 1)),
                    float(std::max<DWORD>(vp.Height, 1)));
        glUniform1i(program.lighting, f.lighting);
        glUniform3i(program.materialSources, f.sources[0], f.sources[1], f.sources[2]);
        glUniform4fv(program.ambient, 1, f.ambient);
        // -1 tells the stage that its fog is not wanted, either because fog is off or because
        // table fog has taken over.
        glUniform1i(program.vertexFogMode, vertexFog ? f.fogMode : -1);
        glUniform1i(program.rangeFog, f.rangeFog);
        glUniform4fv(program.vertexFogParams, 1, f.fogParams);
    }
    // Constants.
    GiveConstants(program.vc, program.vcAt, program.lastVc, device.VsConstants(), 256);
    GiveConstants(program.pc, program.pcAt, program.lastPc, device.PsConstants(), 224);
    GLint vb[16], pb[16];
    // GL boolean arrays are given as integers, so each flag is made exactly 0 or 1. That also lets
    // the memcmp below compare like with like.
    for (int i = 0; i < 16; ++i) {
        vb[i] = device.VsBools()[i] ? 1 : 0;
        pb[i] = device.PsBools()[i] ? 1 : 0;
    }
    // Uniform values live in the program, so what was given last is remembered per program.
    // `boolsGiven` forces the first upload, when the remembered values do not yet mean anything.
    if (program.vb >= 0 && (!program.boolsGiven || std::memcmp(vb, program.lastVb, sizeof vb) != 0))
        glUniform1iv(program.vb, 16, vb);
    if (program.pb >= 0 && (!program.boolsGiven || std::memcmp(pb, program.lastPb, sizeof pb) != 0))
        glUniform1iv(program.pb, 16, pb);
    std::memcpy(program.lastVb, vb, sizeof vb);
    std::memcpy(program.lastPb, pb, sizeof pb);
    program.boolsGiven = true;
}

namespace {

// Gives the program the registers of `now` that differ from what it was given last (all of them
// the first time), as one run from the first changed register to the last; a register past the
// shader's array has no uniform and is not given.
void GiveConstants(GLint base, const std::vector<GLint>& at, std::vector<float>& last, const float* now, size_t registers) {
    if (base < 0) return;
    // An empty record marks a program that has been given nothing yet. It gets the whole file at
    // once, and GL ignores the registers past the end of the shader's array.
    if (last.size() != registers * 4) {
        last.assign(now, now + registers * 4);
        glUniform4fv(base, GLsizei(registers), now);
        return;
    }
    // The usual case between draws is no change at all, and one comparison settles it. It also
    // guarantees that the two searches below find a differing register and stop.
    if (std::memcmp(last.data(), now, registers * 16) == 0) return;
    // Bits compared, so that a NaN given again is no change and -0 after 0 is one.
    auto differs = [&](size_t r) {
        uint64_t a[2], b[2];
        std::memcpy(a, &last[r * 4], 16);
        std::memcpy(b, now + r * 4, 16);
        return ((a[0] ^ b[0]) | (a[1] ^ b[1])) != 0;
    };
    // If registers 3 and 7 changed, `first` ends at 3 and `end` at 8, and registers 3 to 7 go in
    // one call. The unchanged ones between them are sent along, which is simpler than several
    // calls.
    size_t first = 0, end = registers;
    while (!differs(first)) ++first;
    while (!differs(end - 1)) --end;
    // The record is updated even when the run lies past the shader's array, or the same registers
    // would be found changed at every draw.
    std::memcpy(&last[first * 4], now + first * 4, (end - first) * 16);
    if (first < at.size() && at[first] >= 0) glUniform4fv(at[first], GLsizei(end - first), now + first * 4);
}

} // namespace

// Binds a texture and a sampler object for each sampler the two shaders declare. Units no shader
// reads are left as they are.
void GlDrawing::BindTextures(null::Device& device, const GlProgram& program) {
    auto bind = [&](int slot, GLuint unit, SamplerType wanted) {
        null::Object* object = device.TextureObject(slot);
        // The unit is chosen before TextureOf, because an upload binds its texture to the active
        // unit. Done the other way round, it could replace the texture just bound for another
        // sampler.
        glActiveTexture(GL_TEXTURE0 + unit);
        GlTexture* texture = object && !object->released ? TextureOf(object) : nullptr;
        const GLenum target = wanted == SamplerType::Cube     ? GL_TEXTURE_CUBE_MAP
                              : wanted == SamplerType::Volume ? GL_TEXTURE_3D
                                                              : GL_TEXTURE_2D;
        // A shader that declares a cube can only read a cube. A texture of another kind, a
        // released one or one without a GL format leaves the unit with texture 0.
        glBindTexture(target, texture && texture->target == target ? texture->name : 0);
        const DWORD* s = device.SamplerStates(slot);
        const GLuint sampler = mSamplers[slot];
        GlSamplerStates& given = mSamplerGiven[slot];
        // The ten states that the sampler object depends on. The sRGB state is not among them, as
        // the pixel shader does that decoding through srgbTextures. A state read further down must
        // be listed here too, or a change to it would go unnoticed.
        const DWORD now[10] = {s[D3DSAMP_ADDRESSU],  s[D3DSAMP_ADDRESSV],      s[D3DSAMP_ADDRESSW],
                               s[D3DSAMP_MINFILTER], s[D3DSAMP_MAGFILTER],     s[D3DSAMP_MIPFILTER],
                               s[D3DSAMP_MIPMAPLODBIAS], s[D3DSAMP_MAXMIPLEVEL], s[D3DSAMP_MAXANISOTROPY],
                               s[D3DSAMP_BORDERCOLOR]};
        // One sampler object belongs to each slot and keeps its parameters, so with the same
        // states it only has to be bound.
        if (given.given && std::memcmp(now, given.states, sizeof now) == 0) {
            glBindSampler(unit, sampler);
            return;
        }
        given.given = true;
        std::memcpy(given.states, now, sizeof now);
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GLint(AddressOf(s[D3DSAMP_ADDRESSU])));
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GLint(AddressOf(s[D3DSAMP_ADDRESSV])));
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, GLint(AddressOf(s[D3DSAMP_ADDRESSW])));
        // Anisotropic filtering has a higher value than linear in D3DTEXTUREFILTERTYPE and counts
        // as linear here; the degree is set separately below.
        const bool linearMin = s[D3DSAMP_MINFILTER] >= D3DTEXF_LINEAR;
        const bool linearMag = s[D3DSAMP_MAGFILTER] >= D3DTEXF_LINEAR;
        // GL joins the minify and mip filters in one value. Linear with mip filter none stays
        // GL_LINEAR and reads the top level, linear with point gives GL_LINEAR_MIPMAP_NEAREST, and
        // linear with linear gives trilinear filtering.
        GLenum minFilter = linearMin ? GL_LINEAR : GL_NEAREST;
        if (s[D3DSAMP_MIPFILTER] == D3DTEXF_POINT) minFilter = linearMin ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
        if (s[D3DSAMP_MIPFILTER] >= D3DTEXF_LINEAR) minFilter = linearMin ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
        glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GLint(minFilter));
        glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, linearMag ? GL_LINEAR : GL_NEAREST);
        glSamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, AsFloat(s[D3DSAMP_MIPMAPLODBIAS]));
        // Direct3D's "maximum mip level" names the largest picture that may be used. As level 0 is
        // the largest, it is GL's lower limit: 2 keeps levels 0 and 1 from being read.
        glSamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, float(s[D3DSAMP_MAXMIPLEVEL]));
        if (mContext.HasAnisotropy()) {
            const bool aniso = s[D3DSAMP_MINFILTER] == D3DTEXF_ANISOTROPIC || s[D3DSAMP_MAGFILTER] == D3DTEXF_ANISOTROPIC;
            glSamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY_EXT,
                                aniso ? float(std::clamp<DWORD>(s[D3DSAMP_MAXANISOTROPY], 1, 16)) : 1.0f);
        }
        float border[4];
        ColourOf(s[D3DSAMP_BORDERCOLOR], border);
        glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, border);
        glBindSampler(unit, sampler);
    };
    if (program.pixel)
        for (const SamplerUse& use : program.pixel->glsl.samplers)
            if (use.index < kPixelSamplers) bind(int(use.index), use.index, use.type);
    // Vertex samplers come after the pixel ones, in the device's slots and in GL's units alike,
    // with one number left out between them.
    if (program.vertex)
        for (const SamplerUse& use : program.vertex->glsl.samplers)
            if (use.index < 4) bind(int(kPixelSamplers + 1 + use.index), kPixelSamplers + 1 + use.index, use.type);
}

bool GlDrawing::BindVertices(null::Device& device, const GlProgram& program, const null::DrawCall& call,
                             const std::vector<D3DVERTEXELEMENT9>& elements) {
    // The vertex array keeps the attributes enabled that the last draw used: only the changes are
    // made (an attribute read as a constant value is disabled at the end).
    GlLocal& local = Local();
    uint32_t used = 0;
    if (call.userVertices) {
        // Indices count from the start of the caller's array, not from minIndex. With minIndex 10
        // and 20 vertices, 30 vertices must be sent for index 29 to find its data.
        const UINT vertices = call.indexed ? call.minIndex + call.numVertices : call.numVertices;
        glBindBuffer(GL_ARRAY_BUFFER, Local().userVertices);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(uint64_t(vertices) * call.userStride), call.userVertices, GL_STREAM_DRAW);
    }
    for (const VertexInput& input : program.vertex->glsl.inputs) {
        const D3DVERTEXELEMENT9* element = nullptr;
        for (const D3DVERTEXELEMENT9& e : elements) {
            // The fixed stage has one position input, which also takes transformed positions
            // (POSITIONT). ApplyStates tells the shader which of the two it got through its
            // `transformed` uniform.
            const bool position = program.fixedVertex && input.usage == D3DDECLUSAGE_POSITION &&
                                  e.Usage == D3DDECLUSAGE_POSITIONT && e.UsageIndex == 0 && input.usageIndex == 0;
            if ((e.Usage == input.usage && e.UsageIndex == input.usageIndex) || position) element = &e;
        }
        if (!element) {
            // The fixed stage's missing diffuse colour is white, its missing specular colour zero.
            if (program.fixedVertex && input.location == kFixedDiffuse) glVertexAttrib4f(input.location, 1, 1, 1, 1);
            else if (program.fixedVertex && input.location == kFixedSpecular) glVertexAttrib4f(input.location, 0, 0, 0, 0);
            else glVertexAttrib4f(input.location, 0.0f, 0.0f, 0.0f, 1.0f);
            // The attribute is not marked as used, so its array is disabled at the end and the
            // shader reads the constant set above.
            continue;
        }
        const GlVertexType type = VertexTypeOf(element->Type);
        if (type.size == 0) continue;
        UINT stride, offset;
        GLuint divisor = 0;
        if (call.userVertices) {
            // Vertices passed in memory form a single stream, so elements of other streams have no
            // data in such a draw.
            if (element->Stream != 0) continue;
            glBindBuffer(GL_ARRAY_BUFFER, Local().userVertices);
            stride = call.userStride;
            offset = element->Offset;
        } else {
            const null::StreamBinding& stream = device.Stream(element->Stream);
            if (!stream.buffer) continue;
            // Leaves the buffer bound to GL_ARRAY_BUFFER, from which glVertexAttribPointer below
            // takes its source. Another buffer bound in between would become the attribute's
            // source instead.
            BufferOf(stream.buffer, stream.buffer->store, GL_ARRAY_BUFFER);
            stride = stream.stride;
            // Two offsets add up: a stream that starts at byte 256 and an element 12 bytes into
            // the vertex give 268.
            offset = stream.offset + element->Offset;
            if (stream.frequency & D3DSTREAMSOURCE_INSTANCEDATA) {
                // The mask takes off the two flag bits and leaves the number of instances that
                // share one element. Other streams keep divisor 0 and advance with each vertex.
                divisor = stream.frequency & 0x3FFFFFFFu;
            }
        }
        const uint32_t bit = 1u << input.location;
        used |= bit;
        if (!(local.enabledAttributes & bit)) glEnableVertexAttribArray(input.location);
        local.enabledAttributes |= bit;
        // Integer types reach the shader as floats (UBYTE4 as 0..255), as Direct3D gives them.
        glVertexAttribPointer(input.location, type.size, type.type, type.normalised, GLsizei(stride),
                              reinterpret_cast<const void*>(uintptr_t(offset)));
        // Set for every attribute, including divisor 0, because the vertex array would otherwise
        // keep the divisor of an earlier instanced draw.
        glVertexAttribDivisor(input.location, divisor);
    }
    // An array left enabled from an earlier draw would still be read, perhaps from a buffer that
    // is shorter or deleted, and would hide the constant value set for a missing element.
    for (GLuint i = 0; i < 16; ++i)
        if ((local.enabledAttributes & ~used) & (1u << i)) glDisableVertexAttribArray(i);
    local.enabledAttributes &= used;
    return true;
}

// The order matters. The vertex array is bound before BindVertices and the program is in use
// before ApplyStates sets its uniforms. BindTextures comes last, as BindTargets may upload a
// surface and so disturb the active unit's texture.
void GlDrawing::Draw(null::Device& device, const null::DrawCall& call) {
    const Call held(*this, "a draw");
    if (!held) return;
    const std::vector<D3DVERTEXELEMENT9>* elements = ElementsOf(device);
    if (!elements) {
        Skip("FVF " + std::to_string(device.CurrentFvf()) + " names no vertex layout");
        return;
    }
    GlProgram* program = ProgramOf(device);
    if (!program) return;
    if (!BindTargets(device)) {
        Skip("the render target has no GL format");
        return;
    }
    glBindVertexArray(Local().vao);
    glUseProgram(program->name);
    if (!BindVertices(device, *program, call, *elements)) return;
    ApplyStates(device, *program, *elements);
    BindTextures(device, *program);
    const GLenum mode = PrimitiveOf(call.type);
    const GLsizei count = GLsizei(VerticesForPrimitives(call.type, call.primitiveCount));
    // A draw that is not instanced may carry a count of 0, which GL would take as nothing to draw.
    const GLsizei instances = GLsizei(std::max<uint64_t>(call.instances, 1));
    if (!call.indexed) {
        glDrawArraysInstanced(mode, GLint(call.startVertex), count, instances);
        return;
    }
    GLenum indexType;
    const void* first;
    if (call.userIndices) {
        const UINT bytes = call.userIndexFormat == D3DFMT_INDEX32 ? 4 : 2;
        // The index buffer binding is part of the vertex array, so it must come after this
        // context's array has been bound.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, Local().userIndices);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(uint64_t(count) * bytes), call.userIndices, GL_STREAM_DRAW);
        indexType = bytes == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
        // With an index buffer bound, GL reads this pointer as an offset, and null means its
        // start.
        first = nullptr;
    } else {
        null::IndexBuffer* ib = device.Indices();
        BufferOf(ib, ib->store, GL_ELEMENT_ARRAY_BUFFER);
        const UINT bytes = ib->format == D3DFMT_INDEX32 ? 4 : 2;
        indexType = bytes == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
        // The offset is in bytes: start index 6 gives 12 with 16-bit indices and 24 with 32-bit
        // ones.
        first = reinterpret_cast<const void*>(uintptr_t(call.startIndex) * bytes);
    }
    // The base vertex is added to each index by GL, so the attribute offsets set in BindVertices
    // do not include it.
    glDrawElementsInstancedBaseVertex(mode, count, indexType, first, instances, call.baseVertex);
}

// ---- copies and read-backs ----

void GlDrawing::StretchRect(null::Device&, null::Surface* source, const RECT* sourceRect, null::Surface* dest,
                            const RECT* destRect, D3DTEXTUREFILTERTYPE filter) {
    // Copies by a framebuffer blit between two work framebuffers, which can scale and convert
    // between colour formats. Both surfaces are stored top row first, so Direct3D's rectangles are
    // used without a flip.
    const Call held(*this, "StretchRect");
    if (!held) return;
    const GlAttachment from = AttachmentOf(source), to = AttachmentOf(dest);
    if (!from.texture || !to.texture) return;
    const GlFormat f = FormatOf(from.format);
    const GLenum attachment = f.depth ? (f.stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT) : GL_COLOR_ATTACHMENT0;
    const GlFormat g = FormatOf(to.format);
    const GLenum toAttachment = g.depth ? (g.stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT) : GL_COLOR_ATTACHMENT0;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, Local().readFbo);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, attachment, from.target, from.texture, from.level);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, Local().drawFbo);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, toAttachment, to.target, to.texture, to.level);
    const RECT s = sourceRect ? *sourceRect : RECT{0, 0, int32_t(from.width), int32_t(from.height)};
    const RECT d = destRect ? *destRect : RECT{0, 0, int32_t(to.width), int32_t(to.height)};
    // GL applies the scissor test to a blit, so a rectangle left by a draw or a clear would cut
    // the copy.
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_FRAMEBUFFER_SRGB);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFFFFFFFFu);
    const GLbitfield mask = f.depth ? (GL_DEPTH_BUFFER_BIT | (f.stencil ? GL_STENCIL_BUFFER_BIT : 0)) : GL_COLOR_BUFFER_BIT;
    // GL refuses a linear filter for depth and stencil, so those are copied with the nearest texel
    // whatever was asked for.
    glBlitFramebuffer(s.left, s.top, s.right, s.bottom, d.left, d.top, d.right, d.bottom, mask,
                      filter == D3DTEXF_LINEAR && !f.depth ? GL_LINEAR : GL_NEAREST);
    // The work framebuffers are used again for other surfaces. An attachment left behind could be
    // of another size or kind than the next one, and it would keep a deleted texture's storage
    // alive.
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, attachment, from.target, 0, 0);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, toAttachment, to.target, 0, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Reads a whole attachment in its own format into memory laid out with the given pitch. Compressed
// formats and those without a texel size are left unread, and `out` then keeps what it had. `out`
// needs room for the full height at that pitch.
void GlDrawing::ReadPixels(const GlAttachment& from, void* out, uint32_t rowPitch) {
    const GlFormat f = FormatOf(from.format);
    if (!from.texture || f.compressed || f.texelBytes == 0) return;
    const GLenum attachment = f.depth ? (f.stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT) : GL_COLOR_ATTACHMENT0;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, Local().readFbo);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, attachment, from.target, from.texture, from.level);
    // A framebuffer with only a depth attachment has no colour to read, so its colour read buffer
    // is set to none.
    glReadBuffer(f.depth ? GL_NONE : GL_COLOR_ATTACHMENT0);
    // Given in texels: a pitch of 512 bytes with 4-byte texels makes 128, so a picture 100 wide
    // leaves the last 28 of each row untouched. The default is restored below because
    // WritePictureFile expects packed rows.
    glPixelStorei(GL_PACK_ROW_LENGTH, GLint(rowPitch / f.texelBytes));
    glReadPixels(0, 0, GLsizei(from.width), GLsizei(from.height), f.format, f.type, out);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, attachment, from.target, 0, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
}

// Fills the surface's own level with what GL has drawn, so a later lock sees it. When no context
// can be had or the format has no GL twin, the level keeps its old bytes.
void GlDrawing::ReadBack(null::Device&, null::Surface* surface) {
    const Call held(*this, "GetRenderTargetData");
    if (!held) return;
    const GlAttachment from = AttachmentOf(surface);
    if (!from.texture) return;
    null::Level& level = *surface->level;
    // The level's version stays: what came back is in GL already and is not uploaded again.
    ReadPixels(from, level.Data(), level.rowPitch);
}

// ---- queries ----

void GlDrawing::QueryIssued(null::Query* query, DWORD flags) {
    const Call held(*this, "Issue of a query");
    if (!held) return;
    // The entry is made at the first issue; a query that was never issued has none, which
    // QueryPixels relies on.
    GlQuery& q = mQueries[query];
    if (q.name && q.context != mAt) {
        // Made in the other context: query objects are not shared, so this context makes its own.
        mLocals[q.context].deadQueries.push_back(q.name);
        q = GlQuery{};
    }
    if (!q.name) {
        glGenQueries(1, &q.name);
        q.context = mAt;
    }
    // Counts the samples that pass the depth and stencil tests from here to the matching end. An
    // end for a query that has not begun in this context makes no GL call.
    if (flags == D3DISSUE_BEGIN) {
        glBeginQuery(GL_SAMPLES_PASSED, q.name);
        q.pending = true;
    } else if (q.pending) {
        glEndQuery(GL_SAMPLES_PASSED);
    }
}

bool GlDrawing::QueryPixels(null::Query* query, uint32_t* pixels) {
    // Not ready while another thread has the main context (the caller asks again), unless the
    // query is the helper's own.
    const auto issued = mQueries.find(query);
    const Call held(*this, nullptr, issued != mQueries.end() && issued->second.context == 1);
    if (!held) return false;
    auto found = mQueries.find(query);
    // A query that was never issued answers at once with 0 pixels, so a caller that polls for it
    // does not wait for ever.
    if (found == mQueries.end() || !found->second.name) {
        *pixels = 0;
        return true;
    }
    if (found->second.context != mAt) {
        // Issued in the other context, whose query this one cannot read: not ready until a call
        // that has that context asks.
        std::lock_guard guard(gReportLock);
        static bool told = false;
        if (!told)
            std::fprintf(stderr, "GL device: a query issued on one thread's context is asked for on another's; it "
                                 "answers once its own context asks\n");
        told = true;
        return false;
    }
    GLuint available = 0;
    glGetQueryObjectuiv(found->second.name, GL_QUERY_RESULT_AVAILABLE, &available);
    // The commands may still be waiting in the driver's queue, and flushing sets them going before
    // the result is awaited.
    if (!available) glFlush();
    GLuint result = 0;
    // The answer is awaited: the software rasteriser finishes quickly, and an answer that does not
    // depend on the machine's speed keeps runs the same.
    glGetQueryObjectuiv(found->second.name, GL_QUERY_RESULT, &result);
    *pixels = result;
    return true;
}

// ---- presentation ----

void GlDrawing::Present(null::Device& device) {
    // Both kinds of picture are written before the swap, from the back buffer's texture, so they
    // show the frame just finished and work without a window.
    const Call held(*this, "Present");
    if (!held) return;
    // This count belongs to the device and picks the pictures; the process-wide one below adds up
    // all devices. It is raised first, so the first present is frame 1.
    ++mPresents;
    ++gPresents;
    if (!mOptions.picturesDir.empty() && mOptions.pictureFrames.count(uint32_t(mPresents))) WritePicture(device, mPresents);
    if (!mOptions.picturesDir.empty() && mOptions.namedPictures) {
        // The request is taken only by a device that writes named pictures. Presents on other
        // devices leave it waiting.
        const std::string named = TakeRequestedPicture();
        if (!named.empty()) WritePictureFile(device, named + ".png");
    }
    // The window's picture is drawn with the window's own (main) context.
    if (mContext.Visible() && mAt == 0) {
        const GlAttachment back = AttachmentOf(device.BackBuffer());
        if (back.texture) {
            ShowInWindow(device, back);
            // Every presentation interval except "immediate" asks for a swap that waits for the
            // display.
            mContext.Swap(device.PresentParameters().PresentationInterval != D3DPRESENT_INTERVAL_IMMEDIATE);
        }
    }
    mContext.FramePresented(mHeldNow);
}

namespace {

// The window's picture: the back buffer stretched over the window's drawable area as a windowed
// present without rectangles shows it (rows stored top first, so the window's bottom row reads the
// last row; nearest texel, one to one when the sizes agree), each pixel looked up per channel in
// the gamma ramp; with the identity ramp (the default) the lookups are left out: they give the same
// pixels (each channel rounded to 8 bits) and cost the software rasteriser three texture reads a
// pixel.
const char* const kShowVertex = R"(#version 330 core
void main() {
  gl_Position = vec4(float((gl_VertexID & 1) * 4 - 1), float((gl_VertexID & 2) * 2 - 1), 0.0, 1.0);
}
)";
// Finds the back buffer texel for each window pixel. With an 800x600 back buffer in a 1600x1200
// window the scale is 0.5: the pixel centre 3.5 gives 1.75 and so texel 1, and counted from the
// bottom that is row 598. The `min` keeps rounding at the far edge inside the picture.
const char* const kShowPixel = R"(#version 330 core
uniform sampler2D nr_Frame;
uniform sampler2D nr_Ramp;
uniform ivec2 nr_Size;
uniform vec2 nr_Scale;
layout(location = 0) out vec4 colour;
void main() {
  ivec2 p = min(ivec2(floor(gl_FragCoord.xy * nr_Scale)), nr_Size - 1);
  vec3 c = texelFetch(nr_Frame, ivec2(p.x, nr_Size.y - 1 - p.y), 0).rgb;
  ivec3 i = ivec3(floor(clamp(c, 0.0, 1.0) * 255.0 + 0.5));
#ifdef NR_IDENTITY_RAMP
  colour = vec4(vec3(i) / 255.0, 1.0);
#else
  colour = vec4(texelFetch(nr_Ramp, ivec2(i.r, 0), 0).r, texelFetch(nr_Ramp, ivec2(i.g, 0), 0).g,
                texelFetch(nr_Ramp, ivec2(i.b, 0), 0).b, 1.0);
#endif
}
)";

// The identity ramp spreads 8 bits over 16 by multiplying by 257: 0 stays 0, 128 gives 32896 and
// 255 gives 65535. A single entry that differs in any channel makes the ramp count as a real one.
bool IsIdentityRamp(const D3DGAMMARAMP& ramp) {
    for (int i = 0; i < 256; ++i)
        if (ramp.red[i] != i * 257 || ramp.green[i] != i * 257 || ramp.blue[i] != i * 257) return false;
    return true;
}

} // namespace

void GlDrawing::ShowInWindow(null::Device& device, const GlAttachment& back) {
    // The two programs and the ramp texture are made at the first visible present. The first
    // program serves real ramps, the second the identity ramp.
    if (!mShowProgram[0]) {
        for (int identity = 0; identity < 2; ++identity) {
            std::string error, pixel = kShowPixel;
            // GLSL wants #version before everything else but comments and blanks, so the define
            // goes in after the first line break.
            if (identity) pixel.insert(pixel.find('\n') + 1, "#define NR_IDENTITY_RAMP\n");
            const GLuint v = Compile(GL_VERTEX_SHADER, kShowVertex, &error);
            const GLuint f = v ? Compile(GL_FRAGMENT_SHADER, pixel, &error) : 0;
            if (!v || !f) {
                std::fprintf(stderr, "GL device: the window's picture program is refused: %s\n", error.c_str());
                if (v) glDeleteShader(v);
                // If either program fails, both are cleared. The test at the top then sees none,
                // and a half-made pair is not used.
                for (GLuint& show : mShowProgram) {
                    if (show) glDeleteProgram(show);
                    show = 0;
                }
                return;
            }
            const GLuint n = mShowProgram[identity] = glCreateProgram();
            glAttachShader(n, v);
            glAttachShader(n, f);
            glLinkProgram(n);
            // The linked program keeps the shaders it needs; these calls only give up the names,
            // and GL frees them along with the program.
            glDeleteShader(v);
            glDeleteShader(f);
            glUseProgram(n);
            glUniform1i(glGetUniformLocation(n, "nr_Frame"), 0);
            glUniform1i(glGetUniformLocation(n, "nr_Ramp"), 1);
            mShowSize[identity] = glGetUniformLocation(n, "nr_Size");
            mShowScale[identity] = glGetUniformLocation(n, "nr_Scale");
        }
        glGenTextures(1, &mRampTexture);
        glBindTexture(GL_TEXTURE_2D, mRampTexture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    const D3DGAMMARAMP& ramp = device.Gamma();
    // The ramp is sent at the first present and then only when its contents change, as most frames
    // show the same one.
    if (!mRampUploaded || std::memcmp(&ramp, &mRampShown, sizeof ramp) != 0) {
        uint16_t texels[256 * 3];
        for (int i = 0; i < 256; ++i) {
            texels[i * 3] = ramp.red[i];
            texels[i * 3 + 1] = ramp.green[i];
            texels[i * 3 + 2] = ramp.blue[i];
        }
        glBindTexture(GL_TEXTURE_2D, mRampTexture);
        // Sixteen bits per channel keep the ramp's full precision, one texel for each of the 256
        // input levels.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB16, 256, 1, 0, GL_RGB, GL_UNSIGNED_SHORT, texels);
        mRampShown = ramp;
        mRampUploaded = true;
        mRampIdentity = IsIdentityRamp(ramp);
    }
    // Every state the draws set is set again by the next draw; the picture needs none of them.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // Any of these tests, left on by the last draw, could cut or blend the picture.
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_FRAMEBUFFER_SRGB);
    // This program writes no clip distances, and GL leaves the result undefined for planes that
    // are enabled but not written.
    for (GLenum i = 0; i < 6; ++i) glDisable(GL_CLIP_DISTANCE0 + i);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    int drawableWidth = 0, drawableHeight = 0;
    mContext.DrawableSize(&drawableWidth, &drawableHeight);
    // When the window reports no drawable area, the back buffer's size stands in, so the scale
    // below does not divide by zero.
    if (drawableWidth <= 0 || drawableHeight <= 0) {
        drawableWidth = int(back.width);
        drawableHeight = int(back.height);
    }
    glViewport(0, 0, drawableWidth, drawableHeight);
    const int shown = mRampIdentity ? 1 : 0;
    glUseProgram(mShowProgram[shown]);
    glUniform2i(mShowSize[shown], GLint(back.width), GLint(back.height));
    glUniform2f(mShowScale[shown], float(back.width) / float(drawableWidth), float(back.height) / float(drawableHeight));
    glActiveTexture(GL_TEXTURE0);
    // A bound sampler object overrides the texture's own settings. Those left by the draws are
    // taken off here, and BindTextures binds them again where a shader needs them.
    glBindSampler(0, 0);
    glBindTexture(GL_TEXTURE_2D, back.texture);
    glActiveTexture(GL_TEXTURE1);
    glBindSampler(1, 0);
    glBindTexture(GL_TEXTURE_2D, mRampTexture);
    // An empty vertex array of its own keeps the draws' enabled attributes out of this draw, which
    // has no vertex data, and leaves their record in enabledAttributes true.
    if (!Local().showVao) glGenVertexArrays(1, &Local().showVao);
    glBindVertexArray(Local().showVao);
    // The vertex shader makes one large triangle from the vertex number: corners -1,-1, then 3,-1,
    // then -1,3. It covers the whole window without the inner edge that two triangles would have.
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(Local().vao);
    glActiveTexture(GL_TEXTURE0);
}

// The number is padded to six digits, so the files sort in frame order: frame 12 becomes
// "frame_000012.png".
void GlDrawing::WritePicture(null::Device& device, uint64_t frame) {
    char name[64];
    std::snprintf(name, sizeof name, "frame_%06llu.png", static_cast<unsigned long long>(frame));
    WritePictureFile(device, name);
}

// Reads the back buffer as 8-bit RGBA, applies the gamma ramp and writes a PNG. The rows are
// stored top first, which is the order WritePng takes, so nothing is flipped.
void GlDrawing::WritePictureFile(null::Device& device, const std::string& file) {
    null::Surface* back = device.BackBuffer();
    const GlAttachment a = AttachmentOf(back);
    if (!a.texture) return;
    std::vector<uint8_t> rgba(size_t(a.width) * a.height * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, Local().readFbo);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, a.target, a.texture, a.level);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glReadPixels(0, 0, GLsizei(a.width), GLsizei(a.height), GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, a.target, 0, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    // The gamma ramp is what the display would apply; the back buffer's X8 alpha is opaque.
    const D3DGAMMARAMP& ramp = device.Gamma();
    const bool opaque = back->desc.Format != D3DFMT_A8R8G8B8;
    for (size_t i = 0; i < rgba.size(); i += 4) {
        // Ramp entries have 16 bits, and the high byte is what the file keeps. With the identity
        // ramp 128 looks up 32896, and shifted by 8 that is 128 again.
        rgba[i] = uint8_t(ramp.red[rgba[i]] >> 8);
        rgba[i + 1] = uint8_t(ramp.green[rgba[i + 1]] >> 8);
        rgba[i + 2] = uint8_t(ramp.blue[rgba[i + 2]] >> 8);
        if (opaque) rgba[i + 3] = 255;
    }
    std::string error;
    if (WritePng(mOptions.picturesDir + "/" + file, rgba.data(), a.width, a.height, &error)) {
        // Only files really written are counted; a failure is printed and the frame goes on.
        ++gPictures;
    } else {
        std::fprintf(stderr, "GL device: picture %s not written: %s\n", file.c_str(), error.c_str());
    }
}

// The size is read from the device's present parameters, so these must already hold the new values
// when this is called.
void GlDrawing::Reset(null::Device& device) {
    const Call held(*this, "Reset");
    if (!held) return;
    const D3DPRESENT_PARAMETERS& p = device.PresentParameters();
    mContext.Resize(p.BackBufferWidth, p.BackBufferHeight);
}

// ---- the factory and the process's record ----

std::function<null::Drawing*(const D3DPRESENT_PARAMETERS&, std::string*)> GlDrawingFactory(const GlOptions& options) {
    // The options are captured by value, so the factory outlives the object it was given.
    // Ownership passes to the caller through `release`. When Start fails the drawing is destroyed
    // here, and null comes back with the reason in `error`.
    return [options](const D3DPRESENT_PARAMETERS& p, std::string* error) -> null::Drawing* {
        auto drawing = std::make_unique<GlDrawing>(options);
        if (!drawing->Start(p, error)) return nullptr;
        return drawing.release();
    };
}

// Starts from the default script current at the time of the call and replaces its drawing factory;
// changes made to the default later do not reach the script returned.
NullScript GlScript(const GlOptions& options) {
    NullScript script = CurrentDefaultNullScript();
    script.drawing = GlDrawingFactory(options);
    return script;
}

bool GlAvailable(std::string* why) {
    // Tries a real context, 16x16 and without a window, and lets it go on return. The answer
    // covers the offscreen case, not whether a window could be opened.
    GlContext context;
    return context.Create(16, 16, false, why);
}

std::string LastGlDeviceDescription() {
    std::lock_guard guard(gReportLock);
    return gLastDescription;
}

namespace {
// The request has a lock of its own, so asking for a picture does not wait for the reports, and
// any thread may ask while another presents.
std::mutex gRequestLock;
std::string gRequested;
} // namespace

bool RequestPicture(const std::string& name) {
    // The name becomes a file in the pictures folder: letters, digits, '_' and '-' only.
    if (name.empty() || name.size() > 64) return false;
    // The cast matters: isalnum is undefined for negative values, which a plain char can hold for
    // bytes above 127.
    for (const char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-')) return false;
    const std::lock_guard<std::mutex> hold(gRequestLock);
    gRequested = name;
    return true;
}

std::string TakeRequestedPicture() {
    const std::lock_guard<std::mutex> hold(gRequestLock);
    std::string name;
    // Swapping with an empty string takes the request and clears it under one lock, so one request
    // gives at most one picture.
    name.swap(gRequested);
    return name;
}

// Each counter is read by itself, so values taken one after another may belong to slightly
// different moments while a device is drawing.
uint64_t GlPresents() { return gPresents.load(); }
uint64_t GlPicturesWritten() { return gPictures.load(); }
uint64_t GlSkippedDraws() { return gSkipped.load(); }
std::string GlLastSkipReason() {
    std::lock_guard guard(gReportLock);
    return gLastSkip;
}

} // namespace host::d3d9::gl
