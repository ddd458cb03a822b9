// Ping sites and host pings.
#include "packages/vorn/pingsites/GameBrowserPinger.h"

#include <cstdio>
#include <new>
#include <cstring>

#include "packages/net/FieldText.h"
#include "packages/net/ProtoPing.h"
#include "packages/vorn/base/Debug.h"
#include "packages/vorn/base/PlatformServices.h"
#include "packages/vorn/lobby/PeerAddress.h"
#include "packages/vorn/packet/FieldPacket.h"
#include "packages/vorn/services/SystemService.h"
#include "packages/vorn/telemetry/TelemetryManager.h"
#include "packages/vorn/transport/ServiceHubImpl.h"

namespace Vorn {
namespace {

// A dotted IPv4 address (four numbers of 0-255 and nothing else); 0 otherwise.
uint32_t ParseDotted(const char* text)
{
    uint32_t parts[4] = {};
    int n = 0;
    const char* p = text;
    while (n < 4) {
        if (*p < '0' || *p > '9')
            return 0;
        uint32_t v = 0;
        int digits = 0;
        // A fourth digit is read on purpose so that the check below can refuse it: "0001" fails by
        // its digit count and "256" by its value. Stopping there also keeps the sum at 9999 or
        // less, so it cannot overflow.
        for (; *p >= '0' && *p <= '9' && digits < 4; ++p, ++digits)
            v = v * 10u + uint32_t(*p - '0');
        if (v > 255 || digits > 3)
            return 0;
        parts[n++] = v;
        if (n < 4) {
            if (*p != '.')
                return 0;
            ++p;
        }
    }
    if (*p != 0)
        return 0;
    return (parts[0] << 24) | (parts[1] << 16) | (parts[2] << 8) | parts[3];
}

} // namespace

// The context of a site's host-name lookup. It outlives the pinger when the lookup is still
// running as the pinger goes: then `pinger` is null and the completion only frees it.
struct GameBrowserPinger::Lookup {
    // Set to null by DestroySites, which also frees the site; the site pointer may be used only
    // after this pointer and the generation have been checked.
    GameBrowserPinger* pinger;
    PingSite* site;
    // The pinger's generation when the lookup began. A different value now means that the site
    // list has been replaced.
    uint32_t generation;
};

PingSite::PingSite(GameBrowserPinger* owner, const char* name, const char* address, int32_t type)
    : m_owner(owner), m_type(type)
{
    // Name and address are cut to 63 characters and stay terminated; null becomes an empty text.
    std::snprintf(m_name, sizeof(m_name), "%s", name != nullptr ? name : "");
    std::snprintf(m_address, sizeof(m_address), "%s", address != nullptr ? address : "");
}

GameBrowserPinger::GameBrowserPinger(ServiceHubImpl* hub, GameResult gameResult, void* user)
    : m_hub(hub), m_gameResult(gameResult), m_user(user)
{
}

GameBrowserPinger::~GameBrowserPinger() { Stop(); }

void GameBrowserPinger::Start(Completion completion, void* completionUser)
{
    // The table is allocated once and kept until Stop. If this allocation fails, AddPending turns
    // each entry away.
    if (m_pending == nullptr) {
        m_pending = static_cast<Pending*>(Allocator::Alloc(sizeof(Pending) * kMaxPending));
        if (m_pending != nullptr)
            std::memset(m_pending, 0, sizeof(Pending) * kMaxPending);
    }
    m_pendingCount = 0;
    m_completion = completion;
    m_completionUser = completionUser;
    if (m_ping == nullptr)
        m_ping = ProtoPingCreate(0);
    // Without a completion only the ping module is set up, which is enough to ping the hosts of
    // listed games.
    if (completion == nullptr || m_hub == nullptr)
        return;
    SystemService* system = m_hub->GetSystemService();
    TransactorImpl* t = m_hub->AccountTransactor();
    if (system == nullptr || t == nullptr) {
        // Nothing to ask: no sites, so matchmaking goes on without ping data.
        OnGetPingSites(nullptr, nullptr, 0);
        return;
    }
    char buffer[128];
    FieldPacket request(buffer, sizeof(buffer));
    system->EncodeGetPingSites(request);
    t->SendWithCallback<GameBrowserPinger, &GameBrowserPinger::OnGetPingSites>(request, this, this,
                                                                               kSitesTimeoutMs);
}

void GameBrowserPinger::OnGetPingSites(FieldPacket* reply, void*, int)
{
    // A new reply replaces the old list, so the old sites go first, together with their echoes and
    // lookups.
    DestroySites();
    const int32_t error = reply != nullptr ? reply->Error() : TransactorImpl::kErrorRequestError;
    if (error != 0) {
        Logf("GameBrowserPinger: OnGetPingSites error (%d)\n", int(error));
    } else {
        PingSiteList list(*reply);
        m_sites.reserve(size_t(list.Count()));
        char name[64], address[64];
        int32_t type = -1;
        while (list.Next(name, address, &type)) {
            // Sites live in allocator memory, so DestroySites must run the destructor and free the
            // block by hand. When memory runs out the list stays shorter and the sites made so far
            // are still pinged.
            void* block = Allocator::Alloc(sizeof(PingSite));
            if (block == nullptr)
                break;
            auto* site = new (block) PingSite(this, name, address, type);
            // Type 0 is the kind that can be pinged. A host name parses to 0 here, which later
            // sends PingOne to the resolver.
            if (type == 0)
                site->SetNumericAddress(ParseDotted(address));
            m_sites.push_back(site);
        }
        m_minSites = list.MinPingSitesToPing();
        for (PingSite* site : m_sites)
            PingOne(site);
    }
    // An error and an empty list end alike: with no site to wait for, the owner is told at once
    // that it may go on.
    if (m_sites.empty() && m_completion != nullptr) {
        const Completion c = m_completion;
        m_completion = nullptr;
        c(m_completionUser, true);
    }
}

// Takes one of three ways: a site of another type is marked and not pinged, a site without a
// numeric address is looked up first, and the rest get an echo. OnResolved calls this again once
// the address is known, and then the echo branch is taken.
void GameBrowserPinger::PingOne(PingSite* site)
{
    if (site->GetType() != 0) {
        Logf("ping site [%s] is invalid.\n", site->GetName());
        // The entry has no echo and no preset. It is there to bring the pinger into the hub's idle
        // table, so that the next Idle drops it and runs Evaluate even when no site could be
        // pinged.
        AddPending(-1, -1, site, 0, 0);
        site->SetResult(PingSite::kNotPingable);
        return;
    }
    if (site->NumericAddress() == 0) {
        HostResolver* resolver = m_hub != nullptr ? m_hub->Resolver() : nullptr;
        auto* lookup = static_cast<Lookup*>(Allocator::Alloc(sizeof(Lookup)));
        if (resolver == nullptr || lookup == nullptr) {
            if (lookup != nullptr)
                Allocator::Free(lookup);
            site->SetResult(PingSite::kNotPingable);
            return;
        }
        *lookup = Lookup{this, site, m_generation};
        if (resolver->Resolve(site->GetAddressText(), 0, &GameBrowserPinger::OnResolved, lookup) != 0) {
            Allocator::Free(lookup);
            site->SetResult(PingSite::kNotPingable);
            return;
        }
        // Listed so that DestroySites can detach the lookup while it is still running.
        m_lookups.push_back(lookup);
        site->SetResult(PingSite::kInFlight);
        return;
    }
    // Stays -1 without a ping module; AddPending then marks the site as not pingable.
    int32_t sequence = -1;
    if (m_ping != nullptr) {
        char text[16];
        const uint32_t address = site->NumericAddress();
        FormatWordAsHexField(text, &address);
        sequence = ProtoPingRequest(m_ping, text, nullptr, 0, 0, 0);
    }
    AddPending(sequence, -1, site, 0, 0);
}

void GameBrowserPinger::OnResolved(void* context, int, uint32_t address)
{
    auto* lookup = static_cast<Lookup*>(context);
    GameBrowserPinger* self = lookup->pinger;
    PingSite* site = lookup->site;
    // The generation is read only when the pinger is still there. A lookup from before the last
    // DestroySites points to a freed site and must not touch it.
    const bool current = self != nullptr && lookup->generation == self->m_generation;
    if (self != nullptr)
        for (size_t k = 0; k < self->m_lookups.size(); ++k)
            if (self->m_lookups[k] == lookup)
                self->m_lookups.erase(self->m_lookups.begin() + long(k));
    // The context belongs to this callback and is freed on each path, so the fields needed later
    // were copied out above.
    Allocator::Free(lookup);
    if (!current)
        return;
    if (address == 0) {
        site->SetResult(PingSite::kNotPingable);
        // No echo entry may be left to run the completion rule: run it now.
        self->Evaluate();
        return;
    }
    site->SetNumericAddress(address);
    self->PingOne(site);
}

// Puts an entry at the end of the table, which keeps the table in order of sending; the stale
// check in Idle relies on that. A negative sequence means that no echo is out, and Idle then
// settles the entry from its preset.
void GameBrowserPinger::AddPending(int32_t sequence, int32_t preset, PingSite* site, int32_t lid, int32_t gid)
{
    if (m_pending == nullptr || m_pendingCount >= kMaxPending) {
        if (site != nullptr)
            site->SetResult(PingSite::kNotPingable);
        return;
    }
    m_pending[m_pendingCount] = Pending{sequence, preset, GetTimer()->Now(), lid, gid, site};
    // The first entry brings the pinger into the idle table and RemovePending takes it out with
    // the last one, so both tests must look at the count at the moment it leaves or reaches zero.
    if (m_pendingCount == 0 && m_hub != nullptr)
        m_hub->AddService(this);
    ++m_pendingCount;
    if (site != nullptr)
        site->SetResult(sequence < 0 ? PingSite::kNotPingable : PingSite::kInFlight);
}

void GameBrowserPinger::RemovePending(int index)
{
    // Closes the gap and keeps the order of the rest. The caller must have copied the entry
    // before, since its slot is overwritten.
    std::memmove(&m_pending[index], &m_pending[index + 1], sizeof(Pending) * size_t(m_pendingCount - index - 1));
    std::memset(&m_pending[m_pendingCount - 1], 0, sizeof(Pending));
    if (--m_pendingCount == 0 && m_hub != nullptr)
        m_hub->RemoveService(this);
}

void GameBrowserPinger::Record(const Pending& entry, int32_t value)
{
    if (value < 0)
        value = PingSite::kNoAnswer;
    if (entry.site != nullptr) {
        PingSite* site = entry.site;
        site->SetResult(value);
        Logf("ping site [%s] delay [%d]\n", site->GetName(), int(value));
        char text[16];
        // The telemetry text has room for 15 characters: "ams.42" is sent, while a name too long
        // for it sends nothing rather than a cut text.
        const int n = std::snprintf(text, sizeof(text), "%s.%d", site->GetName(), int(value));
        if (n >= 0 && n < int(sizeof(text)))
            SendTelemetry(PacketKind("HDWR"), PacketKind("LATE"), text);
    } else if (m_gameResult != nullptr) {
        m_gameResult(m_user, entry.lid, entry.gid, value);
    }
}

// Settles entries in three passes, then runs the completion rule once over the outcome. Presets
// and answers come before the stale check, so an answer that has arrived still counts even if its
// entry is already old.
void GameBrowserPinger::Idle(uint32_t now)
{
    // 1. Entries without an echo.
    for (int k = 0; k < m_pendingCount;) {
        if (m_pending[k].sequence >= 0) {
            ++k;
            continue;
        }
        // The entry is copied and removed before it is recorded, because the game callback may
        // call PingGame and change the table. The index stays put, since the next entry has moved
        // into this slot.
        const Pending e = m_pending[k];
        RemovePending(k);
        if (e.preset >= 0)
            Record(e, e.preset);
    }
    // 2. Answers, until the module has none (bounded by what it can hold).
    for (int taken = 0; m_ping != nullptr && taken < 4 * kMaxPending; ++taken) {
        ProtoPingResult result{};
        result.sequence = 0; // left so when the module has nothing finished
        int length = 0;
        const int r = ProtoPingResponse(m_ping, nullptr, &length, &result);
        // A result of 0 with a sequence set is a real answer of 0 ms; only both at zero mean that
        // nothing is left.
        if (r == 0 && result.sequence == 0)
            break;
        // An answer whose entry is already gone, for instance after a timeout, matches nothing and
        // is dropped.
        for (int k = 0; k < m_pendingCount; ++k) {
            if (m_pending[k].sequence == int32_t(result.sequence)) {
                const Pending e = m_pending[k];
                RemovePending(k);
                Record(e, r < 0 ? -1 : r);
                break;
            }
        }
    }
    // 3. Stale entries.
    const uint32_t deadline = now - kStaleMs;
    // The oldest entry is first, so the loop can stop at the first fresh one. At now = 6000 the
    // deadline is 1000: an entry sent at 999 is stale and one sent at 1000 is kept.
    while (m_pendingCount > 0 && int32_t(m_pending[0].sent - deadline) < 0) {
        const Pending e = m_pending[0];
        if (e.site != nullptr)
            Logf("ping site [%s] timed out\n", e.site->GetName());
        RemovePending(0);
        if (e.site != nullptr)
            e.site->SetResult(PingSite::kNoAnswer);
        else if (m_gameResult != nullptr)
            m_gameResult(m_user, e.lid, e.gid, PingSite::kNoAnswer);
    }
    Evaluate();
}

// Decides as soon as the outcome is certain. With 5 sites and a minimum of 3, three answers
// succeed, and three failures fail because only two sites are left. Sites in flight or not
// measured count for neither side, so the decision waits for them.
void GameBrowserPinger::Evaluate()
{
    if (m_completion == nullptr)
        return;
    const int sites = int(m_sites.size());
    int answered = 0, failed = 0;
    for (PingSite* s : m_sites) {
        if (answered >= m_minSites || failed > sites - m_minSites)
            break;
        if (s->GetResult() >= 0)
            ++answered;
        else if (s->GetResult() <= PingSite::kNoAnswer)
            ++failed;
    }
    bool ok;
    if (answered >= m_minSites)
        ok = true;
    else if (failed > sites - m_minSites)
        ok = false;
    else
        return;
    // Cleared before the call, so the report is made once and the callback may set a new
    // completion through Start.
    const Completion c = m_completion;
    m_completion = nullptr;
    c(m_completionUser, ok);
}

bool GameBrowserPinger::PingGame(const PeerAddress* host, bool local, int32_t lid, int32_t gid)
{
    if (m_ping == nullptr || m_pendingCount >= kMaxPending || host == nullptr)
        return false;
    if (host->GetKind() != PeerAddress::kAddressPair)
        return false;
    // This machine needs no echo. The preset of 1 ms is reported from the next Idle, so the game
    // callback does not run inside this call.
    if (local) {
        AddPending(-1, 1, nullptr, lid, gid);
        return true;
    }
    char text[16];
    const uint32_t address = host->CurrentAddress().Address();
    FormatWordAsHexField(text, &address);
    AddPending(ProtoPingRequest(m_ping, text, nullptr, 0, 0, 0), -1, nullptr, lid, gid);
    return true;
}

void GameBrowserPinger::RepingSites()
{
    // Sites whose name was resolved earlier keep their numeric address and are not looked up
    // again.
    for (PingSite* site : m_sites)
        PingOne(site);
}

void GameBrowserPinger::DestroySites()
{
    // Makes lookups still running count as outdated.
    ++m_generation;
    // Entries that point to a site must go before the sites are freed; pings of listed games stay
    // in the table.
    for (int k = 0; k < m_pendingCount;) {
        if (m_pending[k].site != nullptr)
            RemovePending(k);
        else
            ++k;
    }
    // A running lookup still holds its context, so the context is only detached here and
    // OnResolved frees it later.
    for (Lookup* l : m_lookups)
        l->pinger = nullptr;
    m_lookups.clear();
    for (PingSite* s : m_sites) {
        s->~PingSite();
        Allocator::Free(s);
    }
    m_sites.clear();
}

void GameBrowserPinger::Stop()
{
    m_completion = nullptr; // a cancelled request must not report
    if (m_hub != nullptr) {
        if (TransactorImpl* t = m_hub->AccountTransactor())
            t->CancelForObject(this);
        m_hub->RemoveService(this);
    }
    if (m_pending != nullptr) {
        // With the count at zero DestroySites finds no entries to remove; the pinger has already
        // left the hub above.
        m_pendingCount = 0;
        DestroySites();
        Allocator::Free(m_pending);
        m_pending = nullptr;
    } else {
        DestroySites();
    }
    m_pendingCount = 0;
    if (m_ping != nullptr)
        ProtoPingDestroy(m_ping);
    // Null again, so a second Stop does nothing here and a later Start creates a new module.
    m_ping = nullptr;
}

int GameBrowserPinger::WritePingProperty(FieldPacket& packet, const char* prefix) const
{
    if (m_sites.empty())
        return 0;
    char value[kPropertySize] = {};
    int length = 0;
    for (size_t k = 0; k < m_sites.size(); ++k) {
        // The longest item is a bar, 63 characters of name, a colon and 11 characters of number:
        // 76, which fits in 80.
        char item[PingSite::kTextSize + 16];
        const int n = std::snprintf(item, sizeof(item), "%s%s:%d", k > 0 ? "|" : "", m_sites[k]->GetName(),
                                    int(m_sites[k]->GetResult()));
        // The comparison keeps one byte for the terminator. Two sites give a value such as
        // "ams:42|lhr:-3", and no item is ever cut in half.
        if (n < 0 || length + n >= kPropertySize)
            break; // the sites that do not fit are left out
        std::memcpy(value + length, item, size_t(n));
        length += n;
    }
    value[length] = 0;
    char name[96];
    std::snprintf(name, sizeof(name), "%s{ping}", prefix != nullptr ? prefix : "");
    packet.SetString(name, value);
    return 1;
}

} // namespace Vorn
