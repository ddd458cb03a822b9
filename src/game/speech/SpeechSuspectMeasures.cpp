/*
 * Measures the player's car for the radio: a compass-like heading, a one-bit code for travel along
 * a road, and the off-road zone number under a point. The functions keep no state, and where a
 * measure cannot be told they answer 0.
 */
#include "game/speech/SpeechSuspectMeasures.h"

#include "game/audio/AudioMapZones.h"
#include "game/core/attrib/Instance.h"

#include <cmath>
#include <cstring>

namespace Speech {

float HeadingDegrees(float x, float z)
{
    if (x == 0.0f && z == 0.0f)
        return 0.0f;
    float a = std::atan2(z, -x) * 57.29577951308232f;
    // atan2 gives -180 to 180: along -z it yields -90, which becomes 270. A tiny negative angle
    // can round up to 360 here, so the return folds that to 0.
    if (a < 0.0f)
        a += 360.0f;
    return a >= 360.0f ? 0.0f : a;
}

int TravelDirectionCode(float segmentX, float segmentZ, float forwardX, float forwardZ, float velocityX,
                        float velocityZ)
{
    const float s = std::sqrt(segmentX * segmentX + segmentZ * segmentZ);
    const float f = std::sqrt(forwardX * forwardX + forwardZ * forwardZ);
    if (!(s > 0.0f) || !(f > 0.0f))
        return 0;
    // The absolute value accepts both directions along the segment, and 0.92 allows about 23
    // degrees of deviation.
    const float alignment = std::fabs((segmentX * forwardX + segmentZ * forwardZ) / (s * f));
    if (!(alignment >= kTravelAlignment))
        return 0;
    const float a = HeadingDegrees(forwardX, forwardZ);
    // Velocity and heading must agree: velocity (-20, 5) gives 1 at heading 10 but 0 at heading
    // 60. A car rolling backwards therefore gets 0.
    if (std::fabs(velocityX) > std::fabs(velocityZ)) {
        if (velocityX < 0.0f && (a > 315.0f || a <= 45.0f))
            return 1;
        if (velocityX > 0.0f && a > 135.0f && a <= 225.0f)
            return 2;
        return 0;
    }
    if (velocityZ > 0.0f && a > 45.0f && a <= 135.0f)
        return 4;
    if (velocityZ < 0.0f && a > 225.0f && a <= 315.0f)
        return 8;
    return 0;
}

int32_t OffRoadZoneAt(const float position[3])
{
    // The gameplay maps lie in the game's ground plane: (z, -x) of the simulation.
    const Attrib::Collection* zone = Sound::MapZoneAt(kOffRoadMapName, position[2], -position[0]);
    if (zone == nullptr)
        return 0;
    const Attrib::Instance instance(const_cast<Attrib::Collection*>(zone), nullptr);
    const Attrib::Attribute a = instance.Get(kOffRoadZoneAttribute);
    if (!a.IsValid() || a.GetLength() == 0 || a.GetTypeDesc().GetSize() != 4)
        return 0;
    const void* p = a.GetElementPointer(0);
    if (p == nullptr)
        return 0;
    int32_t value = 0;
    // The size check above guarantees the four bytes copied here.
    std::memcpy(&value, p, 4);
    return value;
}

} // namespace Speech
