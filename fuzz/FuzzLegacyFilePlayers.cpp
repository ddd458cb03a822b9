// The legacy file players on arbitrary bytes: the same bytes as an AIFF, a WAVE and an MPEG audio
// image in memory, and as an AIFF and a WAVE file read through a stream reader in small blocks.
// Whatever is accepted is queued and mixed for a few frames without a read outside the image or
// the reader's blocks.
// fuzz least_cov: 1240
#include <cstddef>
#include <cstdint>
#include <vector>

#include "packages/audiocore/System.h"
#include "packages/audiocore/legacy/Sonk9.h"
#include "packages/audiocore/legacy/Sonk9FilePlayer.h"
#include "packages/qv/CoreAllocator.h"
#include "packages/zt/filesys/Stream.h"

using namespace zt::audio::core;

namespace {

void Play(Sonk9::FilePlayer* player)
{
    if (!player)
        return;
    std::vector<float> out(6 * 256);
    float* p[6];
    for (int o = 0; o < 6; ++o)
        p[o] = out.data() + 256 * o;
    for (int frame = 0; frame < 12; ++frame) {
        player->Service();
        Sonk9::UpdateVoices();
        Sonk9::MixChunks(p, 256);
        Sonk9::DispatchNotifications();
    }
    player->Position();
    player->Duration();
    player->Close();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> image(data, data + size);
    System* system = System::Create(&Qv::Allocator::MallocCoreAllocator::Instance(), 0x10000);
    if (!system)
        return 0;
    system->sampleRate = 48000.0f;
    Sonk9::Config config;
    Sonk9::GetDefaultConfig(&config);
    config.voices = 8;
    Sonk9::SetConfig(&config);
    if (Sonk9::Init() == 0) {
        using Sonk9::FilePlayer;
        for (FilePlayer::FileFormat format : {FilePlayer::kAiff, FilePlayer::kWave, FilePlayer::kMpeg})
            Play(FilePlayer::Create(format, {}, image.data(), uint32_t(image.size())));
        for (FilePlayer::FileFormat format : {FilePlayer::kAiff, FilePlayer::kWave}) {
            alignas(16) static uint8_t buffer[16384];
            zt::core::filesys::StreamReader* reader = zt::core::filesys::Stream::Create(
                4, buffer, sizeof buffer, 2048, &zt::core::filesys::Stream::DefaultParser, nullptr);
            if (!reader)
                continue;
            if (reader->QueueMemory(image.data(), image.size(), nullptr, nullptr))
                Play(FilePlayer::CreateWithReader(format, {}, reader));
            reader->Destroy();
        }
        Sonk9::Shutdown();
    }
    System::DestroyForTest(system);
    return 0;
}
