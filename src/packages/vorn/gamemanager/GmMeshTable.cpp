// The host's table of mesh links.
#include "packages/vorn/gamemanager/GmMeshTable.h"

#include <algorithm>

namespace Vorn {

// Keeps one row per reporting player, with an entry for each peer it reported on. The two
// directions of a link are stored apart, so what a says about b and what b says about a may
// differ, and Check weighs both. Report creates rows and entries on demand up to m_maxPlayers and
// overwrites an entry that exists, so the latest report counts; a link without a report reads as
// kUnknown.
const GmMeshTable::Row* GmMeshTable::Find(int32_t sender) const
{
    for (const Row& r : m_rows)
        if (r.sender == sender)
            return &r;
    return nullptr;
}

bool GmMeshTable::Report(int32_t sender, int32_t peer, bool up)
{
    if (sender == peer)
        return false;
    Row* row = const_cast<Row*>(Find(sender));
    if (row == nullptr) {
        if (int(m_rows.size()) >= m_maxPlayers)
            return false;
        m_rows.push_back(Row{sender, {}});
        row = &m_rows.back();
    }
    for (Entry& e : row->entries)
        if (e.peer == peer) {
            e.state = up ? kUp : kLost;
            return true;
        }
    if (int(row->entries.size()) >= m_maxPlayers)
        return false;
    row->entries.push_back(Entry{peer, up ? kUp : kLost});
    return true;
}

GmMeshTable::LinkState GmMeshTable::State(int32_t sender, int32_t peer) const
{
    if (const Row* row = Find(sender))
        for (const Entry& e : row->entries)
            if (e.peer == peer)
                return e.state;
    return kUnknown;
}

void GmMeshTable::Forget(int32_t pid)
{
    m_rows.erase(std::remove_if(m_rows.begin(), m_rows.end(), [pid](const Row& r) { return r.sender == pid; }),
                 m_rows.end());
    for (Row& r : m_rows)
        r.entries.erase(std::remove_if(r.entries.begin(), r.entries.end(), [pid](const Entry& e) { return e.peer == pid; }),
                        r.entries.end());
}

GmMeshTable::Verdict GmMeshTable::Check(int32_t p, const int32_t* others, int count, int32_t hostId,
                                        int meshMode) const
{
    for (int k = 0; others != nullptr && k < count; ++k) {
        const int32_t q = others[k];
        // Each pair is judged from its newer player's side only: for p = 5, others 2, 5, 7 and
        // host 1, just the link with 2 is examined.
        if (q == p || q == hostId || q >= p)
            continue;
        const LinkState e = State(q, p);
        const LinkState o = State(p, q);
        if (e == kUp && o == kUp)
            continue;
        // Neither side reports a loss but at least one has yet to report, so the answer must wait.
        if (e != kLost && o != kLost)
            return kPending;
        // At least one side is lost here. Any mode but 2 skips the pair and goes on to the next
        // player.
        if (meshMode == 2)
            return kFailed;
    }
    return kJoined;
}

} // namespace Vorn
