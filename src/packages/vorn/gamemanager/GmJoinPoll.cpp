// The host's join poll.
#include "packages/vorn/gamemanager/GmJoinPoll.h"

namespace Vorn {

// Runs one poll at a time: Start collects the distinct pids and arms the deadline, then Answer or
// Expire settles the outcome. The armed deadline is also the mark of a running poll, so Clear ends
// the poll by disarming it and later answers are ignored. The requester's id outlives Clear and
// can still be read after the verdict, until the next Start.
GmJoinPoll::Outcome GmJoinPoll::Start(int64_t requesterUserId, const int32_t* polled, int count, uint32_t now)
{
    Clear();
    m_requester = requesterUserId;
    for (int k = 0; polled != nullptr && k < count; ++k) {
        bool seen = false;
        for (const Polled& p : m_polled)
            seen = seen || p.pid == polled[k];
        // Answer marks a single row, so a pid listed twice would leave one row unanswered and
        // Outstanding could not reach 0.
        if (!seen)
            m_polled.push_back(Polled{polled[k], 0});
    }
    if (m_polled.empty())
        return kRefused;
    m_deadline.Arm(now, kGmJoinPollMs);
    return kPending;
}

GmJoinPoll::Outcome GmJoinPoll::Answer(int32_t fromPid, bool isFriend)
{
    if (!Active())
        return kIgnored;
    Polled* from = nullptr;
    for (Polled& p : m_polled)
        if (p.pid == fromPid)
            from = &p;
    if (from == nullptr || from->answered != 0)
        return kIgnored;
    from->answered = 1;
    if (isFriend) {
        Clear();
        return kAccepted;
    }
    if (Outstanding() == 0) {
        Clear();
        return kRefused;
    }
    return kPending;
}

GmJoinPoll::Outcome GmJoinPoll::Expire(uint32_t now)
{
    if (!Active())
        return kIgnored;
    if (!m_deadline.Reached(now))
        return kPending;
    Clear();
    return kRefused;
}

void GmJoinPoll::Clear()
{
    m_polled.clear();
    m_deadline.Disarm();
}

int GmJoinPoll::Outstanding() const
{
    int n = 0;
    for (const Polled& p : m_polled)
        n += p.answered == 0 ? 1 : 0;
    return n;
}

} // namespace Vorn
