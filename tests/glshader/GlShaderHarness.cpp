/*
 * Runs shader assembly on a windowless OpenGL 3.3 core context and hands back the pixels as
 * floats. BuildProgram assembles and translates both shaders and links them through LinkProgram,
 * the setters then store uniforms in the program, and DrawAndRead draws it into a cached float
 * target and reads one attachment. All of it shares the one context that the first Gl() call makes
 * current on its thread, so the calls belong on that thread. The setters, Target and DrawAndRead
 * use Gl() without a null check: call them only once Gl() or a build has succeeded.
 */
#include "glshader/GlShaderHarness.h"

#include "host/d3d9/gl/ShaderTranslator.h"
#include "shader/ShaderAssembler.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <map>
#include <utility>

// Mesa's drivers keep a few allocations for the life of the process (the context is never torn
// down here); they are no leak of the code under test.
extern "C" const char* __lsan_default_suppressions() {
    // LeakSanitizer finds this function by its unmangled name, hence extern "C". Each entry drops
    // leaks whose stack has a matching module, file or function name.
    return "leak:libEGL\nleak:libGLX\nleak:libgallium\nleak:libLLVM\nleak:dri\nleak:libglapi\nleak:libexpat\n";
}

namespace glshadertest {

namespace {

// `tried` tells a context not yet attempted from one that failed, so a failure is kept with its
// message and not attempted again.
struct Context {
    bool tried = false;
    std::string error;
    GlFunctions gl;
    bool ok = false;
};

Context& TheContext() {
    static Context context;
    return context;
}

// Stops at the first step that fails and leaves its reason in c.error; Gl() stores the result.
bool MakeContext(Context& c) {
    // The entry point is an extension and may be absent; a null pointer is then treated like a
    // missing display. The surfaceless platform needs no window system.
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    EGLDisplay display = getPlatformDisplay ? getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr)
                                            : EGL_NO_DISPLAY;
    if (display == EGL_NO_DISPLAY) {
        c.error = "no surfaceless EGL display";
        return false;
    }
    EGLint major = 0, minor = 0;
    if (!eglInitialize(display, &major, &minor)) {
        c.error = "eglInitialize failed";
        return false;
    }
    // EGL starts with OpenGL ES as the current API, so this has to come before eglCreateContext.
    if (!eglBindAPI(EGL_OPENGL_API)) {
        c.error = "eglBindAPI(EGL_OPENGL_API) failed";
        return false;
    }
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    // Made without a config and made current without a surface, so there is no default framebuffer
    // to draw to; drawing needs a framebuffer object such as Target's.
    EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT || !eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        c.error = "no OpenGL 3.3 core context";
        return false;
    }
// Expanded once for each entry of NR_GL_FUNCTIONS: GenBuffers is looked up as "glGenBuffers". The
// return in it leaves MakeContext, so one missing function fails the whole context.
#define NR_GL_LOAD(type, name)                                                                     \
    c.gl.name = reinterpret_cast<type>(eglGetProcAddress("gl" #name));                             \
    if (!c.gl.name) {                                                                              \
        c.error = "gl" #name " is missing";                                                       \
        return false;                                                                              \
    }
    NR_GL_FUNCTIONS(NR_GL_LOAD)
#undef NR_GL_LOAD
    GLuint vao = 0;
    // A core profile cannot draw without a bound vertex array object. This one stays bound and
    // keeps the attribute state that DrawAndRead sets.
    c.gl.GenVertexArrays(1, &vao);
    c.gl.BindVertexArray(vao);
    return true;
}

// Returns 0 on failure and appends to `error`, so the reports of both stages can stand in one
// message.
GLuint Compile(GlFunctions& gl, GLenum stage, const std::string& text, std::string& error) {
    GLuint shader = gl.CreateShader(stage);
    const char* source = text.c_str();
    gl.ShaderSource(shader, 1, &source, nullptr);
    gl.CompileShader(shader);
    GLint ok = 0;
    gl.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[4096] = {0};
        gl.GetShaderInfoLog(shader, sizeof log - 1, nullptr, log);
        // The GLSL text follows the log so that the line numbers in the log can be looked up.
        error += std::string(stage == GL_VERTEX_SHADER ? "vertex" : "fragment") + " shader: " + log + "\n" + text;
        gl.DeleteShader(shader);
        return 0;
    }
    return shader;
}

} // namespace

// Every call after a failure gives the stored message again; on success `error` is left untouched.
GlFunctions* Gl(std::string* error) {
    Context& c = TheContext();
    if (!c.tried) {
        c.tried = true;
        c.ok = MakeContext(c);
    }
    if (!c.ok && error) *error = c.error;
    return c.ok ? &c.gl : nullptr;
}

GLuint LinkProgram(const std::string& vertex, const std::string& fragment, std::string& error) {
    GlFunctions* gl = Gl(&error);
    if (!gl) return 0;
    // Both stages are compiled before either result is checked, so one run reports the errors of
    // both.
    GLuint vs = Compile(*gl, GL_VERTEX_SHADER, vertex, error);
    GLuint fs = Compile(*gl, GL_FRAGMENT_SHADER, fragment, error);
    if (!vs || !fs) return 0;
    GLuint program = gl->CreateProgram();
    gl->AttachShader(program, vs);
    gl->AttachShader(program, fs);
    gl->LinkProgram(program);
    // A shader still attached is only marked for deletion and goes when the program does.
    gl->DeleteShader(vs);
    gl->DeleteShader(fs);
    GLint ok = 0;
    gl->GetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[4096] = {0};
        gl->GetProgramInfoLog(program, sizeof log - 1, nullptr, log);
        error += std::string("link: ") + log;
        gl->DeleteProgram(program);
        return 0;
    }
    return program;
}

// Returns 0 on failure, with the failing step put before the message. The program returned is
// current and has its sampler units set.
GLuint BuildProgram(const std::string& vertexAsm, const std::string& pixelAsm, std::string& error,
                    const host::d3d9::gl::PixelEpilogueStates* fixed) {
    nrtools::AssembledShader vs, ps;
    if (!nrtools::AssembleShader(vertexAsm, vs, error)) {
        error = "vertex assembly: " + error;
        return 0;
    }
    if (!nrtools::AssembleShader(pixelAsm, ps, error)) {
        error = "pixel assembly: " + error;
        return 0;
    }
    host::d3d9::gl::GlslShader v, p;
    if (!host::d3d9::gl::TranslateShader(vs.tokens.data(), vs.tokens.size(), v, error)) {
        error = "vertex translation: " + error;
        return 0;
    }
    if (!host::d3d9::gl::TranslateShader(ps.tokens.data(), ps.tokens.size(), p, error)) {
        error = "pixel translation: " + error;
        return 0;
    }
    // With `fixed` null the translated pixel source is linked as it is; otherwise the epilogue
    // states are worked into the text first, so other states need another program.
    GLuint program = LinkProgram(v.source, fixed ? host::d3d9::gl::WithEpilogueStates(p.source, *fixed) : p.source, error);
    if (program) {
        GlFunctions& gl = *Gl();
        gl.UseProgram(program);
        // Samplers s<N> on unit N, vertex samplers vs<N> on unit 16 + N.
        for (const auto& s : p.samplers) SetInt(program, s.name, int(s.index));
        // Vertex sampler 2 reads unit 18 while pixel sampler 2 reads unit 2, so the same index in
        // both stages does not collide.
        for (const auto& s : v.samplers) SetInt(program, s.name, 16 + int(s.index));
    }
    return program;
}

// glUniform writes to the current program, so UseProgram comes first, and the program stays
// current afterwards. A name the program lacks, or that the linker removed as unused, gives -1 and
// is passed over; the other setters do the same.
void SetVec4(GLuint program, const std::string& name, const float value[4]) {
    GlFunctions& gl = *Gl();
    gl.UseProgram(program);
    GLint at = gl.GetUniformLocation(program, name.c_str());
    if (at >= 0) gl.Uniform4fv(at, 1, value);
}
void SetIVec4(GLuint program, const std::string& name, const int value[4]) {
    GlFunctions& gl = *Gl();
    gl.UseProgram(program);
    GLint at = gl.GetUniformLocation(program, name.c_str());
    if (at >= 0) gl.Uniform4iv(at, 1, value);
}
void SetInt(GLuint program, const std::string& name, int value) {
    GlFunctions& gl = *Gl();
    gl.UseProgram(program);
    GLint at = gl.GetUniformLocation(program, name.c_str());
    if (at >= 0) gl.Uniform1i(at, value);
}
void SetFloat(GLuint program, const std::string& name, float value) {
    GlFunctions& gl = *Gl();
    gl.UseProgram(program);
    GLint at = gl.GetUniformLocation(program, name.c_str());
    if (at >= 0) gl.Uniform1f(at, value);
}

// Keeps one target per size. Map entries do not move, so a returned reference stays valid when
// other sizes are added.
FloatTarget& Target(int width, int height) {
    static std::map<std::pair<int, int>, FloatTarget> targets;
    GlFunctions& gl = *Gl();
    FloatTarget& t = targets[{width, height}];
    // A zero framebuffer name marks an entry just added by the lookup.
    if (!t.framebuffer) {
        t.width = width;
        t.height = height;
        // Made on a unit no test samples, so the bindings of the tests' textures stay.
        gl.ActiveTexture(GL_TEXTURE31);
        gl.GenFramebuffers(1, &t.framebuffer);
        gl.BindFramebuffer(GL_FRAMEBUFFER, t.framebuffer);
        gl.GenTextures(4, t.colour);
        for (int i = 0; i < 4; ++i) {
            gl.BindTexture(GL_TEXTURE_2D, t.colour[i]);
            gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, width, height, 0, GL_RGBA, GL_FLOAT, nullptr);
            // The default minifying filter expects mip levels, and with level 0 alone the texture
            // would be incomplete when sampled.
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + GLenum(i), GL_TEXTURE_2D, t.colour[i], 0);
        }
        gl.GenTextures(1, &t.depth);
        gl.BindTexture(GL_TEXTURE_2D, t.depth);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT32F, width, height, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, t.depth, 0);
        const GLenum buffers[4] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1, GL_COLOR_ATTACHMENT2, GL_COLOR_ATTACHMENT3};
        // Without this only attachment 0 would receive output. The framebuffer object remembers
        // it, so once is enough.
        gl.DrawBuffers(4, buffers);
        gl.ActiveTexture(GL_TEXTURE0);
    }
    // Done on every call, since a target of another size may have been bound last.
    gl.BindFramebuffer(GL_FRAMEBUFFER, t.framebuffer);
    gl.Viewport(0, 0, width, height);
    return t;
}

// Location 0 takes the corner position and attributes[i] takes location i + 1. Each attribute
// needs 16 floats, four per corner in kCorners order, and at most seven fit the eight locations
// handled here.
std::vector<float> DrawAndRead(GLuint program, int width, int height, int attachment,
                               const std::vector<std::vector<float>>& attributes) {
    GlFunctions& gl = *Gl();
    FloatTarget& t = Target(width, height);
    // A pixel the program discards reads back as -7 in every channel; the float format keeps the
    // value unclamped.
    gl.ClearColor(-7.0f, -7.0f, -7.0f, -7.0f);
    gl.ClearDepth(1.0);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    static const float kCorners[4][4] = {{-1, -1, 0.5f, 1}, {1, -1, 0.5f, 1}, {1, 1, 0.5f, 1}, {-1, 1, 0.5f, 1}};
    static const int kOrder[6] = {0, 1, 2, 0, 2, 3};
    std::vector<float> data;
    size_t streams = 1 + attributes.size();
    for (int v : kOrder) {
        data.insert(data.end(), kCorners[v], kCorners[v] + 4);
        // Corner 2 takes floats 8 to 11 of each attribute.
        for (const std::vector<float>& a : attributes) data.insert(data.end(), a.begin() + 4 * v, a.begin() + 4 * v + 4);
    }
    static GLuint buffer = 0;
    if (!buffer) gl.GenBuffers(1, &buffer);
    gl.BindBuffer(GL_ARRAY_BUFFER, buffer);
    gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(data.size() * sizeof(float)), data.data(), GL_STREAM_DRAW);
    // With two attributes there are 3 streams: stride 48 and offsets 0, 16 and 32. The remaining
    // locations are switched off because the shared vertex array still has those an earlier draw
    // enabled.
    for (size_t i = 0; i < 8; ++i) {
        if (i < streams) {
            gl.EnableVertexAttribArray(GLuint(i));
            gl.VertexAttribPointer(GLuint(i), 4, GL_FLOAT, GL_FALSE, GLsizei(streams * 16),
                                   reinterpret_cast<const void*>(i * 16));
        } else {
            gl.DisableVertexAttribArray(GLuint(i));
        }
    }
    gl.UseProgram(program);
    gl.DrawArrays(GL_TRIANGLES, 0, 6);
    std::vector<float> pixels(size_t(width) * size_t(height) * 4);
    // `attachment` runs from 0 to 3. Rows come bottom first, so pixel (x, y) starts at float (y *
    // width + x) * 4.
    gl.ReadBuffer(GL_COLOR_ATTACHMENT0 + GLenum(attachment));
    gl.ReadPixels(0, 0, width, height, GL_RGBA, GL_FLOAT, pixels.data());
    (void)t;
    return pixels;
}

} // namespace glshadertest
