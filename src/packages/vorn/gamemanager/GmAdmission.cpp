// The host's admission of players into its game.
#include "packages/vorn/gamemanager/GmAdmission.h"

#include <algorithm>

#include "packages/vorn/base/Debug.h"

namespace Vorn {

int32_t GmAdmissionCheck(const GmAdmissionRoom& room, int playerType, const char* name, int32_t pid,
                         bool alreadyCounted)
{
    const char* who = name != nullptr ? name : "";
    if (playerType == 1) {
        if (room.observerCapacity <= 0) {
            Logf("Denying observer %s (id = %i) because game doesn't support observers\n", who, int(pid));
            return kGmRefuseNoObservers;
        }
        // 64-bit so that counts from the lobby cannot wrap the sum.
        const int64_t free = int64_t(room.observerCapacity) - room.observersExpected - room.observersJoined +
                             (alreadyCounted ? 1 : 0);
        if (free <= 0) {
            Logf("Denying observer %s (id = %i) because game has no available observer slots\n", who, int(pid));
            return kGmRefuseNoObserverSlot;
        }
        return kGmAdmitted;
    }
    if (room.started && !room.joinInProgress) {
        Logf("Denying participant %s (id = %i) because game is closed\n", who, int(pid));
        return kGmRefuseClosed;
    }
    return kGmAdmitted;
}

GmAdmissionVerdict GmDecideAdmission(int32_t admissionMode, int32_t flags, int playerType, bool allFriends)
{
    GmAdmissionVerdict v;
    const bool observer = playerType == 1;
    switch (admissionMode) {
    case 0:
        v.kind = GmAdmissionVerdict::kRefuse;
        v.reason = kGmRefuseClosed;
        break;
    case 1: break;
    case 2:
        if (!observer) {
            v.kind = GmAdmissionVerdict::kRefuse;
            v.reason = kGmRefuseObserversOnly;
        }
        break;
    case 3:
        if ((observer && (flags & kGmAdmitAnyObserver) != 0) || allFriends)
            break;
        if ((flags & (kGmAdmitFriendsOfHost | kGmAdmitListedUsers)) != 0) {
            v.kind = GmAdmissionVerdict::kPoll;
        } else {
            v.kind = GmAdmissionVerdict::kRefuse;
            v.reason = kGmRefuseNotFriend;
        }
        break;
    case 4: v.kind = GmAdmissionVerdict::kAskGame; break;
    default:
        v.kind = GmAdmissionVerdict::kRefuse;
        v.reason = kGmRefuseUnknownMode;
        break;
    }
    return v;
}

void GmReservedPids::Add(int32_t pid)
{
    const auto at = std::lower_bound(m_pids.begin(), m_pids.end(), pid);
    if (at == m_pids.end() || *at != pid)
        m_pids.insert(at, pid);
}

bool GmReservedPids::Remove(int32_t pid)
{
    const auto at = std::lower_bound(m_pids.begin(), m_pids.end(), pid);
    if (at == m_pids.end() || *at != pid)
        return false;
    m_pids.erase(at);
    return true;
}

bool GmReservedPids::Contains(int32_t pid) const
{
    return std::binary_search(m_pids.begin(), m_pids.end(), pid);
}

bool GmReservedPids::Take(int32_t pid)
{
    if (!Remove(pid))
        return false;
    Logf("GM: Player %d taking corvel reservation.\n", int(pid));
    return true;
}

} // namespace Vorn
