#pragma once
// The host's decision on a request to enter its game: the admission check against the game's
// observer room and its start, the admission mode's verdict, and the player ids the lobby has
// reserved in the game.
#include <cstdint>
#include <vector>

#include "packages/vorn/base/Allocator.h"

namespace Vorn {

// Reasons of a refusal (the REASON of the host's answer to the lobby); 0 admits.
constexpr int32_t kGmAdmitted = 0;
constexpr int32_t kGmRefuseClosed = 2;
constexpr int32_t kGmRefuseObserversOnly = 3;
constexpr int32_t kGmRefuseNotFriend = 4;
constexpr int32_t kGmRefuseNoObservers = 6;
constexpr int32_t kGmRefuseNoObserverSlot = 7;
constexpr int32_t kGmRefuseUnknownMode = -602;

// Admission flags of a hosted game.
constexpr int32_t kGmAdmitFriendsOfHost = 0x04;    // friends of the host pass
constexpr int32_t kGmAdmitListedUsers = 0x08;      // users known to the hub's other lists pass
constexpr int32_t kGmAdmitAnyObserver = 0x20;      // friends-only games still take any observer

// What the check needs to know of the game.
struct GmAdmissionRoom {
    int32_t observerCapacity = 0;
    int32_t observersExpected = 0; // approved, not yet joined
    int32_t observersJoined = 0;
    bool started = false;
    bool joinInProgress = true;
};

// The admission check of one request (player type 0 participant, 1 observer): an observer is
// refused with 6 when the game takes no observers, with 7 when the capacity less the expected and
// joined observers leaves no room (one more room when the player is counted among them already);
// a participant with 2 once the game has started without join in progress. The refusals are
// logged with the player's name and id. 0 admits.
int32_t GmAdmissionCheck(const GmAdmissionRoom& room, int playerType, const char* name, int32_t pid,
                         bool alreadyCounted);

// The admission mode's verdict on a request that passed the check.
struct GmAdmissionVerdict {
    enum Kind : int {
        kAccept = 0,
        kRefuse = 1,   // `reason` tells why
        kPoll = 2,     // the players are asked whether the requester is their friend
        kAskGame = 3   // the application decides
    };
    Kind kind = kAccept;
    int32_t reason = 0;
};

// Modes: 0 closed refuses with 2; 1 open accepts; 2 accepts observers and refuses others with 3;
// 3 friends: an observer passes with flag 0x20, else the requester and its group must all pass the
// host's friend test (`allFriends`), failing that the players are polled when the game has flag
// 0x04 or 0x08, else refused with 4; 4 asks the application; any other mode refuses with -602.
GmAdmissionVerdict GmDecideAdmission(int32_t admissionMode, int32_t flags, int playerType, bool allFriends);

// The player ids the lobby reserved in the game: kept sorted and without repeats.
class GmReservedPids {
public:
    void Add(int32_t pid);
    // False when the pid was not reserved.
    bool Remove(int32_t pid);
    bool Contains(int32_t pid) const;
    // A request of a reserved player takes its reservation: the pid leaves the set and
    // "GM: Player %d taking corvel reservation.\n" is logged. False (and nothing logged) otherwise.
    bool Take(int32_t pid);
    size_t Size() const { return m_pids.size(); }
    const int32_t* Data() const { return m_pids.data(); }

private:
    std::vector<int32_t, StlAllocator<int32_t>> m_pids;
};

} // namespace Vorn
