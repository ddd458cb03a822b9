#pragma once
// The gameplay's peer race messages: what one machine of an online game tells the others about
// the event, its rounds, the racers and the pursuit. Each message serialises into a bit stream
// (most significant bit first): its 32-bit type id, then its fields in wire order (int32 and
// float32 as 32 bits, booleans as one bit, byte blocks as a 16-bit length and the bytes).
// Deserialize reads the same order back; a byte block longer than its field drops the message
// (false) and a shorter one is zero-filled. The handlers belong to the online layer.
#include "game/gameplay/opponents/GOpponent.h"
#include "game/gameplay/racestatus/GRacerInfo.h"

#include <cstddef>
#include <cstdint>
#include <memory>

class PacketBitBuffer;
struct GAdapterPeerMessage;

// The frozen layouts shipped as raw blocks.
using PeerCarCustomization = GOpponentCustomization;
static_assert(sizeof(PeerCarCustomization) == 2540, "the customisation block is 2,540 bytes");
static_assert(sizeof(GRacerResults) == 120, "the result block is 120 bytes");
static_assert(offsetof(GRacerResults, flags) == 0 && offsetof(GRacerResults, score) == 4 &&
                  offsetof(GRacerResults, totalTime) == 8 && offsetof(GRacerResults, lapsCompleted) == 12 &&
                  offsetof(GRacerResults, topSpeed) == 24 && offsetof(GRacerResults, engineValue) == 36 &&
                  offsetof(GRacerResults, more) == 40,
              "the result block's layout is frozen");

class IOnlineMessage {
public:
    explicit IOnlineMessage(uint32_t typeId) : mTypeId(typeId) {}
    virtual ~IOnlineMessage() = default;
    IOnlineMessage(const IOnlineMessage&) = default;
    IOnlineMessage& operator=(const IOnlineMessage&) = default;

    // Reads the type id (it must be this message's) and the fields; false when the bits run out,
    // the id differs or a block is longer than its field.
    bool Deserialize(PacketBitBuffer& buffer);
    // Writes the type id and the fields; clears needs-serialising.
    void Serialize(PacketBitBuffer& buffer);
    // The fields alone, after a type id someone else has read (the message factory).
    virtual bool DeserializeFields(PacketBitBuffer& buffer) = 0;
    virtual void SerializeFields(PacketBitBuffer& buffer) const = 0;
    // What the receiving machine does with it (the online layer's handlers); nothing here.
    virtual void Handle() {}

    uint32_t GetTypeId() const { return mTypeId; }
    int32_t sourcePeer = -1; // none
    bool outgoing = false;
    bool reliable = true;
    bool needsSerialising = true;
    int32_t channel = 1;

private:
    uint32_t mTypeId;
};

// Type id only.
class OLMSG_TypeOnly : public IOnlineMessage {
public:
    using IOnlineMessage::IOnlineMessage;
    bool DeserializeFields(PacketBitBuffer&) override { return true; }
    void SerializeFields(PacketBitBuffer&) const override {}
};

// Type id, one int32.
class OLMSG_OneValue : public IOnlineMessage {
public:
    using IOnlineMessage::IOnlineMessage;
    bool DeserializeFields(PacketBitBuffer& buffer) override;
    void SerializeFields(PacketBitBuffer& buffer) const override;
    int32_t value = 0;
};

// Type id, one int32, one bit.
class OLMSG_ValueAndFlag : public IOnlineMessage {
public:
    using IOnlineMessage::IOnlineMessage;
    bool DeserializeFields(PacketBitBuffer& buffer) override;
    void SerializeFields(PacketBitBuffer& buffer) const override;
    int32_t value = 0;
    bool flag = false;
};

class OLMSG_ReadyForGameRoomInit : public OLMSG_OneValue {
public:
    static constexpr uint32_t kTypeId = 2;
    OLMSG_ReadyForGameRoomInit() : OLMSG_OneValue(kTypeId) {}
};
class OLMSG_RoomVetoCount : public OLMSG_ValueAndFlag {
public:
    static constexpr uint32_t kTypeId = 9;
    OLMSG_RoomVetoCount() : OLMSG_ValueAndFlag(kTypeId) {}
};
class OLMSG_RoomVoteRacenowCount : public OLMSG_ValueAndFlag {
public:
    static constexpr uint32_t kTypeId = 10;
    OLMSG_RoomVoteRacenowCount() : OLMSG_ValueAndFlag(kTypeId) {}
};

class OLMSG_PlayerCarData : public IOnlineMessage {
public:
    static constexpr uint32_t kTypeId = 17;
    static constexpr size_t kNameField = 32; // 31 characters and the terminator
    // The longest name that still lets the message fit the bit buffer's 2,592 bytes beside the
    // 2,540-byte customisation: a longer name is cut to this when sent (received names of up
    // to 31 characters are taken).
    static constexpr size_t kMaxSentName = 26;
    OLMSG_PlayerCarData();
    bool DeserializeFields(PacketBitBuffer& buffer) override;
    void SerializeFields(PacketBitBuffer& buffer) const override;
    // The name, cut to 31 characters.
    void SetName(const char* name);

    int32_t onlineValue = 0; // supplied by the online layer (the build's fingerprint)
    int32_t racerKey = 0;
    int32_t reserved = 0;
    char name[kNameField] = {};
    uint32_t carKey = 0; // 4 bytes, little-endian on the wire
    PeerCarCustomization customization;
};

class OLMSG_EventSettings : public IOnlineMessage {
public:
    static constexpr uint32_t kTypeId = 18;
    OLMSG_EventSettings() : IOnlineMessage(kTypeId) {}
    bool DeserializeFields(PacketBitBuffer& buffer) override;
    void SerializeFields(PacketBitBuffer& buffer) const override;

    int32_t eventIndex = 0;
    int32_t raceType = 0;
    bool flag1 = false;
    bool flag2 = false;
    int32_t sessionSetting = 0;
    int32_t roundCount = 0;
    int32_t lapsOrMinutes = 0;
    bool parameterFlag = false;
    bool flag0 = false;
    int32_t parameterValue = 0; // the car tier
    bool roomFlag = false;
};

class OLMSG_EventReady : public OLMSG_TypeOnly {
public:
    static constexpr uint32_t kTypeId = 21;
    OLMSG_EventReady() : OLMSG_TypeOnly(kTypeId) {}
};
class OLMSG_RoundLoaded : public OLMSG_TypeOnly {
public:
    static constexpr uint32_t kTypeId = 24;
    OLMSG_RoundLoaded() : OLMSG_TypeOnly(kTypeId) {}
};
class OLMSG_RacerReady : public OLMSG_OneValue {
public:
    static constexpr uint32_t kTypeId = 26;
    OLMSG_RacerReady() : OLMSG_OneValue(kTypeId) {}
};

class OLMSG_RacerFinished : public IOnlineMessage {
public:
    static constexpr uint32_t kTypeId = 30;
    OLMSG_RacerFinished();
    bool DeserializeFields(PacketBitBuffer& buffer) override;
    void SerializeFields(PacketBitBuffer& buffer) const override;
    int32_t racerKey = 0;
    GRacerResults result;
};

class OLMSG_NotifyPickUp : public OLMSG_OneValue {
public:
    static constexpr uint32_t kTypeId = 32;
    OLMSG_NotifyPickUp() : OLMSG_OneValue(kTypeId) {}
};
class OLMSG_NotifyDropOff : public OLMSG_OneValue {
public:
    static constexpr uint32_t kTypeId = 33;
    OLMSG_NotifyDropOff() : OLMSG_OneValue(kTypeId) {}
};
class OLMSG_NotifyPickUpPoint : public OLMSG_OneValue {
public:
    static constexpr uint32_t kTypeId = 34;
    OLMSG_NotifyPickUpPoint() : OLMSG_OneValue(kTypeId) {}
};
class OLMSG_NotifyDropOffPoint : public OLMSG_OneValue {
public:
    static constexpr uint32_t kTypeId = 35;
    OLMSG_NotifyDropOffPoint() : OLMSG_OneValue(kTypeId) {}
};

class OLMSG_UpdatePursuit : public IOnlineMessage {
public:
    static constexpr uint32_t kTypeId = 36;
    static constexpr int kEntries = 8;
    OLMSG_UpdatePursuit();
    bool DeserializeFields(PacketBitBuffer& buffer) override;
    void SerializeFields(PacketBitBuffer& buffer) const override;
    struct Entry {
        int32_t racerKey = -1; // -1: no racer
        float value = 0.0f;
    };
    Entry entries[kEntries];
    float total = 0.0f;
};

class OLMSG_NotifyPlayerBusted : public OLMSG_ValueAndFlag {
public:
    static constexpr uint32_t kTypeId = 37;
    OLMSG_NotifyPlayerBusted() : OLMSG_ValueAndFlag(kTypeId) {}
};
class OLMSG_ReadyForArbitration : public OLMSG_TypeOnly {
public:
    static constexpr uint32_t kTypeId = 38;
    OLMSG_ReadyForArbitration() : OLMSG_TypeOnly(kTypeId) {}
};

namespace GPeerMessages {
// A new message of the type id, null for an id this subsystem does not build.
std::unique_ptr<IOnlineMessage> Create(uint32_t typeId);
// Reads a type id and the message it names from the buffer; null when the id is unknown or the
// message is refused.
std::unique_ptr<IOnlineMessage> Read(PacketBitBuffer& buffer);
// The wire message for what a message adapter decided (null for a kind this layer composes
// elsewhere); `onlineValue` and the customisation are the online layer's to fill.
std::unique_ptr<IOnlineMessage> Compose(const GAdapterPeerMessage& message);
} // namespace GPeerMessages
