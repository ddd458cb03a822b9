// The player-slot and voice-talker arrays of a game: sized to the capacities (the talker array to
// the capacities of the player types voice applies to), filled from join requests and player
// records, and compacted when talkers leave.
#include "packages/vorn/gamemanager/GameManager.h"
#include "packages/vorn/gamemanager/GameManagerPlayer.h"

namespace Vorn {

int32_t GameManagerHostedGame::TalkerCapacity() const
{
    int32_t n = 0;
    for (int type = 0; type < 2; ++type)
        if (m_voiceForType[type] != 0)
            n += m_counts[type];
    return n;
}

GameManagerPlayer* GameManagerHostedGame::GetSlotPlayer(int slot) const
{
    return slot >= 0 && size_t(slot) < m_slotTable.size() ? m_slotTable[size_t(slot)] : nullptr;
}

GameManagerPlayer* GameManagerHostedGame::GetTalker(int talkerSlot) const
{
    return talkerSlot >= 0 && size_t(talkerSlot) < m_talkers.size() ? m_talkers[size_t(talkerSlot)] : nullptr;
}

void GameManagerHostedGame::ResetTalkers()
{
    m_slotTable.assign(size_t(GetTotalCapacity() > 0 ? GetTotalCapacity() : 0), nullptr);
    const int32_t talkers = m_voiceMode != 0 ? TalkerCapacity() : 0;
    m_talkers.assign(size_t(talkers > 0 ? talkers : 0), nullptr);
}

void GameManagerHostedGame::ResizeSlots()
{
    // Entries beyond the new sizes lose their players' indexes.
    const size_t slots = size_t(GetTotalCapacity() > 0 ? GetTotalCapacity() : 0);
    for (size_t k = slots; k < m_slotTable.size(); ++k)
        if (GameManagerPlayer* p = m_slotTable[k])
            p->SetSlots(-1, p->GetTalkerSlot());
    m_slotTable.resize(slots, nullptr);
    const int32_t t = m_voiceMode != 0 ? TalkerCapacity() : 0;
    const size_t talkers = size_t(t > 0 ? t : 0);
    if (talkers < m_talkers.size())
        CompactTalkers();
    for (size_t k = talkers; k < m_talkers.size(); ++k)
        if (GameManagerPlayer* p = m_talkers[k])
            p->SetSlots(p->GetSlot(), -1);
    m_talkers.resize(talkers, nullptr);
}

void GameManagerHostedGame::AssignSlots(GameManagerPlayer* player)
{
    int32_t slot = -1, talker = -1;
    for (size_t k = 0; k < m_slotTable.size() && slot < 0; ++k)
        if (m_slotTable[k] == nullptr)
            slot = int32_t(k);
    if (VoiceAppliesTo(player->GetPlayerType()))
        for (size_t k = 0; k < m_talkers.size() && talker < 0; ++k)
            if (m_talkers[k] == nullptr)
                talker = int32_t(k);
    player->SetSlots(slot, talker);
    PlaceInSlots(player);
}

void GameManagerHostedGame::PlaceInSlots(GameManagerPlayer* player)
{
    // Indexes come range-checked from the player record; an index the arrays do not hold is
    // dropped rather than used.
    const int32_t slot = player->GetSlot();
    const int32_t talker = player->GetTalkerSlot();
    for (GameManagerPlayer*& p : m_slotTable)
        if (p == player)
            p = nullptr;
    for (GameManagerPlayer*& p : m_talkers)
        if (p == player)
            p = nullptr;
    const bool slotOk = slot >= 0 && size_t(slot) < m_slotTable.size();
    const bool talkerOk = talker >= 0 && size_t(talker) < m_talkers.size();
    if (slotOk)
        m_slotTable[size_t(slot)] = player;
    if (talkerOk)
        m_talkers[size_t(talker)] = player;
    player->SetSlots(slotOk ? slot : -1, talkerOk ? talker : -1);
}

void GameManagerHostedGame::RemoveTalker(GameManagerPlayer* player)
{
    bool hadTalker = false;
    for (GameManagerPlayer*& p : m_slotTable)
        if (p == player)
            p = nullptr;
    for (GameManagerPlayer*& p : m_talkers)
        if (p == player) {
            p = nullptr;
            hadTalker = true;
        }
    if (hadTalker)
        CompactTalkers();
}

void GameManagerHostedGame::CompactTalkers()
{
    size_t write = 0;
    for (size_t k = 0; k < m_talkers.size(); ++k) {
        GameManagerPlayer* p = m_talkers[k];
        if (p == nullptr)
            continue;
        m_talkers[k] = nullptr;
        m_talkers[write] = p;
        p->SetSlots(p->GetSlot(), int32_t(write));
        ++write;
    }
}

} // namespace Vorn
