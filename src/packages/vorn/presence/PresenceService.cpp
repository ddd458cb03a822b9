// Presence requests, responses and events.
#include "packages/vorn/presence/PresenceService.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "packages/vorn/base/Allocator.h"
#include "packages/vorn/packet/FieldPacket.h"
#include "packages/vorn/transport/ServiceHubImpl.h"

namespace Vorn {
namespace {

// Translates between the presence structs and the text fields of "pres" packets. The Encode
// methods start a caller's packet through Begin and add their fields, leaving the sending to the
// caller. In the other direction the constructors of PresenceResponseList and PresenceEvent turn a
// received packet into plain values, falling back to defaults for absent numbers. FindTransaction
// matches incoming packets against the same descriptors the requests take their names from.
constexpr uint32_t kPres = PacketKind("pres");
// Indexed by the PresenceShow value, so the order must follow that enum: 3 gives "xa".
const char* const kShowTexts[] = {"disc", "chat", "away", "xa", "game", "dnd"};

struct PresenceEntryList {
    // Four descriptors and a closing null, since the array is handed over without a count.
    const TxnDescriptor* entries[5];
    PresenceEntryList()
    {
        for (int i = 0; i < 4; ++i)
            entries[i] = &PresenceService::kTxns[i];
        entries[4] = nullptr;
    }
};

// "true" exactly sets the bit.
bool MapFlag(const FieldPacket& p, const char* key)
{
    char field[64], value[8];
    std::snprintf(field, sizeof(field), "status.attributes.{%s}", key);
    // A missing key, "1" or "TRUE" all read as a clear bit.
    return p.GetString(field, value, sizeof(value)) && std::strcmp(value, "true") == 0;
}

} // namespace

// The Txn enum indexes this table, both in Begin and when the manager registers its event handler,
// so the two orders must agree.
const TxnDescriptor PresenceService::kTxns[4] = {
    {kPres, "PresenceSubscribe", 0},
    {kPres, "PresenceUnsubscribe", 0},
    {kPres, "SetPresenceStatus", 0},
    {kPres, "AsyncPresenceStatusEvent", 0},
};

const char* PresenceShowText(int32_t show) { return show >= 0 && show <= 5 ? kShowTexts[show] : "unknown"; }

int32_t PresenceShowFromText(const char* text)
{
    if (text == nullptr)
        return kPresenceUnknown;
    // The pairs mirror kShowTexts, so 0-5 survive a round trip. 6 is written as "unknown", which
    // matches nothing here and reads back as 6.
    static const struct {
        const char* text;
        int32_t show;
    } order[] = {{"chat", kPresenceChat}, {"away", kPresenceAway}, {"dnd", kPresenceDnd},
                 {"xa", kPresenceXa},     {"game", kPresenceGame}, {"disc", kPresenceDisc}};
    for (const auto& o : order)
        if (std::strcmp(text, o.text) == 0)
            return o.show;
    return kPresenceUnknown;
}

void PresenceUserRef::Read(const FieldPacket& p, const char* path)
{
    // With the path "responses.0.owner" the first field becomes "responses.0.owner.id".
    char field[64];
    std::snprintf(field, sizeof(field), "%s.id", path);
    id = p.GetInt64(field, 0);
    std::snprintf(field, sizeof(field), "%s.name", path);
    p.GetString(field, name, sizeof(name));
    std::snprintf(field, sizeof(field), "%s.xuid", path);
    xuid = p.GetInt64(field, 0);
}

PresenceResponseList::PresenceResponseList(const FieldPacket& reply)
{
    // A negative count reads as none; a count above what the text can hold is capped.
    const int count = reply.GetListCount("responses.[]", 16);
    if (count <= 0)
        return;
    m_entries = static_cast<PresenceResponse*>(Allocator::Alloc(sizeof(PresenceResponse) * size_t(count)));
    if (m_entries == nullptr)
        return;
    // Set only once the memory is there, so after a failed allocation Count() is 0 and At() has no
    // valid index.
    m_count = count;
    for (int i = 0; i < count; ++i) {
        PresenceResponse* r = new (&m_entries[i]) PresenceResponse();
        char path[48], field[64];
        std::snprintf(path, sizeof(path), "responses.%d.owner", i);
        r->user.Read(reply, path);
        std::snprintf(field, sizeof(field), "responses.%d.outcome", i);
        // An absent outcome reads as 0, which the manager takes as success.
        r->outcome = reply.GetInt(field, 0);
    }
}

PresenceResponseList::~PresenceResponseList()
{
    // No destructors run: the entries hold plain integers and character arrays. A member that owns
    // something would need a destroy loop here.
    if (m_entries != nullptr)
        Allocator::Free(m_entries);
}

PresenceEvent::PresenceEvent(const FieldPacket& p)
{
    owner.Read(p, "owner");
    initial = p.GetBool("initial", false);
    char text[256] = {};
    p.GetString("status.show", text, sizeof(text));
    status.show = PresenceShowFromText(text);
    // The buffer still holds the show word. Without this reset a packet lacking "status.status"
    // could end up with "away" as its status text.
    text[0] = 0;
    p.GetString("status.status", text, sizeof(text));
    // Up to 255 characters are read, but the block keeps the first 127 and a terminator.
    std::memcpy(status.statusText, text, sizeof(status.statusText) - 1);
    status.statusText[sizeof(status.statusText) - 1] = 0;
    // Voice enabled and joinable together give 1 | 2 = 3.
    status.flags = (MapFlag(p, "voiceenabled") ? kPresenceVoiceEnabled : 0u) |
                   (MapFlag(p, "passive") ? kPresencePassive : 0u) | (MapFlag(p, "joinable") ? kPresenceJoinable : 0u);
    status.value = 0;
}

PresenceService::~PresenceService()
{
    if (TransactorImpl* t = GetTransactor())
        t->CancelForObject(this);
}

TransactorImpl* PresenceService::GetTransactor() const
{
    return m_hub != nullptr ? m_hub->AccountTransactor() : nullptr;
}

const TxnDescriptor* PresenceService::FindTransaction(const FieldPacket& packet) const
{
    static const PresenceEntryList list;
    return FindTransactionByName(packet, list.entries);
}

void PresenceService::Begin(FieldPacket& p, int txn)
{
    // Callers reuse packets, as the manager does with m_request, so fields of the previous request
    // must go first.
    p.Reset();
    p.SetKind(kPres);
    p.SetString("TXN", kTxns[txn].name);
}

void PresenceService::WriteRequests(FieldPacket& p, const int64_t* userIds, int count)
{
    // Without ids the packet carries its TXN name alone, not even a count.
    if (userIds == nullptr || count <= 0)
        return;
    p.SetIntField("requests.[]", count);
    char field[48], value[24];
    for (int i = 0; i < count; ++i) {
        std::snprintf(field, sizeof(field), "requests.%d.userId", i);
        // Ids travel as decimal text. The longest, the smallest 64-bit value, takes 20 characters
        // and a terminator, which fits the 24 bytes.
        std::snprintf(value, sizeof(value), "%" PRId64, userIds[i]);
        p.SetString(field, value);
    }
}

void PresenceService::EncodePresenceSubscribe(FieldPacket& p, const int64_t* userIds, int count)
{
    Begin(p, kSubscribe);
    WriteRequests(p, userIds, count);
}

void PresenceService::EncodePresenceUnsubscribe(FieldPacket& p, const int64_t* userIds, int count)
{
    Begin(p, kUnsubscribe);
    WriteRequests(p, userIds, count);
}

void PresenceService::EncodeSetPresenceStatus(FieldPacket& p, const PresenceStatus& status)
{
    Begin(p, kSetStatus);
    p.SetString("status.show", PresenceShowText(status.show));
    char text[PresenceStatus::kTextSize];
    std::memcpy(text, status.statusText, sizeof(text) - 1);
    text[sizeof(text) - 1] = 0;
    // An empty status text sends no field at all.
    if (text[0] != 0)
        p.SetString("status.status", text);
    // The attribute map keeps its keys sorted: "joinable", "passive", "voiceenabled".
    if ((status.flags & kPresenceJoinable) != 0)
        p.SetString("status.attributes.{joinable}", "true");
    // Clear flags are left out instead of being sent as "false"; MapFlag reads a missing key the
    // same way.
    if ((status.flags & kPresencePassive) != 0)
        p.SetString("status.attributes.{passive}", "true");
    if ((status.flags & kPresenceVoiceEnabled) != 0)
        p.SetString("status.attributes.{voiceenabled}", "true");
}

} // namespace Vorn
