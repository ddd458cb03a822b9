/*
 * Turns PlayNow options into "pnow" request packets and routes the server's answers back to
 * whoever started the search. A Start gathers the local player's details from the hub, writes them
 * with the rules as flat text properties, and records the two callbacks under the search's domain
 * partition. Inbound Status and Update packets come in through static handlers, are decoded just
 * far enough to learn their partition, and are handed on to the callback recorded for it. The
 * small table of searches is the state that requests and inbound packets share, so an answer gets
 * through only between Start and Cancel.
 */
#include "packages/vorn/playnow/PlayNowService.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "packages/vorn/base/Debug.h"
#include "packages/vorn/firewall/UpnpFirewallDetector.h"
#include "packages/vorn/gamebrowser/GameBrowser.h"
#include "packages/vorn/packet/FieldPacket.h"
#include "packages/vorn/pingsites/GameBrowserPinger.h"
#include "packages/vorn/playnow/PlayNowOptions.h"
#include "packages/vorn/transport/ServiceHubImpl.h"
#include "packages/vorn/transport/TransactorImpl.h"
#include "packages/vorn/users/UserManager.h"

namespace Vorn {

namespace {

// Both kinds of use rely on this tag: Begin and EncodeStart stamp it on outgoing packets, and the
// kTxns entries carry it.
constexpr uint32_t kPnow = PacketKind("pnow");
constexpr const char* kProps = "players.0.props.";

// A partition text as received: its first 99 characters.
void ReadPartition(const FieldPacket& packet, const char* field, DomainPartition& out)
{
    char text[100] = {};
    // When the field is absent, out keeps what it held; both decoders reset their result first, so
    // that is a default partition.
    if (packet.GetString(field, text, int(sizeof(text))))
        out.Parse(text);
}

std::string PartitionText(const DomainPartition& partition)
{
    char text[128] = {};
    partition.Format(text, int(sizeof(text)));
    return text;
}

// Wraps the key in braces behind the player prefix: "sessionType" becomes
// "players.0.props.{sessionType}". An empty key gives "players.0.props.{}", which EncodeStart uses
// for its tally.
void SetProp(FieldPacket& p, const std::string& key, const char* value)
{
    p.SetString((std::string(kProps) + "{" + key + "}").c_str(), value);
}

void SetPropInt(FieldPacket& p, const std::string& key, int64_t value)
{
    SetProp(p, key, std::to_string(value).c_str());
}

// Writes time:value pairs joined by "|": (0, 4) and (30, 2) give "0:4|30:2". An empty list gives
// the caller's fallback text instead, "" for player counts and "0:0" for fit thresholds.
std::string Pairs(const PlayNowThresholdList& list, const char* empty)
{
    if (list.Count() == 0)
        return empty;
    std::string out;
    for (size_t i = 0; i < list.Count(); ++i) {
        // Large enough for the worst case: a separator, two signed 32-bit numbers of up to 11
        // characters, the colon and the terminator make 25.
        char pair[32];
        std::snprintf(pair, sizeof(pair), "%s%d:%d", i == 0 ? "" : "|", int32_t(list.At(i).GetTime()),
                      int32_t(list.At(i).GetValue()));
        out += pair;
    }
    return out;
}

// Works on any type with Count() and At(i) returning text. An empty set gives an empty string, and
// no separator trails the last item.
template <class Set>
std::string Joined(const Set& set, const char* separator)
{
    std::string out;
    for (size_t i = 0; i < set.Count(); ++i) {
        if (i != 0)
            out += separator;
        out += set.At(i);
    }
    return out;
}

// -1, 0 and 1 as "%.f"; anything else as "%.3f" without its trailing zeros (the point stays).
std::string FitValue(float v)
{
    char text[64];
    if (v == -1.0f || v == 0.0f || v == 1.0f) {
        std::snprintf(text, sizeof(text), "%.f", double(v));
        return text;
    }
    // 0.5 is printed as "0.500" and trimmed to "0.5"; 0.25 becomes "0.25". A value that rounds to
    // a whole number keeps its point, so 0.9999 becomes "1.".
    std::snprintf(text, sizeof(text), "%.3f", double(v));
    std::string s = text;
    // Zeros are stripped only when there is a point, since without one they would be significant
    // digits.
    if (s.find('.') != std::string::npos)
        while (!s.empty() && s.back() == '0')
            s.pop_back();
    return s;
}

const char* SessionTypeText(PlayNowSessionType t)
{
    switch (t) {
    case PlayNowSessionType::FindServer: return "findServer";
    case PlayNowSessionType::AssignHost: return "assignHost";
    case PlayNowSessionType::ResetServer: return "resetServer";
    case PlayNowSessionType::ListServers: return "listServers";
    }
    // Reached only by a number outside the enum, such as one cast from an integer; the property is
    // then sent empty.
    return "";
}

const char* DebugLevelText(PlayNowDebugLevel l)
{
    switch (l) {
    case PlayNowDebugLevel::Off: return "off";
    case PlayNowDebugLevel::High: return "high";
    case PlayNowDebugLevel::Med: return "med";
    case PlayNowDebugLevel::Low: return "low";
    }
    return "";
}

const char* FirewallText(int32_t type)
{
    // The position is the firewall type number, so the order must stay; numbers outside 0 to 3
    // give an empty text.
    static const char* const kNames[] = {"unknown", "none", "simple", "strict"};
    return type >= 0 && type < 4 ? kNames[type] : "";
}

// The fields a preference with a matching attribute adds; true when it has one.
bool WriteMatching(FieldPacket& p, const std::string& name, const char* attribute, PlayNowMatchingOption option)
{
    // No attribute means the preference is not matched against a game, so neither property is
    // written and the caller's tally stays as it is.
    if (attribute == nullptr || attribute[0] == '\0')
        return false;
    // The "U-" prefix goes in front of the attribute name: "skill" is sent as "U-skill".
    SetProp(p, "prefToGame-" + name, (std::string("U-") + attribute).c_str());
    if (option != PlayNowMatchingOption::Normal)
        SetProp(p, "prefToGameOps-" + name,
                option == PlayNowMatchingOption::MatchUnusedServer ? "matchunusedserver" : "undefined");
    return true;
}

} // namespace

// Indexed by the Txn enum, so the entries must stay in its order: Start, Cancel, Update,
// GetStatus, Status. Begin takes the TXN name from here, and the handlers are registered by these
// addresses.
const TxnDescriptor PlayNowService::kTxns[kTxnCount] = {
    {kPnow, "Start", 0}, {kPnow, "Cancel", 0}, {kPnow, "Update", 0}, {kPnow, "GetStatus", 0}, {kPnow, "Status", 0},
};

void DecodePlayNowStatus(const FieldPacket& packet, PlayNowStatus& out)
{
    // Clears whatever the caller's object held, so a missing or unrecognized state leaves
    // sessionState at 6.
    out = PlayNowStatus();
    out.id = packet.GetInt64("id.id", 0);
    ReadPartition(packet, "id.partition", out.partition);
    char state[64] = {};
    if (!packet.GetString("sessionState", state, int(sizeof(state))))
        return;
    // The index of the matching word is the state number, for example "COMPLETE" gives 2.
    // Reordering the words would change what callers see.
    static const char* const kStates[] = {"NEW", "ACTIVE", "COMPLETE", "ERROR", "CANCELLED", "DELETED"};
    for (int i = 0; i < 6; ++i)
        if (std::strcmp(state, kStates[i]) == 0)
            out.sessionState = i;
}

void DecodePlayNowUpdate(const FieldPacket& packet, PlayNowUpdate& out)
{
    // The reset also empties updateType, so nothing from an earlier packet can be taken for
    // "debug".
    out = PlayNowUpdate();
    out.id = packet.GetInt64("id.id", 0);
    ReadPartition(packet, "id.partition", out.partition);
    packet.GetString("updateType", out.updateType, int(sizeof(out.updateType)));
    out.isDebug = std::strcmp(out.updateType, "debug") == 0;
}

// m_hub is set before the body runs, which RegisterHandlers needs to reach the account engine.
PlayNowService::PlayNowService(ServiceHubImpl* hub) : m_hub(hub) { RegisterHandlers(); }

TransactorImpl* PlayNowService::GetTransactor() const
{
    return m_hub != nullptr ? m_hub->AccountTransactor() : nullptr;
}

const TxnDescriptor* PlayNowService::FindTransaction(const FieldPacket& packet) const
{
    // Null ends the list. A transaction added to kTxns must be added here too, or this lookup will
    // not offer it.
    static const TxnDescriptor* const kEntries[] = {&kTxns[0], &kTxns[1], &kTxns[2], &kTxns[3], &kTxns[4], nullptr};
    return FindTransactionByName(packet, kEntries);
}

void PlayNowService::RegisterHandlers()
{
    // Does nothing without a hub or account engine. The this pointer passed along is what OnStatus
    // and OnUpdate cast back to the service.
    if (TransactorImpl* t = GetTransactor()) {
        t->RegisterHandler(&kTxns[kStatus], &PlayNowService::OnStatus, this);
        t->RegisterHandler(&kTxns[kUpdate], &PlayNowService::OnUpdate, this);
    }
}

void PlayNowService::Begin(FieldPacket& packet, int txn) const
{
    // Drops fields left from an earlier use of the packet before the kind and name are set.
    packet.Reset();
    packet.SetKind(kPnow);
    packet.SetString("TXN", kTxns[txn].name);
}

PlayNowService::Search* PlayNowService::FindSearch(const DomainPartition& partition)
{
    // A valid status callback is what marks an entry as in use. The check must come with the
    // partition comparison, because a free entry still holds a default partition that could
    // compare equal.
    for (Search& s : m_searches)
        if (s.status.IsValid() && s.partition == partition)
            return &s;
    return nullptr;
}

bool PlayNowService::IsSearchRecorded(const DomainPartition& partition) const
{
    // The cast only allows sharing FindSearch, which changes nothing itself; the pointer it
    // returns is merely tested.
    return const_cast<PlayNowService*>(this)->FindSearch(partition) != nullptr;
}

PlayNowStartContext PlayNowService::LocalContext() const
{
    // Each source that is missing leaves its default: user id 0, an empty name, firewall type 0
    // (unknown) and no pinger. The name and pinger are borrowed pointers, so the result is meant
    // for immediate use, as in Start.
    PlayNowStartContext c;
    if (m_hub == nullptr)
        return c;
    if (const auto* users = static_cast<const UserManager*>(m_hub->GetManager(ServiceHubImpl::kUserManager))) {
        c.userId = users->GetLocalUserId();
        if (users->GetLocalName() != nullptr)
            c.userName = users->GetLocalName();
    }
    if (const auto* browser = static_cast<const GameBrowser*>(m_hub->GetManager(ServiceHubImpl::kGameBrowser))) {
        if (browser->Detector() != nullptr)
            c.firewallType = browser->Detector()->GetFirewallType();
        c.pinger = browser->Pinger();
    }
    return c;
}

// Uses nothing but its arguments, so the same options and context can be encoded without a hub or
// a recorded search.
void PlayNowService::EncodeStart(FieldPacket& p, const PlayNowOptions& options, const DomainPartition& partition,
                                 const PlayNowStartContext& context)
{
    p.Reset();
    p.SetKind(kPnow);
    p.SetString("TXN", kTxns[kStart].name);
    const std::string partitionText = PartitionText(partition);
    char field[64];
    // The resulting field name is "partition.partition".
    std::snprintf(field, sizeof(field), "%spartition", "partition.");
    p.SetString(field, partitionText.c_str());
    p.SetString("debugLevel", DebugLevelText(options.GetDebugLevel()));
    p.SetIntField("version", options.GetVersion());
    if (options.GetDebugHostAssignment() != 0)
        SetPropInt(p, "debugHostAssignment", options.GetDebugHostAssignment());
    const int32_t playerCount = 1; // the local player alone
    p.SetIntField("players.[]", playerCount);
    p.SetInt64("players.0.ownerId", context.userId);
    p.SetIntField("players.0.ownerType", 1);
    const PlayNowSessionType type = options.GetSessionType();
    // Searches that need a host take the pool size and player thresholds from the options;
    // FindServer and ListServers describe a pool of just the local player.
    const bool hostSearch = type == PlayNowSessionType::AssignHost || type == PlayNowSessionType::ResetServer;
    SetProp(p, "sessionType", SessionTypeText(type));
    SetProp(p, "name", context.userName != nullptr ? context.userName : "");
    SetProp(p, "firewallType", FirewallText(context.firewallType));
    // Running tally of properties, sent at the end. The 6 stands for session type, name and
    // firewall type above and the three pool properties below.
    int props = 6;
    if (hostSearch) {
        // With one player, only a maximum of 0 fails here. Encoding carries on after the error is
        // set, so the later fields are still written.
        if (options.GetPoolMaxPlayers() < uint32_t(playerCount))
            p.SetError(TransactorImpl::kErrorRequestError);
        else
            SetPropInt(p, "poolMaxPlayers", options.GetPoolMaxPlayers());
    } else {
        SetPropInt(p, "poolMaxPlayers", playerCount);
    }
    SetPropInt(p, "poolTimeout", options.GetPoolTimeout());
    if (hostSearch)
        SetProp(p, "poolTargetPlayers", Pairs(options.PoolPlayerCountThresholds(), "").c_str());
    else
        SetProp(p, "poolTargetPlayers", ("0:" + std::to_string(playerCount)).c_str());
    // Protocol version 0 sends one fit threshold list for the whole pool, version 1 sends one per
    // preference, and other versions send neither.
    const bool version0 = options.GetVersion() == 0;
    const bool version1 = options.GetVersion() == 1;
    if (version0) {
        SetProp(p, "fitThreshold", Pairs(options.PoolPlayerFitThresholds(), "0:0").c_str());
        ++props;
    }
    if (hostSearch) {
        SetPropInt(p, "hostSetupTimeout", options.GetHostSetupTimeout());
        props += 1;
    } else if (type == PlayNowSessionType::ListServers) {
        SetPropInt(p, "availableServerCount", 1);
        SetPropInt(p, "maxListServersResult", options.GetListServersMaxCount());
        props += 2;
    }
    // The pinger writes its own property under the same prefix; a nonzero result adds one to the
    // tally.
    if (context.pinger != nullptr && context.pinger->WritePingProperty(p, kProps) != 0)
        ++props;
    // The protocol version is sent as a filter whatever the options contain. Its game attribute is
    // plain "version", without the "U-" given to the attributes of the option filters.
    SetProp(p, "filter-version", options.GetGameProtocolVersion());
    SetProp(p, "filterToGame-version", "version");
    props += 2;
    for (size_t i = 0; i < options.FilterCount(); ++i) {
        const PlayNowFilter& f = options.FilterAt(i);
        const std::string name = f.GetName();
        SetProp(p, "filter-" + name, Joined(f.Values(), "|").c_str());
        ++props;
        if (f.GetMatchingGameAttrib()[0] != '\0') {
            SetProp(p, "filterToGame-" + name, (std::string("U-") + f.GetMatchingGameAttrib()).c_str());
            ++props;
        }
    }
    for (size_t i = 0; i < options.StringPreferenceCount(); ++i) {
        const PlayNowStringPreference& s = options.StringPreferenceAt(i);
        const std::string name = s.GetName();
        // This is only logged: the preference is still written, with an empty value.
        if (s.Values().Count() == 0)
            PlayNowLogf("Error in %s named '%s' :\n\t%s\n", "PlayNowStringPreference", s.GetName(),
                        "A String Preference must have at least 1 value!");
        SetProp(p, "pref-" + name, Joined(s.Values(), "|").c_str());
        const PlayNowVotingMethod method = s.GetVotingMethod();
        SetProp(p, "prefVotingMethod-" + name,
                method == PlayNowVotingMethod::Plurality ? "plurality"
                : method == PlayNowVotingMethod::Lottery ? "lottery"
                                                          : "undefined");
        // Both texts follow label order, with ";" between columns and "|" between rows. Labels a
        // and b with rows (1, 0.5) and (0, 1) give "a,b" and "1;0.5|0;1".
        std::string labels, table;
        for (size_t r = 0; r < s.LabelCount(); ++r) {
            if (r != 0) {
                labels += ",";
                table += "|";
            }
            labels += s.LabelAt(r);
            for (size_t c = 0; c < s.LabelCount(); ++c) {
                if (c != 0)
                    table += ";";
                table += FitValue(s.FitAt(r, c));
            }
        }
        SetProp(p, "fitValues-" + name, labels.c_str());
        SetProp(p, "fitTable-" + name, table.c_str());
        SetPropInt(p, "fitWeight-" + name, s.GetWeight());
        props += 5;
        if (version1) {
            SetProp(p, "fitThresholds-" + name, Pairs(s.GetFitThresholds(), "0:0").c_str());
            ++props;
        }
        if (WriteMatching(p, name, s.GetMatchingGameAttrib(), s.GetMatchingOption()))
            ++props;
    }
    for (size_t i = 0; i < options.IntegerPreferenceCount(); ++i) {
        const PlayNowIntegerPreference& n = options.IntegerPreferenceAt(i);
        const std::string name = n.GetName();
        SetPropInt(p, "pref-" + name, n.GetValue());
        // Tells only whether values are held for other players; the value sent above is the local
        // player's alone.
        SetPropInt(p, "aggrPref-" + name, n.HasOtherPlayerValues() ? 1 : 0);
        SetPropInt(p, "fitScale-" + name, n.GetScale());
        SetPropInt(p, "fitWeight-" + name, n.GetWeight());
        props += 3;
        if (version1) {
            SetProp(p, "fitThresholds-" + name, Pairs(n.GetFitThresholds(), "0:0").c_str());
            ++props;
        }
        if (WriteMatching(p, name, n.GetMatchingGameAttrib(), n.GetMatchingOption()))
            ++props;
    }
    // Written last, once the tally has its final value, under the empty key.
    SetPropInt(p, "", props);
}

void PlayNowService::Start(FieldPacket& packet, const PlayNowOptions& options, const DomainPartition& partition,
                           const TxnFunctor& statusCallback, const TxnFunctor& updateCallback)
{
    EncodeStart(packet, options, partition, LocalContext());
    // If both entries belong to other partitions, the packet is still built but the callbacks are
    // not kept. An entry whose status callback is not valid still counts as free, so its update
    // callback would not be found either.
    for (Search& s : m_searches)
        if (!s.status.IsValid() || s.partition == partition) {
            s.partition = partition;
            s.status = statusCallback;
            s.update = updateCallback;
            return;
        }
}

void PlayNowService::Cancel(FieldPacket& packet, int64_t sessionId, const DomainPartition& partition)
{
    Begin(packet, kCancel);
    packet.SetInt64("id.id", sessionId);
    packet.SetString("id.partition", PartitionText(partition).c_str());
    // The entry is released as soon as the request is built, without waiting for a reply. It is
    // matched by partition alone; sessionId only goes into the packet.
    if (Search* s = FindSearch(partition))
        *s = Search();
}

void PlayNowService::GetStatus(FieldPacket& packet, int64_t sessionId, const DomainPartition& partition)
{
    // Leaves the recorded searches alone; a GetStatus can be built whether or not the partition
    // has one.
    Begin(packet, kGetStatus);
    packet.SetInt64("id.id", sessionId);
    packet.SetString("id.partition", PartitionText(partition).c_str());
}

// Decoding serves only to find the search. The callback receives the packet itself and can run
// DecodePlayNowStatus or read the properties from it.
void PlayNowService::DispatchStatus(FieldPacket& packet)
{
    PlayNowStatus status;
    DecodePlayNowStatus(packet, status);
    if (Search* s = FindSearch(status.partition)) {
        const TxnFunctor callback = s->status; // the callback may cancel the search
        callback.Invoke(&packet, nullptr, 0);
    }
}

void PlayNowService::DispatchUpdate(FieldPacket& packet)
{
    PlayNowUpdate update;
    DecodePlayNowUpdate(packet, update);
    // Checked before the lookup, so other update types never reach a callback, even for a recorded
    // search.
    if (!update.isDebug)
        return;
    if (Search* s = FindSearch(update.partition)) {
        // A copy, as in DispatchStatus: a Cancel or a new Start from inside the callback
        // overwrites the entry it came from.
        const TxnFunctor callback = s->update;
        callback.Invoke(&packet, nullptr, 0);
    }
}

// Static so it can be registered as a plain function; self is the service given in
// RegisterHandlers. A null packet is ignored.
void PlayNowService::OnStatus(FieldPacket* packet, void* self, int)
{
    if (packet != nullptr)
        static_cast<PlayNowService*>(self)->DispatchStatus(*packet);
}

void PlayNowService::OnUpdate(FieldPacket* packet, void* self, int)
{
    if (packet != nullptr)
        static_cast<PlayNowService*>(self)->DispatchUpdate(*packet);
}

} // namespace Vorn
