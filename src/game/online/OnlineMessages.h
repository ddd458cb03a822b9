#pragma once
// The online layer's race messages: the clock-sync and latency samples, the room set-up and its
// votes, timer, states, leader, hub presence and chat, the event and round loads, the grid, the
// synchronised start, car states, official results, the exits and the fragment that carries a
// large message in pieces. Gameplay builds the other sixteen (GPeerMessages.h); every message
// writes its 32-bit type id and then its fields, most significant bit first (u32 and float as 32
// bits, a flag as one bit, a byte block or text as a 16-bit length and the bytes). A received text
// or block longer than its field, or an entry count above 8, refuses the whole message.
#include "game/gameplay/messages/GPeerMessages.h"

#include <cstdint>

// The type ids of every race message.
enum OLMSGType : uint32_t {
    OLMSGType_StartClockSync = 0,
    OLMSGType_ClockSync = 1,
    OLMSGType_ReadyForGameRoomInit = 2,
    OLMSGType_GameRoomInitInfo = 3,
    OLMSGType_GameRoomData = 4,
    OLMSGType_Timer = 5,
    OLMSGType_PlayerActivity = 6,
    OLMSGType_PlayerVeto = 7,
    OLMSGType_PlayerVoteRacenow = 8,
    OLMSGType_RoomVetoCount = 9,
    OLMSGType_RoomVoteRacenowCount = 10,
    OLMSGType_RequestLeaderSetRoom = 11,
    OLMSGType_HostStartRaceNow = 12,
    OLMSGType_HostStopRaceNow = 13,
    OLMSGType_RoomStateChanged = 14,
    OLMSGType_LeaderChanged = 15,
    OLMSGType_EnterHub = 16,
    OLMSGType_PlayerCarData = 17,
    OLMSGType_EventSettings = 18,
    OLMSGType_HubChatMessage = 19,
    OLMSGType_LoadEvent = 20,
    OLMSGType_EventReady = 21,
    OLMSGType_StartingGrid = 22,
    OLMSGType_LoadRound = 23,
    OLMSGType_RoundLoaded = 24,
    OLMSGType_StartRound = 25,
    OLMSGType_RacerReady = 26,
    OLMSGType_StartRace = 27,
    OLMSGType_CarState = 28,
    OLMSGType_SectorCrossed = 29,
    OLMSGType_RacerFinished = 30,
    OLMSGType_ExitRace = 31,
    OLMSGType_NotifyPickUp = 32,
    OLMSGType_NotifyDropOff = 33,
    OLMSGType_NotifyPickUpPoint = 34,
    OLMSGType_NotifyDropOffPoint = 35,
    OLMSGType_UpdatePursuit = 36,
    OLMSGType_NotifyPlayerBusted = 37,
    OLMSGType_ReadyForArbitration = 38,
    OLMSGType_OfficialResults = 39,
    OLMSGType_ExitRound = 40,
    OLMSGType_ExitEvent = 41,
    OLMSGType_LatencyInfo = 45,
    OLMSGType_BigMessage = 46,
    OLMSGType_KillRebroadcaster = 47,
};

// A message of type id alone.
template <uint32_t Id>
class OLMSG_Empty : public OLMSG_TypeOnly {
public:
    static constexpr uint32_t kTypeId = Id;
    OLMSG_Empty() : OLMSG_TypeOnly(Id) {}
};
using OLMSG_StartClockSync = OLMSG_Empty<OLMSGType_StartClockSync>;
using OLMSG_RequestLeaderSetRoom = OLMSG_Empty<OLMSGType_RequestLeaderSetRoom>;
using OLMSG_HostStartRaceNow = OLMSG_Empty<OLMSGType_HostStartRaceNow>;
using OLMSG_HostStopRaceNow = OLMSG_Empty<OLMSGType_HostStopRaceNow>;
using OLMSG_ExitRace = OLMSG_Empty<OLMSGType_ExitRace>;
using OLMSG_ExitRound = OLMSG_Empty<OLMSGType_ExitRound>;
using OLMSG_ExitEvent = OLMSG_Empty<OLMSGType_ExitEvent>;
using OLMSG_KillRebroadcaster = OLMSG_Empty<OLMSGType_KillRebroadcaster>;

// A message of type id and one u32.
template <uint32_t Id>
class OLMSG_Value : public OLMSG_OneValue {
public:
    static constexpr uint32_t kTypeId = Id;
    OLMSG_Value() : OLMSG_OneValue(Id) {}
};
using OLMSG_PlayerVeto = OLMSG_Value<OLMSGType_PlayerVeto>;               // the sender's player id
using OLMSG_PlayerVoteRacenow = OLMSG_Value<OLMSGType_PlayerVoteRacenow>; // the sender's player id
using OLMSG_RoomStateChanged = OLMSG_Value<OLMSGType_RoomStateChanged>;   // room state 1-6

class OLMSG_ClockSync : public IOnlineMessage {
public:
    static constexpr uint32_t kTypeId = OLMSGType_ClockSync;
    OLMSG_ClockSync() : IOnlineMessage(kTypeId) { reliable = false; }
    bool DeserializeFields(PacketBitBuffer& buffer) override;
    void SerializeFields(PacketBitBuffer& buffer) const override;
    uint32_t sendTime = 0;   // the sender's session milliseconds
    float clockValue = 0.0f; // seconds, filled in by the rebroadcaster's answer
};

class OLMSG_GameRoomInitInfo : public IOnlineMessage {
public:
    static constexpr uint32_t kTypeId = OLMSGType_GameRoomInitInfo;
    OLMSG_GameRoomInitInfo() : IOnlineMessage(kTypeId) {}
    bool DeserializeFields(PacketBitBuffer& buffer) override;
    void SerializeFields(PacketBitBuffer& buffer) const override;
    uint32_t fingerprint = 0;
    uint32_t racerId = 0;
    uint32_t roomLoadValue = 0;
    uint32_t gridSlot = 0;
    float unusedFloat = 0.0f;
    uint32_t managerValue = 0;
    float carStateInterval = 0.0f;
    uint32_t roomValueA = 0;
    uint32_t roomValueB = 0;
    uint32_t roomLoadValue2 = 0;
    bool unusedFlag = false;
    bool gameFlag = false;
};

class OLMSG_GameRoomData : public IOnlineMessage {
public:
    static constexpr uint32_t kTypeId = OLMSGType_GameRoomData;
    OLMSG_GameRoomData() : IOnlineMessage(kTypeId) {}
    bool DeserializeFields(PacketBitBuffer& buffer) override;
    void SerializeFields(PacketBitBuffer& buffer) const override;
    uint32_t fingerprint = 0;
    bool unusedFlag = false;
    uint32_t unusedValue = 0;
    bool publicRoom = false; // votes and vetoes allowed
};

class OLMSG_Timer : public IOnlineMessage {
public:
    static constexpr uint32_t kTypeId = OLMSGType_Timer;
    OLMSG_Timer() : IOnlineMessage(kTypeId) {}
    bool DeserializeFields(PacketBitBuffer& buffer) override;
    void SerializeFields(PacketBitBuffer& buffer) const override;
    uint32_t running = 0;
    float startTime = 0.0f; // seconds on the synchronised online clock
    float duration = 0.0f;
};

class OLMSG_PlayerActivity : public IOnlineMessage {
public:
    static constexpr uint32_t kTypeId = OLMSGType_PlayerActivity;
    OLMSG_PlayerActivity() : IOnlineMessage(kTypeId) {}
    bool DeserializeFields(PacketBitBuffer& buffer) override;
    void SerializeFields(PacketBitBuffer& buffer) const override;
    bool active = false;
    uint32_t playerId = 0;
};

class OLMSG_LeaderChanged : public IOnlineMessage {
public:
    static constexpr uint32_t kTypeId = OLMSGType_LeaderChanged;
    static constexpr int kNameField = 32; // 31 characters and the terminator
    OLMSG_LeaderChanged() : IOnlineMessage(kTypeId) {}
    bool DeserializeFields(PacketBitBuffer& buffer) override;
    void SerializeFields(PacketBitBuffer& buffer) const override;
    void SetName(const char* text);
    char name[kNameField] = {};
};

class OLMSG_EnterHub : public IOnlineMessage {
public:
    static constexpr uint32_t kTypeId = OLMSGType_EnterHub;
    OLMSG_EnterHub() : IOnlineMessage(kTypeId) {}
    bool DeserializeFields(PacketBitBuffer& buffer) override;
    void SerializeFields(PacketBitBuffer& buffer) const override;
    uint32_t racerId = 0;
    uint32_t playerId = 0; // 0 when built; the rebroadcaster fills it in
    uint32_t skill = 0;
    bool flag = false;
};

class OLMSG_HubChatMessage : public IOnlineMessage {
public:
    static constexpr uint32_t kTypeId = OLMSGType_HubChatMessage;
    static constexpr int kLineBytes = 255;
    OLMSG_HubChatMessage() : IOnlineMessage(kTypeId) {}
    bool DeserializeFields(PacketBitBuffer& buffer) override;
    void SerializeFields(PacketBitBuffer& buffer) const override;
    // The line, cut to 255 bytes.
    void SetLine(const char* text);
    char line[kLineBytes + 1] = {};
};

// The entry lists of the load, grid and result messages.
constexpr int kOnlineMaxEntries = 8;

struct OnlineRacerValue {
    uint32_t racerId = 0;
    uint32_t value = 0;
};

// Racer ids with one value each: the load values of OLMSG_LoadEvent, the grid slots of
// OLMSG_StartingGrid.
template <uint32_t Id>
class OLMSG_RacerValues : public IOnlineMessage {
public:
    static constexpr uint32_t kTypeId = Id;
    OLMSG_RacerValues() : IOnlineMessage(Id) {}
    bool DeserializeFields(PacketBitBuffer& buffer) override;
    void SerializeFields(PacketBitBuffer& buffer) const override;
    uint32_t count = 0;
    OnlineRacerValue entries[kOnlineMaxEntries];
};
using OLMSG_LoadEvent = OLMSG_RacerValues<OLMSGType_LoadEvent>;
using OLMSG_StartingGrid = OLMSG_RacerValues<OLMSGType_StartingGrid>;

class OLMSG_LoadRound : public IOnlineMessage {
public:
    static constexpr uint32_t kTypeId = OLMSGType_LoadRound;
    OLMSG_LoadRound() : IOnlineMessage(kTypeId) {}
    bool DeserializeFields(PacketBitBuffer& buffer) override;
    void SerializeFields(PacketBitBuffer& buffer) const override;
    uint32_t unusedValue = 0;
    uint32_t roundValue = 0; // its 32 bits travel unchanged
};

class OLMSG_StartRound : public IOnlineMessage {
public:
    static constexpr uint32_t kTypeId = OLMSGType_StartRound;
    static constexpr int kConstants = 12;
    OLMSG_StartRound() : IOnlineMessage(kTypeId) {}
    bool DeserializeFields(PacketBitBuffer& buffer) override;
    void SerializeFields(PacketBitBuffer& buffer) const override;
    float constants[kConstants] = {};
    uint32_t roundValueA = 0;
    uint32_t roundValueB = 0;
};

class OLMSG_StartRace : public IOnlineMessage {
public:
    static constexpr uint32_t kTypeId = OLMSGType_StartRace;
    OLMSG_StartRace() : IOnlineMessage(kTypeId) {}
    bool DeserializeFields(PacketBitBuffer& buffer) override;
    void SerializeFields(PacketBitBuffer& buffer) const override;
    float startTime = 0.0f; // seconds on the synchronised online clock
};

// A racer id and the car-state packer's bits, kept as they came so the receiver's packer reads
// them from the message's own stream.
class OLMSG_CarState : public IOnlineMessage {
public:
    static constexpr uint32_t kTypeId = OLMSGType_CarState;
    static constexpr int kStateBytes = 256;
    OLMSG_CarState() : IOnlineMessage(kTypeId) { reliable = false; }
    bool DeserializeFields(PacketBitBuffer& buffer) override;
    void SerializeFields(PacketBitBuffer& buffer) const override;
    // Takes the bits a packer wrote into `source` (at most kStateBytes bytes of them).
    void SetStateBits(const PacketBitBuffer& source);
    // The state bits as a stream of their own, for the unpacker.
    void StateBits(PacketBitBuffer* out) const;
    uint32_t racerId = 0;
    int32_t stateBitCount = 0;
    uint8_t state[kStateBytes] = {};
};

class OLMSG_SectorCrossed : public IOnlineMessage {
public:
    static constexpr uint32_t kTypeId = OLMSGType_SectorCrossed;
    OLMSG_SectorCrossed() : IOnlineMessage(kTypeId) {}
    bool DeserializeFields(PacketBitBuffer& buffer) override;
    void SerializeFields(PacketBitBuffer& buffer) const override;
    uint32_t value0 = 0;
    uint32_t value1 = 0;
    float value2 = 0.0f;
    float value3 = 0.0f;
};

class OLMSG_OfficialResults : public IOnlineMessage {
public:
    static constexpr uint32_t kTypeId = OLMSGType_OfficialResults;
    OLMSG_OfficialResults() : IOnlineMessage(kTypeId) {}
    bool DeserializeFields(PacketBitBuffer& buffer) override;
    void SerializeFields(PacketBitBuffer& buffer) const override;
    struct Entry {
        uint32_t racerId = 0;
        GRacerResults result;
    };
    uint32_t count = 0;
    Entry entries[kOnlineMaxEntries];
};

class OLMSG_LatencyInfo : public IOnlineMessage {
public:
    static constexpr uint32_t kTypeId = OLMSGType_LatencyInfo;
    OLMSG_LatencyInfo() : IOnlineMessage(kTypeId) {}
    bool DeserializeFields(PacketBitBuffer& buffer) override;
    void SerializeFields(PacketBitBuffer& buffer) const override;
    uint32_t playerId = 0;
    float latency = 0.0f; // milliseconds
};

// One piece of a message of 485 bytes or more. The four 16-bit numbers travel as 32-bit values
// (sign-extended) and are cut back to 16 bits on reading.
class OLMSG_BigMessage : public IOnlineMessage {
public:
    static constexpr uint32_t kTypeId = OLMSGType_BigMessage;
    static constexpr int kPayloadBytes = 462;
    OLMSG_BigMessage() : IOnlineMessage(kTypeId) {}
    bool DeserializeFields(PacketBitBuffer& buffer) override;
    void SerializeFields(PacketBitBuffer& buffer) const override;
    int16_t timeKey = 0;
    int16_t totalSize = 0;
    int16_t offset = 0;
    int16_t length = 0;
    int32_t payloadLength = 0; // bytes the payload block held on the wire
    uint8_t payload[kPayloadBytes] = {};
};
