#pragma once
// Code policies: how each of the two connections numbers transactions, reports errors, marks
// fragments and routes incoming packets. The account connection's header code has bit 31 set,
// bit 30 for a request sent by the client, bits 29 and 28 for the client's fragment pieces (an
// incoming packet is a piece by bit 29 alone) and the transaction id in bits 0-23. The lobby
// connection's code is 0x40000000 for a client request and 0 otherwise; its replies carry their
// error in the code and the transaction id travels as the body field "TID".
#include <cstdint>

namespace Vorn {

class FieldPacket;

// The service slot that receives an incoming packet (the hub maps slots to services).
enum class ServiceSlot : int {
    kNone = -1,
    kAccount,
    kAchievement,
    kAssociation,
    kBlob,
    kChunk,
    kClub,
    kFeedback,
    kFilter,
    kFpla,
    kSystem,
    kGsum,
    kPlayNow,
    kPresence,
    kRanking,
    kRecp,
    kExtensibleMessage,
    kLobby,
};

class CodePolicy {
public:
    virtual ~CodePolicy() = default;
    virtual void SetTid(FieldPacket& packet, uint32_t tid) const = 0;
    // 0: none.
    virtual uint32_t GetTid(const FieldPacket& packet) const = 0;
    // The error of a reply (0: success).
    virtual int32_t GetErrorCode(const FieldPacket& packet) const = 0;
    virtual bool GetErrorText(const FieldPacket& packet, char* buffer, int size) const = 0;
    // The slot of the service that handles the packet's kind (kNone for none).
    virtual ServiceSlot ServiceSlotForKind(const FieldPacket& packet) const = 0;
    virtual uint32_t MakeCode(const FieldPacket& packet, bool isRequest, bool isFragment) const = 0;
    virtual bool IsServerRequest(const FieldPacket& packet) const = 0;
    virtual bool IsFragment(const FieldPacket& packet) const = 0;
    // The byte length of the whole packet that the pieces make up.
    virtual int32_t GetDecodedSize(const FieldPacket& packet) const = 0;
    virtual bool NeedsFragmenting(const FieldPacket& packet) const = 0;
};

class AccountPolicy final : public CodePolicy {
public:
    static constexpr uint32_t kAlways = 0x80000000u;
    static constexpr uint32_t kRequest = 0x40000000u;
    static constexpr uint32_t kFragment = 0x20000000u;
    static constexpr uint32_t kClientFragment = 0x30000000u;
    static constexpr uint32_t kTidMask = 0x00FFFFFFu;

    static const AccountPolicy& Instance();
    // The slot for a kind ("acct", "achi", ...), kNone for kinds outside the table.
    static ServiceSlot SlotForKind(uint32_t kind);

    void SetTid(FieldPacket& packet, uint32_t tid) const override;
    uint32_t GetTid(const FieldPacket& packet) const override;
    int32_t GetErrorCode(const FieldPacket& packet) const override;
    bool GetErrorText(const FieldPacket& packet, char* buffer, int size) const override;
    ServiceSlot ServiceSlotForKind(const FieldPacket& packet) const override;
    uint32_t MakeCode(const FieldPacket& packet, bool isRequest, bool isFragment) const override;
    bool IsServerRequest(const FieldPacket& packet) const override;
    bool IsFragment(const FieldPacket& packet) const override;
    int32_t GetDecodedSize(const FieldPacket& packet) const override;
    // The text is longer than the fragment size (strictly).
    bool NeedsFragmenting(const FieldPacket& packet) const override;
};

class LobbyPolicy final : public CodePolicy {
public:
    static constexpr uint32_t kRequest = 0x40000000u;

    static const LobbyPolicy& Instance();

    void SetTid(FieldPacket& packet, uint32_t tid) const override;
    uint32_t GetTid(const FieldPacket& packet) const override;
    int32_t GetErrorCode(const FieldPacket& packet) const override;
    bool GetErrorText(const FieldPacket& packet, char* buffer, int size) const override;
    ServiceSlot ServiceSlotForKind(const FieldPacket& packet) const override;
    uint32_t MakeCode(const FieldPacket& packet, bool isRequest, bool isFragment) const override;
    bool IsServerRequest(const FieldPacket& packet) const override;
    bool IsFragment(const FieldPacket& packet) const override;
    int32_t GetDecodedSize(const FieldPacket& packet) const override;
    bool NeedsFragmenting(const FieldPacket& packet) const override;
};

} // namespace Vorn
