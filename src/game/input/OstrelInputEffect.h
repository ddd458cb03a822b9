#pragma once
// Force-feedback effect slots of the input system. A slot is attached to one force-feedback game
// controller, reads a 104-byte effect description and makes the matching effect on that
// controller; it then starts, stops, updates and releases it.
//
// The effect description, all fields 32-bit little-endian:
//    0 type            one effect code (0x1 constant force ... 0x1000 custom force)
//    4 duration        microseconds; 0xFFFFFFFF plays until stopped
//    8 gain            0..10000
//   12 trigger button  -1 for none, else a button of the controller
//   16 trigger repeat  microseconds
//   20 axis count      1..3 (the controller's x, y and z axes, in that order)
//   24 coordinates     1 Cartesian, 2 polar (exactly 2 axes), 3 spherical (2 or 3 axes)
//   28 directions      3 values: Cartesian components (one per axis), or angles 0..35999 in
//                      hundredths of a degree (polar uses 1, spherical axis count - 1)
//   40 envelope flag   0 none, 1 the envelope below applies (not with condition effects)
//   44 envelope        attack level, attack time, fade level, fade time (levels 0..10000)
//   60 parameters      44 bytes, by type:
//        constant force  magnitude (-10000..10000)
//        ramp            start, end (each -10000..10000)
//        periodic        magnitude (0..10000), offset (-10000..10000), phase (0..35999), period
//        condition       offset, positive and negative coefficients (each -10000..10000),
//                        positive and negative saturations, dead band (each 0..10000)
//        custom force    channels (1..axis count), sample period, sample count (1..8, a multiple
//                        of channels), 8 samples (the used ones -10000..10000)
// Values the type does not use are ignored.
#include "host/InputDevices.h"

#include <cstddef>
#include <cstdint>

class OstrelInputDevice;
class OstrelInputSystem;

constexpr size_t kOstrelEffectDescriptionSize = 104;

// Results of the effect operations.
enum OstrelEffectResult : int32_t {
    kOstrelEffectOk = 0,
    kOstrelEffectBadDescription = -1, // the description is short or a field is out of range
    kOstrelEffectNoDevice = -2,       // the slot is not attached to a controller
    kOstrelEffectUnsupported = -3,    // not a force-feedback controller, or not this effect type
    kOstrelEffectFailed = -4,         // the controller refused
    kOstrelEffectNone = -5,           // the slot holds no effect
    kOstrelEffectWrongType = -6,      // an update must keep the effect's type
};

// Reads a description into effect parameters. `size` must be at least 104; false (with a
// debug message) when any field is out of range.
bool OstrelDecodeEffectDescription(const void* description, size_t size, host::InputEffectParams* out);

class OstrelInputEffect {
public:
    // Makes the described effect on the attached controller, first stopping and releasing the
    // slot's previous effect. A refused description (bad, or a type the controller lacks) leaves
    // the previous effect as it was; when the controller fails to make the new one, the slot
    // holds no effect.
    int32_t Create(const void* description, size_t size);
    // Plays the effect `iterations` times (0xFFFFFFFF: until stopped). When the controller
    // reports itself not acquired or lost, it is acquired again and the start tried once more.
    int32_t Start(uint32_t iterations = 1);
    int32_t Stop();
    // New parameters for the held effect; the type must stay the same.
    int32_t Update(const void* description, size_t size);
    // Stops and releases the held effect; the slot stays attached.
    void ReleaseEffect();

    OstrelInputDevice* Device() const { return mDevice; }
    bool HasEffect() const { return mEffect != nullptr; }
    bool Playing() const { return mPlaying; }
    const host::InputEffectParams& Params() const { return mParams; }

private:
    friend class OstrelInputDevice;
    friend class OstrelInputSystem;

    OstrelInputDevice* mDevice = nullptr;
    host::IInputEffect* mEffect = nullptr;
    host::InputEffectParams mParams;
    bool mPlaying = false;
};
