// The online service's social transactions: presence, friends, messages, achievements,
// statistics and leaderboards.
#include "service/NightrunService.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iterator>

#include "service/NightrunServiceParts.h"
#include "service/ServiceText.h"
#include "game/core/string/bStringHash.h"
#include "vorn/VornAccountServer.h"

namespace nrservice {

using vornserver::Frame;

// Sends the persona's presence to every persona watching it (or only to `only`).
void NightrunService::TellPresence(int64_t persona, bool initial, Connection* only)
{
    Connection* online = AccountConnectionOf(persona);
    // The stored presence counts only while the persona has an account connection. Without one the
    // event says "disc" with no status, whatever was last saved.
    const auto [show, status] = online != nullptr ? m_store.Presence(persona)
                                                  : std::make_pair(std::string("disc"), std::string());
    const PersonaRow p = m_store.PersonaById(persona);
    std::string body = "TXN=AsyncPresenceStatusEvent\n" + Line("owner.id", persona) + "owner.type=1\n" +
                       Line("owner.name", Quoted(p.name)) + Line("initial", int64_t(initial ? 1 : 0)) +
                       Line("status.show", show);
    if (!status.empty())
        body += Line("status.status", Quoted(status));
    // The flags live on the connection and not in the store, so they disappear with it and an
    // offline persona is announced without them.
    if (online != nullptr)
        body += online->presenceFlags;
    const Frame push = vornserver::Push("pres", body);
    // A new subscriber gets its first snapshot this way, without the other watchers being told
    // again.
    if (only != nullptr) {
        Queue(*only, push);
        return;
    }
    // m_subscribers goes from the watched persona to its watchers. A watcher that is offline is
    // passed over but stays in the set, so it hears of later changes once it is back on.
    auto it = m_subscribers.find(persona);
    if (it == m_subscribers.end())
        return;
    for (int64_t watcher : it->second)
        if (Connection* w = AccountConnectionOf(watcher))
            Queue(*w, push);
}

// Sets the persona's own presence or changes whom it watches. In both cases the reply is queued
// before the presence events that result from it.
void NightrunService::OnPresence(Connection& c, const Frame& f, const std::string& txn)
{
    if (c.persona == 0) {
        ReplyError(c, f, txn, kErrorNotLoggedIn);
        return;
    }
    if (txn == "SetPresenceStatus") {
        std::string show = f.Field("status.show");
        // A missing value or one longer than 8 characters becomes "chat": "disc" is kept, while a
        // nine-letter word is replaced.
        if (show.empty() || show.size() > 8)
            show = "chat";
        m_store.SetPresence(c.persona, show, f.Field("status.status").substr(0, 255));
        // The flags (joinable, passive, voice enabled) go to the watchers while the persona is on.
        std::string flags;
        // The flags are rebuilt from nothing on each call, so one that is not sent again as "true"
        // is dropped. A kept flag is stored as a finished line, such as
        // status.attributes.{joinable}=true, which TellPresence appends unchanged.
        for (const char* flag : {"joinable", "passive", "voiceenabled"}) {
            const std::string name = std::string("status.attributes.{") + flag + "}";
            if (f.Field(name) == "true")
                flags += name + "=true\n";
        }
        c.presenceFlags = flags;
        Reply(c, f, txn, "");
        // Comes after both the store and presenceFlags have been updated, since TellPresence reads
        // its values from there and not from this frame.
        TellPresence(c.persona, false, nullptr);
    } else if (txn == "PresenceSubscribe" || txn == "PresenceUnsubscribe") {
        const bool subscribe = txn == "PresenceSubscribe";
        const int n = Count(f, "requests.[]");
        // The number of responses equals the number of requests, and each response has its
        // request's index; unknown personas therefore get an entry too, with an error outcome.
        std::string body = Line("responses.[]", int64_t(n));
        std::vector<int64_t> watched;
        for (int i = 0; i < n; ++i) {
            const int64_t id = ToInt(f.Field("requests." + std::to_string(i) + ".userId"));
            const PersonaRow p = m_store.PersonaById(id);
            const std::string out = "responses." + std::to_string(i) + ".";
            body += Line(out + "owner.id", id) + "" + out + "owner.type=1\n" + Line(out + "owner.name", Quoted(p.name)) +
                    Line(out + "outcome", int64_t(p.id != 0 ? 0 : kErrorBadCredentials));
            if (p.id == 0)
                continue;
            if (subscribe) {
                // Filed under the watched persona, with the caller as the watcher. The insert has
                // no effect if the caller is already in the set, but a snapshot is still sent.
                m_subscribers[id].insert(c.persona);
                watched.push_back(id);
            } else {
                m_subscribers[id].erase(c.persona);
            }
        }
        Reply(c, f, txn, body);
        // Each persona newly watched is reported to the caller alone, marked initial=1, so the
        // client knows the present state without waiting for a change.
        for (int64_t id : watched)
            TellPresence(id, true, &c);
    } else {
        ReplyError(c, f, txn, kErrorUnknownTxn);
    }
}

namespace {

// The list types a persona keeps to itself: muting, blocking and the recent players need nobody's
// consent and tell nobody. Every other type (the friends) is mutual.
bool OneSidedList(const std::string& type)
{
    // The comparison is exact. A type not named here, an empty one included, is treated as mutual
    // and so needs consent to add.
    return type == "TessarMute" || type == "TessarBlock" || type == "TessarRecentPlayers";
}

// OnAssociations takes a stored message of this type as the sender's consent. Once that message is
// deleted, the consent is gone unless the sender already lists the other persona.
constexpr const char* kFriendRequestType = "invite/friend";

} // namespace

// Changes or reads the persona's lists. Changes are judged entry by entry, so one refused entry
// does not stop the rest, and the reply gives an outcome for each. Reading another persona's list
// is refused as a whole.
void NightrunService::OnAssociations(Connection& c, const Frame& f, const std::string& txn)
{
    if (c.persona == 0) {
        ReplyError(c, f, txn, kErrorNotLoggedIn);
        return;
    }
    const std::string type = f.Field("type").substr(0, 64);
    if (txn == "AddAssociations" || txn == "DeleteAssociations") {
        const bool add = txn == "AddAssociations";
        const bool mutual = !OneSidedList(type);
        const std::string list = add ? "addRequests" : "deleteRequests";
        const int n = Count(f, list + ".[]");
        std::string body = Line("type", Quoted(type)) + Line("result.[]", int64_t(n));
        for (int i = 0; i < n; ++i) {
            const std::string in = list + "." + std::to_string(i) + ".";
            const int64_t owner = ToInt(f.Field(in + "owner.id"));
            const int64_t member = ToInt(f.Field(in + "member.id"));
            // An unknown persona comes back with id 0, which fails the entry below.
            const PersonaRow m = m_store.PersonaById(member);
            // Only the logged-in persona's own list may change.
            bool ok = owner == c.persona && m.id != 0 && member != c.persona;
            // A mutual list takes a member only with its consent: the member asked first (its
            // friend request to the owner is still kept), or already lists the owner.
            if (ok && add && mutual && !m_store.HasAssociation(type, member, owner) &&
                !m_store.HasMessage(member, owner, kFriendRequestType)) {
                // Reached, for example, when persona 10 adds 20 while 20 neither lists 10 nor has
                // an "invite/friend" message to 10 on record.
                Log(c.personaName + " added " + m.name + " to " + type + " without a request from them; refused");
                ok = false;
            }
            // From here on ok holds the store's own result, which becomes the entry's outcome.
            // Deleting passes no consent test, so either side can end a mutual tie alone.
            if (ok)
                ok = add ? m_store.AddAssociation(type, owner, member) : m_store.DeleteAssociation(type, owner, member);
            // Both sides of a mutual list change together: the member lists the owner too.
            bool otherChanged = false;
            // The other side is changed only after the owner's side succeeded. Its result is kept
            // apart from ok: it decides whether the member is notified, not the outcome the caller
            // sees.
            if (ok && mutual)
                otherChanged = add ? m_store.AddAssociation(type, member, owner)
                                   : m_store.DeleteAssociation(type, member, owner);
            const std::string out = "result." + std::to_string(i) + ".";
            body += Line(out + "owner.id", owner) + out + "owner.type=1\n" + Line(out + "member.id", member) +
                    out + "member.type=1\n" + Line(out + "member.name", Quoted(m.name)) +
                    Line(out + "outcome", int64_t(ok ? 0 : kErrorBadCredentials));
            // The member is told of its own list's change: the owner came into it or left it.
            if (otherChanged)
                if (Connection* other = AccountConnectionOf(member))
                    Queue(*other, vornserver::Push("asso", "TXN=NotifyAssociationUpdate\n" + Line("type", Quoted(type)) +
                                                               Line("owner.id", member) + "owner.type=1\n" +
                                                               Line("member.id", owner) + "member.type=1\n" +
                                                               Line("member.name", Quoted(c.personaName)) +
                                                               "mutual=1\n" + Line("operation", add ? "add" : "del")));
        }
        Reply(c, f, txn, body);
    } else if (txn == "GetAssociations" || txn == "GetAssociationCount") {
        // Without an owner.id the caller's own list is meant, so the check below passes.
        const int64_t owner = f.HasField("owner.id") ? ToInt(f.Field("owner.id")) : c.persona;
        // A persona reads its own list only.
        if (owner != c.persona) {
            Log(c.personaName + " asked for the list of persona " + std::to_string(owner) + "; refused");
            ReplyError(c, f, txn, kErrorBadCredentials);
            return;
        }
        const auto friends = m_store.Associations(type, owner);
        if (txn == "GetAssociationCount") {
            // The count is the size of the same list GetAssociations would return, so the two
            // cannot disagree.
            Reply(c, f, txn, Line("type", Quoted(type)) + "maxListSize=100\n" + Line("count", int64_t(friends.size())));
            return;
        }
        std::string body = Line("type", Quoted(type)) + Line("owner.id", owner) + "owner.type=1\nmaxListSize=100\n" +
                           Line("members.[]", int64_t(friends.size()));
        for (size_t i = 0; i < friends.size(); ++i) {
            const std::string out = "members." + std::to_string(i) + ".";
            body += Line(out + "id", friends[i].id) + out + "type=1\n" + Line(out + "name", Quoted(friends[i].name));
        }
        Reply(c, f, txn, body);
    } else {
        ReplyError(c, f, txn, kErrorUnknownTxn);
    }
}

// A message is stored first and then pushed to the recipient if it is online; others find it later
// through GetMessages. Both routes give the same message id, so the recipient can delete by it
// either way.
void NightrunService::OnMessages(Connection& c, const Frame& f, const std::string& txn)
{
    if (c.persona == 0) {
        ReplyError(c, f, txn, kErrorNotLoggedIn);
        return;
    }
    if (txn == "SendMessage") {
        // The attachment lines go to the recipients as they came.
        std::string attachments;
        size_t at = 0;
        // Walks the body line by line. A last line without a newline ends at the body's end, and
        // the step past it then stops the loop: in a 17-character body "a", newline,
        // "attachments.x=1", the second line runs from 2 to 17 and at becomes 18.
        while (at < f.body.size()) {
            size_t end = f.body.find('\n', at);
            if (end == std::string::npos)
                end = f.body.size();
            // 12 is the length of "attachments."; when fewer characters remain, compare uses what
            // is there and finds no match.
            if (f.body.compare(at, 12, "attachments.") == 0)
                attachments += f.body.substr(at, end - at) + "\n";
            at = end + 1;
        }
        const std::string type = f.Field("messageType");
        const int n = Count(f, "to.[]");
        // Each recipient gets a message with its own id, but the reply has room for one: that of
        // the last message stored.
        int64_t lastId = 0;
        std::string status;
        int delivered = 0;
        for (int i = 0; i < n; ++i) {
            const int64_t to = ToInt(f.Field("to." + std::to_string(i)));
            if (m_store.PersonaById(to).id == 0)
                continue;
            const int64_t id = m_store.AddMessage(c.persona, to, type, attachments, int64_t(std::time(nullptr)));
            // An id of 0 means the store did not take the message, so it is neither counted nor
            // pushed.
            if (id == 0)
                continue;
            lastId = id;
            ++delivered;
            if (Connection* r = AccountConnectionOf(to))
                Queue(*r, vornserver::Push("xmsg", "TXN=AsyncMessageEvent\n" + Line("messageId", id) +
                                                       Line("messageType", Quoted(type)) +
                                                       Line("timeSent", Quoted(NowText())) +
                                                       Line("expiration", int64_t(2592000)) +
                                                       Line("from.id", c.persona) +
                                                       Line("from.name", Quoted(c.personaName)) + "to.[]=1\n" +
                                                       Line("to.0.id", to) + attachments));
        }
        {
            // The enclosing braces release the lock before the reply is queued.
            std::lock_guard<std::mutex> g(m_lock);
            m_counters.messages += uint64_t(delivered);
        }
        // Delivery to some recipients counts as success: with three named and one unknown,
        // status.[] is 2. The error is for a list in which nobody could be reached; an empty list
        // gets a normal reply with 0.
        if (delivered == 0 && n > 0)
            ReplyError(c, f, txn, kErrorBadCredentials);
        else
            Reply(c, f, txn, Line("messageId", lastId) + Line("status.[]", int64_t(delivered)));
    } else if (txn == "GetMessages") {
        const int64_t chunk = ToInt(f.Field("chunkSize"), 50);
        // A chunkSize of 0, below 0 or above 200 becomes 200, and a missing one has already become
        // 50. The limit is settled before the cast to int, so a huge value cannot wrap.
        const auto inbox = m_store.Inbox(c.persona, int(chunk <= 0 || chunk > 200 ? 200 : chunk));
        std::string body = "nextChunkFlag=0\n" + Line("messages.[]", int64_t(inbox.size()));
        for (size_t i = 0; i < inbox.size(); ++i) {
            const std::string out = "messages." + std::to_string(i) + ".";
            body += Line(out + "messageId", inbox[i].id) + Line(out + "messageType", Quoted(inbox[i].type)) +
                    Line(out + "from.id", inbox[i].sender) + Line(out + "from.name", Quoted(inbox[i].senderName)) +
                    Line(out + "timeSent", Quoted(DateText(inbox[i].sent))) + Line(out + "to.[]", 1) +
                    Line(out + "to.0.id", inbox[i].recipient) +
                    Line(out + "expiration", int64_t(2592000));
            // Each stored attachment line, under the message's own prefix.
            size_t at = 0;
            // Attachments were stored as whole lines, so each needs the prefix of its message:
            // "attachments.x=1" in the first message becomes "messages.0.attachments.x=1".
            const std::string& a = inbox[i].attachments;
            while (at < a.size()) {
                size_t end = a.find('\n', at);
                if (end == std::string::npos)
                    end = a.size();
                body += out + a.substr(at, end - at) + "\n";
                at = end + 1;
            }
        }
        Reply(c, f, txn, body);
    } else if (txn == "DeleteMessages" || txn == "PurgeMessages") {
        // A recipient deletes a message from its inbox; a purge also takes back one the persona
        // sent (a friend request withdrawn), and its recipient, when on, is told.
        const int n = Count(f, "messageIds.[]");
        for (int i = 0; i < n; ++i) {
            const int64_t id = ToInt(f.Field("messageIds." + std::to_string(i)));
            // The caller's inbox is tried first. A purge goes on to the sent messages only if the
            // id was not found there; a plain delete stops here in any case.
            if (m_store.DeleteMessage(c.persona, id) || txn != "PurgeMessages")
                continue;
            // DeleteSentMessage returns the persona the message was for, or 0 when there was
            // nothing to take back. An id that matches nothing is passed over silently, and the
            // reply stays the same.
            if (const int64_t recipient = m_store.DeleteSentMessage(c.persona, id); recipient != 0)
                if (Connection* r = AccountConnectionOf(recipient))
                    Queue(*r, vornserver::Push("xmsg", "TXN=AsyncPurgedEvent\nmessageIds.[]=1\n" +
                                                           Line("messageIds.0", id)));
        }
        Reply(c, f, txn, "");
    } else if (txn == "ModifySettings") {
        // Acknowledged only; no setting is stored.
        Reply(c, f, txn, "");
    } else {
        ReplyError(c, f, txn, kErrorUnknownTxn);
    }
}

namespace {

// The game's achievements, in its own order (the position is the game's index), all in its one
// group "default".
constexpr const char* kAchievementGroup = "default";
// GetAchievementDefinitions counts "pos" along this table, so inserting or reordering names would
// shift the positions that clients see. KnownAchievement checks against the same table.
constexpr const char* kAchievementNames[] = {
    "ACH_Qv_NATION", "ACH_COMMUNITY_DAY", "ACH_WON_ONLINE", "ACH_WON_8_ONLINE", "ACH_VIRUS_COPSNROBBERS",
    "ACH_WON_COPSNROBBERS", "ACH_FIRST_CAR", "ACH_CUST_FIRST_CAR", "ACH_TAKEDOWN1", "ACH_TAKEDOWN2",
    "ACH_TAKEDOWN3", "ACH_TAKEDOWN4", "ACH_TAKEDOWN5", "ACH_BOSS1", "ACH_BOSS2", "ACH_BOSS3", "ACH_BOSS4",
    "ACH_BOSS5", "ACH_ALL_HOT_CAR", "ACH_PHOTO", "ACH_ELITE1", "ACH_ELITE2", "ACH_ELITE3", "ACH_ELITE4",
    "ACH_ELITE5", "ACH_ELITE6", "ACH_ELITE7", "ACH_ELITE8", "ACH_PROSHOP1", "ACH_TUNINGSHOP", "ACH_ALL_HIGHWAY",
    "ACH_PURSUIT_HELI", "ACH_PURSUIT_DESTROY", "ACH_PURSUIT_ROADBLOCK", "ACH_PURSUIT_50", "ACH_FIFTH_CAR",
    "ACH_CITY_B", "ACH_CITY_C", "ACH_CAREER_DONE", "ACH_CAREER_DONE100", "ACH_ALL_GOONS",
    "ACH_PURSUIT_ROADBLOCK_TOTAL", "ACH_PURSUIT_CTS", "ACH_PURSUIT_SPIKE", "ACH_PURSUIT_5",
    "ACH_PURSUIT_DESTROY100", "ACH_ONLINE_119", "ACH_DOMINATE_25", "ACH_PURSUIT_SPIKE_TOTAL", "ACH_ONLINE_WON_25"};

// The match is exact, case included. It keeps names outside the table from being granted or
// revoked.
bool KnownAchievement(const std::string& name)
{
    for (const char* d : kAchievementNames)
        if (name == d)
            return true;
    return false;
}

} // namespace

// Gives code outside this namespace a copy in table order, since the table itself is local to this
// source.
std::vector<std::string> ServiceAchievementNames()
{
    return std::vector<std::string>(std::begin(kAchievementNames), std::end(kAchievementNames));
}

// Lists the definitions, reads the achievements of one or more personas, and changes those of the
// caller. Definitions come from the table above, held achievements from the store.
void NightrunService::OnAchievements(Connection& c, const Frame& f, const std::string& txn)
{
    if (c.persona == 0) {
        ReplyError(c, f, txn, kErrorNotLoggedIn);
        return;
    }
    if (txn == "GetAchievementGroupDefinitions") {
        Reply(c, f, txn, "nextChunkFlag=0\nachiGrpDefs.[]=1\n" + Line("achiGrpDefs.0.name", kAchievementGroup));
    } else if (txn == "GetAchievementDefinitions" || txn == "GetAchievementDefinitionsByGroup") {
        std::string body = "nextChunkFlag=0\n" + Line("achiDefs.[]", int64_t(std::size(kAchievementNames)));
        int i = 0;
        for (const char* name : kAchievementNames) {
            const std::string out = "achiDefs." + std::to_string(i) + ".";
            body += Line(out + "name", name) + Line(out + "groupName", kAchievementGroup) + Line(out + "pos", i);
            ++i;
        }
        Reply(c, f, txn, body);
    } else if (txn == "GetOwnerAchievements" || txn == "GetOwnerAchievementsByGroup") {
        std::vector<int64_t> owners;
        const int n = Count(f, "ownerIds.[]");
        for (int i = 0; i < n; ++i)
            owners.push_back(ToInt(f.Field("ownerIds." + std::to_string(i))));
        // With no ids given, the caller's own achievements are returned.
        if (owners.empty())
            owners.push_back(c.persona);
        // The entries are gathered first because their total, which stands ahead of them in the
        // reply, is not known until all owners are read. The index runs on across owners: after 3
        // records of the first, the second owner's start at achievements.3.
        std::string body;
        int count = 0;
        for (int64_t owner : owners)
            for (const ServiceStore::AchievementRow& a : m_store.Achievements(owner)) {
                const std::string out = "achievements." + std::to_string(count++) + ".";
                body += Line(out + "ownerId", owner) + Line(out + "name", a.name) + Line(out + "count", a.count) +
                        Line(out + "groupName", kAchievementGroup) + Line(out + "date", Quoted(DateText(a.date)));
            }
        Reply(c, f, txn, "nextChunkFlag=0\n" + Line("achievements.[]", int64_t(count)) + body);
    } else if (txn == "SetAchievements" || txn == "UnsetAchievements" || txn == "SynchAchievements") {
        // Only the logged-in persona's own achievements change, and only known ones.
        const int64_t owner = f.HasField("ownerId") ? ToInt(f.Field("ownerId")) : c.persona;
        if (owner != c.persona) {
            ReplyError(c, f, txn, kErrorBadCredentials);
            return;
        }
        const int n = Count(f, "names.[]");
        std::vector<std::string> changed;
        for (int i = 0; i < n; ++i) {
            const std::string name = f.Field("names." + std::to_string(i));
            // An unknown name is skipped without an error and is missing from the reply, so the
            // reply can hold fewer entries than the request named.
            if (!KnownAchievement(name))
                continue;
            // SetAchievements and SynchAchievements both end in a grant; only UnsetAchievements
            // revokes.
            if (txn == "UnsetAchievements")
                m_store.RevokeAchievement(owner, name);
            else
                m_store.GrantAchievement(owner, name, int64_t(std::time(nullptr)));
            changed.push_back(name);
        }
        // The owner's records of the names changed, as they stand now (a name taken back has count
        // 0): the client takes the counts and dates from them.
        const auto held = m_store.Achievements(owner);
        std::string body;
        int count = 0;
        for (const std::string& name : changed) {
            // Starts as a record with count 0 and the present time, which is what a revoked name
            // is reported with; a record still held replaces it.
            ServiceStore::AchievementRow row{name, 0, int64_t(std::time(nullptr))};
            for (const ServiceStore::AchievementRow& a : held)
                if (a.name == name)
                    row = a;
            const std::string out = "achievements." + std::to_string(count++) + ".";
            body += Line(out + "ownerId", owner) + Line(out + "name", row.name) + Line(out + "count", row.count) +
                    Line(out + "groupName", kAchievementGroup) + Line(out + "date", Quoted(DateText(row.date)));
        }
        Reply(c, f, txn, Line("achievements.[]", int64_t(count)) + body);
    } else if (txn == "GetAchievementHistories" || txn == "GetAchievementHistoriesByGroup") {
        // No history is kept, so the answer is a fixed empty list.
        Reply(c, f, txn, "nextChunkFlag=0\nhistories.[]=0\n");
    } else {
        ReplyError(c, f, txn, kErrorUnknownTxn);
    }
}

namespace {

// Writes four decimals, so 1.5 becomes "1.5000". snprintf ends the text within the 48 characters
// whatever the value.
std::string ValueText(double v)
{
    char text[48];
    std::snprintf(text, sizeof(text), "%.4f", v);
    return text;
}

double ToReal(const std::string& text)
{
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // Text without a leading number gives 0, as do infinity, NaN and numbers too large for a
    // double such as "1e999"; "12abc" gives 12. A NaN would compare false with everything and so
    // could not be ranked.
    return end != text.c_str() && std::isfinite(v) ? v : 0.0;
}

} // namespace

namespace {

// The game's update types: 0 sets the value, 1 posts a score (the better one is kept), 3 adds; 2 keeps
// the higher and 4 the lower whatever the key.
constexpr int kUpdateBest = 1;
constexpr int kUpdateHigher = 2;
constexpr int kUpdateLower = 4;

// The game's statistics whose lower value ranks first (a lap time, the shortest pursuit, ...): their
// keys are the name's hash in eight hexadecimal digits, "_" and a suffix.
bool LowerFirst(const std::string& key)
{
    static const char* const kLowFirst[] = {"VIRUS", "LEADERBOARD_EVENT_SCORE", "SHORTEST_PURSUIT",
                                            "BEST_ONLINE_WIN_STREAK", "BEST_RANKED_WIN_STREAK"};
    // The length is tested before key[8] is read; 9 is eight digits and the underscore.
    if (key.size() < 9 || key[8] != '_')
        return false;
    char prefix[9];
    for (const char* name : kLowFirst) {
        // %08X pads with zeros and uses capitals, so a hash of 1A2B is compared as "00001A2B"; a
        // key written in small letters does not match. The 9 characters of prefix hold the eight
        // digits and the terminator.
        std::snprintf(prefix, sizeof prefix, "%08X", bStringHash(name));
        if (key.compare(0, 8, prefix) == 0)
            return true;
    }
    return false;
}

} // namespace

// Statistics and leaderboards (all-time; the period fields are not told apart). Rank order 0 puts
// the highest value first, any other the lowest (times).
void NightrunService::OnRankings(Connection& c, const Frame& f, const std::string& txn)
{
    if (c.persona == 0) {
        ReplyError(c, f, txn, kErrorNotLoggedIn);
        return;
    }
    // Pairs each key with its direction, true meaning highest first. The cut to 63 characters is
    // the same one UpdateStats and the top lists make, so an overlong key still leads to the same
    // row.
    auto keysOf = [&](const Frame& request) {
        std::vector<std::pair<std::string, bool>> keys;
        const int n = Count(request, "keys.[]");
        for (int i = 0; i < n; ++i)
            keys.emplace_back(request.Field("keys." + std::to_string(i)).substr(0, 63),
                              ToInt(request.Field("rankOrders." + std::to_string(i))) == 0);
        return keys;
    };
    if (txn == "UpdateStats") {
        // Only the requesting persona's own statistics change.
        const int sets = Count(f, "u.[]");
        int refused = 0;
        for (int i = 0; i < sets; ++i) {
            const std::string prefix = "u." + std::to_string(i) + ".";
            const int64_t owner = f.HasField(prefix + "o") ? ToInt(f.Field(prefix + "o")) : c.persona;
            if (owner != c.persona) {
                // A set for another persona counts as one refusal, however many statistics it
                // holds, and none of them is looked at.
                ++refused;
                continue;
            }
            const int n = Count(f, prefix + "s.[]");
            for (int j = 0; j < n; ++j) {
                const std::string s = prefix + "s." + std::to_string(j) + ".";
                const std::string key = f.Field(s + "k").substr(0, 63);
                // A missing type becomes -1, which is none of the known types; a default of 0
                // would have meant "set the value".
                int updateType = int(ToInt(f.Field(s + "ut"), -1));
                // Type 1 does not say which direction is better, so it is turned into 4 or 2 here,
                // where the key is known. For a "VIRUS" key, a posted 70 does not replace a stored
                // 65; for a key outside the list it does.
                if (updateType == kUpdateBest)
                    updateType = LowerFirst(key) ? kUpdateLower : kUpdateHigher;
                if (key.empty() || !m_store.UpdateStat(owner, key, updateType,
                                                       ToReal(f.Field(s + "v")), f.Field(s + "t").substr(0, 255)))
                    ++refused;
            }
        }
        // One refusal turns the whole answer into an error, but the updates accepted before or
        // after it remain stored. With five statistics and one refused, four are saved.
        if (refused > 0)
            ReplyError(c, f, txn, kErrorBadCredentials);
        else
            Reply(c, f, txn, "");
    } else if (txn == "GetStats" || txn == "GetStatsForOwners") {
        std::vector<int64_t> owners;
        if (txn == "GetStats") {
            owners.push_back(f.HasField("owner") ? ToInt(f.Field("owner")) : c.persona);
        } else {
            const int n = Count(f, "owners.[]");
            for (int i = 0; i < n; ++i)
                owners.push_back(ToInt(f.Field("owners." + std::to_string(i) + ".ownerId")));
        }
        const auto keys = keysOf(f);
        std::string body = Line("stats.[]", int64_t(owners.size()));
        for (size_t i = 0; i < owners.size(); ++i) {
            const std::string out = "stats." + std::to_string(i) + ".";
            body += Line(out + "ownerId", owners[i]) + out + "ownerType=1\n";
            int found = 0;
            std::string entries;
            for (const auto& [key, descending] : keys) {
                // The direction affects only the rank, which this reply does not contain, so a
                // fixed true is passed and the requested order is ignored.
                const ServiceStore::StatRow r = m_store.Stat(owners[i], key, true);
                // Owner 0 marks a statistic the persona does not have. It is left out, and found
                // moves on only for those present, so the indexes have no gaps.
                if (r.owner == 0)
                    continue;
                const std::string e = out + "stats." + std::to_string(found++) + ".";
                entries += Line(e + "key", Quoted(key)) + Line(e + "value", ValueText(r.value)) +
                           Line(e + "text", Quoted(r.text));
            }
            // An owner without any of the statistics still gets an entry, with an inner count of
            // 0. The inner list repeats the name, as in stats.1.stats.0.key for the second owner's
            // first value.
            body += Line(out + "stats.[]", int64_t(found)) + entries;
        }
        Reply(c, f, txn, body);
    } else if (txn == "GetRankedStats" || txn == "GetRankedStatsForOwners") {
        const int64_t owner = f.HasField("owner") ? ToInt(f.Field("owner")) : c.persona;
        std::string body;
        int found = 0;
        for (const auto& [key, descending] : keysOf(f)) {
            // Here the direction matters: the same value ranks differently from the top than from
            // the bottom, and the rank is sent.
            const ServiceStore::StatRow r = m_store.Stat(owner, key, descending);
            if (r.owner == 0)
                continue;
            const std::string e = "stats." + std::to_string(found++) + ".";
            body += Line(e + "key", Quoted(key)) + Line(e + "value", ValueText(r.value)) +
                    Line(e + "text", Quoted(r.text)) + Line(e + "rank", r.rank) + Line(e + "owner", r.owner) +
                    Line(e + "name", Quoted(r.ownerName));
        }
        Reply(c, f, txn, Line("stats.[]", int64_t(found)) + body);
    } else if (txn == "GetTopN" || txn == "GetTopNAndMe" || txn == "GetTopNAndStats") {
        const std::string key = f.Field("key").substr(0, 63);
        const bool descending = ToInt(f.Field("rankOrder")) == 0;
        // Without minRank and maxRank the first ten places are returned.
        std::vector<ServiceStore::StatRow> rows =
            m_store.TopStats(key, descending, int(ToInt(f.Field("minRank"), 1)), int(ToInt(f.Field("maxRank"), 10)));
        // Adds the caller's own row after the others unless it is already among them or has no
        // value. A caller ranked 57th thus makes an eleventh row after the top ten, with its real
        // rank.
        if (txn == "GetTopNAndMe") {
            bool listed = false;
            for (const auto& r : rows)
                listed = listed || r.owner == c.persona;
            const ServiceStore::StatRow me = m_store.Stat(c.persona, key, descending);
            if (!listed && me.owner != 0)
                rows.push_back(me);
        }
        // Counted after the caller's row may have been added, so that stats.[] covers it too.
        std::string body = Line("stats.[]", int64_t(rows.size()));
        for (size_t i = 0; i < rows.size(); ++i) {
            const std::string e = "stats." + std::to_string(i) + ".";
            body += Line(e + "key", Quoted(key)) + Line(e + "value", ValueText(rows[i].value)) +
                    Line(e + "text", Quoted(rows[i].text)) + Line(e + "rank", rows[i].rank) +
                    Line(e + "owner", rows[i].owner) + Line(e + "name", Quoted(rows[i].ownerName));
        }
        Reply(c, f, txn, body);
    } else {
        ReplyError(c, f, txn, kErrorUnknownTxn);
    }
}

} // namespace nrservice
