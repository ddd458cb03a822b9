#pragma once
// The host's poll of its players about one join request (friends-only admission): every polled
// player owes one answer; the first friend accepts, the last non-friend answer or the deadline
// refuses. An answer counts only when it comes from a player that was polled and has not answered
// yet, so repeats and strangers cannot move the count.
#include <cstdint>
#include <vector>

#include "packages/vorn/base/Allocator.h"
#include "packages/vorn/gamemanager/GmDeadline.h"

namespace Vorn {

constexpr uint32_t kGmJoinPollMs = 250;

class GmJoinPoll {
public:
    enum Outcome : int {
        kPending = 0,  // answers still owed
        kAccepted = 1, // a friend answered
        kRefused = 2,  // every answer came back without a friend, or the deadline passed
        kIgnored = 3   // no poll runs, the sender was not polled, or it answered already
    };

    // Starts a poll of the given players (the pids that were sent the query), the deadline
    // `now` + 250 ms. Nothing to poll refuses at once (kRefused); else kPending.
    Outcome Start(int64_t requesterUserId, const int32_t* polled, int count, uint32_t now);
    // One answer of a polled player; a decided poll is cleared.
    Outcome Answer(int32_t fromPid, bool isFriend);
    // kRefused (and the poll cleared) once the deadline has passed; kIgnored without a poll.
    Outcome Expire(uint32_t now);
    void Clear();

    bool Active() const { return m_deadline.Armed(); }
    int64_t RequesterUserId() const { return m_requester; }
    int Outstanding() const;

private:
    struct Polled {
        int32_t pid;
        uint8_t answered;
    };
    int64_t m_requester = 0;
    std::vector<Polled, StlAllocator<Polled>> m_polled;
    GmDeadline m_deadline;
};

} // namespace Vorn
