#include "packages/vorn/packet/CodePolicy.h"

#include "packages/vorn/base/TitleParameters.h"
#include "packages/vorn/packet/FieldPacket.h"

namespace Vorn {

// ---- account ----

const AccountPolicy& AccountPolicy::Instance()
{
    static const AccountPolicy policy;
    return policy;
}

ServiceSlot AccountPolicy::SlotForKind(uint32_t kind)
{
    struct Row {
        uint32_t kind;
        ServiceSlot slot;
    };
    static const Row kRows[] = {
        {PacketKind("acct"), ServiceSlot::kAccount},  {PacketKind("achi"), ServiceSlot::kAchievement},
        {PacketKind("asso"), ServiceSlot::kAssociation}, {PacketKind("blob"), ServiceSlot::kBlob},
        {PacketKind("chnk"), ServiceSlot::kChunk},    {PacketKind("club"), ServiceSlot::kClub},
        {PacketKind("fdbk"), ServiceSlot::kFeedback}, {PacketKind("filt"), ServiceSlot::kFilter},
        {PacketKind("fpla"), ServiceSlot::kFpla},     {PacketKind("fsys"), ServiceSlot::kSystem},
        {PacketKind("gsum"), ServiceSlot::kGsum},     {PacketKind("pnow"), ServiceSlot::kPlayNow},
        {PacketKind("pres"), ServiceSlot::kPresence}, {PacketKind("rank"), ServiceSlot::kRanking},
        {PacketKind("recp"), ServiceSlot::kRecp},     {PacketKind("xmsg"), ServiceSlot::kExtensibleMessage},
    };
    for (const Row& r : kRows)
        if (r.kind == kind)
            return r.slot;
    return ServiceSlot::kNone;
}

void AccountPolicy::SetTid(FieldPacket& packet, uint32_t tid) const { packet.SetTid(tid); }
uint32_t AccountPolicy::GetTid(const FieldPacket& packet) const { return packet.Code() & kTidMask; }
int32_t AccountPolicy::GetErrorCode(const FieldPacket& packet) const { return packet.GetInt("errorCode", 0); }

bool AccountPolicy::GetErrorText(const FieldPacket& packet, char* buffer, int size) const
{
    return packet.GetString("localizedMessage", buffer, size);
}

ServiceSlot AccountPolicy::ServiceSlotForKind(const FieldPacket& packet) const { return SlotForKind(packet.Kind()); }

uint32_t AccountPolicy::MakeCode(const FieldPacket& packet, bool isRequest, bool isFragment) const
{
    uint32_t code = (packet.Tid() & kTidMask) | kAlways;
    if (isFragment)
        code |= kClientFragment;
    if (isRequest)
        code |= kRequest;
    return code;
}

bool AccountPolicy::IsServerRequest(const FieldPacket&) const { return false; }
bool AccountPolicy::IsFragment(const FieldPacket& packet) const { return (packet.Code() & kFragment) != 0; }
int32_t AccountPolicy::GetDecodedSize(const FieldPacket& packet) const { return packet.GetInt("decodedSize", 0); }

bool AccountPolicy::NeedsFragmenting(const FieldPacket& packet) const
{
    return packet.Length() > PacketChunkSize();
}

// ---- lobby ----

const LobbyPolicy& LobbyPolicy::Instance()
{
    static const LobbyPolicy policy;
    return policy;
}

void LobbyPolicy::SetTid(FieldPacket& packet, uint32_t tid) const { packet.SetIntField("TID", int32_t(tid)); }
uint32_t LobbyPolicy::GetTid(const FieldPacket& packet) const { return uint32_t(packet.GetInt("TID", 0)); }
int32_t LobbyPolicy::GetErrorCode(const FieldPacket& packet) const { return int32_t(packet.Code()); }
bool LobbyPolicy::GetErrorText(const FieldPacket&, char*, int) const { return false; }
ServiceSlot LobbyPolicy::ServiceSlotForKind(const FieldPacket&) const { return ServiceSlot::kLobby; }

uint32_t LobbyPolicy::MakeCode(const FieldPacket&, bool isRequest, bool) const { return isRequest ? kRequest : 0; }

bool LobbyPolicy::IsServerRequest(const FieldPacket&) const { return false; }
bool LobbyPolicy::IsFragment(const FieldPacket&) const { return false; }
int32_t LobbyPolicy::GetDecodedSize(const FieldPacket&) const { return 0; }
bool LobbyPolicy::NeedsFragmenting(const FieldPacket&) const { return false; }

} // namespace Vorn
