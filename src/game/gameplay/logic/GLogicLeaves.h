#pragma once
// The leaves of the career logic graph: the condition classes (logic_node_*) that test the
// career's progress and the action classes (logic_action_*) that change it, each registered by
// its class name in the graph's factories and configured only through the attributes of its own
// "gameplay" collection. Conditions read the career object and its tables; actions write to them,
// to the presentation queue, to the race-now manager, to the achievement manager and to the
// friends list. What lives outside the career object goes through GLogicLeafServices.
#include "game/gameplay/logic/GLogic.h"

#include <cstdint>
#include <string>

class IEventParameters;

// The attribute keys the leaves read.
namespace GLogicLeafKeys {
constexpr uint32_t kTestValueA = 0xD8EF591Cu;
constexpr uint32_t kTestValueB = 0xE43A0830u;
constexpr uint32_t kEventID = 0xA78403ECu;
constexpr uint32_t kEventList = 0x0719280Bu;
constexpr uint32_t kNumEvents = 0xC169FB06u;
constexpr uint32_t kXP = 0x4C82B94Bu;
constexpr uint32_t kLevel = 0x01ABC6FEu;
constexpr uint32_t kVO_Name = 0xF239A3FFu;
constexpr uint32_t kLineNumber = 0x24E4939Cu;
constexpr uint32_t kAmount = 0xE3AE4E6Bu;
constexpr uint32_t kFMV_Name = 0xBB0B20E2u;
constexpr uint32_t kUnlockEvents = 0xB69E0FFDu;
constexpr uint32_t kShopName = 0x6A367692u;
constexpr uint32_t kUnlockShop = 0x784837DBu;
constexpr uint32_t kEvent = 0x75E57AACu;
constexpr uint32_t kTimeLimit = 0x7585F041u;
constexpr uint32_t kPinkSlipCarList = 0x3588E76Au;
constexpr uint32_t kAchievement = 0x18BFD45Eu;
constexpr uint32_t kAlert = 0xB83CA048u;
constexpr uint32_t kStringID1 = 0x2639CD63u;
constexpr uint32_t kStringID2 = 0x17A1084Du;
constexpr uint32_t kPosition = 0x9F743A0Eu;
constexpr uint32_t kRotation = 0x5A6A57C6u;
constexpr uint32_t kStartSpeedMPH = 0x017762B4u;
} // namespace GLogicLeafKeys

// The derivation test of gameplay collections: X derives from Y when X is no template and Y is
// one of X's ancestors (X itself does not count).
namespace GameplayCollection {
bool IsDerivedFrom(uint32_t collectionKey, uint32_t ancestorKey);
}

// The presentation queue, the race-now manager and the online services as the leaves use them.
class GLogicLeafServices {
public:
    // Presentation types and flags the leaves raise.
    enum { kTypeMovie = 0, kTypeVoiceOver = 1 };
    enum QueueFlag { kQueuedMovies, kQueuedVoiceOvers, kPinkSlip, kCareerComplete };

    virtual ~GLogicLeafServices() = default;
    static GLogicLeafServices& Get();
    // Null puts the default back.
    static void Install(GLogicLeafServices* services);

    // The queue: whether the entry of `key` was presented (a row with status 2), the number of
    // queued rows of a type (status 1), whether a race-now moment waits; raising a flag; the
    // pink-slip text (at most 127 characters); a voice-over moment.
    virtual bool IsPresented(uint32_t key, int type);
    virtual int CountPending(int type);
    virtual bool IsMomentPending();
    virtual void RaiseFlag(QueueFlag flag);
    virtual void SetPinkSlip(const char* text);
    virtual void SetMoment(const char* voiceOver, int line, uint32_t eventKey, float delay, uint32_t locationTag,
                           uint32_t subtitleTag);
    // Whether the current hub accepts presentations.
    virtual bool HubAcceptsPresentations();
    // The race-now manager's reminder.
    virtual void RemindRace(float delay, uint32_t key);
    // The achievement manager; the online services and the friends list.
    virtual void AwardAchievement(const char* name);
    virtual void RequestAchievementSync();
    virtual bool OnlineServicesExist();
    virtual void SendAlertToFriends(uint32_t alertId);
    // The career-complete telemetry record.
    virtual void SendCareerComplete(float completion, uint32_t careerId);
};

namespace GLogicLeaves {
// The event of a collection key in the race database: races (fixed, then on demand), then
// missions; null when nothing resolves.
IEventParameters* ResolveEvent(uint32_t collectionKey);
// bStringHash of a text; 0 for an empty one.
uint32_t Tag(const char* text);
// The text "%s,%d" of a voice-over name and line, as its queue entry names it.
std::string VoiceOverEntry(const char* name, int line);
// The pink-slip text as the queue keeps it: at most 127 characters.
constexpr size_t kPinkSlipChars = 127;
// True once the catalogue is registered (it registers itself at start-up; a class that is
// registered already keeps its first registration).
bool IsRegistered();
} // namespace GLogicLeaves
