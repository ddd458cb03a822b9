#pragma once
// The timing and choices of a host migration: the wait after the host link is lost before the
// game gives the host up (a host-transfer start may still arrive), the new host's window for its
// players to rejoin, and the checks of a hand-over the host asks for.
#include <cstdint>

#include "packages/vorn/gamemanager/GmDeadline.h"

namespace Vorn {

constexpr uint32_t kGmHostLostWaitMs = 1500;
constexpr uint32_t kGmRejoinWindowMs = 10000;
constexpr int32_t kGmHandOverToObserver = -613;
constexpr int32_t kGmHandOverNotMigratable = -614;

// The wait of a player whose host link was lost.
class GmHostLostWait {
public:
    // The host link was lost: a migratable game starts its wait of 1500 ms (false); a game that
    // cannot migrate gives the host up at once (true).
    bool LinkLost(uint32_t now, bool migratable);
    // One frame: a game that has begun migrating ends the wait (false); otherwise true, once,
    // when the clock has reached the end of the wait (across its wrap).
    bool Frame(uint32_t now, bool migrating);
    bool Waiting() const { return m_deadline.Armed(); }
    uint32_t Deadline() const { return m_deadline.At(); }

private:
    GmDeadline m_deadline;
};

// The new host's wait for its players after taking the game over.
class GmRejoinWindow {
public:
    enum Step : int {
        kClosed = 0,  // no window open
        kWaiting = 1, // players still missing and time left
        kFinish = 2   // everybody is back, or the time is up: the window closes
    };
    void Open(uint32_t now, uint32_t windowMs = kGmRejoinWindowMs) { m_deadline.Arm(now, windowMs); }
    void Close() { m_deadline.Disarm(); }
    bool IsOpen() const { return m_deadline.Armed(); }
    // One frame with the number of players that have rejoined and the number in the game.
    Step Frame(uint32_t now, int rejoined, int players);

private:
    GmDeadline m_deadline;
};

// The player a leaving host names to the lobby: -1 for none (a negative id), the host itself or
// an observer; else the given player.
int32_t GmTransferCandidate(int32_t given, int32_t hostId, bool givenIsObserver);
// Whether the host may hand the game to a player while staying: -614 when the game cannot
// migrate, -613 for an observer, else 0.
int32_t GmHandOverCheck(bool migratable, bool toObserver);

} // namespace Vorn
