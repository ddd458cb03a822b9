#pragma once
// The play state of one take: attached to a take block, told a time as a fraction of the take
// (0 ... 1), it holds the current value of all 96 elements. Within a channel the time picks a
// segment; value elements follow a cubic Hermite curve between the segment's two keys, state
// elements hold the segment's value. A master take switches segment by segment to sub-takes (the
// plain takes of its group) and plays them at a mapped time.
#include "game/camera/cinematic/ICEElementTable.h"

#include <cstdint>

struct ICETakeData;

class ICETake {
public:
    struct ChannelState {
        uint16_t keyCount = 0;
        uint16_t segmentCount = 0;
        uint16_t current = 0xFFFF;
        const uint8_t* keyIndices = nullptr;
        const uint8_t* segmentStarts = nullptr;
    };
    struct Cubic {
        float p0 = 0, m0 = 0, p1 = 0, m1 = 0, c3 = 0, c2 = 0, c1 = 0, c0 = 0;
    };
    union Value {
        float f;
        int32_t i;
        uint32_t u;
    };

    ICETake();
    // Frees an owned main block.
    void Release();
    void Attach(ICETakeData* data, bool keepAssembly);
    // Evaluates at fraction t; returns whether the "ASSEMBLY" channel changed segment.
    bool SetTime(float t, bool force = false, bool noAssembly = false);
    bool EvaluateChannel(int channel, float t, bool force);
    void SelectSubtake(int number);

    float GetFloat(int element) const;
    int GetInt(int element) const;
    float GetKeyValue(int element, int i) const;
    int GetKeyValueInt(int element, int i) const;
    void SetKeyValue(int element, int i, uint32_t value);

    float GetLength() const;
    float GetSubLength() const;
    float GetSegmentStart(int channel, int s) const;
    float GetSegmentEnd(int channel, int s) const;
    float GetSegmentDuration(int channel, int s) const { return GetSegmentEnd(channel, s) - GetSegmentStart(channel, s); }
    float GetCurrentSegmentStart(int channel) const;
    bool IsCut(int channel, int s, bool forward) const;
    // k(s): the key that starts segment s.
    int KeyOf(int channel, int s) const;

    ICETakeData* GetData() const { return mainData; }
    ICETakeData* GetSubData() const { return subData; }
    float GetTime() const { return time; }
    float GetSubTime() const { return subTime; }
    const ChannelState& Channel(int channel) const { return channels[channel]; }
    int CurrentSegment(int channel) const { return channels[channel].current; }
    bool HasSegments(int channel) const { return channels[channel].segmentCount != 0; }
    const Value& RawValue(int element) const { return values[element]; }

private:
    // Segment boundary s as a 16-bit code (0 for s = 0, 65535 for s >= A).
    uint32_t BoundaryCode(int channel, int s) const;
    void FindSegment(int channel, float t, float* start, float* end, bool* changed);
    float GetTangent(int element, int channel, int s, bool end) const;
    // The number of values in the element's stream.
    int StreamCount(int element) const;

    ICETakeData* mainData = nullptr;
    float time = 0.0f;
    float subTime = 0.0f;
    ICETakeData* subData = nullptr;
    Value values[ICE::kElementCount] = {};
    ChannelState channels[ICE::kChannelCount];
    Cubic curves[ICE::kValueElementCount];
    uint8_t* streams[ICE::kElementCount] = {};
};
