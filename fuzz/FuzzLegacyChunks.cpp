// Chunked legacy audio streams on arbitrary bytes, played through a stream channel as the movie
// player plays them: headers, data chunks and sizes are checked, and whatever is accepted is
// queued, mixed and given back to the reader without a read outside the stream's blocks.
// fuzz least_cov: 810
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "packages/audiocore/System.h"
#include "packages/audiocore/legacy/Sonk9.h"
#include "packages/qv/CoreAllocator.h"
#include "packages/zt/filesys/Stream.h"

using namespace zt::audio::core;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The header parser alone, on an exact-size copy.
    {
        std::vector<uint8_t> body(data, data + size);
        Sonk9::StreamFormat format{};
        Sonk9::HeaderInfo info{};
        uint32_t total = 0;
        bool bigEndian = false;
        System* system = System::Create(&Qv::Allocator::MallocCoreAllocator::Instance(), 0x10000);
        if (!system)
            return 0;
        system->sampleRate = 48000.0f;
        if (Sonk9::ParseHeader(body.data(), uint32_t(body.size()), &format, &info, &total, &bigEndian))
            Sonk9::FreeHeaderBuffers(&info);

        Sonk9::InstallStreamCallback();
        Sonk9::InstallCodecCallbacks();
        Sonk9::Config config;
        Sonk9::GetDefaultConfig(&config);
        config.voices = 8;
        Sonk9::SetConfig(&config);
        if (Sonk9::Init() == 0) {
            alignas(16) static uint8_t buffer[32768];
            zt::core::filesys::StreamReader* reader =
                zt::core::filesys::Stream::Create(4, buffer, sizeof buffer, 4096, &Sonk9::SplitChunk, nullptr);
            std::vector<uint64_t> memory(Sonk9::GetChannelMemSize(1, 30) / 8 + 1);
            int channel = reader ? Sonk9::CreateStreamChannel(reader, nullptr, 1, 30, memory.data(),
                                                              uint32_t(memory.size() * 8))
                                 : -1;
            if (channel >= 0) {
                uint32_t file = reader->QueueMemory(body.data(), body.size(), &Sonk9::SplitChunk, reader);
                if (file)
                    Sonk9::QueuePlayRequest(channel, 0, file);
                std::vector<float> out(6 * 256);
                float* p[6];
                for (int o = 0; o < 6; ++o)
                    p[o] = out.data() + 256 * o;
                for (int frame = 0; frame < 24; ++frame) {
                    Sonk9::RunFrameCallbacks();
                    Sonk9::UpdateVoices();
                    Sonk9::MixChunks(p, 256);
                    Sonk9::DispatchNotifications();
                }
                Sonk9::DestroyChannel(channel);
            }
            if (reader)
                reader->Destroy();
            Sonk9::Shutdown();
        }
        System::DestroyForTest(system);
    }
    return 0;
}
