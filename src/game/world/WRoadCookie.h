#pragma once
// The cookie trail a navigator drops as it runs ahead of its vehicle: every few metres one
// cross-section of its driving corridor (edges, centre, direction, the lateral fraction of the
// planned line). The trail is a fixed ring of 68 cookies; the newest overwrites the oldest.
#include <cstdint>

constexpr int kCookieCapacity = 68;
// Bit 0 of a cookie's flags: the corridor was narrowed beside an obstacle.
constexpr uint32_t kCookieNarrowed = 1u;

struct WRoadCookie {
    float left[2];    // left edge point (x, z)
    float right[2];   // right edge point (x, z)
    float forward[2]; // unit, perpendicular to the left-to-right vector
    float spacing;    // distance from the previous cookie; 0 for the first
    float curvature;  // of the navigator's lane at the cookie
    float leftOffset; // edge offsets from the centre along the lateral axis (forward.z, -forward.x)
    float rightOffset;
    float fraction; // of the planned line: 0 at the left edge, 1 at the right edge
    uint32_t flags;
    float centre[3];
    uint16_t t;       // on the segment, in units of 1/65535
    uint16_t segment; // bits 0-14: segment; bit 15: travelling towards node 1

    float Width() const { return rightOffset - leftOffset; }
    // The planned point (x, z): left + (right - left) x fraction.
    float PlannedX() const { return left[0] + (right[0] - left[0]) * fraction; }
    float PlannedZ() const { return left[1] + (right[1] - left[1]) * fraction; }
    // Coordinate of (x, z) along the forward direction, measured from the centre.
    float Along(float x, float z) const { return (x - centre[0]) * forward[0] + (z - centre[2]) * forward[1]; }
    // Coordinate of (x, z) along the lateral axis, measured from the centre.
    float Lateral(float x, float z) const { return (x - centre[0]) * forward[1] - (z - centre[2]) * forward[0]; }
};

struct WRoadCookieTrail {
    int32_t count = 0;
    int32_t head = -1; // the newest cookie's slot; -1 when empty
    int32_t capacity = kCookieCapacity;
    WRoadCookie cookies[kCookieCapacity];

    void Clear()
    {
        count = 0;
        head = -1;
    }
    // The i-th cookie counted from the oldest (0 <= i < count).
    int Slot(int i) const { return count < capacity ? i % (count > 0 ? count : 1) : (head + i + 1) % capacity; }
    WRoadCookie& At(int i) { return cookies[Slot(i)]; }
    const WRoadCookie& At(int i) const { return cookies[Slot(i)]; }
    const WRoadCookie& Newest() const { return cookies[head < 0 ? 0 : head]; }
    // The cookie n places before the newest: slot (head - n) modulo the capacity, never negative
    // for any n (an n past the count names an older, possibly unfilled, slot of the ring).
    const WRoadCookie* GetCookie(int n) const
    {
        const int ring = capacity > 0 && capacity <= kCookieCapacity ? capacity : kCookieCapacity;
        const int64_t index = (int64_t(head) - int64_t(n)) % ring;
        return &cookies[index < 0 ? index + ring : index];
    }
    // Advances the head; overwrites the oldest when full.
    void Push(const WRoadCookie& c)
    {
        head = (head + 1) % capacity;
        cookies[head] = c;
        if (count < capacity)
            ++count;
    }
};

// The navigator's cookie trail under the name its users know it by.
using CookieTrail = WRoadCookieTrail;
