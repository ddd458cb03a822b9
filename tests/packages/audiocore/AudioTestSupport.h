#pragma once
// Shared pieces of the audio core tests: an allocator that counts live blocks and can refuse
// chosen allocations, a fixture that owns one system, and small plug-ins that record what the
// mixer asks of them.
#include "packages/audiocore/PlugIn.h"
#include "packages/audiocore/Registry.h"
#include "packages/audiocore/System.h"
#include "packages/audiocore/Voice.h"
#include "packages/qv/CoreAllocator.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace audiotest {

using namespace zt::audio::core;

class CountingAllocator : public Qv::Allocator::ICoreAllocator {
public:
    void* Alloc(size_t size, const char* name, unsigned flags, unsigned alignment, unsigned offset) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        lastFlags = flags;
        std::string label = name ? name : "";
        if (!failLabel.empty() && label == failLabel && failSkip-- <= 0)
            return nullptr;
        if (failAfter >= 0 && failAfter-- == 0)
            return nullptr;
        void* p = Qv::Allocator::MallocCoreAllocator::Instance().Alloc(size, name, flags,
                                                                       alignment < 16 ? 16 : alignment, offset);
        if (p) {
            live[p] = label;
            ++allocations;
            if (alignment && (reinterpret_cast<uintptr_t>(p) % alignment) != 0)
                misaligned = true;
        }
        return p;
    }
    void* Alloc(size_t size, const char* name, unsigned flags) override { return Alloc(size, name, flags, 16, 0); }
    void Free(void* block, size_t) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!block)
            return;
        live.erase(block);
        std::free(block);
    }
    int CountLabel(const std::string& label)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        int n = 0;
        for (auto& [p, l] : live)
            n += l == label;
        return n;
    }

    std::map<void*, std::string> live;
    std::string failLabel; // allocations with this label fail (after failSkip successes)
    int failSkip = 0;
    int failAfter = -1; // the allocation after this many more fails (-1: never)
    int allocations = 0;
    unsigned lastFlags = 0;
    bool misaligned = false;

private:
    std::mutex m_lock;
};

class AudioCoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        system = System::Create(&allocator, 0x40000);
        ASSERT_NE(system, nullptr);
        system->sampleRate = 48000.0f;
        system->frameDuration = 256.0f / 48000.0f;
        system->requestTimeStep = system->frameDuration;
    }
    void TearDown() override
    {
        System::DestroyForTest(system);
        EXPECT_TRUE(allocator.live.empty()) << allocator.live.size() << " blocks left, first "
                                            << (allocator.live.empty() ? "" : allocator.live.begin()->second);
        EXPECT_FALSE(allocator.misaligned);
    }
    // A frame as the Dac runs it: the frame step, then the mixer; the final mix stays in the
    // context's current buffer.
    int MixOneFrame(MixContext* context)
    {
        system->ProcessFrame();
        MixInfo info{system->streamTime, system->VoiceList(), system->sampleRate, system->VoiceCount()};
        int r = Mixer::Process(context, &info);
        system->streamTime += system->frameDuration;
        return r;
    }
    MixContext* NewContext()
    {
        auto* c = static_cast<MixContext*>(system->Alloc(sizeof(MixContext), "test context", 128));
        c->Init(system);
        contexts.push_back(c);
        return c;
    }
    void FreeContexts()
    {
        for (MixContext* c : contexts)
            system->Free(c);
        contexts.clear();
    }
    ~AudioCoreTest() override {}

    CountingAllocator allocator;
    System* system = nullptr;
    std::vector<MixContext*> contexts;
};

// A test of plug-ins in a voice: the built-in plug-ins and the ones under test registered, one
// mixing context, and the voice the test builds, dropped (with a frame, so its instances go)
// before the next one is built and at the end.
class PlugInVoiceTest : public AudioCoreTest {
protected:
    virtual std::vector<PlugInDescriptor*> PlugInsUnderTest() const = 0;
    void SetUp() override
    {
        AudioCoreTest::SetUp();
        system->RegisterBuiltInPlugIns();
        for (PlugInDescriptor* d : PlugInsUnderTest())
            system->GetPlugInRegistry()->Register(d);
        context = NewContext();
    }
    void TearDown() override
    {
        Drop();
        FreeContexts();
        AudioCoreTest::TearDown();
    }
    void Drop()
    {
        if (voice) {
            Voice::Destroy(voice);
            system->ProcessFrame();
            voice = nullptr;
        }
    }

    MixContext* context = nullptr;
    Voice* voice = nullptr;
};

// A standard plug-in that records its calls and returns a scripted result. Its one constructor
// parameter points to a ProbeScript.
struct ProbeScript {
    int result = 1;       // what Process returns
    float tail = 0.0f;    // tail length set at construction
    bool failConstruct = false;
    float add = 0.0f;     // added to every sample of the current buffer's channels
    std::vector<int>* log = nullptr; // id pushed on each Process
    int id = 0;
    int calls = 0;
    int restarts = 0;
    int releases = 0;
    int destroys = 0;
    int lastEvent = -1;
    std::vector<float> firstChannel; // copy of channel 0 at the last Process
    std::vector<std::vector<float>> channels; // every channel of the signal at the last Process
    int channelCount = 0; // the context's channel count at the last Process
    float signalRate = 0.0f; // the context's signal sample rate at the last Process
};

extern PlugInDescriptor gProbeDescriptor;

} // namespace audiotest
