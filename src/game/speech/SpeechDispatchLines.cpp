// The dispatcher's report lines: where the suspect was last reported (road, area, direction), the
// farthest unit's area and what the observer last saw, in the blocks the speech data expects.
#include "game/speech/SpeechPursuitRadio.h"

#include "game/speech/SpeechObserver.h"
#include "game/speech/VoiceActors.h"

namespace Speech {

namespace {

// Codes 2 and 4 trade places as bits, so an area code can't go into a block unchanged. Unlisted
// codes become 16, including the 0 that SayPursuitEscalation passes when there is no farthest
// unit.
uint32_t AreaBits(int area)
{
    switch (area) {
    case 1: return 1;
    case 2: return 4;
    case 4: return 2;
    case 8: return 8;
    default: return 16;
    }
}

// The observation bits of the observer's last observation kind.
uint32_t ObservationBits(int kind)
{
    // Kinds outside 3 to 14 leave here as 1, so the default of 8 below is reached by 5, 8, 9, 10
    // and 13 alone.
    if (kind < 3 || kind > 14)
        return 1;
    switch (kind) {
    case 3: return 16;
    case 4: return 1;
    case 6:
    case 14: return 2;
    case 7:
    case 11:
    case 12: return 4;
    default: return 8;
    }
}

} // namespace

PursuitRadio::ReportRoad PursuitRadio::ReportRoadParts() const
{
    ReportRoad r;
    // The first id that SplitRoadId accepts wins and supplies area and bit together; the bit
    // number becomes a mask, so 3 gives 8. If none splits, the struct keeps its initial values.
    // The direction below is chosen separately, so it may come from a different report than the
    // road.
    for (int road : {mReportedRoad, mRoadId, mPreviousRoad}) {
        int area = 0, bit = 0;
        if (SplitRoadId(road, &area, &bit)) {
            r.area = uint32_t(area);
            r.bit = 1u << bit;
            break;
        }
    }
    for (int direction : {mReportedDirection, mDirection, mLastDirection})
        if (direction != 0) {
            r.direction = uint32_t(direction);
            break;
        }
    return r;
}

uint32_t PursuitRadio::ReportBits(uint32_t area)
{
    int draw = int(mRadio.Draw() * 3.0f);
    // Truncation turns the draw into one of three variants, so 0.7 gives 2; the clamp holds the
    // range even if a draw reached 1.
    draw = draw < 0 ? 0 : draw > 2 ? 2 : draw;
    return DispatchVoiceActor::ReportBits(int(area), draw);
}

CopVoiceActor* PursuitRadio::FindFarthestCopVoiceActor() const
{
    CopVoiceActor* farthest = nullptr;
    // The strict comparison keeps the earlier cop on a tie; an empty roster gives null.
    for (CopVoiceActor* c : mRoster.Cops())
        if (!farthest || c->GetDistanceToSuspect() > farthest->GetDistanceToSuspect())
            farthest = c;
    return farthest;
}

int PursuitRadio::SayPursuitEscalation()
{
    const uint32_t v = HasFlag(kFlagNear) ? 2u : 1u;
    if (!OnNamedRoadWithDirection())
        return mRadio.Say(&mDispatcher, "DispPursEscGen", {v});
    const CopVoiceActor* farthest = FindFarthestCopVoiceActor();
    const ReportRoad road = ReportRoadParts();
    return mRadio.Say(&mDispatcher, "DispPursuitEscalation",
                      {AreaBits(farthest ? farthest->AreaCode() : 0), ObservationBits(mObserver->LastObservationKind()), v,
                       road.direction, road.bit, road.area});
}

int PursuitRadio::SayWrongWayCall()
{
    const ReportRoad road = ReportRoadParts();
    const uint32_t bits = ReportBits(road.area);
    return mRadio.Say(&mDispatcher, "Disp911WW", {road.direction, road.area, road.bit, 1, 1, 1, bits});
}

int PursuitRadio::SayNineOneOneReport(uint32_t n)
{
    const ReportRoad road = ReportRoadParts();
    const uint32_t bits = ReportBits(road.area);
    return mRadio.Say(&mDispatcher, "Disp911Report",
                      {n, HasFlag(kFlagNear) ? 2u : 1u, 1, road.direction, road.bit, road.area, bits});
}

int PursuitRadio::SayRoadBlockUpdate(int flag)
{
    // RoadblockFlow passes 0 before the road block is seen, which sends 2, and 1 from Approach,
    // which sends 1.
    return mRadio.Say(&mDispatcher, "DispRBUpdate", {2, flag < 1 ? 2u : 1u, 1});
}

} // namespace Speech
