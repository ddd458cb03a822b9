/*
 * Turns collision messages into score for a knocked-out local player. OnCollision finds the two
 * racers and passes them to ScoreCollision with the knocked-out one first; that checks the player
 * and the repeat window, reads speeds and headings through GRaceServices, works out the points,
 * adds them to the slot for the leader's lap and shows them on the HUD. The entries keep their
 * points until the next Reset, which also forgets the last hit.
 */
#include "game/gameplay/racestatus/GKnockoutTracker.h"

#include "game/core/format/bPrintf.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/PellianHandler.h"
#include "game/engine/events/catalogue/FlasherEvents.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/frontend/public/IFrontEnd.h"
#include "game/frontend/public/IHud.h"
#include "game/gameplay/racestatus/GRaceServices.h"
#include "game/gameplay/racestatus/GRaceStatus.h"
#include "game/gameplay/racestatus/GRacerInfo.h"
#include "game/script/PostOffice.h"

#include <cmath>

namespace {

// Indexed by place minus 1. Hitting the leader earns the full factor and hitting eighth place
// earns nothing.
constexpr float kPlaceFactors[8] = {1.0f, 0.75f, 0.55f, 0.4f, 0.3f, 0.25f, 0.2f, 0.0f};
// Indexed by racer count + 1 - leader lap. With 8 racers, leader lap 1 gives index 8 and 0.4, lap
// 7 gives index 2 and 1.0, and lap 9 gives index 0 and no points.
constexpr float kLapFactors[11] = {0.0f, 1.0f, 1.0f, 0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.4f, 0.3f, 0.2f};

GKnockoutTracker::Clock gClock = nullptr;

// The simulation object of the first local player, or null.
ISimable* FirstLocalPlayerObject(IPlayer** player)
{
    IPlayer* first = FirstLocalPlayer();
    if (player != nullptr)
        *player = first;
    return first != nullptr ? first->GetSimable() : nullptr;
}

} // namespace

GKnockoutTracker::GKnockoutTracker(GRaceStatus* race) : mRace(race)
{
    Reset();
    mHandler = Pellian::Handler::Register(
        Pellian::Handler::ForMember(this, &GKnockoutTracker::OnCollision, MNotifyCollision::kType),
        GameCore::Lua::PostOffice::kGameplayPort);
}

GKnockoutTracker::~GKnockoutTracker() { Pellian::Handler::Unregister(&mHandler); }

void GKnockoutTracker::SetClock(Clock clock) { gClock = clock; }

float GKnockoutTracker::Now() { return gClock != nullptr ? gClock() : Sim::GetTime(); }

void GKnockoutTracker::Reset()
{
    mLastHitRacer = -1;
    mLastHitTime = 0.0f;
    for (int i = 0; i < kEntries; ++i) {
        mEntries[i].racerIndex = i;
        for (float& points : mEntries[i].lapPoints)
            points = 0.0f;
    }
}

float GKnockoutTracker::PlaceFactor(int place) { return place >= 1 && place <= 8 ? kPlaceFactors[place - 1] : 0.0f; }

float GKnockoutTracker::LapFactor(int racerCount, int leaderLap)
{
    if (leaderLap > 9)
        return 0.0f;
    const int k = racerCount + 1 - leaderLap;
    return k >= 0 && k <= 10 ? kLapFactors[k] : 0.0f;
}

float GKnockoutTracker::Points(int place, int racerCount, int leaderLap, float speedA, float speedB, float headingDot)
{
    // Place 1, 8 racers and leader lap 3 (lap factor 0.6) with speeds 30 and 20: the same heading
    // gives 10 x 0.6 x (20 x 2.5 + 30) = 480, head-on gives 10 x 0.6 x (20 x 0.5 + 30) = 240. The
    // 1.5 keeps the heading term positive for dot products from -1 to 1.
    return 10.0f * PlaceFactor(place) * LapFactor(racerCount, leaderLap) *
           (std::fabs(speedB) * (headingDot + 1.5f) + std::fabs(speedA));
}

void GKnockoutTracker::OnCollision(const Pellian::Message& message)
{
    // The size is checked before the cast so that a shorter message is not read as a collision.
    if (mRace == nullptr || message.size < sizeof(MNotifyCollision))
        return;
    const auto& collision = static_cast<const MNotifyCollision&>(message);
    if (collision.fKind != 1)
        return;
    GRaceServices& services = GRaceServices::Get();
    ISimable* first = services.Resolve(collision.fFirst);
    ISimable* second = services.Resolve(collision.fSecond);
    if (first == nullptr || second == nullptr)
        return;
    const int a = mRace->FindRacerIndex(first);
    const int b = mRace->FindRacerIndex(second);
    if (a < 0 || b < 0)
        return;
    GRacerInfo* ra = mRace->GetRacerInfoByIndex(a);
    GRacerInfo* rb = mRace->GetRacerInfoByIndex(b);
    if (ra == nullptr || rb == nullptr)
        return;
    const bool outA = ra->IsKnockedOut();
    const bool outB = rb->IsKnockedOut();
    if (outA && !outB)
        ScoreCollision(a, b);
    else if (outB && !outA)
        ScoreCollision(b, a);
}

void GKnockoutTracker::ScoreCollision(int a, int b)
{
    if (mRace == nullptr)
        return;
    const int count = mRace->GetRacerCount();
    if (a < 0 || a >= count || b < 0 || b >= count)
        return;
    ISimable* player = FirstLocalPlayerObject(nullptr);
    GRacerInfo* racerA = mRace->GetRacerInfoByIndex(a);
    GRacerInfo* racerB = mRace->GetRacerInfoByIndex(b);
    if (player == nullptr || racerA == nullptr || racerB == nullptr || racerA->GetSimable() != player)
        return;
    const float now = Now();
    // A refused contact does not renew the time, so steady contact scores again once 5 seconds
    // have passed since the last accepted hit. Hitting another racer in between ends the wait at
    // once. After Reset the racer is -1, which no valid index equals.
    if (b == mLastHitRacer && now - mLastHitTime < kRepeatSeconds)
        return;
    // Recorded before the checks below, so a hit that ends there without points still starts the
    // wait.
    mLastHitRacer = b;
    mLastHitTime = now;

    GRaceServices& services = GRaceServices::Get();
    ISimable* hit = racerB->GetSimable();
    if (hit == nullptr || !services.HasVehicle(player) || !services.HasVehicle(hit))
        return;
    const float speedA = services.GetForwardSpeed(player);
    const float speedB = services.GetForwardSpeed(hit);
    const bVector3 forwardA = services.GetForwardVector(player);
    const bVector3 forwardB = services.GetForwardVector(hit);
    const float dot = forwardA.x * forwardB.x + forwardA.y * forwardB.y + forwardA.z * forwardB.z;

    const int leaderLap = mRace->GetLeaderLap();
    const int place = racerB->GetPlace();
    if (leaderLap == -1 || place <= 0)
        return;
    const float points = Points(place, count, leaderLap, speedA, speedB, dot);
    // The racer index serves as the entry index because Reset gives entry i to racer i.
    AddLapPoints(a, leaderLap, points);

    char text[kFlasherTextSize];
    bSNPrintf(text, sizeof text, "%s\n%$d", FELocalize(kPointsTextKey), int(points));
    ShowPointsFlasher(text, player, 1);
}

void GKnockoutTracker::AddLapPoints(int entry, int lap, float points)
{
    if (mRace == nullptr || lap < 0 || lap >= kLaps || entry < 0 || entry >= kEntries)
        return;
    Entry& e = mEntries[entry];
    e.lapPoints[lap] += points;
    // Written as a negated test so that NaN also becomes 0.
    if (!(e.lapPoints[lap] > 0.0f))
        e.lapPoints[lap] = 0.0f;
    if (e.racerIndex < 0 || e.racerIndex >= mRace->GetRacerCount())
        return;
    // The score is this lap's total alone; once the leader is on a new lap, the next hit sets the
    // score from that lap's slot.
    if (GRacerInfo* racer = mRace->GetRacerInfoByIndex(e.racerIndex))
        racer->SetPoints(e.lapPoints[lap]);
}

void GKnockoutTracker::ShowPointsFlasher(const char* text, ISimable* vehicle, int value)
{
    IPlayer* player = nullptr;
    ISimable* object = FirstLocalPlayerObject(&player);
    if (player == nullptr || (vehicle != nullptr && vehicle != object))
        return;
    // The HUD's generic message element takes no value of its own; the value travels as the
    // flasher's list below.
    EventSys::Post<EFlasherGeneric>(0, player->GetPlayerIndex(), text != nullptr ? text : "", 0u, kFlasherStyle, 1u,
                                    uint32_t(value), 3u);
}
