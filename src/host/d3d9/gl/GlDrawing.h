#pragma once
// Inside the GL device: the drawing side of a null device on OpenGL 3.3 core. Resources are
// mirrored lazily: a texture level or buffer range is uploaded when a draw uses it after a lock
// wrote it; render targets live in GL only and come back to memory on a read-back.
#include <epoxy/gl.h>

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "host/d3d9/NullObjects.h"
#include "host/d3d9/gl/GlContext.h"
#include "host/d3d9/gl/GlDevice.h"
#include "host/d3d9/gl/GlFormats.h"
#include "host/d3d9/gl/ShaderTranslator.h"

namespace host::d3d9::gl {

struct GlTexture {
    GLuint name = 0;
    GLenum target = GL_TEXTURE_2D;
    D3DFORMAT format = D3DFMT_UNKNOWN;
    std::vector<uint32_t> uploaded;  // the version of each level (face-major) in GL
};

struct GlBuffer {
    GLuint name = 0;
    UINT length = 0;
};

// A translated and compiled shader (shared by every shader object of the same byte code).
struct GlShaderCode {
    GLuint name = 0;  // 0: it could not be translated or compiled
    GlslShader glsl;
    std::string error;
    // A pixel shader's variants by the epilogue states they fix (PixelEpilogueStates::Key; made on
    // first use; 0 when one failed, and then the shader itself serves, its states as uniforms).
    std::map<uint32_t, GLuint> variants;
};

struct GlProgram {
    GLuint name = 0;
    std::string error;
    const GlShaderCode* vertex = nullptr;
    const GlShaderCode* pixel = nullptr;
    GLint vc = -1, vi = -1, vb = -1, pc = -1, pi = -1, pb = -1;
    GLint posFixup = -1, clipPlanes = -1, alphaFunc = -1, alphaRef = -1, fogMode = -1, fogVertex = -1,
          fogParams = -1, fogColor = -1, screenFixup = -1, fixedTexture = -1, srgbWrite = -1, srgbTextures = -1;
    // The fixed-function stages' own uniforms.
    GLint transformed = -1, viewport = -1, lighting = -1, materialSources = -1, ambient = -1, vertexFogMode = -1,
          rangeFog = -1, vertexFogParams = -1, specularAdd = -1;
    bool fixedVertex = false;
    // The constants as last given to the program (empty: none yet), and where each register's
    // uniform is: a draw gives only the registers that changed since.
    mutable std::vector<float> lastVc, lastPc;
    std::vector<GLint> vcAt, pcAt;
    mutable GLint lastVb[16] = {}, lastPb[16] = {};
    mutable bool boolsGiven = false;
};

// A sampler's states as last given to its GL sampler object (the draw sets only what changed).
struct GlSamplerStates {
    bool given = false;
    DWORD states[10] = {};
};

struct GlQuery {
    GLuint name = 0;
    bool pending = false;
    int context = 0;  // the context whose query object it is (query objects are not shared)
};

// What each context has of its own (GL shares none of it between contexts): the vertex arrays,
// the framebuffers, the buffers of the ...UP draws, and those of its objects that wait to be
// deleted by its next call.
struct GlLocal {
    bool started = false;
    GLuint vao = 0, showVao = 0;
    GLuint readFbo = 0, drawFbo = 0;
    GLuint userVertices = 0, userIndices = 0;
    uint32_t enabledAttributes = 0;  // the vertex array's attributes enabled now (bit per location)
    std::map<std::vector<GLuint>, GLuint> framebuffers;
    std::vector<GLuint> deadFramebuffers, deadQueries;
};

// Where a surface's texels live in GL.
struct GlAttachment {
    GLuint texture = 0;
    GLenum target = GL_TEXTURE_2D;  // or a cube face
    GLint level = 0;
    D3DFORMAT format = D3DFMT_UNKNOWN;
    uint32_t width = 0, height = 0;
};

class GlDrawing final : public null::Drawing {
public:
    explicit GlDrawing(const GlOptions& options) : mOptions(options) {}
    ~GlDrawing() override;
    bool Start(const D3DPRESENT_PARAMETERS& presentation, std::string* error);

    std::string Describe() const override { return mContext.Describe(); }
    void Clear(null::Device& device, DWORD rectCount, const RECT* rects, DWORD flags, D3DCOLOR colour, float z,
               DWORD stencil) override;
    void Draw(null::Device& device, const null::DrawCall& call) override;
    void Present(null::Device& device) override;
    void Reset(null::Device& device) override;
    void StretchRect(null::Device& device, null::Surface* source, const RECT* sourceRect, null::Surface* dest,
                     const RECT* destRect, D3DTEXTUREFILTERTYPE filter) override;
    void ReadBack(null::Device& device, null::Surface* surface) override;
    void Dropped(null::Object* object) override;
    void QueryIssued(null::Query* query, DWORD flags) override;
    bool QueryPixels(null::Query* query, uint32_t* pixels) override;
    bool WindowHidden() override { return mContext.Hidden(); }

private:
    // One call of the device with the context current on its thread: false while another thread
    // has it current (a call named by `what` says once that it is left out). The deletions that
    // calls on other threads left are done first; the end of the call gives the context back when
    // this thread does not draw the frames.
    class Call {
    public:
        // `helper`: the call may take the helper context while the main one is another thread's;
        // without it the call is not drawn then (work that can wait for the drawing thread).
        Call(GlDrawing& drawing, const char* what, bool helper = true);
        ~Call();
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;
        explicit operator bool() const { return mHeld != GlContext::Held::None; }

    private:
        GlDrawing& mDrawing;
        GlContext::Held mHeld;
        bool mOuter;  // the outermost call of this device on the thread (nested ones share its hold)
    };
    // GL objects of released objects, deleted by the next call that has a context (textures and
    // buffers are shared by both contexts; framebuffers and queries wait in their context's list).
    struct DeadNames {
        std::vector<GLuint> textures, buffers;
    };
    void DeleteDead();
    // The objects of the context the call under way has current, made on its first call.
    GlLocal& Local() { return mLocals[mAt]; }
    void StartLocal(GlLocal& local);

    GlTexture* TextureOf(null::Object* object);
    void Upload(null::Object* object, GlTexture& texture);
    GlAttachment AttachmentOf(null::Surface* surface);
    GLuint BufferOf(null::Object* object, null::BufferStore& store, GLenum target);
    const GlShaderCode* CodeOf(const std::vector<uint8_t>& blob, bool vertex);
    // The program of the device's vertex shader and pixel shader (the fixed stages where none is
    // set), with the pixel shader's variant for the draw's epilogue states (ShaderTranslator.h).
    GlProgram* ProgramOf(null::Device& device);
    const GlShaderCode* FixedPixelCode();
    const GlShaderCode* FixedVertexCode();
    // The vertex elements of the draw: the declaration's, else those of the FVF.
    const std::vector<D3DVERTEXELEMENT9>* ElementsOf(null::Device& device);
    // Binds the framebuffer of the device's targets; false when it cannot be drawn into.
    bool BindTargets(null::Device& device);
    GLuint FramebufferOf(const GlAttachment* colours, int colourCount, const GlAttachment* depth);
    void ApplyStates(null::Device& device, const GlProgram& program, const std::vector<D3DVERTEXELEMENT9>& elements);
    void BindTextures(null::Device& device, const GlProgram& program);
    bool BindVertices(null::Device& device, const GlProgram& program, const null::DrawCall& call,
                      const std::vector<D3DVERTEXELEMENT9>& elements);
    void ReadPixels(const GlAttachment& from, void* out, uint32_t rowPitch);
    void WritePicture(null::Device& device, uint64_t frame);
    // Writes the back buffer as <pictures dir>/<file>.
    void WritePictureFile(null::Device& device, const std::string& file);
    // Draws the back buffer into the window upright, through the gamma ramp.
    void ShowInWindow(null::Device& device, const GlAttachment& back);
    void Skip(const std::string& why);

    GlOptions mOptions;
    GlContext mContext;
    GlLocal mLocals[2];  // the main context's, the helper's
    int mAt = 0;         // which of them the call under way uses
    int mCallDepth = 0;
    GlContext::Held mHeldNow = GlContext::Held::None;
    GLuint mSamplers[kSamplerSlots] = {};
    GlSamplerStates mSamplerGiven[kSamplerSlots];
    // The translation of each live shader object (its byte code hashed once).
    struct KnownCode {
        const GlShaderCode* code = nullptr;
        const uint8_t* blob = nullptr;  // the object's byte code it was made from
        size_t size = 0;
    };
    std::unordered_map<const null::Object*, KnownCode> mCodeOfShader;
    std::unordered_map<null::Object*, GlTexture> mTextures;
    std::unordered_map<null::Object*, GlBuffer> mBuffers;
    std::unordered_map<null::Object*, GlQuery> mQueries;
    // Translations by the byte code's hash; programs by their two shaders' translations.
    std::unordered_map<uint64_t, std::unique_ptr<GlShaderCode>> mCode;
    std::map<std::tuple<const GlShaderCode*, const GlShaderCode*, uint32_t>, GlProgram> mPrograms;
    std::unique_ptr<GlShaderCode> mFixedPixel, mFixedVertex;
    DWORD mFvf = 0;
    std::vector<D3DVERTEXELEMENT9> mFvfElements;
    uint64_t mPresents = 0;
    // The window's picture programs: through the gamma ramp, and as it stands (the ramp is the
    // identity); their size and scale uniforms.
    GLuint mShowProgram[2] = {}, mRampTexture = 0;
    GLint mShowSize[2] = {-1, -1}, mShowScale[2] = {-1, -1};
    D3DGAMMARAMP mRampShown{};
    bool mRampUploaded = false;
    bool mRampIdentity = false;
    DeadNames mDead;
};

} // namespace host::d3d9::gl
