// The movie player on the render engine's renderer and renderable operations: every frame of a
// VP6 movie reaches the movie draw, and the texture shown last holds the decoder's last picture.
#include "formats/movie/MovieWriter.h"
#include "game/render/world/MovieRenderer.h"
#include "host/Window.h"
#include "host/d3d9/NullDevice.h"
#include "packages/movie/MoviePlayer.h"
#include "packages/movie/VideoDecoderVp6.h"
#include "packages/movie/vp6/Vp6.h"
#include "packages/qv/CoreAllocator.h"
#include "packages/zt/filesys/DiskDriver.h"
#include "packages/zt/filesys/Manager.h"

#include "support/TestSupport.h"
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

using namespace host::d3d9;

namespace {

// A clock the test moves on (the movie has no sound).
class MoviePlaybackClock final : public zt::movie::IAudioRenderer {
public:
    void Init(zt::movie::Allocator*, uint32_t, uint32_t) override {}
    float GetLatency() override { return 0.0f; }
    float GetTime() override { return now; }
    void SetSource(SourceFunction, void*) override {}
    void SetNotify(NotifyFunction, void*) override {}
    void SetVolume(float) override {}
    float GetVolume() override { return 1.0f; }
    void Play() override {}
    void Pause() override {}
    void Resume() override {}
    void Stop() override {}
    // Milliseconds: the play loop sets n * 1000 / 30 for frame n, so frame 3 waits at 100.
    float now = 0.0f;
};

// Puts the disk's content root and the search path back when the test ends (also on a failed
// assertion), so the tests after it read and write where they did before.
struct MoviePlaybackDiskRoot {
    std::string root = zt::core::filesys::DiskDriver::Instance().GetRoot();
    char searchPath[512] = {};
    // Members are initialised in the order they are declared, so this has to follow searchPath:
    // placed before it, the buffer's own {} would wipe the path just read.
    bool hadSearchPath = zt::core::filesystem::Manager::Get()->GetSearchPath(searchPath, sizeof searchPath);
    ~MoviePlaybackDiskRoot()
    {
        zt::core::filesys::DiskDriver::Instance().SetRoot(root.c_str());
        if (hadSearchPath)
            zt::core::filesystem::Manager::Get()->SetSearchPath(searchPath);
    }
};

// Gets the last picture two ways and compares the luma rows: read back from the texture the player
// showed, and decoded straight with the Vp6 functions.
TEST(MoviePlayback, EveryFrameOfAMovieReachesTheMovieDrawThroughTheRenderEngine)
{
    // Has to come before SetRoot and SetSearchPath, because its initialisers save the values in
    // force at this point.
    const MoviePlaybackDiskRoot restoreDisk;
    const std::string root = testsupport::MakeTestFolder("movieplay");
    ASSERT_TRUE(zt::core::filesys::DiskDriver::Instance().SetRoot(root.c_str()));
    ASSERT_TRUE(zt::core::filesystem::Manager::Get()->SetSearchPath("C:"));
    const std::vector<uint8_t> movie = nrtools::MakeTestMovie(64, 48, 10, 40, true, 0, false);
    {
        // The enclosing block closes the stream, so the bytes are written out before the player
        // opens the file.
        std::ofstream out(std::filesystem::path(root) / "ident.vp6", std::ios::binary);
        out.write(reinterpret_cast<const char*>(movie.data()), std::streamsize(movie.size()));
    }

    IDirect3D9* d3d = CreateNullDirect3D(DefaultNullScript());
    host::Window window;
    D3DPRESENT_PARAMETERS pp;
    pp.BackBufferWidth = 64;
    pp.BackBufferHeight = 64;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = &window;
    pp.Windowed = 1;
    IDirect3DDevice9* device = nullptr;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, &window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device), D3D_OK);

    Qv::Allocator::MallocCoreAllocator allocator;
    // The counter lives outside this test and may not start at 0, so only its growth from here is
    // checked.
    const uint32_t framesBefore = eLastMovieFrame().frames;
    std::vector<uint8_t> shownLast(64 * 48);
    int presented = -1;
    {
        // Locals are destroyed in reverse order, so the player, declared last, goes before the
        // decoder, renderer, operations and clock whose addresses it is given.
        zt::movie::VideoDecoderVp6 video(4);
        eVideoRenderer renderer;
        eVideoRenderableOperations renderables(device);
        MoviePlaybackClock clock;
        zt::movie::MoviePlayer player(&allocator);
        player.SetOption(3);
        player.SetVideoDecoder(&video);
        player.SetVideoRenderer(&renderer);
        player.SetClockAudioRenderer(&clock);
        player.SetVideoRenderableOperations(&renderables);
        player.SetReadCallback(&zt::movie::ParseMovieHeaderChunk);
        player.SetVideoFilter(&zt::movie::VideoPayloadFilter);
        player.SetAudioFilter(&zt::movie::AcceptNoneFilter, nullptr);
        ASSERT_EQ(player.Open("ident.vp6", 0, 0), 0);
        player.AllocateStreamBuffers(2097152, 0);
        ASSERT_TRUE(player.Preload(true));
        int n = 0;
        // The spin limit makes a stalled player fail the IsFinished check after the loop instead
        // of hanging the run.
        for (int spins = 0; !player.IsFinished() && spins < 2000000; ++spins) {
            // The clock stands still until frame n has been presented and then moves on by one
            // frame, so slow decoding cannot let time run ahead of the picture.
            clock.now = float(n) * 1000.0f / 30.0f;
            player.Update();
            player.Play();
            if (player.GetLastFramePresented() >= n)
                ++n;
            else
                std::this_thread::yield();
        }
        EXPECT_TRUE(player.IsFinished());
        presented = player.GetLastFramePresented();
        // The texture shown last (unlocked while shown) holds the last picture.
        IDirect3DTexture9* y = eLastMovieFrame().y;
        ASSERT_NE(y, nullptr);
        D3DLOCKED_RECT locked;
        ASSERT_EQ(y->LockRect(0, &locked, nullptr, 0), D3D_OK);
        // Copied row by row because Pitch may be larger than the 64 bytes of a row. The copy is
        // packed, so row 2 starts at byte 128.
        for (int r = 0; r < 48; ++r)
            std::memcpy(shownLast.data() + 64 * r, static_cast<const uint8_t*>(locked.pBits) + r * locked.Pitch, 64);
        y->UnlockRect(0);
        player.Close();
    }
    EXPECT_EQ(presented, 9);
    // At least ten, not exactly ten, since a picture presented again counts as another draw.
    EXPECT_GE(eLastMovieFrame().frames - framesBefore, 10u);

    // The same movie decoded directly.
    Vp6::Vp6Instance* d = nullptr;
    // Success is 1 here but 0 for DecodeFrame below.
    ASSERT_EQ(Vp6::CreateDecoder(&d, 64, 48), 1);
    // The picture chunks are decoded in order from the first, as a VP6 frame may build on the
    // pictures before it; chunks with another id are skipped.
    for (const nrtools::MovieChunk& c : nrtools::ReadMovieChunks(movie)) {
        if (c.id == "MV0F") {
            ASSERT_EQ(Vp6::DecodeFrame(d, c.payload.data(), uint32_t(c.payload.size()), 64, 48), 0);
        }
    }
    Vp6::Vp6FrameInfo info;
    Vp6::GetFrameInfo(d, &info);
    for (int r = 0; r < 48; ++r)
        ASSERT_EQ(std::memcmp(shownLast.data() + 64 * r, info.y + r * info.yStride, 64), 0) << "row " << r;
    Vp6::DestroyDecoder(&d);

    // Released only after the block above has destroyed the renderable operations made with this
    // device.
    device->Release();
    d3d->Release();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
}

} // namespace
