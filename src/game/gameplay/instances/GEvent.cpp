/*
 * Keeps the single current event, held in sCurrent, together with its root activity, a clone whose
 * "races" array has one element per round. Create builds both and reserves the root's connection
 * list; SetUp then fills "races" with the event key, relinks and takes the round count from the
 * array; Destroy takes everything down. Round values are stored per participant, and
 * RecomputeTeamTotals sums them into the team values of the current round when asked.
 */
#include "game/gameplay/public/GEvent.h"

#include "game/gameplay/instances/GActivity.h"

#include <algorithm>

namespace {

// Sets the root's "races" array to `count` elements holding `key`; false when the record cannot
// take it (no private collection, or no "races" attribute in the class).
bool SetRaces(GActivity* root, uint32_t count, uint32_t key)
{
    if (root == nullptr)
        return false;
    Attrib::Gen::gameplay& record = root->GetRecord();
    if (!record.IsDynamic())
        return false;
    if (!record.Contains(GActivityKeys::kRaces) && !record.Add(GActivityKeys::kRaces, count))
        return false;
    Attrib::Attribute races = record.Get(GActivityKeys::kRaces);
    if (!races.IsValid() || !races.SetLength(count))
        return false;
    for (uint32_t i = 0; i < count; ++i)
        if (void* element = races.GetElementPointer(i))
            *static_cast<uint32_t*>(element) = key;
    return true;
}

} // namespace

GEvent* GEvent::Create()
{
    Destroy();
    auto* event = new GEvent();
    sCurrent = event;
    const Attrib::Gen::gameplay source(GActivityKeys::kRootEventRecord);
    event->mRoot = new GActivity(GRuntimeInstance::CloneConstruct, source);
    // The array gets its one element before the connection storage is sized, so the count below is
    // taken with it in place. A count of 6 asks for 24 entries.
    SetRaces(event->mRoot, 1, 0);
    event->Reset();
    event->mRoot->AllocateConnectionStorage(4 * GRuntimeInstance::CountConnections(event->mRoot->GetRecord().GetCollection()),
                                            "Gameplay instance connection list");
    return event;
}

void GEvent::Destroy()
{
    GEvent* event = sCurrent;
    if (event == nullptr)
        return;
    GActivity* root = event->mRoot;
    // Cleared before the delete, because sCurrent still points at the event: code reached from the
    // root's destructor finds no root instead of a half destroyed one.
    event->mRoot = nullptr;
    delete root;
    GActivity::Host().LinkConnections();
    event->Cleanup();
    sCurrent = nullptr;
    delete event;
}

uint32_t GEvent::SetUp(uint32_t eventKey)
{
    uint32_t key = eventKey;
    int32_t rounds = 0;
    if (mRoot != nullptr && GActivity::Host().GetEventRounds(eventKey, &rounds)) {
        // The round count comes from data as a signed byte: it is clamped to what the root's
        // connection list can hold besides its other connections, so the link pass never needs
        // more entries than the list has.
        const Attrib::Collection* collection = mRoot->GetRecord().GetCollection();
        const int32_t others = std::max(int32_t(GRuntimeInstance::CountConnections(collection)) -
                                            int32_t(mRoot->GetRecord().GetLength(GActivityKeys::kRaces)),
                                        0);
        // With a capacity of 20 and 17 other connections the room is 3, so 5 rounds become 3 and
        // -2 becomes 0.
        const int32_t room = std::max(int32_t(mRoot->GetConnectionCapacity()) - others, 0);
        const int32_t n = std::clamp(rounds, 0, room);
        SetRaces(mRoot, uint32_t(n), eventKey);
        key = mRoot->GetKey();
        GActivity::Host().LinkConnections();
    }
    mDecided = 0;
    mRoundCount = mRoot != nullptr ? int32_t(mRoot->GetRecord().GetLength(GActivityKeys::kRaces)) : 0;
    return key;
}

float GEvent::GetRoundValue(uint32_t participant, int round)
{
    // Even a read creates the participant's entry and grows it to mRoundCount zeros. Rounds
    // outside the vector read as 0.
    std::vector<float>& values = mRoundValues[participant];
    if (values.size() < size_t(std::max(mRoundCount, 0)))
        values.resize(size_t(mRoundCount), 0.0f);
    if (round < 0 || size_t(round) >= values.size())
        return 0.0f;
    return values[size_t(round)];
}

void GEvent::SetRoundValue(uint32_t participant, int round, float value)
{
    // The upper bound keeps a stray round number from growing the vector past 65536 values.
    // Writing round 4 to an empty vector makes five values, the first four 0.
    if (round < 0 || round > 0xFFFF)
        return;
    std::vector<float>& values = mRoundValues[participant];
    if (values.size() <= size_t(round))
        values.resize(size_t(round) + 1, 0.0f);
    values[size_t(round)] = value;
}

void GEvent::RecomputeTeamTotals(int (*teamOf)(uint32_t participant))
{
    const int r = mCurrentRound;
    if (r < 0 || r >= kTeamRounds)
        return;
    mTeamValues[1][r] = mTeamValues[2][r] = 0.0f;
    if (teamOf == nullptr)
        return;
    // The loop runs over a copy, so a teamOf that changes mParticipants cannot invalidate it.
    const std::vector<uint32_t> participants = mParticipants;
    for (uint32_t key : participants) {
        const int team = teamOf(key);
        if (team >= 0 && team < kTeams)
            mTeamValues[team][r] += GetRoundValue(key, r);
    }
}

void GEvent::ClearTeamRoundValue(int team, int round, int (*teamOf)(uint32_t participant))
{
    if (teamOf == nullptr || round < 0)
        return;
    // This walks the live list, so teamOf must not change mParticipants. Team totals already
    // summed stay as they are until RecomputeTeamTotals runs again.
    for (uint32_t key : mParticipants)
        if (teamOf(key) == team)
            SetRoundValue(key, round, 0.0f);
}
