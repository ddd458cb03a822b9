#include "game/frontend/framework/MoviePlayerZT.h"

#include "game/render/world/MovieRenderer.h"
#include "packages/audiocore/legacy/Sonk9.h"
#include "packages/movie/AudioDecoder_Sonk9.h"
#include "packages/movie/AudioRenderer_Sonk9.h"
#include "packages/movie/MovieContainer.h"
#include "packages/movie/MoviePlayer.h"
#include "packages/movie/VideoDecoderVp6.h"
#include "packages/movie/VideoRenderable.h"
#include "packages/qv/CoreAllocator.h"
#include "packages/zt/filesys/File.h"

#include <cstdio>
#include <memory>
#include <string>

namespace MoviePlayerZT {
namespace {

int32_t gState = 0;
uint32_t gFramesLeft = 0;
// Set when Play is given 0 frames. Without it Update would take the zero in gFramesLeft for a
// count that ran out and stop the movie at once.
bool gEndless = false;
std::string gMovie;
Shown gShown;

void Say(const char* text)
{
    std::printf("front end: %s\n", text);
    std::fflush(stdout);
}

// The render engine's video renderer, with each new picture noted (and its luma summed while the
// decoder's planes are still mapped) before it goes on to the movie draw.
class NotingVideoRenderer final : public zt::movie::IVideoRenderer {
public:
    void Init(zt::movie::Allocator* allocator, int32_t width, int32_t height) override
    {
        mInner.Init(allocator, width, height);
    }
    int32_t ChoosePlaneCount(int32_t format) override { return mInner.ChoosePlaneCount(format); }
    float GetLatency() override { return mInner.GetLatency(); }
    void SetReleaseCallback(ReleaseCallback callback, void* data) override { mInner.SetReleaseCallback(callback, data); }
    void SetParameter1(float v) override { mInner.SetParameter1(v); }
    void SetParameter2(float v) override { mInner.SetParameter2(v); }
    void SetParameter3(float v) override { mInner.SetParameter3(v); }
    float GetParameter1() override { return mInner.GetParameter1(); }
    float GetParameter2() override { return mInner.GetParameter2(); }
    float GetParameter3() override { return mInner.GetParameter3(); }
    void SetParameter4(float v) override { mInner.SetParameter4(v); }
    void SetParameter5(float v) override { mInner.SetParameter5(v); }
    float GetParameter4() override { return mInner.GetParameter4(); }
    float GetParameter5() override { return mInner.GetParameter5(); }
    void Present(zt::movie::VideoRenderable* r) override
    {
        // The same picture may be presented again, and only a change of renderable counts as a new
        // one. The comparison has to come before the inner Present, which receives the new
        // picture.
        if (r != nullptr && r != mInner.Current()) {
            uint64_t sum = 0;
            if (r->planes[0] != nullptr)
                for (int32_t y = 0; y < r->height; ++y)
                    for (int32_t x = 0; x < r->width; ++x)
                        sum += r->planes[0][std::ptrdiff_t(y) * r->pitches[0] + x];
            // Compared before last is overwritten, and skipped for the first picture, which has no
            // predecessor. A repeated number also counts as out of order: 7 after 7 clears the
            // flag.
            if (gShown.frames > 0 && r->frameNumber <= gShown.last)
                gShown.inOrder = false;
            if (gShown.frames == 0)
                gShown.first = r->frameNumber;
            gShown.last = r->frameNumber;
            ++gShown.frames;
            char line[96];
            std::snprintf(line, sizeof line, "movie frame %d, luma sum %llu", int(r->frameNumber),
                          static_cast<unsigned long long>(sum));
            Say(line);
        }
        mInner.Present(r);
    }

private:
    eVideoRenderer mInner;
};

// One movie of the package and its plug-ins, owned by the host.
struct PackageMovie {
    Qv::Allocator::MallocCoreAllocator allocator;
    std::string fileName;
    zt::movie::VideoDecoderVp6 video{zt::movie::kFormatBorderless};
    NotingVideoRenderer renderer;
    eVideoRenderableOperations renderables;
    zt::movie::AudioDecoder_Sonk9 soundDecoder;
    zt::movie::AudioRenderer_Sonk9 soundRenderer;
    // Declared after the allocator and the plug-ins whose addresses it is given. Members are
    // destroyed in reverse order, so the player goes first, also when PlayMovie gives up early.
    std::unique_ptr<zt::movie::MoviePlayer> player;
    bool withSound = false;
    bool preloaded = false;
    bool maySkip = false;
    EndCallback onEnd = nullptr;
    void* data = nullptr;
};

std::unique_ptr<PackageMovie> gPackage;

void EndPackageMovie(const char* how)
{
    if (!gPackage)
        return;
    // Taking the movie out of gPackage first means that a Stop or PlayMovie called from the end
    // callback finds no package movie and cannot end this one twice.
    std::unique_ptr<PackageMovie> movie = std::move(gPackage);
    if (movie->player != nullptr)
        movie->player->Close();
    movie->player.reset();
    char line[600];
    std::snprintf(line, sizeof line, "movie \"%s\" %s after %u frame(s) shown (%d to %d, %s)%s", gMovie.c_str(), how,
                  unsigned(gShown.frames), int(gShown.first), int(gShown.last), gShown.inOrder ? "in order" : "OUT OF ORDER",
                  gShown.sound ? ", its sound played" : "");
    Say(line);
    // Cleared after the summary has used the name, but before the callback. The callback may start
    // another movie, whose state would be wiped if this came later.
    gState = 0;
    gMovie.clear();
    if (movie->onEnd != nullptr)
        movie->onEnd(movie->data);
}

} // namespace

bool IsMoviePlaying() { return gState == kStatePlaying; }
int32_t GetState() { return gState; }

const char* FileNameOf(const char* name, char* out, uint32_t size)
{
    std::snprintf(out, size, "MOVIES\\%s.vp6", name != nullptr ? name : "");
    return out;
}

bool HasMovieFile(const char* name)
{
    if (name == nullptr || name[0] == '\0')
        return false;
    char file[600];
    return zt::core::filesys::FileExists(FileNameOf(name, file, sizeof file));
}

bool PlayMovie(const char* name, bool maySkip, EndCallback onEnd, void* data)
{
    // Checked before Stop, so a missing file leaves the current movie playing.
    if (!HasMovieFile(name))
        return false;
    Stop();
    auto movie = std::make_unique<PackageMovie>();
    char file[600];
    movie->fileName = FileNameOf(name, file, sizeof file);
    movie->player = std::make_unique<zt::movie::MoviePlayer>(&movie->allocator);
    zt::movie::MoviePlayer& p = *movie->player;
    p.SetOption(3);
    p.SetVideoDecoder(&movie->video);
    p.SetVideoRenderer(&movie->renderer);
    // Sound goes through the legacy library when it runs (the audio core's stream service).
    movie->withSound = Sonk9::IsInitialised();
    // Without the sound library the player gets neither an audio decoder nor an audio renderer,
    // and the filter chosen below accepts no audio.
    if (movie->withSound) {
        p.SetAudioDecoder(&movie->soundDecoder);
        p.SetClockAudioRenderer(&movie->soundRenderer);
    }
    p.SetVideoRenderableOperations(&movie->renderables);
    p.SetReadCallback(&zt::movie::ParseMovieHeaderChunk);
    p.SetVideoFilter(&zt::movie::VideoPayloadFilter);
    if (movie->withSound)
        p.SetAudioFilter(&zt::movie::AudioChunkFilter, nullptr);
    else
        p.SetAudioFilter(&zt::movie::AcceptNoneFilter, nullptr);
    // The earlier movie has already been stopped here. On failure the new one is destroyed with
    // the local pointer, its callback is not called, and the module state stays as Stop left it.
    if (p.Open(movie->fileName.c_str(), 0, 0) != 0)
        return false;
    p.AllocateStreamBuffers(2097152, 0);
    movie->maySkip = maySkip;
    movie->onEnd = onEnd;
    movie->data = data;
    // Reset only when a new package movie has opened, so LastShown keeps the figures of the
    // previous one until then.
    gShown = Shown{};
    gMovie = name;
    gState = kStatePlaying;
    gFramesLeft = 0;
    gEndless = false;
    gPackage = std::move(movie);
    return true;
}

void Play(const char* name, uint32_t frames)
{
    Stop();
    gMovie = name != nullptr ? name : "";
    gState = kStatePlaying;
    gFramesLeft = frames;
    gEndless = frames == 0;
}

void Stop()
{
    // Returns without the resets below, since the end callback may just have started another movie
    // and they would erase its state.
    if (gPackage) {
        EndPackageMovie("stopped");
        return;
    }
    gState = 0;
    gFramesLeft = 0;
    gEndless = false;
    gMovie.clear();
}

void Update()
{
    if (gPackage) {
        zt::movie::MoviePlayer& p = *gPackage->player;
        // Runs once, on the first Update after PlayMovie. The audio test and the figures for the
        // printed line are read after the preload.
        if (!gPackage->preloaded) {
            gPackage->preloaded = true;
            p.Preload(true);
            if (p.HasAudio())
                p.SetVolume(1.0f);
            gShown.sound = gPackage->withSound && p.HasAudio();
            char line[700];
            std::snprintf(line, sizeof line, "movie \"%s\" plays (%s, %d x %d, %d frames at %.2f fps%s)", gMovie.c_str(),
                          gPackage->fileName.c_str(), int(p.GetWidth()), int(p.GetHeight()), int(p.GetFrameCount()),
                          double(p.GetFramesPerSecond()), gShown.sound ? ", with sound" : "");
            Say(line);
        }
        // EndPackageMovie destroys the player that p refers to, so the function must return at
        // once. Failed is read before that, while the arguments are evaluated.
        if (p.IsFinished()) {
            EndPackageMovie(p.Failed() ? "ended on an error" : "ended");
            return;
        }
        p.Update();
        p.Play();
        return;
    }
    if (gState != kStatePlaying || gEndless)
        return;
    if (gFramesLeft > 0)
        --gFramesLeft;
    if (gFramesLeft == 0)
        Stop();
}

bool OnKey()
{
    if (!gPackage || !gPackage->maySkip)
        return false;
    EndPackageMovie("skipped");
    return true;
}

const char* CurrentMovie() { return gMovie.c_str(); }

const Shown& LastShown() { return gShown; }

void ForgetEndData(void* data)
{
    // The movie plays on and later ends without a callback. Matching on data leaves a movie that
    // was started for another owner untouched.
    if (gPackage && gPackage->data == data) {
        gPackage->onEnd = nullptr;
        gPackage->data = nullptr;
    }
}

} // namespace MoviePlayerZT
