#pragma once
// The reverb controller of the main state: which world-reverb and wall-reverb presets the zones
// at the player's car name, and how far the walls on either side are (two rays along the camera's
// right axis). Mixer input 0 carries the nearer wall's distance (0 at the wall, full from 4 units
// on). The preset names of the sixteen numbered wall and world presets are kept as their string
// hashes and name keys.
#include "game/audio/objects/SndBase.h"
#include "game/core/math/bVector.h"

#include <cstdint>

// What the reverb controller sees of the world: the preset keys of the zones at a point and the
// walls to either side.
class ReverbSource {
public:
    virtual ~ReverbSource() = default;
    // The world map's and the wall map's preset keys at (x, y); 0 outside every zone or without
    // the map.
    virtual uint32_t WorldPresetAt(float x, float y) { (void)x, (void)y; return 0; }
    virtual uint32_t WallPresetAt(float x, float y) { (void)x, (void)y; return 0; }
    // The wall preset a world preset names (0 when none).
    virtual uint32_t WallPresetOfWorld(uint32_t worldPreset) { (void)worldPreset; return 0; }
    // The right axis of view 1's first camera mover; false when there is none.
    virtual bool CameraRight(bVector3* right) { (void)right; return false; }
    // The hit distance of a ray from `from` along `direction`, at most `length`; false on a miss.
    virtual bool CastRay(const bVector3& from, const bVector3& direction, float length, float* distance)
    {
        (void)from, (void)direction, (void)length, (void)distance;
        return false;
    }
};

class SFXCTL_Reverb : public SFXCTL {
public:
    struct PresetName {
        uint32_t Hash = 0;
        uint32_t Key = 0;
    };

    explicit SFXCTL_Reverb(const SndTypeInfo* record) : mRecord(record) {}
    const SndTypeInfo& GetStaticTypeInfo() const override { return *mRecord; }
    void InitSFX() override;
    void UpdateParams(float dt) override;

    // Mixer input 0 for the nearer wall distance d.
    static int32_t WallInput(float left, float right);

    PresetName WallNames[16];
    PresetName WorldNames[16];
    float LeftWallDistance = 10.0f;
    float RightWallDistance = 10.0f;
    float ProbeLength = 100.0f;
    uint32_t WallPreset = 0;
    uint32_t WorldPreset = 0;

private:
    const SndTypeInfo* mRecord;
};

namespace ReverbSound {
ReverbSource& GetSource();
ReverbSource* SetSource(ReverbSource* source);
SndCreateFunc CreateFor(const char* className);
} // namespace ReverbSound
