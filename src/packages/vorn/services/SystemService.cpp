// System service: hello, ping, goodbye and the ping-site list.
#include "packages/vorn/services/SystemService.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "packages/vorn/base/Debug.h"
#include "packages/vorn/base/DomainPartition.h"
#include "packages/vorn/base/TitleParameters.h"
#include "packages/vorn/connmgr/ConnMgr.h"
#include "packages/vorn/packet/FieldPacket.h"
#include "packages/vorn/transport/Library.h"
#include "packages/vorn/transport/ServiceHubImpl.h"
#include "packages/vorn/transport/TransactorImpl.h"

namespace Vorn {
namespace {

// Runs the "fsys" exchange from both ends. Once RegisterHandlers has added the state listener, a
// change to kConnected makes OnConnectionStateChanged encode a hello and send it through the hub's
// account transactor. OnHelloReply passes a reply without error to ApplyHello, which hands its
// values to the connection manager, the resolver and the connection. m_helloDone links these
// steps: it is cleared before a hello goes out and set after its reply has been applied. Ping and
// Goodbye from the server arrive through the registered handlers, and PingSiteList walks its own
// kind of reply by index.
constexpr uint32_t kFsys = PacketKind("fsys");
// The closing nullptr marks the end, so a new descriptor has to go before it for FindTransaction
// to match its name. Taking addresses here is fine although the descriptors are defined further
// down.
const TxnDescriptor* const kEntries[] = {&SystemService::kHello, &SystemService::kPing, &SystemService::kGoodbye,
                                         &SystemService::kGetPingSites, nullptr};

std::string_view Bounded(std::string_view v) { return v; }

// Turns a view, which need not end in a null, into the C string that EncodeHello takes. Longer
// text is cut: a 40-character SKU in a 33-byte buffer keeps 32 characters and the null. The size
// must be at least 1, because size - 1 is unsigned.
void CopyView(char* out, size_t size, std::string_view v)
{
    const size_t n = v.size() < size - 1 ? v.size() : size - 1;
    std::memcpy(out, v.data(), n);
    out[n] = 0;
}

} // namespace

const char* const SystemService::kSdkVersion = "4.3.4.0.0";
const TxnDescriptor SystemService::kHello{kFsys, "Hello", 0};
const TxnDescriptor SystemService::kPing{kFsys, "Ping", 0};
const TxnDescriptor SystemService::kGoodbye{kFsys, "Goodbye", 0};
const TxnDescriptor SystemService::kGetPingSites{kFsys, "GetPingSites", 0};

// Missing numbers take the defaults given here: port 0 and a time-out of 200 seconds.
void HelloReply::Read(const FieldPacket& reply)
{
    corvelPort = reply.GetInt("corvelPort", 0);
    messengerPort = reply.GetInt("messengerPort", 0);
    reply.GetString("corvelIp", corvelIp, sizeof(corvelIp));
    reply.GetString("messengerIp", messengerIp, sizeof(messengerIp));
    reply.GetString("addressRemapping", addressRemapping, sizeof(addressRemapping));
    activityTimeoutSecs = reply.GetInt("activityTimeoutSecs", kDefaultActivityTimeoutSecs);
    reply.GetString("curTime", curTime, sizeof(curTime));
    // The time is reset before parsing, and again when FromString returns non-zero, so neither an
    // earlier Read nor a half-parsed text leaves a value behind.
    time = VornDateTime();
    if (curTime[0] != 0 && time.FromString(curTime) != 0)
        time = VornDateTime();
}

// The list keeps a reference to the reply and reads from it at each Next, so the reply must
// outlive the list.
PingSiteList::PingSiteList(const FieldPacket& reply) : m_reply(reply)
{
    m_min = reply.GetInt("minPingSitesToPing", 0);
    m_count = reply.GetListCount("pingSite.[]", 8);
}

bool PingSiteList::Next(char* name, char* address, int32_t* type)
{
    // Both texts are emptied first, so a caller never sees the previous site's text after a false
    // return.
    name[0] = address[0] = 0;
    if (m_index >= m_count)
        return false;
    char field[48];
    std::snprintf(field, sizeof(field), "pingSite.%d.name", m_index);
    if (!m_reply.GetString(field, name, 64))
        return false;
    std::snprintf(field, sizeof(field), "pingSite.%d.addr", m_index);
    if (!m_reply.GetString(field, address, 64)) {
        // The name was already read at this point and is cleared again, so a site without an
        // address does not look half valid. The index stays put on failure, and a further call
        // stops at the same site.
        name[0] = 0;
        return false;
    }
    std::snprintf(field, sizeof(field), "pingSite.%d.type", m_index);
    // The type is optional on both sides: the caller may pass null, and a site without one yields
    // -1 without ending the list.
    if (type != nullptr)
        *type = m_reply.GetInt(field, -1);
    ++m_index;
    return true;
}

SystemService::SystemService(ServiceHubImpl* hub) : m_hub(hub) {}

SystemService::~SystemService()
{
    // The transactor holds this object's raw pointer as listener and as the target of
    // transactions, so both ties are cut before the memory goes away.
    if (TransactorImpl* t = GetTransactor()) {
        t->State().RemoveListener(this);
        t->CancelForObject(this);
    }
}

TransactorImpl* SystemService::GetTransactor() const
{
    return m_hub != nullptr ? m_hub->AccountTransactor() : nullptr;
}

const TxnDescriptor* SystemService::FindTransaction(const FieldPacket& packet) const
{
    return FindTransactionByName(packet, kEntries);
}

void SystemService::RegisterHandlers()
{
    TransactorImpl* t = GetTransactor();
    if (t == nullptr)
        return;
    // The check keeps a repeated call from adding the listener twice, which would send two hellos
    // for one connection.
    if (!t->State().HasListener(this))
        t->State().AddListener(this, nullptr);
    t->RegisterHandler(&kPing, &SystemService::OnPingRequest, this);
    t->RegisterHandler(&kGoodbye, &SystemService::OnGoodbye, this);
}

void SystemService::EncodeHello(FieldPacket& packet, const char* clientString, const char* sku, const char* locale,
                                const char* clientVersion, const char* sdkVersion, const char* clientPlatform,
                                const char* clientType)
{
    packet.Reset();
    packet.SetKind(kFsys);
    packet.SetString("TXN", kHello.name);
    packet.SetString("clientString", clientString);
    packet.SetString("sku", sku);
    packet.SetString("locale", locale);
    packet.SetString("clientPlatform", clientPlatform);
    packet.SetString("clientVersion", clientVersion);
    packet.SetString("SDKVersion", sdkVersion);
    packet.SetString("protocolVersion", "2.0");
    packet.SetIntField("fragmentSize", int32_t(PacketChunkSize()));
    // The hello asks for kConnected because kReady is set from its own reply; asking for kReady
    // would leave it waiting for itself.
    packet.SetRequiredState(ConnectionState::kConnected);
    // Null leaves the field out, while an empty string is still sent as an empty field.
    if (clientType != nullptr)
        packet.SetString("clientType", clientType);
}

// Only kGoodbyeNormal (5) has a reason text; other codes are sent with an empty reason.
void SystemService::EncodeGoodbye(FieldPacket& packet, int reasonCode, const char* message)
{
    packet.Reset();
    packet.SetKind(kFsys);
    packet.SetString("TXN", kGoodbye.name);
    packet.SetString("reason", reasonCode == kGoodbyeNormal ? "GOODBYE_CLIENT_NORMAL" : "");
    packet.SetString("message", message != nullptr ? message : "");
}

void SystemService::EncodeGetPingSites(FieldPacket& packet)
{
    packet.Reset();
    packet.SetKind(kFsys);
    packet.SetString("TXN", kGetPingSites.name);
}

void SystemService::EncodePing(FieldPacket& packet)
{
    packet.Reset();
    packet.SetKind(kFsys);
    packet.SetString("TXN", kPing.name);
}

void SystemService::OnConnectionStateChanged(int32_t state, void*, const int32_t*)
{
    if (state != ConnectionState::kConnected)
        return;
    TransactorImpl* t = GetTransactor();
    if (t == nullptr)
        return;
    char buffer[256];
    FieldPacket packet(buffer, sizeof(buffer));
    // Cleared for each new connection, so that the coming reply sets kReady again after a
    // reconnect.
    m_helloDone = false;
    char clientString[33], sku[33], clientVersion[17], clientType[33];
    const char* platform = "PC";
    const char* locale = "en_US";
    // Without title parameters these texts stay empty and the hello is still sent, with platform
    // "PC".
    clientString[0] = sku[0] = clientVersion[0] = clientType[0] = 0;
    if (TitleParameters::Exists()) {
        const TitleParameters* tp = TitleParameters::Instance();
        CopyView(clientString, sizeof(clientString), tp->GetServerInfo().GetClientString());
        CopyView(sku, sizeof(sku), tp->GetTitleInfo().GetSKU());
        CopyView(clientVersion, sizeof(clientVersion), tp->GetTitleInfo().GetClientVersion());
        CopyView(clientType, sizeof(clientType), Bounded(tp->GetServerInfo().GetExtraText()));
        const int p = tp->GetTitleInfo().GetPlatformOverride();
        platform = p == TitleInfo::kPlatformXbox360 ? "XBOX360" : p == TitleInfo::kPlatformPS3 ? "PS3" : "PC";
    }
    if (ConnMgr* cm = ConnMgr::Get())
        locale = cm->GetLocale();
    EncodeHello(packet, clientString, sku, locale, clientVersion, kSdkVersion, platform, clientType);
    t->Nonblock(packet, &SystemService::OnHelloReply, this, kHelloTimeoutMs);
    packet.ReleaseChunks();
}

// The product is formed in 64 bits so that it cannot overflow before the clamp: 200 gives 200000,
// while 2147484 would give 2147484000 and becomes 2147483647.
uint32_t SystemService::ActivityTimeoutMs(int32_t seconds)
{
    if (seconds <= 0)
        return 0;
    const int64_t ms = int64_t(seconds) * 1000;
    return ms > int64_t(INT32_MAX) ? uint32_t(INT32_MAX) : uint32_t(ms);
}

// The self pointer is the one given to Nonblock. On an error the reply is reported and nothing
// from it is applied, so m_helloDone stays false and the state is not moved to kReady here.
void SystemService::OnHelloReply(FieldPacket* reply, void* self, int)
{
    auto* service = static_cast<SystemService*>(self);
    if (reply->Error() != 0) {
        if (ConnMgr* cm = ConnMgr::Get())
            cm->ReportError(reply->Error(), 2, kGoodbyeNormal, "Hello txn is in error.");
        return;
    }
    service->ApplyHello(*reply);
}

void SystemService::ApplyHello(const FieldPacket& reply)
{
    HelloReply hello;
    hello.Read(reply);
    Debug* d = Debug::Instance();
    if (d != nullptr)
        d->Printf(64, "Current Time: %s\n", hello.curTime);
    ConnMgr* cm = ConnMgr::Get();
    // This comes before the log lines at the end, which read the server dates and the offset back
    // from the connection manager. A reply without a readable time passes on the 1970 default.
    if (cm != nullptr)
        cm->SetServerTime(hello.time);
    if (HostResolver* r = m_hub != nullptr ? m_hub->Resolver() : nullptr) {
        r->SetLobbyAddress(hello.corvelIp, hello.corvelPort);
        r->SetMessengerAddress(hello.messengerIp, hello.messengerPort);
        // Three names of at most 32 characters, three slashes and the null need 100 bytes, and the
        // buffer has 103.
        char text[33 * 3 + 4];
        DomainPartition partition;
        char domain[33] = {}, sub[33] = {}, key[33] = {};
        reply.GetString("domainPartition.domain", domain, sizeof(domain));
        reply.GetString("domainPartition.subDomain", sub, sizeof(sub));
        reply.GetString("domainPartition.Key", key, sizeof(key));
        if (domain[0] != 0) {
            // An empty subDomain keeps its place when a Key follows: domain "a" with Key "k" gives
            // "/a//k", while domain "a" alone gives "/a".
            std::snprintf(text, sizeof(text), "/%s%s%s%s%s", domain, sub[0] || key[0] ? "/" : "", sub,
                          key[0] ? "/" : "", key);
            partition.Parse(text);
        }
        // Without a domain the default partition is set, replacing one from an earlier hello.
        r->SetDomainPartition(partition);
    }
    if (m_hub != nullptr && m_hub->AccountConnection() != nullptr)
        m_hub->AccountConnection()->SetIdleTimeout(ActivityTimeoutMs(hello.activityTimeoutSecs));
    // Addresses, partition and time-out are in place before kReady is set, so code that reacts to
    // that state finds them applied. A second reply on the same connection refreshes the values
    // but does not set the state again.
    if (!m_helloDone) {
        if (TransactorImpl* t = GetTransactor())
            t->State().Set(ConnectionState::kReady, nullptr);
    }
    if (d != nullptr && cm != nullptr) {
        char local[32], utc[32], diff[32];
        local[0] = utc[0] = 0;
        cm->GetServerDateLocal().ToString(local, sizeof(local));
        cm->GetServerDate().ToString(utc, sizeof(utc));
        std::snprintf(diff, sizeof(diff), "%" PRId64, cm->GetServerTimeOffset());
        d->Printf(96, "Adjusted Local Time (Local Timezone): %s\n", local);
        d->Printf(96, "Adjusted Local Time (Server Timezone, UTC): %s\n", utc);
        d->Printf(64, "Time Difference (Seconds): %s\n", diff);
    }
    m_helloDone = true;
}

void SystemService::OnPingRequest(FieldPacket*, void* self, int)
{
    auto* service = static_cast<SystemService*>(self);
    TransactorImpl* t = service->GetTransactor();
    if (t == nullptr)
        return;
    char buffer[32];
    FieldPacket packet(buffer, sizeof(buffer));
    service->EncodePing(packet);
    // The id is set after EncodePing because that call begins by resetting the packet.
    packet.SetTid(0);
    t->Reply(packet);
    packet.ReleaseChunks();
}

void SystemService::OnGoodbye(FieldPacket* packet, void*, int)
{
    const int32_t reason = packet->GetInt("reason", 0);
    // Reason 4 becomes -207 and reason 2 becomes -204; other reasons give 0 and are still
    // reported. Reason 4 thus logs "Goodbye received - code 4, err -207".
    const int32_t error = reason == 4 ? -207 : reason == 2 ? -204 : 0;
    char text[256];
    std::snprintf(text, sizeof(text), "Goodbye received - code %i, err %i", reason, error);
    if (ConnMgr* cm = ConnMgr::Get())
        cm->ReportError(error, 4, kGoodbyeNormal, text);
}

} // namespace Vorn
