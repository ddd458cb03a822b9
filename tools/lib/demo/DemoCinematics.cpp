/*
 * Builds camera takes in memory as TakeSpec values and writes them out as take chunks. Each helper
 * returns one finished take, and the two writers at the end wrap these in contexts whose groups
 * are keyed by name hash. A channel's key count has to agree with the number of codes pushed for
 * it.
 */
#include "demo/DemoCinematics.h"

#include "demo/DemoTrack.h"
#include "formats/ChunkWriter.h"
#include "formats/CinematicTakeWriter.h"
#include "game/core/string/bStringHash.h"

#include <cmath>
#include <string>

namespace nrtools {

namespace {

TakeSpec DemoRaceStartTakeSpec()
{
    // The eye passes behind the car from y 4 to y -2.5 while closing in and dropping from 2.2 to
    // 1.4.
    const float eye0[3] = {-8.0f, 4.0f, 2.2f}, look0[3] = {0.0f, 0.0f, 0.8f};
    const float eye1[3] = {-5.5f, -2.5f, 1.4f}, look1[3] = {1.0f, 0.0f, 0.8f};
    TakeSpec t = SimpleCameraTake(kDemoRaceStartSeconds, eye0, look0, eye1, look1, 28.0f, 0);
    t.codes[ICE::kCubicEye] = {1};
    t.codes[ICE::kCubicLook] = {1};
    TakeChannelSpec& letterbox = t.channels[ICE::kChLetterbox];
    letterbox.segmentCount = 1;
    letterbox.keyCount = 2;
    // One code for each of the two keys: the letterbox runs from 100 down to 0 over the take.
    t.codes[ICE::kLetterbox] = {100, 0};
    return t;
}

TakeSpec DemoShakeTakeSpec()
{
    TakeSpec t;
    t.length = 1.0f;
    TakeChannelSpec& data = t.channels[ICE::kChShakeData];
    data.segmentCount = 1;
    data.keyCount = 30;
    for (int i = 0; i < 30; ++i) {
        // Key 30 would equal key 0, so it is left out; whole multiples of the angle keep every
        // curve periodic, and the shake can repeat without a jump.
        const float a = 6.2831853f * float(i) / 30.0f;
        t.codes[ICE::kShakeQuatX].push_back(TakeCodeOf(ICE::kShakeQuatX, 0.01f * std::sin(a)));
        t.codes[ICE::kShakeQuatY].push_back(TakeCodeOf(ICE::kShakeQuatY, 0.01f * std::cos(2 * a)));
        t.codes[ICE::kShakeQuatZ].push_back(TakeCodeOf(ICE::kShakeQuatZ, 0.0f));
        t.codes[ICE::kShakePosX].push_back(TakeCodeOf(ICE::kShakePosX, 0.02f * std::sin(3 * a)));
        t.codes[ICE::kShakePosY].push_back(TakeCodeOf(ICE::kShakePosY, 0.0f));
        t.codes[ICE::kShakePosZ].push_back(TakeCodeOf(ICE::kShakePosZ, 0.02f * std::cos(a)));
    }
    return t;
}

// World space: the showroom's car stands on its marker heading north (render x).
TakeSpec DemoShowroomTakeSpec()
{
    const float* c = kDemoShowroomMarker;
    const float h = kDemoShowroomLookHeight;
    // Eye and look point share one height, so the view stays level; at either end the eye is about
    // 10.5 from the point, against 9.5 straight ahead.
    const float eye0[3] = {c[0] + kDemoShowroomSweepAhead, c[1] - kDemoShowroomSweepSide, c[2] + h};
    const float eye1[3] = {c[0] + kDemoShowroomSweepAhead, c[1] + kDemoShowroomSweepSide, c[2] + h};
    const float look[3] = {c[0], c[1], c[2] + h};
    return SimpleCameraTake(kDemoShowroomSweepSeconds, eye0, look, eye1, look, kDemoShowroomLens, 1);
}

} // namespace

void WriteDemoFrontEndCinematics(ChunkWriter& out)
{
    TakeContextSpec frontEnd{0x80000012u, {}};
    // Both names get the same sweep, so the widescreen option finds a take too.
    for (const char* camera : kDemoShowroomCameras)
        frontEnd.groups.push_back({0, bStringHash((std::string("FEICECAM_") + camera).c_str()), {DemoShowroomTakeSpec()}});
    WriteTakeChunk(out, {frontEnd});
}

void WriteDemoCinematics(ChunkWriter& out)
{
    const TakeContextSpec intros{0x80000005u, {{0, bStringHash(kDemoRaceStartTake), {DemoRaceStartTakeSpec()}}}};
    const TakeContextSpec shake{0x80000002u, {{0, bStringHash("HandheldBig"), {DemoShakeTakeSpec()}}}};
    WriteTakeChunk(out, {intros, shake});
}

} // namespace nrtools
