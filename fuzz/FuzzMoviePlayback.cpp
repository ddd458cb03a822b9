// The movie player on arbitrary movie files, as the front end plays them: the file is written into
// the harness's folder, opened, streamed through the container's filters, decoded by the VP6
// adapter on the decode thread into picture slots and presented, for at most 240 host frames of
// a clock that moves on 1/30 s a frame, then closed. Every file ends without a fault or a hang.
// Pictures larger than 512 x 512 get no slots (they only slow the run down).
// fuzz least_cov: 2400
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "packages/movie/MovieContainer.h"
#include "packages/movie/MovieInterfaces.h"
#include "packages/movie/MoviePlayer.h"
#include "packages/movie/VideoDecoderVp6.h"
#include "packages/movie/VideoRenderable.h"
#include "packages/qv/CoreAllocator.h"
#include "packages/zt/filesys/DiskDriver.h"
#include "packages/zt/filesys/Manager.h"

namespace {

using namespace zt::movie;

class Planes final : public IVideoRenderableOperations {
public:
    bool Create(VideoRenderable* r, int32_t width, int32_t height, int32_t format, int32_t planeCount) override
    {
        if (width <= 0 || height <= 0 || int64_t(width) * height > 512 * 512)
            return false;
        GetPlaneLayout(width, height, format, planeCount, r->planeSizes);
        for (int i = 0; i < 3; ++i) {
            r->planes[i] = r->planeSizes[i] ? new uint8_t[r->planeSizes[i]]() : nullptr;
            r->pitches[i] = i == 0 ? width : width / 2;
        }
        r->format = format;
        r->planeCount = planeCount;
        return true;
    }
    void Init(Allocator*) override {}
    void Shutdown() override {}
    void Destroy(VideoRenderable* r) override
    {
        for (uint8_t*& p : r->planes) {
            delete[] p;
            p = nullptr;
        }
    }
    void BeginWrite(VideoRenderable*) override {}
    void EndWrite(VideoRenderable*) override {}
};

// Reads the first and last luma bytes of each new picture and gives the previous one back.
class Screen final : public IVideoRenderer {
public:
    void Init(Allocator*, int32_t, int32_t) override {}
    int32_t ChoosePlaneCount(int32_t) override { return 3; }
    float GetLatency() override { return 0.0f; }
    void SetReleaseCallback(ReleaseCallback callback, void* data) override
    {
        mCallback = callback;
        mData = data;
    }
    void SetParameter1(float) override {}
    void SetParameter2(float) override {}
    void SetParameter3(float) override {}
    float GetParameter1() override { return 1.0f; }
    float GetParameter2() override { return 1.0f; }
    float GetParameter3() override { return 1.0f; }
    void SetParameter4(float) override {}
    void SetParameter5(float) override {}
    float GetParameter4() override { return 1.0f; }
    float GetParameter5() override { return 1.0f; }
    void Present(VideoRenderable* r) override
    {
        if (r == nullptr)
            return;
        if (r != mShown && r->planes[0] != nullptr && r->planeSizes[0] > 0) {
            volatile uint8_t sink = r->planes[0][0] ^ r->planes[0][r->planeSizes[0] - 1];
            (void)sink;
        }
        if (mShown != nullptr && mShown != r && mCallback != nullptr)
            mCallback(mShown, mData);
        mShown = r;
    }

private:
    ReleaseCallback mCallback = nullptr;
    void* mData = nullptr;
    VideoRenderable* mShown = nullptr;
};

// The movie's clock: the harness sets it (no sound renderer plays).
class Clock final : public IAudioRenderer {
public:
    void Init(Allocator*, uint32_t, uint32_t) override {}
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
    float now = 0.0f;
};

// Takes the sound chunks the player hands it and drains them, as a decoder that plays them would.
class Sound final : public IAudioDecoder {
public:
    void Init(Allocator*, uint32_t, uint32_t, uint32_t) override {}
    void Destroy() override {}
    void Open(zt::core::filesys::StreamReader*, uint32_t) override {}
    void Pump(uint32_t) override {}
    bool CanPlay() const override { return false; } // the player drains what nobody plays
};

// The harness's folder, made once; it goes when the fuzzer exits.
char gFolder[] = "/tmp/fuzz-movie-XXXXXX";

std::string Folder()
{
    static const std::string folder = [] {
        const char* made = ::mkdtemp(gFolder);
        std::string f = made != nullptr ? made : "/tmp";
        if (made != nullptr)
            std::atexit([] {
                std::error_code ec;
                std::filesystem::remove_all(gFolder, ec);
            });
        zt::core::filesys::DiskDriver::Instance().SetRoot(f.c_str());
        zt::core::filesystem::Manager::Get()->SetSearchPath("C:");
        return f;
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string folder = Folder();
    {
        std::ofstream out(folder + "/m.vp6", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    static Qv::Allocator::MallocCoreAllocator allocator;
    VideoDecoderVp6 video{kFormatBorderless};
    Planes planes;
    Screen screen;
    Clock clock;
    Sound sound;
    MoviePlayer p(&allocator);
    p.SetOption(3);
    p.SetVideoDecoder(&video);
    p.SetVideoRenderer(&screen);
    p.SetClockAudioRenderer(&clock);
    p.SetVideoRenderableOperations(&planes);
    p.SetAudioDecoder(&sound);
    p.SetReadCallback(&ParseMovieHeaderChunk);
    p.SetVideoFilter(&VideoPayloadFilter);
    p.SetAudioFilter(&AudioChunkFilter, nullptr);
    if (p.Open("m.vp6", 0, 0) != 0)
        return 0;
    p.AllocateStreamBuffers(262144, 0);
    p.Preload(true);
    for (int frame = 0; frame < 240 && !p.IsFinished(); ++frame) {
        clock.now = float(frame) * 1000.0f / 30.0f;
        p.Update();
        p.Play();
    }
    p.Close();
    return 0;
}
