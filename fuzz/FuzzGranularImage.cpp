// The granular engine player on arbitrary images: the image check against its size, then the
// player built on whatever is accepted and run for a few passes at a speed and spread taken from
// the input, plus the data view's conversions, never reading outside the image or its scratch.
// Input: float engine speed, float grain spread, then the image.
// fuzz least_cov: 400
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "packages/audiocore/Registry.h"
#include "packages/audiocore/System.h"
#include "packages/audiocore/Voice.h"
#include "packages/audiolibs/granular/MorvanePlayer.h"
#include "packages/qv/CoreAllocator.h"

using namespace zt::audio::core;

namespace {

struct Core {
    System* system;
    MixContext* context;
};

Core& Started()
{
    static Core core = [] {
        Core c{};
        c.system = System::Create(&Qv::Allocator::MallocCoreAllocator::Instance(), 0x40000);
        c.system->sampleRate = 48000.0f;
        c.system->frameDuration = 256.0f / 48000.0f;
        c.system->requestTimeStep = c.system->frameDuration;
        c.system->GetPlugInRegistry()->Register(MorvanePlayer::GetDescriptor());
        c.context = static_cast<MixContext*>(c.system->Alloc(sizeof(MixContext), "fuzz context", 128));
        c.context->Init(c.system);
        return c;
    }();
    return core;
}

float Clamped(const uint8_t* p, float high)
{
    float v;
    std::memcpy(&v, p, 4);
    return std::isfinite(v) ? std::clamp(v, 0.0f, high) : 0.0f;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 8)
        return 0;
    Core& core = Started();
    const float rpm = Clamped(data, 20000.0f);
    const float spread = Clamped(data + 4, 20000.0f);
    // An exact-size copy, so a read past its end is caught.
    std::vector<uint8_t> image(data + 8, data + size);
    MorvaneSynthData view;
    if (view.Bind(image.data(), image.size())) {
        std::vector<float> out(256), scratch(257);
        const int64_t position = view.SpeedToPosition(rpm);
        const double grain = view.PositionToGrain(position);
        view.GrainToPosition(grain + spread);
        view.GrainLength(grain - spread);
        view.GetSamples(position, 64, 20, out.data(), scratch.data());
    }
    MorvanePlayer::ConstructorParams params{image.data(), uint32_t(image.size())};
    PlugInSpec spec{&params, MorvanePlayer::GetDescriptor(), 1};
    PlugIn** instances = nullptr;
    Voice* voice = Voice::Create(10, 1, &spec, &instances, core.system);
    if (voice == nullptr)
        return 0;
    PlugIn* p = instances[0];
    p->attributes[MorvanePlayer::ATTRIBUTE_RPM] = Value::Float(rpm);
    p->attributes[MorvanePlayer::ATTRIBUTE_GRAINSPREAD] = Value::Float(spread);
    p->HandleEvent(MorvanePlayer::EVENT_PLAY, nullptr);
    core.system->ProcessFrame();
    for (int pass = 0; pass < 6; ++pass) {
        core.context->streamTime = 0.02 * pass;
        MorvanePlayer::GetDescriptor()->GetInputSamples(p, core.context, false, kFrameSamples);
        MorvanePlayer::GetDescriptor()->Process(p, core.context, false);
    }
    Voice::Destroy(voice);
    core.system->ProcessFrame();
    return 0;
}
