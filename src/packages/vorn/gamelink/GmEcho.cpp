// The ECHO exchange of the game port.
#include "packages/vorn/gamelink/GmEcho.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "packages/vorn/base/PlatformServices.h"
#include "packages/vorn/packet/FieldPacket.h"
#include "packages/vorn/transport/ServiceHubImpl.h"

namespace Vorn {
namespace {

constexpr uint32_t kEchoKind = PacketKind("ECHO");

uint32_t ReadBe32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

void WriteBe32(uint8_t* p, uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        p[k] = uint8_t(v >> (24 - 8 * k));
}

} // namespace

GmEcho::GmEcho(ServiceHubImpl* hub, GmLinkHost* host) : m_hub(hub), m_host(host) {}

GmEcho::~GmEcho()
{
    // The port may have passed to another listener since, so it is given back only when this echo
    // still holds it. An echo destroyed while running reports no completion.
    if (m_host != nullptr && m_host->RawListener() == this)
        m_host->RemoveRawListener();
    if (m_hub != nullptr)
        m_hub->RemoveService(this);
}

bool GmEcho::Start(const IpAddress& lobby, int64_t userId, const char* ugid, const char* secret)
{
    if (m_running || m_host == nullptr)
        return false;
    m_lobby = lobby;
    m_userId = userId;
    std::snprintf(m_ugid, sizeof(m_ugid), "%s", ugid != nullptr ? ugid : "");
    std::snprintf(m_secret, sizeof(m_secret), "%s", secret != nullptr ? secret : "");
    // The counter is raised before use, so the first echo has TID 1 and 0 can stand for no
    // outstanding request.
    m_outstanding = ++m_counter;
    m_tries = 0;
    m_answered = false;
    m_running = true;
    // The listener goes in before the first send, so that an early answer finds it installed.
    m_host->SetRawListener(this);
    if (m_hub != nullptr)
        m_hub->AddService(this);
    // A trial build finds a request that is too long at once. End(-1) then runs the completion
    // before Start returns false, so the caller hears of this failure twice.
    uint8_t probe[kMaxDatagram];
    if (BuildRequest(probe) < 0) {
        End(-1);
        return false;
    }
    SendRequest();
    return true;
}

int GmEcho::BuildRequest(uint8_t (&out)[kMaxDatagram]) const
{
    // Twice the datagram size, so a text somewhat too long still gets a length for the check below
    // to reject.
    char body[2 * kMaxDatagram];
    FieldPacket p(body, sizeof(body));
    p.SetIntField("TID", int32_t(m_outstanding));
    p.SetIntField("TYPE", 1);
    p.SetInt64("UID", m_userId);
    if (m_ugid[0] != 0)
        p.SetString("UGID", m_ugid);
    if (m_secret[0] != 0)
        p.SetString("SECRET", m_secret);
    if (p.HasError())
        return -1;
    const uint32_t bodyLength = p.Length() + 1; // the text and its terminator
    // The total counts the 12 header bytes and the terminator: a text of 498 characters gives 511,
    // the largest that passes.
    const uint32_t total = bodyLength + 12;
    if (total >= uint32_t(kMaxDatagram))
        return -1;
    WriteBe32(out, kEchoKind);
    WriteBe32(out + 4, 0);
    WriteBe32(out + 8, total);
    std::memcpy(out + 12, p.Text(), bodyLength - 1);
    out[12 + bodyLength - 1] = 0;
    return int(total);
}

void GmEcho::SendRequest()
{
    uint8_t datagram[kMaxDatagram];
    const int n = BuildRequest(datagram);
    if (n > 0)
        m_host->SendRaw(m_lobby.Address(), m_lobby.Port(), datagram, n);
    // The deadline is set even when the send failed, so a failed send is simply tried again 100 ms
    // later.
    m_deadline = GetTimer()->Now() + kRetryMs;
}

void GmEcho::OnRawDatagram(const uint8_t* data, int length, uint32_t address, uint16_t port)
{
    // Answers come only from the lobby, and only whole packets under the size limit.
    if (!m_running || address != m_lobby.Address() || port != m_lobby.Port())
        return;
    if (length < 12 || length >= kMaxDatagram || ReadBe32(data + 8) != uint32_t(length))
        return;
    char body[kMaxDatagram];
    const int bodyLength = length - 12;
    std::memcpy(body, data + 12, size_t(bodyLength));
    // A body is at most 511 - 12 = 499 bytes, so the terminator always fits. It also bounds the
    // strlen below when the sender left its own out.
    body[bodyLength] = 0;
    const uint32_t textLength = uint32_t(std::strlen(body));
    FieldPacket packet;
    packet.SetReceivedBody(body, textLength);
    packet.SetKind(ReadBe32(data));
    if (packet.GetInt("TYPE", 0) != 1)
        return; // the connection's other handler is not used by the echo
    if (packet.Kind() != kEchoKind || uint32_t(packet.GetInt("TID", 0)) != m_outstanding || m_outstanding == 0)
        return;
    char ip[32] = {};
    packet.GetString("IP", ip, int(sizeof(ip)));
    m_public.FromString(ip, uint16_t(packet.GetInt("PORT", 0)));
    // Clearing the counter makes a repeated answer fail the TID check. The completion is not run
    // from here: the flag leaves it to the next Idle.
    m_outstanding = 0;
    m_known = true;
    m_answered = true;
}

void GmEcho::Idle(uint32_t now)
{
    if (!m_running)
        return;
    if (m_answered) {
        End(0);
        return;
    }
    if (!TickReached(now, m_deadline))
        return;
    // Start's send is not counted as a try, so with the four repeats at most five datagrams go
    // out. From try 5 on the deadline no longer moves, and each idle call counts as one try.
    ++m_tries;
    // Tries 5 to 8 only count (the deadline stays passed); try 9 gives up.
    if (m_tries <= 4)
        SendRequest();
    else if (m_tries > 8)
        End(-1);
}

void GmEcho::End(int32_t result)
{
    // The echo is stopped and detached before the completion runs, so the completion may call
    // Start again. m_known is left alone: an address learned by an earlier echo stays known after
    // a failed one.
    m_running = false;
    const uint32_t counter = m_counter;
    m_outstanding = 0;
    if (m_host != nullptr && m_host->RawListener() == this)
        m_host->RemoveRawListener();
    if (m_hub != nullptr)
        m_hub->RemoveService(this);
    if (m_completion != nullptr)
        m_completion(m_user, result, result == 0 ? &m_public : nullptr, counter);
}

} // namespace Vorn
