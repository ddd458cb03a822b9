// The GL device called from more than one thread, as the game calls it: the render thread draws
// the frames while the game thread releases what it made (a movie's frame textures) and may ask for
// work between frames. A context is current on one thread at a time, so the device hands the
// context over at the frames' ends and at a thread's end, and work that can wait for the drawing
// thread (deleting what a released object kept in GL) is done by that thread's next call. Each
// case checks the GL objects that live or the pixels drawn, and that nothing was left out.
#include "tests/gldevice/GlDeviceFixture.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

namespace gltest {
namespace {

using namespace tok;

// A thread of its own that runs the work handed to it, one piece at a time, and lives until it is
// stopped: the test's "render thread".
class WorkThread {
public:
    WorkThread() : mThread([this] { Loop(); }) {}
    ~WorkThread() { Stop(); }
    // Runs `work` on the thread and waits for it to end.
    void Run(std::function<void()> work) {
        std::unique_lock lock(mLock);
        mWork = std::move(work);
        mChanged.notify_all();
        mChanged.wait(lock, [&] { return !mWork; });
    }
    // Ends the thread (its thread-exit work included) and waits for it.
    void Stop() {
        {
            std::lock_guard lock(mLock);
            mStop = true;
            mChanged.notify_all();
        }
        if (mThread.joinable()) mThread.join();
    }

private:
    void Loop() {
        std::unique_lock lock(mLock);
        for (;;) {
            mChanged.wait(lock, [&] { return mStop || mWork; });
            if (mWork) {
                mWork();
                mWork = nullptr;
                mChanged.notify_all();
            } else {
                return;
            }
        }
    }
    std::mutex mLock;
    std::condition_variable mChanged;
    std::function<void()> mWork;
    bool mStop = false;
    std::thread mThread;
};

// The GL texture names alive in the context current on the calling thread (among the first 1024).
std::set<GLuint> LiveTextures() {
    std::set<GLuint> live;
    for (GLuint name = 1; name <= 1024; ++name)
        if (glIsTexture(name)) live.insert(name);
    return live;
}

class GlThreadsTest : public GlDeviceFixture {
protected:
    // A 2x2 texture of one colour, drawn over the whole target so the device makes it in GL.
    IDirect3DTexture9* DrawTexture(uint32_t colour) {
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(device->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
        if (!texture) return nullptr;
        D3DLOCKED_RECT locked;
        EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
                static_cast<uint32_t*>(locked.pBits)[size_t(y) * (locked.Pitch / 4) + x] = colour;
        texture->UnlockRect(0);
        DrawTextured(texture);
        return texture;
    }
    // Draws the texture over the whole render target.
    void DrawTextured(IDirect3DTexture9* texture) {
        device->SetTexture(0, texture);
        device->SetVertexShader(Vs(PassThroughVs({{D3DDECLUSAGE_TEXCOORD, 0}})));
        device->SetPixelShader(Ps(Program({{PsVersion(3, 0)}, Dcl(D3DDECLUSAGE_TEXCOORD, 0, Dst(Input, 0)),
                                           DclSampler(2, 0), Texld(Dst(Temp, 0), Src(Input, 0), Src(Sampler, 0)),
                                           Mov(Dst(ColorOut, 0), Src(Temp, 0))})));
        device->SetVertexDeclaration(Decl({{0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITION, 0},
                                           {0, 16, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0}}));
        const TexVertex strip[] = {{-1, -1, 0.5f, 1, 0, 1}, {-1, 1, 0.5f, 1, 0, 0}, {1, -1, 0.5f, 1, 1, 1}, {1, 1, 0.5f, 1, 1, 0}};
        device->BeginScene();
        EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, strip, sizeof(TexVertex)), D3D_OK);
        device->EndScene();
        device->SetTexture(0, nullptr);
    }
    // Every pixel of the render target is `colour`.
    void ExpectTarget(IDirect3DSurface9* target, uint32_t colour, const char* what) {
        const std::vector<uint32_t> pixels = Pixels(target);
        ASSERT_FALSE(pixels.empty());
        for (uint32_t p : pixels) ASSERT_EQ(p, colour) << what << ": " << std::hex << p;
    }
    // Every pixel of the back buffer is `colour`.
    void ExpectAll(uint32_t colour, const char* what) {
        const std::vector<uint32_t> pixels = Pixels();
        ASSERT_FALSE(pixels.empty());
        for (uint32_t p : pixels) ASSERT_EQ(p, colour) << what << ": " << std::hex << p;
    }
};

// The game thread releases a texture while the render thread has the context current in the
// middle of a frame: what the texture kept in GL is deleted by the render thread's next call, and
// nothing says a call was left out.
TEST_F(GlThreadsTest, ATextureReleasedOnAnotherThreadMidFrameIsDeletedByTheDrawingThreadsNextCall) {
    WorkThread render;
    bool opened = false;
    IDirect3DTexture9* texture = nullptr;
    std::set<GLuint> before;
    render.Run([&] {
        Open(4, 4);
        opened = device != nullptr;
        if (!opened) return;
        texture = DrawTexture(0xFF2040A0u);
        ExpectAll(0xFF2040A0u, "the texture drawn");
        before = LiveTextures();
    });
    if (!opened) return;
    ASSERT_NE(texture, nullptr);

    testing::internal::CaptureStderr();
    EXPECT_EQ(texture->Release(), 0u);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.find("GL device"), std::string::npos) << said;

    std::set<GLuint> after;
    render.Run([&] {
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0);
        ExpectAll(0xFF00FF00u, "the clear after the release");
        after = LiveTextures();
    });
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(after.size() + 1, before.size()) << "the released texture's GL texture is still there";
    EXPECT_TRUE(std::includes(before.begin(), before.end(), after.begin(), after.end()));
    render.Run([&] { Close(); });
}

// Between the drawing thread's frames the context is free: another thread's clear and read-back
// are done (the context moves to it for the call and is given back), and the drawing thread's
// next frame still draws.
TEST_F(GlThreadsTest, AnotherThreadsCallsBetweenFramesAreDrawnAndTheDrawingThreadDrawsOnAfterThem) {
    WorkThread render;
    bool opened = false;
    render.Run([&] {
        Open(4, 4);
        opened = device != nullptr;
        if (!opened) return;
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000u, 1.0f, 0);
        EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    });
    if (!opened) return;

    testing::internal::CaptureStderr();
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0);
    ExpectAll(0xFF0000FFu, "the game thread's clear");
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.find("GL device"), std::string::npos) << said;

    render.Run([&] {
        DrawFlat(Quad(-1, -1, 1, 1), std::array<float, 4>{1, 1, 0, 1}.data());
        ExpectAll(0xFFFFFF00u, "the render thread's next frame");
        EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        Close();
    });
}

// The game thread calls the device while the render thread is in the middle of a frame (it has
// the context current and has not presented): its clear, draw, copy and read-back into a target of
// its own are drawn through a context that shares the render thread's objects, nothing is left out,
// and the texture it made is what the render thread's frame then draws.
TEST_F(GlThreadsTest, AnotherThreadsCallsMidFrameAreDrawnAndWhatTheyMakeIsTheDrawingThreadsToo) {
    WorkThread render;
    bool opened = false;
    render.Run([&] {
        Open(4, 4);
        opened = device != nullptr;
        if (!opened) return;
        DrawFlat(Quad(-1, -1, 1, 1), std::array<float, 4>{1, 0, 0, 1}.data());
    });
    if (!opened) return;

    testing::internal::CaptureStderr();
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(device->GetRenderTarget(0, &back), D3D_OK);
    IDirect3DSurface9* own = nullptr;
    ASSERT_EQ(device->CreateRenderTarget(4, 4, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, 0, &own), D3D_OK);
    IDirect3DSurface9* copy = nullptr;
    ASSERT_EQ(device->CreateRenderTarget(4, 4, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, 0, &copy), D3D_OK);
    device->SetRenderTarget(0, own);
    // (What the render thread drew since its last present is not the other context's to see: the
    // game thread clears the depth its draw tests against itself.)
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF00FF00u, 1.0f, 0);
    ExpectTarget(own, 0xFF00FF00u, "the game thread's clear mid-frame");
    IDirect3DTexture9* texture = DrawTexture(0xFF2040A0u);
    ASSERT_NE(texture, nullptr);
    ExpectTarget(own, 0xFF2040A0u, "the game thread's draw mid-frame");
    EXPECT_EQ(device->StretchRect(own, nullptr, copy, nullptr, D3DTEXF_NONE), D3D_OK);
    ExpectTarget(copy, 0xFF2040A0u, "the game thread's copy mid-frame");
    device->SetRenderTarget(0, back);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.find("GL device"), std::string::npos) << said;

    render.Run([&] {
        ExpectAll(0xFFFF0000u, "the render thread's frame so far");
        DrawTextured(texture);
        ExpectAll(0xFF2040A0u, "the game thread's texture drawn by the render thread");
        EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        texture->Release();
        own->Release();
        copy->Release();
        back->Release();
        Close();
    });
}

// A thread that made the device and drew with it ends: the context it had current is free, so the
// thread that goes on with the device draws, reads back and releases it.
TEST_F(GlThreadsTest, AThreadThatEndsLeavesTheContextToTheThreadThatGoesOn) {
    bool opened = false;
    {
        WorkThread maker;
        maker.Run([&] {
            Open(4, 4);
            opened = device != nullptr;
            if (!opened) return;
            device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000u, 1.0f, 0);
            ExpectAll(0xFFFF0000u, "the maker's clear");
        });
    }
    if (!opened) return;
    testing::internal::CaptureStderr();
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0);
    ExpectAll(0xFF00FF00u, "the clear after the maker ended");
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.find("GL device"), std::string::npos) << said;
}

} // namespace
} // namespace gltest
