/*
 * Answers the flows' questions about the police units: whether a cop belongs to a group, which one
 * is nearest or drawn at random, and how many are engaged or in contact. PickRandom relies on
 * CopInGroup for its group filter. The queries leave the roster unchanged and return its own
 * pointers, or null when no cop fits.
 */
#include "game/speech/SpeechFlow.h"

namespace Speech {

bool CopInGroup(const CopVoiceActor& cop, int group)
{
    // Bits: 1 voice types 3-5, 2 types 6-8, 4 types 9-10, 8 the helicopter.
    static constexpr uint8_t kGroups[13] = {0, 1, 2, 4, 3, 8, 9, 5, 13, 0, 11, 7, 15};
    if (group < 0 || group > 12)
        return false;
    // Group 6 has bits 9, voice types 3 to 5 plus the helicopter; group 9 has 0 and matches
    // nobody. The helicopter is tested first, so its voice type plays no part.
    const uint8_t bits = kGroups[group];
    if (cop.IsHelicopter())
        return (bits & 8) != 0;
    const int t = cop.GetVoiceType();
    if (VoiceTypeIn(t, 3, 5))
        return (bits & 1) != 0;
    if (VoiceTypeIn(t, 6, 8))
        return (bits & 2) != 0;
    if (VoiceTypeIn(t, 9, 10))
        return (bits & 4) != 0;
    return false;
}

CopVoiceActor* CopRoster::FindNearest(bool requireContact, bool allowHelicopter) const
{
    CopVoiceActor* best = nullptr;
    for (CopVoiceActor* c : mCops) {
        if ((requireContact && !c->IsInContact()) || (!allowHelicopter && c->IsHelicopter()))
            continue;
        if (!best || c->GetDistanceToSuspect() < best->GetDistanceToSuspect())
            best = c;
    }
    return best;
}

CopVoiceActor* CopRoster::PickRandom(int group, bool requireContact, bool requireEngaged, IRadio& radio) const
{
    CopVoiceActor* candidates[64];
    int n = 0;
    for (CopVoiceActor* c : mCops) {
        if (n == 64)
            break;
        if (!CopInGroup(*c, group) || (requireContact && !c->IsInContact()) || (requireEngaged && !c->IsEngaged()))
            continue;
        candidates[n++] = c;
    }
    if (n == 0)
        return nullptr;
    // With 3 candidates a draw of 0.5 gives 1.5, so index 1. Only the first 64 matching cops take
    // part.
    int i = int(radio.Draw() * float(n));
    i = i < 0 ? 0 : i >= n ? n - 1 : i;
    return candidates[i];
}

CopVoiceActor* CopRoster::WithVoiceType(int voiceType) const
{
    for (CopVoiceActor* c : mCops)
        if (c->GetVoiceType() == voiceType)
            return c;
    return nullptr;
}

int CopRoster::EngagedCount() const
{
    int n = 0;
    for (const CopVoiceActor* c : mCops)
        n += c->IsEngaged() ? 1 : 0;
    return n;
}

int CopRoster::ContactCount() const
{
    int n = 0;
    for (const CopVoiceActor* c : mCops)
        n += c->IsInContact() ? 1 : 0;
    return n;
}

} // namespace Speech
