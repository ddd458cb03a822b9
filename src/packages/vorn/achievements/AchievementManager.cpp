// The achievement manager: definition store, login chain, lists, batch requests, status changes
// and the offline progress blob.
#include "packages/vorn/achievements/AchievementManager.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "packages/vorn/base/Debug.h"
#include "packages/vorn/base/StringUtil.h"
#include "packages/vorn/base/TitleParameters.h"
#include "packages/vorn/packet/FieldPacket.h"
#include "packages/vorn/telemetry/TelemetryManager.h"
#include "packages/vorn/transport/Library.h"
#include "packages/vorn/transport/ServiceHubImpl.h"
#include "packages/vorn/users/UserManager.h"

namespace Vorn {
namespace {

constexpr uint32_t kAchi = TelemetryCode("ACHI");
// The manager that exists (one per hub), so a deferred call queued on the hub can tell whether it
// is still there.
AchievementManagerImpl* gLiveAchievementManager = nullptr;
// The longest attribute value the store keeps.
constexpr int kAttributeValueSize = 1024;

// Clears the whole field first and copies at most its size less one, so the result is terminated,
// a longer text is cut and a null text gives an empty name.
void CopyName(char (&field)[kAchievementNameSize], const char* text)
{
    std::memset(field, 0, sizeof(field));
    if (text != nullptr)
        std::memcpy(field, text, strnlen(text, sizeof(field) - 1));
}

// Adds every entry of the reply's map; keys already present keep their values.
void AddAttributes(AchievementAttributes& into, const AchievementAttributeView& view)
{
    // A view without a packet has no map to read, so the attributes stay as they are.
    if (view.Packet() == nullptr)
        return;
    const ListReader reader = view.Reader();
    AttributeCollection::Position position = reader.First();
    char key[ListReader::kKeySize + 1];
    char value[kAttributeValueSize];
    while (reader.Next(position, key, sizeof(key))) {
        if (into.find(std::string_view(key)) != into.end())
            continue;
        // Emptied for every key, so that a read that writes nothing cannot leave the previous
        // entry's text in the buffer.
        value[0] = 0;
        reader.GetString(key, value, sizeof(value));
        into.emplace(AchievementText(key), AchievementText(value));
    }
}

// Calls op on every listener with a list, an error and an error map. The error's type is left open
// so that callers can pass a plain 0 as well as MapError's result; the listener receives an
// int32_t either way.
template <class L, class A, class B, class C>
void NotifyThree(ListenerList& listeners, void (L::*op)(A*, int32_t, C*), A* a, B error, C* c)
{
    int32_t e = int32_t(error);
    listeners.ForEachWithThreeArgs<L>(op, a, e, c);
}

} // namespace

// One award or unset call that has not been reported yet: the achievements it names and the errors
// found for them. It travels as the object of the bound request and comes back to the reply
// handler as data. m_batches lists the open ones until FinishBatch frees them.
struct AchievementManagerImpl::BatchRequest {
    AchievementList list;
    AchievementErrorMap errors;
};

AchievementManagerImpl::AchievementManagerImpl(ServiceHubImpl* hub) : m_hub(hub)
{
    gLiveAchievementManager = this;
    // The result is kept because it decides two things later: whether the destructor has an entry
    // to remove, and whether Defer has to ask the hub for a call of its own.
    if (m_hub != nullptr)
        m_inIdleTable = m_hub->AddService(this);
    if (ConnMgr* cm = ConnMgr::Get())
        cm->AddComponent(this);
}

// Leaves the hub and the connection manager first, so that neither calls into a half-destroyed
// object, then empties the lists, cancels the requests and frees the batches. The hub pointer is
// cleared late because Transactor() needs it for the cancelling.
AchievementManagerImpl::~AchievementManagerImpl()
{
    // Another manager may have been constructed since and taken the pointer; it must stay
    // registered.
    if (gLiveAchievementManager == this)
        gLiveAchievementManager = nullptr;
    if (m_inIdleTable && m_hub != nullptr)
        m_hub->RemoveService(this);
    if (ConnMgr* cm = ConnMgr::Get())
        cm->RemoveComponent(this);
    m_ownerAchievements.Clear();
    m_ownerGroupProgress.Clear();
    m_groups.Clear();
    m_allAchievements.Clear();
    m_groupProgress.Clear();
    if (TransactorImpl* t = Transactor()) {
        t->CancelForObject(this);
        // The engine may outlive the manager: its status changes go nowhere from now on.
        t->RegisterHandler(&AchievementService::kTxns[AchievementService::kStatusChange], TxnFunctor(), nullptr);
    }
    while (!m_batches.empty()) {
        BatchRequest* b = m_batches.front();
        if (TransactorImpl* t = Transactor())
            t->CancelForObject(b);
        // If cancelling ran the batch's reply handler, that handler has already removed and freed
        // it. The batch is freed here just when it still heads the list, which avoids a second
        // delete and also keeps the loop moving.
        if (!m_batches.empty() && m_batches.front() == b)
            FinishBatch(b);
    }
    // Deferred failures are dropped without being delivered: some may be bound to batches that
    // were freed just above.
    m_deferred.clear();
    m_running.clear();
    std::strcpy(m_source.sourceType, "");
    m_source.sourceId = 0;
    m_hub = nullptr;
    m_lastServerError = 0;
    m_definitions.clear();
    m_displayNames.clear();
    m_awardDates.clear();
}

// ---- helpers the objects use ----

int32_t AchievementManagerImpl::MapError(int32_t raw)
{
    m_lastServerError = raw;
    switch (raw) {
    case 0: return 0;
    case -100: case -103: case -104: case -105: case -109: case 20: return -702;
    case -102: return -102;
    case 99: return -701;
    case 19001: return -721;
    case 19020: case 19021: case 19023: return -717;
    case 19042: return -709;
    case 19052: return -722;
    default: return raw;
    }
}

bool AchievementManagerImpl::LoggedIn() const { return Vorn::IsOnline(); }

// The local user's id, or 0 when there is no hub or it has no user manager.
int64_t AchievementManagerImpl::CurrentUserId() const
{
    const auto* users =
        m_hub != nullptr ? static_cast<const UserManager*>(m_hub->GetManager(ServiceHubImpl::kUserManager)) : nullptr;
    return users != nullptr ? users->GetLocalUserId() : 0;
}

// Can be null, so the callers test it each time instead of keeping it.
TransactorImpl* AchievementManagerImpl::Transactor() const
{
    return m_hub != nullptr ? m_hub->AccountTransactor() : nullptr;
}

AchievementService* AchievementManagerImpl::Service() const
{
    return m_hub != nullptr ? static_cast<AchievementService*>(m_hub->GetService(ServiceHubImpl::kAchievementSlot))
                            : nullptr;
}

// Sends a request whose answer goes to functor. Without a transactor or service the functor still
// gets an answer: a wrong-state failure that is queued, so the handler does not run in the middle
// of this call. Callers rely on the service test as well: when Service() is null they leave the
// packet unfilled, and here it is not sent.
void AchievementManagerImpl::SendBound(FieldPacket& request, const TxnFunctor& functor, void* object)
{
    TransactorImpl* t = Transactor();
    if (t == nullptr || Service() == nullptr) {
        Defer(object, functor, TransactorImpl::kErrorWrongState);
        return;
    }
    t->Nonblock(request, functor, object, kRequestTimeoutMs);
}

// Sends without asking for an answer; when the transactor or the service is absent the request is
// dropped and nobody is told.
void AchievementManagerImpl::SendOneway(FieldPacket& request)
{
    if (TransactorImpl* t = Transactor(); t != nullptr && Service() != nullptr)
        t->Oneway(request);
}

// Queues a failure for the next Idle. The object pointer is kept raw, so whoever destroys the
// object has to cancel its entries first.
void AchievementManagerImpl::Defer(void* object, const TxnFunctor& functor, int32_t code)
{
    // The hub is asked just when the queue goes from empty to one entry. With three failures
    // queued in a row, the first asks for the call and that single Idle delivers all three.
    m_deferred.push_back(DeferredFailure{object, functor, code});
    // Without an entry of the idle table (all taken) the hub's next idle delivers them.
    if (!m_inIdleTable && m_hub != nullptr && m_deferred.size() == 1) {
        AchievementManagerImpl* self = this;
        m_hub->QueueDeferredCall([self] {
            if (self == gLiveAchievementManager)
                self->Idle(0);
        });
    }
}

// Delivers a cancelled error at once to the waiting failures of one object. Both queues are
// searched because a handler started by Idle can cancel while the rest of m_running still waits.
void AchievementManagerImpl::CancelDeferred(void* object)
{
    for (auto* queue : {&m_running, &m_deferred}) {
        for (auto it = queue->begin(); it != queue->end();) {
            if (it->object != object) {
                ++it;
                continue;
            }
            // Copied and erased before the call, since the handler may itself queue, cancel or
            // free things. For the same reason the scan starts again from the front afterwards; it
            // ends because each matching entry is gone before its handler runs.
            const DeferredFailure f = *it;
            it = queue->erase(it);
            FieldPacket packet(256);
            packet.SetError(TransactorImpl::kErrorCancelled);
            f.functor.Invoke(&packet, f.object, 0);
            it = queue->begin();
        }
    }
}

// Covers both places a pending answer can be: sent through the transactor, or waiting here as a
// deferred failure. An object that is going away needs both.
void AchievementManagerImpl::CancelForObject(void* object)
{
    if (TransactorImpl* t = Transactor())
        t->CancelForObject(object);
    CancelDeferred(object);
}

void AchievementManagerImpl::Idle(uint32_t)
{
    // Failures queued while these run wait for the next idle.
    m_running.splice(m_running.end(), m_deferred);
    while (!m_running.empty()) {
        // Taken out before it is invoked, so a handler that calls CancelDeferred does not meet its
        // own entry again. The loop reads the front afresh each time, because handlers may remove
        // further entries.
        const DeferredFailure f = m_running.front();
        m_running.pop_front();
        // The packet carries nothing but the error: the reply handlers test Error() before they
        // read any record.
        FieldPacket packet(256);
        packet.SetError(f.code);
        f.functor.Invoke(&packet, f.object, 0);
    }
}

// ---- the store ----

const AchievementGroupDefinition* AchievementManagerImpl::FindGroupDefinition(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    const auto it = m_definitions.find(std::string_view(name));
    return it != m_definitions.end() ? &it->second : nullptr;
}

// Needs the right group as well as the name; a null or unknown one of either gives null.
const AchievementDefinition* AchievementManagerImpl::FindDefinition(const char* groupName, const char* name) const
{
    const AchievementGroupDefinition* g = FindGroupDefinition(groupName);
    if (g == nullptr || name == nullptr)
        return nullptr;
    const auto it = g->definitions.find(std::string_view(name));
    return it != g->definitions.end() ? &it->second : nullptr;
}

// The lookup is shared with the const version. Casting const away is allowed because this method
// is not const and so works on a store that may be changed.
AchievementDefinition* AchievementManagerImpl::MutableDefinition(const char* groupName, const char* name)
{
    return const_cast<AchievementDefinition*>(FindDefinition(groupName, name));
}

// For records that bring a name without a group. The groups are searched in the order of the
// store, so if two groups hold the same name, the first one is found.
const AchievementDefinition* AchievementManagerImpl::FindDefinitionByName(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    for (const auto& [key, g] : m_definitions) {
        const auto it = g.definitions.find(std::string_view(name));
        if (it != g.definitions.end())
            return &it->second;
    }
    return nullptr;
}

// Finds the group or creates an empty one under that name. The name must not be null, since it is
// turned into a string view untested.
AchievementGroupDefinition& AchievementManagerImpl::GroupFor(const char* name)
{
    auto it = m_definitions.find(std::string_view(name));
    if (it == m_definitions.end()) {
        it = m_definitions.emplace(AchievementText(name), AchievementGroupDefinition()).first;
        CopyName(it->second.name, name);
    }
    return it->second;
}

// Adds a definition, creating its group when needed. The group's kind follows the definition's
// position: 0 or higher makes it a progression, a negative one a plain group. If the name is
// already in the group, emplace keeps the stored definition, so changes have to go through
// UpdateDefinition.
void AchievementManagerImpl::InsertDefinition(const AchievementDefinition& d)
{
    AchievementGroupDefinition& g = GroupFor(d.groupName);
    g.isProgression = d.position >= 0 ? 1 : 0;
    g.definitions.emplace(AchievementText(d.name), d);
}

// Writes the changeable fields of d over the stored definition with the same group and name.
// Callers usually copy the stored one, change the copy and pass it here. The offline flag and the
// platform id are not copied, so they keep their stored values. An unknown definition is ignored,
// not added.
void AchievementManagerImpl::UpdateDefinition(const AchievementDefinition& d)
{
    AchievementDefinition* stored = MutableDefinition(d.groupName, d.name);
    // When d is the stored definition itself there is nothing to copy, and the memcpy below must
    // not get overlapping ranges.
    if (stored == nullptr || stored == &d)
        return;
    stored->attributes = d.attributes;
    std::memcpy(stored->groupName, d.groupName, sizeof(stored->groupName));
    stored->displayName = d.displayName;
    stored->position = d.position;
    stored->count = d.count;
    stored->date = d.date;
}

// Null when the group is unknown or no definition has this position.
const AchievementDefinition* AchievementManagerImpl::DefinitionAtPosition(const char* groupName,
                                                                          int32_t position) const
{
    const AchievementGroupDefinition* g = FindGroupDefinition(groupName);
    if (g == nullptr)
        return nullptr;
    for (const auto& [key, d] : g->definitions)
        if (d.position == position)
            return &d;
    return nullptr;
}

// The highest position with a count above 0, or -1 when nothing is earned or the group is unknown.
// Gaps do not matter: with positions 0 and 2 earned and 1 not, the result is 2.
int32_t AchievementManagerImpl::HighestEarnedPosition(const char* groupName) const
{
    const AchievementGroupDefinition* g = FindGroupDefinition(groupName);
    int32_t best = -1;
    if (g != nullptr)
        for (const auto& [key, d] : g->definitions)
            if (d.count > 0 && d.position > best)
                best = d.position;
    return best;
}

// Counts the definitions of the group, 0 for an unknown group.
int AchievementManagerImpl::GroupStepCount(const char* groupName) const
{
    const AchievementGroupDefinition* g = FindGroupDefinition(groupName);
    return g != nullptr ? int(g->definitions.size()) : 0;
}

// Copies the "display_name" attribute, cut to 31 characters, into m_displayNames and returns a
// pointer to that copy; without the attribute the copy is empty. Groups and definitions keep the
// bare pointer, so m_displayNames must not move its elements when it grows, and the pointers have
// to be replaced before it is cleared.
const char* AchievementManagerImpl::KeepDisplayName(const AchievementAttributes& attributes)
{
    const auto it = attributes.find(std::string_view("display_name"));
    char text[32] = {};
    if (it != attributes.end())
        std::snprintf(text, sizeof(text), "%s", it->second.c_str());
    m_displayNames.emplace_back(text);
    return m_displayNames.back().c_str();
}

// ---- lists ----

void AchievementManagerImpl::RebuildAllAchievements()
{
    m_allAchievements.Clear();
    const bool loggedIn = LoggedIn();
    // Logged out there is no user to own the list, so it gets an owner of 0, 0; FindAchievement
    // puts the user in after a login.
    const Owner owner = loggedIn ? CurrentUser() : Owner(0, 0);
    for (const auto& [gk, g] : m_definitions) {
        if (g.isProgression != 0)
            continue;
        for (const auto& [dk, d] : g.definitions) {
            Achievement& a = m_allAchievements.Emplace(this, d.groupName, d.name);
            a.SetCount(d.count);
            a.SetDate(d.date);
            a.SetOwner(owner);
        }
    }
}

// Lists the plain groups; the progressions are kept in m_groupProgress.
void AchievementManagerImpl::RebuildGroups()
{
    m_groups.Clear();
    for (const auto& [gk, g] : m_definitions)
        if (g.isProgression == 0)
            m_groups.Emplace(this, g.name);
}

// Lists the progressions with the current user's position in each. Logged out the list stays
// empty, because a position belongs to a user.
void AchievementManagerImpl::RebuildGroupProgress()
{
    m_groupProgress.Clear();
    if (!LoggedIn())
        return;
    for (const auto& [gk, g] : m_definitions) {
        if (g.isProgression == 0)
            continue;
        int32_t position = HighestEarnedPosition(g.name);
        // Valid positions run from 0 to the number of definitions less one. In a group of 3, a
        // highest position of 3 or more is treated as nothing reached.
        if (position >= int32_t(g.definitions.size()))
            position = -1;
        m_groupProgress.Emplace(this, g.name, CurrentUser(), position);
    }
}

// Writes the plain groups' names and then the progressions'. It reads the two lists and not the
// store, so both have to be rebuilt first. A group's flag puts it in at most one of them, so a
// capacity of m_definitions.size() is enough. The pointers come from the list items and last until
// the next rebuild.
int AchievementManagerImpl::GroupNames(const char** out, int capacity) const
{
    int n = 0;
    for (const AchievementGroup& g : m_groups.Items())
        if (n < capacity)
            out[n++] = g.GetName();
    for (const AchievementGroupProgress& g : m_groupProgress.Items())
        if (n < capacity)
            out[n++] = g.GetName();
    return n;
}

// ---- the game's interface ----

void AchievementManagerImpl::ResetLocalProgress()
{
    if (m_loadState == kReady)
        return;
    for (auto& [gk, g] : m_definitions)
        for (auto& [dk, d] : g.definitions) {
            d.position = -1;
            d.count = 0;
        }
}

// Size estimate for saving what the store holds now: a fixed amount per offline award plus the
// header, or 0 when there is no offline award and so nothing to save.
int AchievementManagerImpl::GetOfflineProgressSize() const
{
    int n = 0;
    for (const auto& [gk, g] : m_definitions)
        for (const auto& [dk, d] : g.definitions)
            n += d.offlineAwardable != 0 ? 1 : 0;
    return n > 0 ? kOfflineEntrySize * n + kOfflineHeaderSize : 0;
}

// Like GetOfflineProgressSize, but counted from the award table read in OnInit. An award that the
// table lists twice is counted twice here and once there.
int AchievementManagerImpl::GetMaxOfflineProgressSize() const
{
    return m_offlineAwardCount > 0 ? kOfflineEntrySize * m_offlineAwardCount + kOfflineHeaderSize : 0;
}

// Rebuilds on every call, so the list shows the current store, and group pointers from an earlier
// call are no longer valid.
AchievementGroupList* AchievementManagerImpl::GetGroups()
{
    RebuildGroups();
    return &m_groups;
}

AchievementGroup* AchievementManagerImpl::FindGroup(const char* name)
{
    if (name == nullptr || name[0] == 0)
        return nullptr;
    // Unlike GetGroups, this rebuilds just an empty list, so groups found earlier stay usable.
    if (m_groups.Empty())
        RebuildGroups();
    return m_groups.FindByName(name);
}

// Looks in the current list and, on a miss, rebuilds it once, as the definition may have arrived
// since it was built. A miss therefore invalidates achievement pointers handed out before, even
// when the name turns out to be unknown.
Achievement* AchievementManagerImpl::FindAchievement(const char* name)
{
    if (name == nullptr || name[0] == 0)
        return nullptr;
    Achievement* a = m_allAchievements.Empty() ? nullptr : m_allAchievements.FindByName(name);
    if (a == nullptr) {
        RebuildAllAchievements();
        a = m_allAchievements.FindByName(name);
    }
    // The list may date from before the login, when its entries had no user as owner.
    if (a != nullptr && LoggedIn())
        a->SetOwner(CurrentUser());
    return a;
}

// Null when logged out. The list is built on first use and then kept, so later positions come from
// SetPosition calls or a rebuild.
AchievementGroupProgressList* AchievementManagerImpl::GetGroupProgressList()
{
    if (!LoggedIn())
        return nullptr;
    if (m_groupProgress.Empty())
        RebuildGroupProgress();
    return &m_groupProgress;
}

AchievementGroupProgress* AchievementManagerImpl::FindGroupProgress(const char* groupName)
{
    if (groupName == nullptr || groupName[0] == 0 || !LoggedIn())
        return nullptr;
    if (m_groupProgress.Empty())
        RebuildGroupProgress();
    return m_groupProgress.FindByName(groupName);
}

// Asks for the achievements that the owners have in the given groups; the answer fills
// m_ownerAchievements and then the listeners are told. The old results go at once, whatever the
// outcome. When logged out the listeners hear -707 before this method returns.
void AchievementManagerImpl::RequestOwnerAchievementsByGroup(const Owner* owners, int ownerCount,
                                                             const char* const* groupNames, int groupCount)
{
    m_ownerAchievements.Clear();
    if (!LoggedIn()) {
        const int32_t e = MapError(-707);
        m_listeners.ForEachWithArg<AchievementManagerListener>(&AchievementManagerListener::OnOwnerAchievementsLoaded,
                                                                e);
        return;
    }
    FieldPacket p;
    if (AchievementService* s = Service())
        s->EncodeGetOwnerAchievementsByGroup(p, owners, ownerCount, groupNames, groupCount, 0);
    SendBound(p,
              TxnFunctor::Bind<AchievementManagerImpl, &AchievementManagerImpl::OnOwnerAchievementsByGroupReply>(this),
              this);
}

// Works as the request by group does, but names single achievements. The records of this reply are
// read without a group, so the store has to know a name for it to be listed.
void AchievementManagerImpl::RequestOwnerAchievements(const Owner* owners, int ownerCount, const char* const* names,
                                                      int nameCount)
{
    m_ownerAchievements.Clear();
    if (!LoggedIn()) {
        const int32_t e = MapError(-707);
        m_listeners.ForEachWithArg<AchievementManagerListener>(&AchievementManagerListener::OnOwnerAchievementsLoaded,
                                                                e);
        return;
    }
    FieldPacket p;
    if (AchievementService* s = Service())
        s->EncodeGetOwnerAchievements(p, owners, ownerCount, names, nameCount, 0);
    SendBound(p, TxnFunctor::Bind<AchievementManagerImpl, &AchievementManagerImpl::OnOwnerAchievementsReply>(this),
              this);
}

void AchievementManagerImpl::ReadOwnerAchievements(FieldPacket& reply, bool byGroup)
{
    AchievementReader reader(reply);
    for (;;) {
        // Declared inside the loop, so each record starts from its defaults and keeps nothing of
        // the one before.
        OwnerAchievementRecord r;
        if (!(byGroup ? reader.NextOwnerAchievementByGroup(r) : reader.NextOwnerAchievement(r)))
            break;
        const char* group = r.groupName;
        if (!byGroup) {
            // The group is looked up by name; without a definition there is no group to file the
            // achievement under, and the record is skipped.
            const AchievementDefinition* d = FindDefinitionByName(r.name);
            if (d == nullptr)
                continue;
            group = d->groupName;
        }
        Achievement& a = m_ownerAchievements.Emplace(this, group, r.name);
        a.SetOwner(Owner(r.ownerId, Owner::kTypeUser));
        a.SetCount(r.count);
        a.SetDate(r.date);
    }
    // Reached after a successful reply only: the event marks that it left the list empty.
    if (m_ownerAchievements.Empty())
        SendTelemetry(kAchi, TelemetryCode("EVNZ"), nullptr);
}

// A null reply counts as cancelled. The records are read before the listeners run, so the list is
// filled when they are told; on an error they are told as well, with the mapped code.
void AchievementManagerImpl::OnOwnerAchievementsReply(FieldPacket* reply, void*, int)
{
    const int32_t raw = reply != nullptr ? reply->Error() : TransactorImpl::kErrorCancelled;
    if (raw == 0)
        ReadOwnerAchievements(*reply, false);
    const int32_t e = MapError(raw);
    m_listeners.ForEachWithArg<AchievementManagerListener>(&AchievementManagerListener::OnOwnerAchievementsLoaded, e);
}

void AchievementManagerImpl::OnOwnerAchievementsByGroupReply(FieldPacket* reply, void*, int)
{
    const int32_t raw = reply != nullptr ? reply->Error() : TransactorImpl::kErrorCancelled;
    if (raw == 0)
        ReadOwnerAchievements(*reply, true);
    const int32_t e = MapError(raw);
    m_listeners.ForEachWithArg<AchievementManagerListener>(&AchievementManagerListener::OnOwnerAchievementsLoaded, e);
}

// Sends the same request as RequestOwnerAchievementsByGroup. The difference is the handler, which
// folds the records into one position per group and owner.
void AchievementManagerImpl::RequestOwnerGroupProgress(const Owner* owners, int ownerCount,
                                                       const char* const* groupNames, int groupCount)
{
    m_ownerGroupProgress.Clear();
    if (!LoggedIn()) {
        const int32_t e = MapError(-707);
        m_listeners.ForEachWithArg<AchievementManagerListener>(
            &AchievementManagerListener::OnOwnerGroupProgressLoaded, e);
        return;
    }
    FieldPacket p;
    if (AchievementService* s = Service())
        s->EncodeGetOwnerAchievementsByGroup(p, owners, ownerCount, groupNames, groupCount, 0);
    SendBound(p, TxnFunctor::Bind<AchievementManagerImpl, &AchievementManagerImpl::OnOwnerGroupProgressReply>(this),
              this);
}

void AchievementManagerImpl::OnOwnerGroupProgressReply(FieldPacket* reply, void*, int)
{
    const int32_t raw = reply != nullptr ? reply->Error() : TransactorImpl::kErrorCancelled;
    if (raw == 0) {
        AchievementReader reader(*reply);
        OwnerAchievementRecord r;
        while (reader.NextOwnerAchievementByGroup(r)) {
            const AchievementDefinition* d = FindDefinition(r.groupName, r.name);
            if (d != nullptr) {
                const int steps = GroupStepCount(r.groupName);
                // Records may come in any order. For one owner, positions 0, 2 and 1 create an
                // entry at 0, raise it to 2 and leave it there.
                AchievementGroupProgress* p = m_ownerGroupProgress.FindByNameAndOwner(r.groupName, r.ownerId);
                if (p != nullptr) {
                    if (p->GetPosition() < d->position)
                        p->SetPosition(d->position);
                } else {
                    // The first record of a group and owner sets the starting position. In a group
                    // of 3 a position of 2 is taken as it is, while 3 or -1 becomes -1.
                    const int32_t position = d->position >= 0 && d->position < steps ? d->position : -1;
                    m_ownerGroupProgress.Emplace(this, r.groupName, Owner(r.ownerId, Owner::kTypeUser), position);
                }
            }
            // The reader fills the same record again, so it goes back to its defaults first.
            r = OwnerAchievementRecord();
        }
    }
    const int32_t e = MapError(raw);
    m_listeners.ForEachWithArg<AchievementManagerListener>(&AchievementManagerListener::OnOwnerGroupProgressLoaded,
                                                            e);
}

// Creates a batch with an entry for each name the store knows. Unknown names are left out here,
// although the request sent to the server still carries the full list. A null owner becomes 0, 0,
// and a null name list gives an empty batch. The batch stays in m_batches until FinishBatch.
AchievementManagerImpl::BatchRequest* AchievementManagerImpl::MakeBatch(const Owner* owner, const char* const* names,
                                                                        int count)
{
    BatchRequest* b = VornNew<BatchRequest>();
    if (b == nullptr)
        return nullptr;
    for (int i = 0; names != nullptr && i < count; ++i) {
        const AchievementDefinition* d = FindDefinitionByName(names[i]);
        if (d == nullptr)
            continue;
        Achievement& a = b->list.Emplace(this, d->groupName, d->name);
        a.SetOwner(owner != nullptr ? *owner : Owner(0, 0));
    }
    m_batches.push_back(b);
    return b;
}

// Ends a batch and frees its list and error map. Listeners have been given pointers to both, so
// this must come after the notification, and b must not be used again.
void AchievementManagerImpl::FinishBatch(BatchRequest* b)
{
    m_batches.remove(b);
    VornDelete(b);
}

// Awards in two parts. Offline awards are marked in the store straight away, logged in or not.
// Then, if logged in, the whole list goes to the server and OnAwardReply reports the result;
// otherwise the result is reported before this method returns, and OnOnline sends the earned
// offline awards at the next login.
void AchievementManagerImpl::AwardAchievements(const Owner* owner, const char* const* names, int count)
{
    BatchRequest* b = MakeBatch(owner, names, count);
    if (b == nullptr)
        return;
    for (Achievement& a : b->list.Items()) {
        const AchievementDefinition* stored = FindDefinition(a.GetGroupName(), a.GetName());
        if (stored == nullptr || stored->offlineAwardable == 0)
            continue;
        // An offline award can be earned once: a count of 0 becomes 1, and any other count stays
        // as it is and gives that achievement the error -712.
        if (stored->count != 0) {
            b->errors.SetError(&a, -712);
        } else {
            AchievementDefinition d = *stored;
            d.count = 1;
            UpdateDefinition(d);
        }
    }
    if (LoggedIn()) {
        FieldPacket p;
        if (AchievementService* s = Service())
            s->EncodeSetAchievements(p, owner, names, count, &m_source);
        // From here the batch belongs to the reply handler, which frees it, so it is not touched
        // again after this call.
        SendBound(p, TxnFunctor::Bind<AchievementManagerImpl, &AchievementManagerImpl::OnAwardReply>(this), b);
        return;
    }
    SendTelemetry(kAchi, TelemetryCode("EVNG"), nullptr);
    m_lastServerError = 0;
    NotifyThree(m_listeners, &AchievementManagerListener::OnAchievementsAwarded, &b->list, 0, &b->errors);
    FinishBatch(b);
}

// Reports an award request. On success it collects the errors for single achievements, takes over
// the server's counts and dates and brings the store up to date; on failure the listeners get the
// untouched list. Both ways end by freeing the batch.
void AchievementManagerImpl::OnAwardReply(FieldPacket* reply, void* data, int)
{
    auto* b = static_cast<BatchRequest*>(data);
    const int32_t raw = reply != nullptr ? reply->Error() : TransactorImpl::kErrorCancelled;
    if (raw != 0) {
        NotifyThree(m_listeners, &AchievementManagerListener::OnAchievementsAwarded, &b->list,
                    MapError(raw == 19020 ? -710 : raw), &b->errors);
        FinishBatch(b);
        return;
    }
    AchievementExceptionReader exceptions(*reply);
    char name[32];
    int32_t code = 0;
    // The request may have succeeded as a whole while single names were refused; names that are
    // not in the batch are ignored.
    while (exceptions.NextException(name, sizeof(name), &code))
        if (Achievement* a = b->list.FindByName(name))
            b->errors.SetError(a, code);
    AchievementReader reader(*reply);
    OwnerAchievementRecord r;
    while (reader.NextOwnerAchievement(r)) {
        if (Achievement* a = b->list.FindByName(r.name)) {
            a->SetCount(r.count);
            a->SetDate(r.date);
            const AchievementDefinition* stored = FindDefinition(a->GetGroupName(), a->GetName());
            const Owner* o = a->GetOwner();
            // The store tracks the local user alone, so awards to other owners do not count.
            // Offline awards are left out because AwardAchievements has already set them to 1; any
            // other award goes up by one, say from 2 to 3.
            if (stored != nullptr && stored->offlineAwardable == 0 && o->type == Owner::kTypeUser &&
                o->id == CurrentUserId()) {
                AchievementDefinition d = *stored;
                ++d.count;
                UpdateDefinition(d);
            }
        }
        r = OwnerAchievementRecord();
    }
    SendTelemetry(kAchi, TelemetryCode("EVNG"), nullptr);
    // MapError(0) returns 0 and also clears m_lastServerError.
    NotifyThree(m_listeners, &AchievementManagerListener::OnAchievementsAwarded, &b->list, MapError(0), &b->errors);
    FinishBatch(b);
}

// Takes achievements back, which needs the server: nothing is changed locally, and when logged out
// the listeners hear -707 before this method returns.
void AchievementManagerImpl::UnsetAchievements(const Owner* owner, const char* const* names, int count)
{
    BatchRequest* b = MakeBatch(owner, names, count);
    if (b == nullptr)
        return;
    if (LoggedIn()) {
        FieldPacket p;
        if (AchievementService* s = Service())
            s->EncodeUnsetAchievements(p, owner, names, count, &m_source);
        SendBound(p, TxnFunctor::Bind<AchievementManagerImpl, &AchievementManagerImpl::OnUnsetReply>(this), b);
        return;
    }
    m_lastServerError = -707;
    NotifyThree(m_listeners, &AchievementManagerListener::OnAchievementsUnset, &b->list, -707, &b->errors);
    FinishBatch(b);
}

void AchievementManagerImpl::OnUnsetReply(FieldPacket* reply, void* data, int)
{
    auto* b = static_cast<BatchRequest*>(data);
    const int32_t raw = reply != nullptr ? reply->Error() : TransactorImpl::kErrorCancelled;
    if (raw != 0) {
        NotifyThree(m_listeners, &AchievementManagerListener::OnAchievementsUnset, &b->list,
                    MapError(raw == 19021 ? -711 : raw), &b->errors);
        FinishBatch(b);
        return;
    }
    AchievementExceptionReader exceptions(*reply);
    char name[32];
    int32_t code = 0;
    while (exceptions.NextException(name, sizeof(name), &code))
        if (Achievement* a = b->list.FindByName(name))
            b->errors.SetError(a, code);
    AchievementReader reader(*reply);
    OwnerAchievementRecord r;
    while (reader.NextOwnerAchievement(r)) {
        // Just the batch's copy gets the new count. The store's counts for revoked achievements
        // are changed in OnStatusChange.
        if (Achievement* a = b->list.FindByName(r.name))
            a->SetCount(r.count);
        r = OwnerAchievementRecord();
    }
    SendTelemetry(kAchi, TelemetryCode("EVNR"), nullptr);
    NotifyThree(m_listeners, &AchievementManagerListener::OnAchievementsUnset, &b->list, MapError(0), &b->errors);
    FinishBatch(b);
}

// Asks the server to evaluate achievements and expects no answer, so neither success nor failure
// is reported; logged out the call does nothing.
void AchievementManagerImpl::EvaluateAchievements(const Owner* owner, const char* const* names, int count)
{
    if (!LoggedIn())
        return;
    FieldPacket p;
    if (AchievementService* s = Service())
        s->EncodeEvalAchievements(p, owner, names, count);
    SendOneway(p);
}

// The same for whole groups.
void AchievementManagerImpl::EvaluateGroups(const Owner* owner, const char* const* groupNames, int count)
{
    if (!LoggedIn())
        return;
    FieldPacket p;
    if (AchievementService* s = Service())
        s->EncodeEvalAchievementsByGroup(p, owner, groupNames, count);
    SendOneway(p);
}

// ---- start, login, logout ----

void AchievementManagerImpl::OnInit()
{
    std::snprintf(m_source.sourceType, sizeof(m_source.sourceType), "%s", "gclient");
    const AchievementManagerParameters* params =
        TitleParameters::Exists() ? &TitleParameters::Instance()->GetAchievementManagerParameters() : nullptr;
    const OfflineAward* awards = params != nullptr ? params->GetOfflineAwards() : nullptr;
    const int count = awards != nullptr ? params->GetOfflineAwardCount() : 0;
    // Set before the entries are checked, so the maximum progress size covers the whole table even
    // when loading stops early.
    m_offlineAwardCount = count;
    m_platformIdCount = 0;
    for (int i = 0; i < count; ++i) {
        const OfflineAward& award = awards[i];
        // The entry's texts fill their 32 characters without a terminator when they are that long.
        char id[kAchievementNameSize] = {}, group[kAchievementNameSize] = {};
        std::memcpy(id, award.awardId, sizeof(award.awardId));
        std::memcpy(group, award.groupName, sizeof(award.groupName));
        if (id[0] == 0) {
            m_lastServerError = m_loadError = -720;
            m_loadState = kFailed;
            Logf("AchievementManager: offline award %d has no id.\n", i);
            return;
        }
        AchievementDefinition d;
        CopyName(d.name, id);
        d.offlineAwardable = 1;
        // The group is required because it is half of the key under which the store and the saved
        // progress find an award.
        if (group[0] == 0) {
            m_loadError = MapError(-720);
            m_loadState = kFailed;
            Logf("AchievementManager: offline award \"%s\" has no group.\n", id);
            return;
        }
        CopyName(d.groupName, group);
        d.platformId = award.xbox360Id;
        if (award.xbox360Id > 0)
            ++m_platformIdCount;
        InsertDefinition(d);
    }
    // Offline awards are usable from here on. The state becomes kReady once the login chain
    // started by OnOnline has finished.
    m_loadState = kOfflineLoaded;
}

// Ends the login chain at the step that failed. What earlier steps have put into the store remains
// there.
void AchievementManagerImpl::FailLoad(int32_t raw)
{
    m_loadError = MapError(raw);
    m_loadState = kFailed;
}

// Starts the login chain: send the offline awards earned so far, get the groups, get their
// definitions, get the user's achievements. Each reply handler sends the next request, and an
// error in any of them ends the chain through FailLoad. The handler for status changes is
// registered first, so it is in place while the chain runs.
void AchievementManagerImpl::OnOnline()
{
    if (TransactorImpl* t = Transactor())
        t->RegisterHandler(&AchievementService::kTxns[AchievementService::kStatusChange],
                           TxnFunctor::Bind<AchievementManagerImpl, &AchievementManagerImpl::OnStatusChange>(this),
                           this);
    int collected = 0;
    for (const auto& [gk, g] : m_definitions)
        for (const auto& [dk, d] : g.definitions)
            collected += d.offlineAwardable != 0 && d.count > 0 ? 1 : 0;
    // With nothing earned offline there is nothing to send, and the chain starts at its second
    // step.
    if (collected == 0) {
        SendGroupDefinitions();
        return;
    }
    // The names sent below are taken from this list, so it must match the store and must not be
    // rebuilt while they are in use.
    RebuildAllAchievements();
    auto** names = static_cast<const char**>(Allocator::Alloc(sizeof(const char*) * size_t(collected)));
    if (names == nullptr) {
        FailLoad(TransactorImpl::kErrorRequestError);
        return;
    }
    int n = 0;
    for (const auto& [gk, g] : m_definitions)
        for (const auto& [dk, d] : g.definitions)
            if (d.offlineAwardable != 0 && d.count > 0 && n < collected)
                if (Achievement* a = m_allAchievements.FindByName(d.name))
                    names[n++] = a->GetName();
    FieldPacket p;
    const Owner me = CurrentUser();
    if (AchievementService* s = Service())
        s->EncodeSynchAchievements(p, &me, names, n);
    SendBound(p, TxnFunctor::Bind<AchievementManagerImpl, &AchievementManagerImpl::OnSynchReply>(this), this);
    Allocator::Free(names);
}

// The definitions and the user's counts are requested after the server has accepted the offline
// awards, because the counts that come back later replace the local ones.
void AchievementManagerImpl::OnSynchReply(FieldPacket* reply, void*, int)
{
    const int32_t raw = reply != nullptr ? reply->Error() : TransactorImpl::kErrorCancelled;
    if (raw != 0) {
        FailLoad(raw);
        return;
    }
    SendGroupDefinitions();
}

void AchievementManagerImpl::SendGroupDefinitions()
{
    FieldPacket p;
    if (AchievementService* s = Service())
        s->EncodeGetAchievementGroupDefinitions(p, nullptr, 0, 0);
    SendBound(p, TxnFunctor::Bind<AchievementManagerImpl, &AchievementManagerImpl::OnGroupDefinitionsReply>(this),
              this);
}

// Merges the server's groups into the store and asks for their definitions. A group that the
// offline awards created is kept and gains the attributes and display name.
void AchievementManagerImpl::OnGroupDefinitionsReply(FieldPacket* reply, void*, int)
{
    const int32_t raw = reply != nullptr ? reply->Error() : TransactorImpl::kErrorCancelled;
    if (raw != 0) {
        FailLoad(raw);
        return;
    }
    AchievementReader reader(*reply);
    AchievementGroupDefinitionRecord r;
    while (reader.NextGroupDefinition(r)) {
        AchievementGroupDefinition& g = GroupFor(r.name);
        CopyName(g.name, r.name);
        AddAttributes(g.attributes, r.attributes);
        g.displayName = KeepDisplayName(g.attributes);
        r = AchievementGroupDefinitionRecord();
    }
    // Both lists are rebuilt before GroupNames reads them, otherwise new groups would be missing
    // from the next request.
    RebuildGroups();
    RebuildGroupProgress();
    const int capacity = int(m_definitions.size());
    // Room for at least one pointer, so an empty store does not ask for zero bytes and a null
    // result means that the allocation failed. In that case no names are sent.
    auto** names = static_cast<const char**>(Allocator::Alloc(sizeof(const char*) * size_t(capacity > 0 ? capacity : 1)));
    // Only names that exist are sent, so the count never runs past them.
    const int n = names != nullptr ? GroupNames(names, capacity) : 0;
    FieldPacket p;
    if (AchievementService* s = Service())
        s->EncodeGetAchievementDefinitionsByGroup(p, names, n, 0);
    Allocator::Free(names);
    SendBound(p, TxnFunctor::Bind<AchievementManagerImpl, &AchievementManagerImpl::OnDefinitionsReply>(this), this);
}

// Merges the server's definitions and then asks for the local user's own achievements in all the
// groups.
void AchievementManagerImpl::OnDefinitionsReply(FieldPacket* reply, void*, int)
{
    const int32_t raw = reply != nullptr ? reply->Error() : TransactorImpl::kErrorCancelled;
    if (raw != 0) {
        FailLoad(raw);
        return;
    }
    AchievementReader reader(*reply);
    AchievementDefinitionRecord r;
    while (reader.NextDefinition(r)) {
        const AchievementDefinition* stored = FindDefinition(r.groupName, r.name);
        // Starting from the stored definition keeps the count of an offline award; a fresh one
        // would have UpdateDefinition overwrite it with the default.
        AchievementDefinition d = stored != nullptr ? *stored : AchievementDefinition();
        CopyName(d.name, r.name);
        CopyName(d.groupName, r.groupName);
        d.position = r.position;
        AddAttributes(d.attributes, r.attributes);
        d.displayName = KeepDisplayName(d.attributes);
        if (stored != nullptr)
            UpdateDefinition(d);
        else
            InsertDefinition(d);
        r = AchievementDefinitionRecord();
    }
    // Needed a second time: inserting a definition can turn its group into a progression, which
    // moves it from one list to the other.
    RebuildGroups();
    RebuildGroupProgress();
    const int capacity = int(m_definitions.size());
    auto** names = static_cast<const char**>(Allocator::Alloc(sizeof(const char*) * size_t(capacity > 0 ? capacity : 1)));
    const int n = names != nullptr ? GroupNames(names, capacity) : 0;
    FieldPacket p;
    const Owner me = CurrentUser();
    if (AchievementService* s = Service())
        s->EncodeGetOwnerAchievementsByGroup(p, &me, 1, names, n, 0);
    Allocator::Free(names);
    SendBound(p, TxnFunctor::Bind<AchievementManagerImpl, &AchievementManagerImpl::OnUserAchievementsReply>(this),
              this);
}

// Last step of the login chain: the server's counts and dates replace those in the store.
// Achievements that the reply does not mention keep their values.
void AchievementManagerImpl::OnUserAchievementsReply(FieldPacket* reply, void*, int)
{
    const int32_t raw = reply != nullptr ? reply->Error() : TransactorImpl::kErrorCancelled;
    if (raw != 0) {
        FailLoad(raw);
        return;
    }
    AchievementReader reader(*reply);
    OwnerAchievementRecord r;
    while (reader.NextOwnerAchievementByGroup(r)) {
        const AchievementDefinition* stored = FindDefinitionByName(r.name);
        if (stored != nullptr) {
            m_awardDates.push_back(r.date);
            AchievementDefinition d = *stored;
            d.count = r.count;
            d.date = m_awardDates.back();
            UpdateDefinition(d);
        }
        r = OwnerAchievementRecord();
    }
    // From now on the server's data counts, and offline progress can be neither reset nor loaded
    // until the connection is lost.
    m_loadState = kReady;
}

// Takes the manager back to its state before the login: lists emptied, own requests cancelled,
// server definitions removed. Offline awards stay with their counts, so those earned can be sent
// at the next login. Batches are bound to themselves and not to the manager, so the cancelling
// here does not reach them.
void AchievementManagerImpl::OnDisconnected()
{
    m_ownerAchievements.Clear();
    m_ownerGroupProgress.Clear();
    m_groups.Clear();
    m_allAchievements.Clear();
    m_groupProgress.Clear();
    if (TransactorImpl* t = Transactor())
        t->CancelForObject(this);
    CancelDeferred(this);
    for (auto git = m_definitions.begin(); git != m_definitions.end();) {
        auto& defs = git->second.definitions;
        for (auto it = defs.begin(); it != defs.end();) {
            if (it->second.offlineAwardable == 0) {
                it = defs.erase(it);
            } else {
                // The display names go below.
                it->second.displayName = "";
                ++it;
            }
        }
        git->second.displayName = "";
        // A group is dropped once its last definition is gone; erase gives the next one, so the
        // iterator stays valid.
        git = defs.empty() ? m_definitions.erase(git) : std::next(git);
    }
    m_displayNames.clear();
    m_awardDates.clear();
    // Set last, because a cancelled step of the login chain ends in FailLoad and would leave the
    // state at kFailed.
    m_loadState = kOfflineLoaded;
}

// ---- server status changes ----

void AchievementManagerImpl::OnStatusChange(FieldPacket* packet, void*, int)
{
    if (packet == nullptr || packet->Error() != 0)
        return;
    AchievementList awarded, unset;
    AchievementGroupProgressList advanced, regressed;
    AchievementErrorMap achievementErrors, groupErrors;
    AchievementChangeReader reader(*packet);
    AchievementChangeRecord change;
    while (reader.NextChange(change)) {
        // Copied and reset at the top, so that the next read starts from defaults on every path,
        // including the early continues below.
        const AchievementChangeRecord c = change;
        change = AchievementChangeRecord();
        const AchievementDefinition* stored = FindDefinitionByName(c.name);
        if (stored == nullptr)
            continue;
        // Type 1 awards, types 3 and 4 revoke; any other type is skipped.
        const bool isAward = c.typeId == 1;
        const bool isRevoke = c.typeId == 3 || c.typeId == 4;
        if (!isAward && !isRevoke)
            continue;
        AchievementDefinition d = *stored;
        // A negative position marks an achievement on its own, which has a count. The rest are
        // steps of a progression and move the group's position instead.
        if (d.position < 0) {
            Achievement* a = FindAchievement(c.name);
            if (a == nullptr)
                continue;
            if (isAward) {
                // Offline awards can be earned once, so their count is set to 1 and repeated
                // awards do not raise it. Others go up by one: 2 becomes 3.
                const int32_t newCount = d.offlineAwardable != 0 ? 1 : a->StoredCount() + 1;
                awarded.Append(*a);
                d.count = newCount;
                d.date = c.date;
                UpdateDefinition(d);
                a->SetCount(newCount);
            } else {
                int32_t n = a->StoredCount();
                // Revoking takes one off a count, so 3 becomes 2. An offline award keeps the count
                // it has, and is still listed as unset.
                if (d.offlineAwardable == 0) {
                    n -= 1;
                    a->SetCount(n);
                }
                d.count = n;
                UpdateDefinition(d);
                unset.Append(*a);
            }
            continue;
        }
        AchievementGroupProgress* progress = FindGroupProgress(d.groupName);
        if (progress == nullptr)
            continue;
        if (isAward) {
            // An award moves the group one step from where it is, whatever the position of the
            // achievement named: the first one takes it from -1 to 0, and a revoke then takes it
            // back to -1.
            const int32_t p = progress->GetPosition() + 1;
            progress->SetPosition(p);
            advanced.Append(*progress);
            d.count = 1;
            d.date = c.date;
            UpdateDefinition(d);
        } else {
            progress->SetPosition(progress->GetPosition() - 1);
            regressed.Append(*progress);
            d.count = 0;
            UpdateDefinition(d);
        }
    }
    // The lists and error maps live on the stack, so listeners may use them just during the call.
    // Nothing above sets an error, so the maps are empty.
    if (!awarded.Empty()) {
        SendTelemetry(kAchi, TelemetryCode("EVNG"), nullptr);
        NotifyThree(m_listeners, &AchievementManagerListener::OnAchievementsAwarded, &awarded, MapError(0),
                    &achievementErrors);
    }
    if (!unset.Empty()) {
        SendTelemetry(kAchi, TelemetryCode("EVNR"), nullptr);
        NotifyThree(m_listeners, &AchievementManagerListener::OnAchievementsUnset, &unset, MapError(0),
                    &achievementErrors);
    }
    if (!advanced.Empty()) {
        SendTelemetry(kAchi, TelemetryCode("EVNP"), nullptr);
        NotifyThree(m_listeners, &AchievementManagerListener::OnGroupsAdvanced, &advanced, MapError(0), &groupErrors);
    }
    if (!regressed.Empty()) {
        SendTelemetry(kAchi, TelemetryCode("EVND"), nullptr);
        NotifyThree(m_listeners, &AchievementManagerListener::OnGroupsRegressed, &regressed, MapError(0),
                    &groupErrors);
    }
}

// ---- offline progress ----

AchievementText AchievementManagerImpl::OfflineProgressBody() const
{
    AchievementText body;
    char entry[3 * kAchievementNameSize + 16];
    for (const auto& [gk, g] : m_definitions)
        for (const auto& [dk, d] : g.definitions) {
            if (d.offlineAwardable == 0)
                continue;
            std::snprintf(entry, sizeof(entry), "%s;%s;%d@", d.name, d.groupName, int(d.count));
            body += entry;
        }
    return body;
}

// Writes the version and checksum as text at the start of the buffer and the body at a fixed
// distance behind it. The checksum covers the body without its terminator. If the whole does not
// fit, the buffer is left untouched.
void AchievementManagerImpl::SaveOfflineProgress(char* buffer, int length)
{
    if (buffer == nullptr || length <= kOfflineHeaderSize)
        return;
    const AchievementText body = OfflineProgressBody();
    // The extra 1 is the body's terminator, which loading looks for: a body of 40 characters needs
    // 41 bytes behind the header. The sum is made in 64 bits so that it cannot overflow.
    if (int64_t(kOfflineHeaderSize) + int64_t(body.size()) + 1 > int64_t(length)) {
        Logf("AchievementManager: the offline progress needs %d bytes, the buffer has %d; nothing saved.\n",
                int(kOfflineHeaderSize + body.size() + 1), length);
        return;
    }
    std::memcpy(buffer + kOfflineHeaderSize, body.c_str(), body.size() + 1);
    char header[kOfflineHeaderSize];
    const int n = std::snprintf(header, sizeof(header), "%d;%" PRId64, kOfflineVersion,
                                Checksum(body.c_str(), int(body.size())));
    std::memcpy(buffer, header, size_t(n) + 1);
}

// Restores the counts of offline awards from a saved blob. A null text gives 0 and leaves
// everything unearned; a missing terminator or wrong checksum gives -703, another version -716.
// The old progress is reset before these checks, so a refused blob leaves the awards unearned too.
int AchievementManagerImpl::LoadOfflineProgress(char* text, int length)
{
    if (m_loadState == kReady)
        return TransactorImpl::kErrorWrongState;
    ResetLocalProgress();
    if (text == nullptr)
        return 0;
    // The body starts after the header and must end inside the blob.
    const char* body = text + kOfflineHeaderSize;
    const void* end = length > kOfflineHeaderSize ? std::memchr(body, 0, size_t(length - kOfflineHeaderSize))
                                                  : nullptr;
    if (end == nullptr) {
        Logf("AchievementManager: the offline progress blob (%d bytes) has no terminated body.\n", length);
        return -703;
    }
    const int bodyLength = int(static_cast<const char*>(end) - body);
    // One byte longer than the header, so the text that sscanf reads ends even if the blob's
    // header has no terminator.
    char header[kOfflineHeaderSize + 1] = {};
    std::memcpy(header, text, kOfflineHeaderSize);
    int version = 0;
    int64_t checksum = 0;
    // The version has to be readable and right before the checksum is looked at. An unreadable
    // checksum stays 0 and goes on to the comparison below.
    if (std::sscanf(header, "%d;%" SCNd64, &version, &checksum) < 1 || version != kOfflineVersion)
        return -716;
    if (Checksum(body, bodyLength) != checksum)
        return -703;
    text[length - 1] = 0;
    const char* entryStart = body;
    const char* stop = body + bodyLength;
    while (entryStart < stop) {
        const char* at = static_cast<const char*>(std::memchr(entryStart, '@', size_t(stop - entryStart)));
        if (at == nullptr)
            break; // text after the last "@"
        char entry[3 * kAchievementNameSize + 32] = {};
        // An entry longer than the buffer is cut, while entryStart still moves past its "@", so
        // the entries after it are read correctly.
        const size_t n = size_t(at - entryStart) < sizeof(entry) - 1 ? size_t(at - entryStart) : sizeof(entry) - 1;
        std::memcpy(entry, entryStart, n);
        entryStart = at + 1;
        // The two ";" are replaced by terminators, which splits the copy in place: "jump;basics;1"
        // becomes "jump", "basics" and "1". An entry with fewer than two is skipped.
        char* first = std::strchr(entry, ';');
        if (first == nullptr)
            continue;
        *first = 0;
        char* second = std::strchr(first + 1, ';');
        if (second == nullptr)
            continue;
        *second = 0;
        char name[kAchievementNameSize] = {}, group[kAchievementNameSize] = {};
        int count = 0;
        // An empty name or group gives no match and skips the entry. A count that cannot be read
        // leaves 0.
        if (std::sscanf(entry, "%32s", name) != 1 || std::sscanf(first + 1, "%32s", group) != 1)
            continue;
        std::sscanf(second + 1, "%d", &count);
        // Only awards that the store still knows take a count; entries for awards since removed
        // from the title's parameters are passed over.
        const AchievementDefinition* stored = FindDefinition(group, name);
        if (stored == nullptr)
            continue;
        // A fresh definition and not a copy of the stored one: the update also puts attributes,
        // display name, position and date back to their defaults.
        AchievementDefinition d;
        CopyName(d.name, name);
        CopyName(d.groupName, group);
        d.offlineAwardable = 1;
        d.count = count;
        UpdateDefinition(d);
    }
    return 0;
}

} // namespace Vorn
