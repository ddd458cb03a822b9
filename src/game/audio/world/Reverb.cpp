#include "game/audio/world/Reverb.h"

#include "game/audio/SoundListener.h"
#include "game/audio/objects/DMixIO.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/string/bStringHash.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

ReverbSource gBuiltInReverbSource;
ReverbSource* gReverbSource = &gBuiltInReverbSource;

AudioMemBase* CreateReverbController(int flag, const SndTypeInfo* record)
{
    return new (record->name, flag != 0) SFXCTL_Reverb(record);
}

void NamePresets(const char* stem, SFXCTL_Reverb::PresetName (&names)[16])
{
    for (int n = 0; n < 16; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, n < 10 ? "%s_reverb_0%d" : "%s_reverb_%d", stem, n);
        names[n].Hash = bStringHash(name);
        names[n].Key = Attrib::StringToKey(name);
    }
}

} // namespace

int32_t SFXCTL_Reverb::WallInput(float left, float right)
{
    float d = std::min(left, right);
    d = std::isfinite(d) ? std::max(0.0f, d) : 0.0f;
    return int32_t(std::min(d, 4.0f) * 0.25f * 32767.0f);
}

void SFXCTL_Reverb::InitSFX()
{
    LeftWallDistance = RightWallDistance = 10.0f;
    ProbeLength = 50.0f;
    NamePresets("wall", WallNames);
    NamePresets("world", WorldNames);
    WallPreset = WallNames[0].Key;
    WorldPreset = WorldNames[0].Key;
}

void SFXCTL_Reverb::UpdateParams(float)
{
    ProbeLength = 50.0f;
    ReverbSource& source = *gReverbSource;
    const bVector3 car = Sound::Listener(0).CarPosition;
    WorldPreset = source.WorldPresetAt(car.x, car.y);
    WallPreset = source.WallPresetAt(car.x, car.y);
    if (WallPreset == 0 && WorldPreset != 0)
        WallPreset = source.WallPresetOfWorld(WorldPreset);
    bVector3 right;
    if (source.CameraRight(&right)) {
        const bVector3 from{car.x, car.y, car.z + 1.0f};
        const bVector3 left{-right.x, -right.y, -right.z};
        float hit = 0.0f;
        RightWallDistance = source.CastRay(from, right, ProbeLength, &hit) && std::isfinite(hit) ? hit : ProbeLength;
        LeftWallDistance = source.CastRay(from, left, ProbeLength, &hit) && std::isfinite(hit) ? hit : ProbeLength;
    }
    if (mixIO != nullptr)
        mixIO->SetInput(0, WallInput(LeftWallDistance, RightWallDistance));
}

namespace ReverbSound {

ReverbSource& GetSource() { return *gReverbSource; }
ReverbSource* SetSource(ReverbSource* source)
{
    ReverbSource* previous = gReverbSource;
    gReverbSource = source != nullptr ? source : &gBuiltInReverbSource;
    return previous;
}

SndCreateFunc CreateFor(const char* className)
{
    return std::strcmp(className, "SFXCTL_Reverb") == 0 ? &CreateReverbController : nullptr;
}

} // namespace ReverbSound
