/*
 * Holds the table of online message types and the slot pool their messages live in. The pool must
 * be set up before a message can be made; until then, and after shutdown, creation yields null.
 * CreateOnlineMessage looks the type id up, takes a slot, builds the message behind the slot's
 * header and attaches the received bytes; DeleteOnlineMessage undoes this in reverse. One mutex
 * guards the pool, while messages are built and destroyed outside it. The table's sizes also fix
 * the slot size and the fingerprint by which the handlers turn away another build's messages.
 */
#include "game/online/OnlineMessagePool.h"

#include "game/core/memory/SlotPool.h"
#include "game/online/OnlineMessages.h"

#include <algorithm>
#include <mutex>

namespace {

// Builds a T in storage the caller provides, which must be at least sizeof(T) and suitably
// aligned. Nothing is allocated, so the result must be ended by an explicit destructor call, never
// by delete.
template <typename T>
IOnlineMessage* OlConstruct(void* at)
{
    return new (at) T();
}

// Ids are not indices: they jump from 41 to 45, so LatencyInfo with id 45 stands at index 42. Look
// rows up by id. A new or resized message changes the largest size, and with it the slot size, as
// well as the build fingerprint.
const OnlineMessageType kOlRows[kOnlineMessageTypes] = {
    {0, "OLMSGType_StartClockSync", uint32_t(sizeof(OLMSG_StartClockSync)), &OlConstruct<OLMSG_StartClockSync>},
    {1, "OLMSGType_ClockSync", uint32_t(sizeof(OLMSG_ClockSync)), &OlConstruct<OLMSG_ClockSync>},
    {2, "OLMSGType_ReadyForGameRoomInit", uint32_t(sizeof(OLMSG_ReadyForGameRoomInit)), &OlConstruct<OLMSG_ReadyForGameRoomInit>},
    {3, "OLMSGType_GameRoomInitInfo", uint32_t(sizeof(OLMSG_GameRoomInitInfo)), &OlConstruct<OLMSG_GameRoomInitInfo>},
    {4, "OLMSGType_GameRoomData", uint32_t(sizeof(OLMSG_GameRoomData)), &OlConstruct<OLMSG_GameRoomData>},
    {5, "OLMSGType_Timer", uint32_t(sizeof(OLMSG_Timer)), &OlConstruct<OLMSG_Timer>},
    {6, "OLMSGType_PlayerActivity", uint32_t(sizeof(OLMSG_PlayerActivity)), &OlConstruct<OLMSG_PlayerActivity>},
    {7, "OLMSGType_PlayerVeto", uint32_t(sizeof(OLMSG_PlayerVeto)), &OlConstruct<OLMSG_PlayerVeto>},
    {8, "OLMSGType_PlayerVoteRacenow", uint32_t(sizeof(OLMSG_PlayerVoteRacenow)), &OlConstruct<OLMSG_PlayerVoteRacenow>},
    {9, "OLMSGType_RoomVetoCount", uint32_t(sizeof(OLMSG_RoomVetoCount)), &OlConstruct<OLMSG_RoomVetoCount>},
    {10, "OLMSGType_RoomVoteRacenowCount", uint32_t(sizeof(OLMSG_RoomVoteRacenowCount)), &OlConstruct<OLMSG_RoomVoteRacenowCount>},
    {11, "OLMSGType_RequestLeaderSetRoom", uint32_t(sizeof(OLMSG_RequestLeaderSetRoom)), &OlConstruct<OLMSG_RequestLeaderSetRoom>},
    {12, "OLMSGType_HostStartRaceNow", uint32_t(sizeof(OLMSG_HostStartRaceNow)), &OlConstruct<OLMSG_HostStartRaceNow>},
    {13, "OLMSGType_HostStopRaceNow", uint32_t(sizeof(OLMSG_HostStopRaceNow)), &OlConstruct<OLMSG_HostStopRaceNow>},
    {14, "OLMSGType_RoomStateChanged", uint32_t(sizeof(OLMSG_RoomStateChanged)), &OlConstruct<OLMSG_RoomStateChanged>},
    {15, "OLMSGType_LeaderChanged", uint32_t(sizeof(OLMSG_LeaderChanged)), &OlConstruct<OLMSG_LeaderChanged>},
    {16, "OLMSGType_EnterHub", uint32_t(sizeof(OLMSG_EnterHub)), &OlConstruct<OLMSG_EnterHub>},
    {17, "OLMSGType_PlayerCarData", uint32_t(sizeof(OLMSG_PlayerCarData)), &OlConstruct<OLMSG_PlayerCarData>},
    {18, "OLMSGType_EventSettings", uint32_t(sizeof(OLMSG_EventSettings)), &OlConstruct<OLMSG_EventSettings>},
    {19, "OLMSGType_HubChatMessage", uint32_t(sizeof(OLMSG_HubChatMessage)), &OlConstruct<OLMSG_HubChatMessage>},
    {20, "OLMSGType_LoadEvent", uint32_t(sizeof(OLMSG_LoadEvent)), &OlConstruct<OLMSG_LoadEvent>},
    {21, "OLMSGType_EventReady", uint32_t(sizeof(OLMSG_EventReady)), &OlConstruct<OLMSG_EventReady>},
    {22, "OLMSGType_StartingGrid", uint32_t(sizeof(OLMSG_StartingGrid)), &OlConstruct<OLMSG_StartingGrid>},
    {23, "OLMSGType_LoadRound", uint32_t(sizeof(OLMSG_LoadRound)), &OlConstruct<OLMSG_LoadRound>},
    {24, "OLMSGType_RoundLoaded", uint32_t(sizeof(OLMSG_RoundLoaded)), &OlConstruct<OLMSG_RoundLoaded>},
    {25, "OLMSGType_StartRound", uint32_t(sizeof(OLMSG_StartRound)), &OlConstruct<OLMSG_StartRound>},
    {26, "OLMSGType_RacerReady", uint32_t(sizeof(OLMSG_RacerReady)), &OlConstruct<OLMSG_RacerReady>},
    {27, "OLMSGType_StartRace", uint32_t(sizeof(OLMSG_StartRace)), &OlConstruct<OLMSG_StartRace>},
    {28, "OLMSGType_CarState", uint32_t(sizeof(OLMSG_CarState)), &OlConstruct<OLMSG_CarState>},
    {29, "OLMSGType_SectorCrossed", uint32_t(sizeof(OLMSG_SectorCrossed)), &OlConstruct<OLMSG_SectorCrossed>},
    {30, "OLMSGType_RacerFinished", uint32_t(sizeof(OLMSG_RacerFinished)), &OlConstruct<OLMSG_RacerFinished>},
    {31, "OLMSGType_ExitRace", uint32_t(sizeof(OLMSG_ExitRace)), &OlConstruct<OLMSG_ExitRace>},
    {32, "OLMSGType_NotifyPickUp", uint32_t(sizeof(OLMSG_NotifyPickUp)), &OlConstruct<OLMSG_NotifyPickUp>},
    {33, "OLMSGType_NotifyDropOff", uint32_t(sizeof(OLMSG_NotifyDropOff)), &OlConstruct<OLMSG_NotifyDropOff>},
    {34, "OLMSGType_NotifyPickUpPoint", uint32_t(sizeof(OLMSG_NotifyPickUpPoint)), &OlConstruct<OLMSG_NotifyPickUpPoint>},
    {35, "OLMSGType_NotifyDropOffPoint", uint32_t(sizeof(OLMSG_NotifyDropOffPoint)), &OlConstruct<OLMSG_NotifyDropOffPoint>},
    {36, "OLMSGType_UpdatePursuit", uint32_t(sizeof(OLMSG_UpdatePursuit)), &OlConstruct<OLMSG_UpdatePursuit>},
    {37, "OLMSGType_NotifyPlayerBusted", uint32_t(sizeof(OLMSG_NotifyPlayerBusted)), &OlConstruct<OLMSG_NotifyPlayerBusted>},
    {38, "OLMSGType_ReadyForArbitration", uint32_t(sizeof(OLMSG_ReadyForArbitration)), &OlConstruct<OLMSG_ReadyForArbitration>},
    {39, "OLMSGType_OfficialResults", uint32_t(sizeof(OLMSG_OfficialResults)), &OlConstruct<OLMSG_OfficialResults>},
    {40, "OLMSGType_ExitRound", uint32_t(sizeof(OLMSG_ExitRound)), &OlConstruct<OLMSG_ExitRound>},
    {41, "OLMSGType_ExitEvent", uint32_t(sizeof(OLMSG_ExitEvent)), &OlConstruct<OLMSG_ExitEvent>},
    {45, "OLMSGType_LatencyInfo", uint32_t(sizeof(OLMSG_LatencyInfo)), &OlConstruct<OLMSG_LatencyInfo>},
    {46, "OLMSGType_BigMessage", uint32_t(sizeof(OLMSG_BigMessage)), &OlConstruct<OLMSG_BigMessage>},
    {47, "OLMSGType_KillRebroadcaster", uint32_t(sizeof(OLMSG_KillRebroadcaster)), &OlConstruct<OLMSG_KillRebroadcaster>},
};

constexpr int kOlFirstSlots = 64;

// A null pool means not set up or already shut down, and the functions below test for it under the
// lock.
struct OlPoolState {
    std::mutex lock;
    SlotPool* pool = nullptr;
    int slotSize = 0;
};

// A local static is built on first call, thread-safely by the language, so callers need not care
// about initialisation order between source files.
OlPoolState& OlPool()
{
    static OlPoolState state;
    return state;
}

int OlLargestClass()
{
    uint32_t largest = 0;
    for (const OnlineMessageType& row : kOlRows)
        largest = std::max(largest, row.size);
    return int(largest);
}

} // namespace

const OnlineMessageType* OnlineMessageTypes() { return kOlRows; }

// Walks the rows in order and gives null for an id without one, such as 42 to 44.
const OnlineMessageType* FindOnlineMessageType(uint32_t typeId)
{
    for (const OnlineMessageType& row : kOlRows)
        if (row.typeId == typeId)
            return &row;
    return nullptr;
}

void InitOnlineMessagePool()
{
    OlPoolState& s = OlPool();
    std::lock_guard<std::mutex> guard(s.lock);
    // A second call keeps the existing pool, and so the slots already handed out.
    if (s.pool != nullptr)
        return;
    // Header plus largest message, rounded up to a multiple of 4: 5001 bytes would become 5004,
    // while 5000 would stay as it is.
    s.slotSize = int((OnlineMessagePoolDetail::kHeaderBytes + size_t(OlLargestClass()) + 3) & ~size_t(3));
    s.pool = bNewSlotPool(s.slotSize, kOlFirstSlots, "OLMSG_SlotPool", 0, 0);
    // Every slot handed out is built over: its header by NewSlot, its message's bytes cleared by
    // whoever builds a message there. Clearing the whole slot as well cleared about 5 KB per
    // fragment, most of the message round trip's time.
    if (s.pool != nullptr)
        s.pool->flags &= ~uint32_t(SlotPool::kFlagZeroSlots);
}

// Runs no message destructors, so messages should be deleted before this. Calling it twice is
// harmless, and InitOnlineMessagePool can build a new pool afterwards.
void ShutdownOnlineMessagePool()
{
    OlPoolState& s = OlPool();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.pool != nullptr)
        bDeleteSlotPool(s.pool);
    s.pool = nullptr;
}

int OnlineMessageSlotsInUse()
{
    OlPoolState& s = OlPool();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.pool != nullptr ? s.pool->inUse : 0;
}

void* OnlineMessagePool::Alloc(size_t size)
{
    (void)size; // every slot holds the largest message
    OlPoolState& s = OlPool();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.pool == nullptr)
        return nullptr;
    return s.pool->Malloc();
}

void OnlineMessagePool::Free(void* slot)
{
    if (slot == nullptr)
        return;
    OlPoolState& s = OlPool();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.pool != nullptr)
        s.pool->Free(slot);
}

size_t OnlineMessagePoolDetail::ClassCapacity()
{
    // Asked for every message built: the registry is walked once.
    static const size_t capacity = size_t(OlLargestClass());
    return capacity;
}

// Builds the header alone; the caller still has to construct a message behind it and set the
// slot's message pointer.
OnlineMessage* OnlineMessagePoolDetail::NewSlot()
{
    void* slot = OnlineMessagePool::Alloc(0);
    if (slot == nullptr)
        return nullptr;
    return new (slot) OnlineMessage();
}

// Steps back over the header by plain arithmetic: were the header 64 bytes, a message at 0x1040
// would give the slot at 0x1000. Nothing is checked, so the message must be non-null and built in
// a pool slot.
OnlineMessage* OnlineMessageOf(IOnlineMessage* message)
{
    return reinterpret_cast<OnlineMessage*>(reinterpret_cast<unsigned char*>(message) -
                                            OnlineMessagePoolDetail::kHeaderBytes);
}

void DeleteOnlineMessage(OnlineMessage* slot)
{
    if (slot == nullptr)
        return;
    // The message goes first, because its pointer is read from the header and its bytes lie in the
    // slot; only then may the header end and the storage return to the pool. The lock is taken
    // only in Free, so a destructor that deletes another message does not deadlock.
    if (slot->message != nullptr)
        slot->message->~IOnlineMessage();
    slot->~OnlineMessage();
    OnlineMessagePool::Free(slot);
}

OnlineMessage* CreateOnlineMessage(uint32_t typeId, int32_t sourcePeer, const uint8_t* bytes, int32_t count,
                                   bool* handleAtOnce)
{
    // Set before the early returns, so the caller reads false even when creation fails.
    if (handleAtOnce != nullptr)
        *handleAtOnce = false;
    // Looked up before a slot is taken, so an unknown id costs none and leaves nothing to give
    // back.
    const OnlineMessageType* row = FindOnlineMessageType(typeId);
    if (row == nullptr)
        return nullptr;
    OnlineMessage* slot = OnlineMessagePoolDetail::NewSlot();
    if (slot == nullptr)
        return nullptr;
    IOnlineMessage* message = row->construct(OnlineMessagePoolDetail::ClearedMessagePlace(slot, row->size));
    slot->message = message;
    slot->sourcePeer = sourcePeer;
    message->sourcePeer = sourcePeer;
    message->needsSerialising = false;
    // The bytes are only stored here; the message's fields are not yet read from them. With null
    // bytes or a count of 0 or less, the message stays as constructed.
    if (bytes != nullptr && count > 0)
        slot->bits.SetData(bytes, size_t(count));
    if (handleAtOnce != nullptr)
        *handleAtOnce = typeId == OLMSGType_ClockSync || typeId == OLMSGType_CarState;
    return slot;
}

// Adds every row's size to 14 and sets two high bits: sizes totalling 20000 give 20014, or
// 0x30004E2E. It is worked out once, as the table is constant. Peers must agree on it exactly, so
// changing one message's size makes builds refuse each other's room set-up, room data and car
// data.
uint32_t GetOnlineBuildFingerprint()
{
    static const uint32_t fingerprint = [] {
        uint32_t sum = 14;
        for (const OnlineMessageType& row : kOlRows)
            sum += row.size;
        return 0x30000000u | sum;
    }();
    return fingerprint;
}

bool CheckOnlineBuildFingerprint(uint32_t value) { return value == GetOnlineBuildFingerprint(); }
