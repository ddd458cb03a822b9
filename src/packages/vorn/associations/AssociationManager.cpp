// Association lists: types, loading, members, notices and the reserved lists.
#include "packages/vorn/associations/AssociationManager.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "packages/vorn/base/Debug.h"
#include "packages/vorn/base/TitleParameters.h"
#include "packages/vorn/packet/FieldPacket.h"
#include "packages/vorn/presence/PresenceManager.h"
#include "packages/vorn/transport/Library.h"
#include "packages/vorn/transport/ServiceHubImpl.h"
#include "packages/vorn/users/UserManager.h"

namespace Vorn {
namespace {

// Keeps lists of users tied to an owner, such as friends or blocked players, in step with a remote
// service. The manager creates a list, holds it as pending while its load is out, moves it to the
// loaded table when the reply arrives, and destroys it if the load fails. Member changes go out as
// requests and are applied when the reply or a server notice comes back through the manager, which
// finds the list by type name, partition and owner. Results reach callers through one-shot
// callbacks and registered listeners, and early refusals are queued so that they arrive later.
// Lists point back to their manager, so the manager must outlive them.
int64_t gNextSequence = 0;
// The live manager: a deferred call that outlives its manager (gone with a logout) does nothing.
AssociationManager* gLiveManager = nullptr;
const char* const kReservedNames[AssociationManager::kReservedCount] = {"TessarMute", "TessarBlock", "TessarFriends",
                                                                        "TessarRecentPlayers"};

// Formats into a fixed buffer, so a message longer than 511 characters is cut. Nothing is
// formatted when no debug output is set.
__attribute__((format(printf, 2, 3))) void Log(int level, const char* format, ...)
{
    Debug* d = Debug::Instance();
    if (d == nullptr || !d->IsOutputSet())
        return;
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    // The finished text goes through "%s" because it may hold a list name with a percent sign,
    // which must not be read as a format again.
    d->Printf(level, "%s", text);
}

bool SamePartition(const DomainPartition& a, const DomainPartition& b) { return a == b; }

// Bit number index of presenceBits decides whether that reserved list follows presence; a clear
// bit adds 4 to the flags. With the fallback value 4 (binary 100) only index 2 has its bit set, so
// the other lists get the 4. The friends list also carries flag 1 in both cases.
uint32_t ReservedFlags(int index, uint32_t presenceBits)
{
    const bool presence = (presenceBits >> index) & 1u;
    if (index == AssociationManager::kFriends)
        return presence ? 1u : 5u;
    return presence ? 0u : 4u;
}

uint32_t PresenceBits()
{
    return TitleParameters::Exists() ? TitleParameters::Instance()->GetAssociationManagerParameters().FirstWord() : 4u;
}

// One bit per reserved list, read by OnOnline. The fallback 15 (binary 1111) loads indexes 0 to 3.
uint32_t LoadBits()
{
    return TitleParameters::Exists() ? TitleParameters::Instance()->GetAssociationManagerParameters().SecondWord()
                                     : 15u;
}

} // namespace

// ---- order ----

bool AssociationDefaultOrder(const AssociationMember& a, const AssociationMember& b)
{
    if (a.key.type == Owner::kTypeUser && b.key.type == Owner::kTypeUser && a.user != nullptr && b.user != nullptr)
        return strcasecmp(a.user->GetName(), b.user->GetName()) < 0;
    return a.key < b.key;
}

// Later modification first: a member changed at second 200 comes before one changed at 100. Equal
// seconds fall back to the default order, so members changed in the same second still have a
// defined sequence.
bool AssociationNewestFirst(const AssociationMember& a, const AssociationMember& b)
{
    const int64_t ta = a.modified.ToSeconds(), tb = b.modified.ToSeconds();
    if (ta != tb)
        return ta > tb;
    return AssociationDefaultOrder(a, b);
}

// ---- types ----

AssociationListTypeImpl::AssociationListTypeImpl(bool reservedByLibrary, const char* name, uint32_t flags,
                                                 const DomainPartition* partition, int32_t listFullBehavior,
                                                 AssociationComparator comparator)
    : m_flags(flags), m_listFullBehavior(listFullBehavior),
      m_comparator(comparator != nullptr ? comparator : &AssociationDefaultOrder), m_reserved(reservedByLibrary ? 1 : 0)
{
    if (partition != nullptr)
        m_partition = *partition;
    // A missing, empty or overlong name marks the type with -1003 but still builds the object. The
    // constructor cannot fail, so both CreateList overloads test GetLastError before they use a
    // type.
    if (name == nullptr || name[0] == 0 || std::strlen(name) > kNameSize - 1) {
        m_lastError = -1003;
    } else if (!reservedByLibrary) {
        // Reserved names are compared without case, so "tessarfriends" is refused as well. The
        // manager's own types pass reservedByLibrary and skip this check, as they carry exactly
        // these names.
        for (const char* reserved : kReservedNames) {
            if (strcasecmp(name, reserved) == 0) {
                Log(128,
                    "Error: AssociationListTypeImpl name reserved by tessar. Cannot create an AssociationListTypeImpl "
                    "with name \"%s\"...\n",
                    name);
                m_lastError = -1014;
                break;
            }
        }
    }
    // strnlen bounds the copy, so an overlong name that was already refused is cut rather than
    // written past m_name.
    if (name != nullptr)
        std::memcpy(m_name, name, strnlen(name, kNameSize - 1));
    // A mutual type must have a list-full behavior of 0. This check runs last, so -1016 replaces
    // an earlier error.
    if (IsMutual() && m_listFullBehavior != 0)
        m_lastError = -1016;
}

// A type with no partition of its own asks the hub on each call, so its result follows the hub's
// current partition. One non-empty part is enough to count as its own. With no hub partition
// either, the result is a default DomainPartition.
DomainPartition AssociationListTypeImpl::GetPartition() const
{
    if (m_partition.Domain()[0] != 0 || m_partition.SubDomain()[0] != 0 || m_partition.Key()[0] != 0)
        return m_partition;
    const ServiceHubImpl* hub = GetServiceHub();
    const DomainPartition* p = hub != nullptr ? hub->GetDomainPartition() : nullptr;
    return p != nullptr ? *p : DomainPartition();
}

// The pointer leads into m_entries, so it holds only as long as the update lives and is not added
// to.
const AssociationListUpdate::Entry* AssociationListUpdate::FindEntry(const Owner& key) const
{
    for (const Entry& e : m_entries)
        if (e.member.user.type == key.type && e.member.user.id == key.id)
            return &e;
    return nullptr;
}

// ---- lists ----

AssociationList::AssociationList(AssociationManager* manager, const AssociationListTypeImpl& type, const Owner& owner,
                                 bool reservedList)
    : m_manager(manager), m_type(type), m_owner(owner), m_comparator(type.GetComparator()),
      m_reservedList(reservedList ? 1 : 0), m_countOnly((type.GetFlags() & AssociationListTypeImpl::kCountOnly) != 0)
{
    // A count-only list stores just a size and a limit, so it takes no sequence number and never
    // watches presence.
    if (!m_countOnly) {
        // The counter is shared by all managers in the process and is never reset, so a list made
        // after a new login does not repeat an earlier number.
        m_sequence = gNextSequence++;
        if ((type.GetFlags() & AssociationListTypeImpl::kNoPresence) == 0)
            SetPresenceTracking(true);
    }
}

AssociationList::~AssociationList()
{
    // Must be set before the requests are cancelled: the reply handlers drop a cancelled reply
    // only when this flag is up. Otherwise the cancellation would run the manager's error path on
    // a list that is already being destroyed.
    m_destroying = true;
    if (m_manager != nullptr && m_manager->Hub() != nullptr)
        if (TransactorImpl* t = m_manager->Hub()->AccountTransactor())
            t->CancelForObject(this);
    ReleaseMembers();
    if (!m_countOnly && (m_type.GetFlags() & AssociationListTypeImpl::kNoPresence) == 0)
        SetPresenceTracking(false);
}

// Gives back the reference taken with AddUserRef. It has to use the same ReferenceKey as the
// matching AddUserRef call, and it needs the user manager to be still reachable through the hub.
void AssociationList::ReleaseUser(const AssociationMember& m)
{
    if (m.key.type != Owner::kTypeUser)
        return;
    UserManager* users = m_manager != nullptr ? m_manager->Users() : nullptr;
    if (users == nullptr)
        return;
    const IdPair key = ReferenceKey();
    users->ReleaseUserRef(&key, users->FindUserById(m.key.id));
}

void AssociationList::ReleaseMembers()
{
    for (const AssociationMember& m : m_members)
        ReleaseUser(m);
    m_members.clear();
}

// Returns null for a count-only list or an index out of range. The pointer leads into m_members,
// so a load, an added or removed member or a new sort can make it stale.
const AssociationMember* AssociationList::GetMember(int index) const
{
    return !m_countOnly && index >= 0 && index < int(m_members.size()) ? &m_members[size_t(index)] : nullptr;
}

const AssociationMember* AssociationList::FindMember(const Owner& key) const
{
    if (m_countOnly)
        return nullptr;
    for (const AssociationMember& m : m_members)
        if (m.key == key)
            return &m;
    return nullptr;
}

void AssociationList::SetComparator(AssociationComparator comparator)
{
    if (m_countOnly)
        return;
    // Null means going back to the order that the list type was created with.
    if (comparator == nullptr)
        comparator = m_type.GetComparator();
    if (comparator != m_comparator) {
        m_comparator = comparator;
        Sort();
    }
}

void AssociationList::Sort()
{
    // A stable sort keeps members that compare equal in their present order, so sorting again does
    // not shuffle them.
    if (!m_countOnly && m_comparator != nullptr)
        std::stable_sort(m_members.begin(), m_members.end(), m_comparator);
}

void AssociationList::SetPresenceTracking(bool on)
{
    // Asking for the current state does nothing, which keeps WatchKey and UnwatchKey calls in
    // pairs.
    if (m_countOnly || on == m_presenceTracking)
        return;
    ServiceHubImpl* hub = m_manager != nullptr ? m_manager->Hub() : nullptr;
    auto* presence =
        hub != nullptr ? static_cast<PresenceManager*>(hub->GetManager(ServiceHubImpl::kPresenceManager)) : nullptr;
    // The flag stays unchanged when there is no presence manager, so a later call can still switch
    // tracking on, and no unwatch is sent for a key that was never watched.
    if (presence == nullptr)
        return;
    m_presenceTracking = on;
    const IdPair key = ReferenceKey();
    if (on)
        presence->WatchKey(&key);
    else
        presence->UnwatchKey(&key);
}

void AssociationList::AddPresenceListener(PresenceManagerListener* listener)
{
    ServiceHubImpl* hub = m_manager != nullptr ? m_manager->Hub() : nullptr;
    if (auto* p = hub != nullptr && !m_countOnly
                      ? static_cast<PresenceManager*>(hub->GetManager(ServiceHubImpl::kPresenceManager))
                      : nullptr)
        p->AddListener(listener, nullptr);
}

void AssociationList::RemovePresenceListener(PresenceManagerListener* listener)
{
    ServiceHubImpl* hub = m_manager != nullptr ? m_manager->Hub() : nullptr;
    if (auto* p = hub != nullptr && !m_countOnly
                      ? static_cast<PresenceManager*>(hub->GetManager(ServiceHubImpl::kPresenceManager))
                      : nullptr)
        p->RemoveListener(listener, nullptr);
}

// Sends the load request for a new list or a reload. The answer may come before this returns, and
// a failed answer destroys the list, so callers must not touch the list afterwards.
void AssociationList::SendLoad()
{
    AssociationService* service = m_manager->Service();
    TransactorImpl* engine = m_manager->Hub() != nullptr ? m_manager->Hub()->AccountTransactor() : nullptr;
    if (service == nullptr || engine == nullptr) {
        // With no service or engine, a made-up error reply takes the same route as a real failure,
        // so state and listeners are handled in one place.
        FieldPacket failed(64);
        failed.SetError(TransactorImpl::kErrorWrongState);
        // This call destroys the list, so the lines after it may use only locals, not members.
        m_manager->OnLoadReply(this, failed);
        failed.ReleaseChunks();
        return;
    }
    FieldPacket request;
    const DomainPartition partition = m_type.GetPartition();
    service->EncodeGetAssociations(request, m_type.GetName(), m_owner, &partition);
    engine->Nonblock(request, TxnFunctor::Bind<AssociationList, &AssociationList::OnLoadReply>(this), this,
                     AssociationManager::kRequestTimeoutMs);
    request.ReleaseChunks();
}

void AssociationList::OnLoadReply(FieldPacket* reply, void*, int)
{
    // A cancelled reply during destruction is ignored because the manager has already taken the
    // list out of its tables.
    if (reply == nullptr || (m_destroying && reply->Error() == TransactorImpl::kErrorCancelled))
        return;
    m_manager->OnLoadReply(this, *reply);
}

bool AssociationList::Reload()
{
    UserManager* users = m_manager->Users();
    // Lists owned by the local user are not fetched again: the call reports success without a
    // request. OnNotice keeps those lists current from the server's messages.
    if (users != nullptr && m_owner.type == Owner::kTypeUser && m_owner.id == users->GetLocalUserId())
        return true;
    SendLoad();
    return true;
}

// Replaces the contents with those of a successful reply. The manager calls it for first loads and
// reloads alike, so old members are released before the new ones are read.
void AssociationList::OnLoaded(const FieldPacket& reply)
{
    if (m_countOnly) {
        // Missing fields leave a count of 0 and a limit of -1.
        m_count = reply.GetInt("count", 0);
        m_maxListSize = reply.GetInt("maxListSize", -1);
        return;
    }
    ReleaseMembers();
    const AssociationListReply list(reply);
    m_members.reserve(size_t(list.Count()));
    m_maxListSize = list.MaxListSize();
    UserManager* users = m_manager->Users();
    const IdPair key = ReferenceKey();
    for (int i = 0; i < list.Count(); ++i) {
        const DatedEntry& e = list.At(i);
        // Only users are members: another type has no user object to hold.
        if (e.user.type != Owner::kTypeUser || users == nullptr) {
            Log(128, "AssociationManager: list \"%s\" skips member %lld of type %d.\n", m_type.GetName(),
                static_cast<long long>(e.user.id), int(e.user.type));
            continue;
        }
        // Each stored member holds one reference on its user under this list's key, which
        // ReleaseUser later gives back. An entry without a user object is left out, so the list
        // can end up shorter than the reply's count.
        User* user = users->AddUserRef(&key, e.user.id, e.user.name);
        if (user == nullptr)
            continue;
        // Fills in the id only where the user has none, so a known value is not overwritten.
        if (e.user.xuid != 0 && user->GetXuid() == 0)
            static_cast<UserRecord*>(user)->SetXuid(e.user.xuid);
        AssociationMember m;
        // The key is built from the user object's own id rather than from the entry's.
        m.key = Owner(user->GetUserId(), e.user.type);
        m.user = user;
        m.created = e.created;
        m.modified = e.modified;
        m_members.push_back(m);
    }
    Sort();
}

// Matches a reply to the request that caused it and removes the record, so each operation is
// answered once. The first pass looks for the exact number, the second takes the oldest record
// still without one. With records numbered 7 and 0, a reply numbered 7 takes the first and a reply
// numbered 0 the second. With no match it returns -3 and leaves add unchanged.
int AssociationList::TakeOperation(uint32_t tid, bool* add)
{
    for (size_t pass = 0; pass < 2; ++pass) {
        for (auto it = m_operations.begin(); it != m_operations.end(); ++it) {
            // A request the engine refused before it was numbered comes back without a tid.
            if ((pass == 0 && it->tid != 0 && it->tid == tid) || (pass == 1 && it->tid == 0)) {
                const int id = it->callbackId;
                *add = it->add;
                m_operations.erase(it);
                return id;
            }
        }
    }
    return -3;
}

// Shared tail of AddMembers and RemoveMembers, which have already checked that keys is set and
// count is above zero. Each key becomes one request entry under this list's owner.
void AssociationList::SendMembers(bool add, const Owner* keys, int count, int callbackId)
{
    AssociationService* service = m_manager->Service();
    TransactorImpl* engine = m_manager->Hub() != nullptr ? m_manager->Hub()->AccountTransactor() : nullptr;
    if (service == nullptr || engine == nullptr) {
        // The callback is answered later with -1008 rather than from inside the caller's own call.
        m_manager->Defer(1, this, -1008, callbackId);
        return;
    }
    std::vector<AssociationRequest, StlAllocator<AssociationRequest>> requests;
    requests.resize(size_t(count));
    for (int i = 0; i < count; ++i)
        requests[size_t(i)] = AssociationRequest{m_owner, keys[i], m_type.IsMutual()};
    FieldPacket request;
    const DomainPartition partition = m_type.GetPartition();
    if (add)
        service->EncodeAddAssociations(request, m_type.GetName(), requests.data(), count,
                                       m_type.GetListFullBehavior(), &partition);
    else
        service->EncodeDeleteAssociations(request, m_type.GetName(), requests.data(), count, &partition);
    request.SetTid(0);
    // Recorded before sending, because the engine may refuse the request and reply inside
    // Nonblock. OnMembersReply must already find the record then, or the callback id would be
    // lost.
    m_operations.push_back(Operation{0, callbackId, add});
    const size_t slot = m_operations.size() - 1;
    engine->Nonblock(request, TxnFunctor::Bind<AssociationList, &AssociationList::OnMembersReply>(this), this,
                     AssociationManager::kRequestTimeoutMs);
    // The number is known only after Nonblock. If the reply has already come, TakeOperation has
    // removed the record and the slot may be past the end.
    if (slot < m_operations.size())
        m_operations[slot].tid = request.Tid();
    request.ReleaseChunks();
}

void AssociationList::OnMembersReply(FieldPacket* reply, void*, int)
{
    if (reply == nullptr || (m_destroying && reply->Error() == TransactorImpl::kErrorCancelled))
        return;
    bool add = true;
    const int id = TakeOperation(reply->Tid(), &add);
    m_manager->OnMembersReply(add, id, *reply);
}

void AssociationList::AddMembers(const Owner* keys, int count, const AssociationCallback& callback)
{
    // Registered before the arguments are checked, so that a refusal also reaches the callback
    // through Defer.
    const int id = m_manager->RegisterCallback(callback);
    if (keys == nullptr || count <= 0) {
        m_manager->Defer(1, this, -1006, id);
        return;
    }
    // Unless the type allows it, one key equal to the owner refuses the whole batch with -1013 and
    // nothing is sent.
    if ((m_type.GetFlags() & AssociationListTypeImpl::kOwnerMayBeMember) == 0)
        for (int i = 0; i < count; ++i)
            if (keys[i] == m_owner) {
                m_manager->Defer(1, this, -1013, id);
                return;
            }
    SendMembers(true, keys, count, id);
}

void AssociationList::RemoveMembers(const Owner* keys, int count, const AssociationCallback& callback)
{
    const int id = m_manager->RegisterCallback(callback);
    if (keys == nullptr || count <= 0) {
        m_manager->Defer(1, this, -1006, id);
        return;
    }
    SendMembers(false, keys, count, id);
}

void AssociationList::RemoveAllMembers(const AssociationCallback& callback)
{
    if (m_countOnly)
        return;
    // Nothing to remove means no request: listeners get a queued removal notice with an empty
    // update and no error.
    if (m_members.empty()) {
        m_manager->Defer(2, this, 0, -2);
        return;
    }
    std::vector<Owner, StlAllocator<Owner>> keys;
    for (const AssociationMember& m : m_members)
        keys.push_back(m.key);
    RemoveMembers(keys.data(), int(keys.size()), callback);
}

void AssociationList::RemoveMembersOlderThan(const VornDateTime& when, const AssociationCallback& callback)
{
    if (m_countOnly)
        return;
    std::vector<Owner, StlAllocator<Owner>> keys;
    // Strictly older, in whole seconds: with a limit of 1000, a member modified at 999 goes and
    // one at 1000 stays.
    for (const AssociationMember& m : m_members)
        if (m.modified.ToSeconds() < when.ToSeconds())
            keys.push_back(m.key);
    if (keys.empty()) {
        m_manager->Defer(2, this, 0, -2);
        return;
    }
    RemoveMembers(keys.data(), int(keys.size()), callback);
}

// Applies the outcome of an add, either from a reply or, with notice set, from the server unasked.
// Entries are first sorted into added, rolled back and failed, then rolled-back members are
// removed, and only after that are the new ones stored and reported. A notice skips the callback,
// since no request stands behind it.
void AssociationList::OnMembersAdded(const AssociationListUpdate& update, int callbackId, bool notice)
{
    if (m_countOnly) {
        // A negative size means that the sender gave none, so the old count stays.
        if (update.listSize >= 0)
            m_count = update.listSize;
        if (!notice)
            m_manager->InvokeCallback(callbackId, this, &update, 0);
        m_manager->NotifyAdded(this, &update, 0);
        return;
    }
    AssociationListUpdate result;
    result.listSize = update.listSize;
    bool failed = false;
    std::vector<const AssociationListUpdate::Entry*, StlAllocator<const AssociationListUpdate::Entry*>> added, rolled;
    // Lets the last entry for a member win: if one member has outcome 0 and later 23007, it leaves
    // added and ends up only in rolled.
    auto drop = [](auto& v, const AssociationListUpdate::Entry* e) {
        for (auto it = v.begin(); it != v.end(); ++it)
            if ((*it)->GetMember() == e->GetMember()) {
                v.erase(it);
                return;
            }
    };
    for (int i = 0; i < update.GetCount(); ++i) {
        const AssociationListUpdate::Entry* e = update.GetEntry(i);
        if (e->outcome == 0) {
            drop(rolled, e);
            added.push_back(e);
        } else if (e->outcome == 23007) {
            drop(added, e);
            rolled.push_back(e);
        } else {
            failed = true;
            result.Add(e->member, e->outcome);
        }
    }
    AssociationListUpdate removed;
    removed.listSize = update.listSize;
    // A rolled-back member that the list holds is taken out below. One that it does not hold is
    // reported as -1015 and makes the whole add a partial failure.
    for (const auto* e : rolled) {
        if (Contains(e->GetMember())) {
            removed.Add(e->member, 0);
        } else {
            result.Add(e->member, -1015);
            failed = true;
        }
    }
    if (removed.GetCount() > 0)
        OnMembersRemoved(removed, 0, -2, true);
    UserManager* users = m_manager->Users();
    const IdPair key = ReferenceKey();
    for (const auto* e : added) {
        AssociationMember* existing = nullptr;
        for (AssociationMember& m : m_members)
            if (m.user != nullptr && std::strcmp(m.user->GetName(), e->member.user.name) == 0)
                existing = &m;
        // A member already present under the same name only gets new dates. Taking another
        // reference here would leave one too many, as ReleaseUser gives back one per member.
        if (existing != nullptr) {
            existing->created = e->member.created;
            existing->modified = e->member.modified;
        } else if (e->member.user.type == Owner::kTypeUser && users != nullptr) {
            if (User* user = users->AddUserRef(&key, e->member.user.id, e->member.user.name)) {
                AssociationMember m;
                m.key = Owner(user->GetUserId(), e->member.user.type);
                m.user = user;
                m.created = e->member.created;
                m.modified = e->member.modified;
                m_members.push_back(m);
            }
        } else {
            Log(128, "AssociationManager: list \"%s\" skips member %lld of type %d.\n", m_type.GetName(),
                static_cast<long long>(e->member.user.id), int(e->member.user.type));
        }
        result.Add(e->member, 0);
    }
    Sort();
    // -1002 marks a partial failure; the codes of the single entries are in result.
    const int32_t error = failed ? -1002 : 0;
    if (!notice)
        m_manager->InvokeCallback(callbackId, this, &result, error);
    m_manager->NotifyAdded(this, &result, error);
}

void AssociationList::OnMembersRemoved(const AssociationListUpdate& update, int32_t error, int callbackId, bool notice)
{
    if (m_countOnly) {
        if (update.listSize >= 0)
            m_count = update.listSize;
        if (!notice)
            m_manager->InvokeCallback(callbackId, this, &update, error);
        m_manager->NotifyRemoved(this, &update, error);
        return;
    }
    // Copies of the removed members, kept because their user references are still to be released
    // once they have left m_members.
    std::vector<AssociationMember, StlAllocator<AssociationMember>> gone;
    for (int i = 0; i < update.GetCount(); ++i) {
        const AssociationListUpdate::Entry* e = update.GetEntry(i);
        // Entries that failed on the server stay in the list but are still reported through
        // update.
        if (e->outcome != 0)
            continue;
        for (auto it = m_members.begin(); it != m_members.end(); ++it) {
            if (it->user != nullptr && std::strcmp(it->user->GetName(), e->member.user.name) == 0) {
                gone.push_back(*it);
                m_members.erase(it);
                break;
            }
        }
    }
    if (!notice)
        m_manager->InvokeCallback(callbackId, this, &update, error);
    m_manager->NotifyRemoved(this, &update, error);
    // Released last, so this list's references hold the user objects while the callback and the
    // listeners run.
    for (const AssociationMember& m : gone)
        ReleaseUser(m);
}

// ---- manager ----

AssociationManager::AssociationManager(ServiceHubImpl* hub)
    : m_hub(hub),
      m_types{AssociationListTypeImpl(true, kReservedNames[0], ReservedFlags(0, PresenceBits()), nullptr, 1,
                                      &AssociationNewestFirst),
              AssociationListTypeImpl(true, kReservedNames[1], ReservedFlags(1, PresenceBits()), nullptr, 1,
                                      &AssociationNewestFirst),
              AssociationListTypeImpl(true, kReservedNames[2], ReservedFlags(2, PresenceBits()), nullptr, 0,
                                      &AssociationNewestFirst),
              AssociationListTypeImpl(true, kReservedNames[3], ReservedFlags(3, PresenceBits()), nullptr, 1,
                                      &AssociationNewestFirst)}
{
    // Set before anything can be deferred, since queued calls compare their manager with this
    // pointer.
    gLiveManager = this;
    // Room for the usual number of lists; OnLoadReply logs a warning when a list would push the
    // table beyond it.
    m_loaded.reserve(kLoadedCapacity);
    m_pending.reserve(8);
    if (ConnMgr* cm = ConnMgr::Get())
        cm->AddComponent(this);
    if (TransactorImpl* t = m_hub != nullptr ? m_hub->AccountTransactor() : nullptr)
        t->RegisterHandler(&AssociationService::kTxns[AssociationService::kNotify],
                           TxnFunctor::Bind<AssociationManager, &AssociationManager::OnNotice>(this), this);
}

AssociationManager::~AssociationManager()
{
    // Cleared only if it still points here, so a newer manager is not cut off from its own queued
    // calls.
    if (gLiveManager == this)
        gLiveManager = nullptr;
    if (ConnMgr* cm = ConnMgr::Get())
        cm->RemoveComponent(this);
    if (m_inIdleTable && m_hub != nullptr)
        m_hub->RemoveService(this);
    if (m_hub != nullptr) {
        m_hub->RemoveFunctorsForObject(this);
        if (TransactorImpl* t = m_hub->AccountTransactor())
            t->CancelForObject(this);
    }
    // Destroy takes the list out of the vector itself, which is what ends the loop. The lists go
    // while the manager's members still exist, as their destructors ask it for the hub and the
    // user manager.
    while (!m_pending.empty())
        Destroy(m_pending.back());
    while (!m_loaded.empty())
        Destroy(m_loaded.back());
}

UserManager* AssociationManager::Users() const
{
    return m_hub != nullptr ? static_cast<UserManager*>(m_hub->GetManager(ServiceHubImpl::kUserManager)) : nullptr;
}

AssociationService* AssociationManager::Service() const
{
    return m_hub != nullptr ? static_cast<AssociationService*>(m_hub->GetService(ServiceHubImpl::kAssociationSlot))
                            : nullptr;
}

// Turns engine and service codes into the negative codes given to callers, for example 23005 and
// 23006 into -1007. Unlisted codes pass unchanged. The raw code is kept in m_lastError each time,
// so calling this has a side effect.
int32_t AssociationManager::MapError(int32_t raw)
{
    m_lastError = raw;
    switch (raw) {
    case -100: case -103: case -104: case -105: case -109: case 99: return -1008;
    case 23001: return -1005;
    case 23002: return -1006;
    case 23003: return -1003;
    case 23004: return -1004;
    case 23005: case 23006: return -1007;
    default: return raw;
    }
}

// The domain must match without regard to case; an empty subdomain counts as a match. The key is
// not compared.
bool AssociationManager::IsDefaultPartition(const DomainPartition& p) const
{
    const DomainPartition* d = m_hub != nullptr ? m_hub->GetDomainPartition() : nullptr;
    const DomainPartition def = d != nullptr ? *d : DomainPartition();
    if (strcasecmp(p.Domain(), def.Domain()) != 0)
        return false;
    return p.SubDomain()[0] == 0 || strcasecmp(p.SubDomain(), def.SubDomain()) == 0;
}

// Compares addresses only and never reads through list, so it can be asked about a pointer whose
// list is already destroyed.
bool AssociationManager::Alive(const AssociationList* list) const
{
    if (list == nullptr)
        return false;
    return std::find(m_loaded.begin(), m_loaded.end(), list) != m_loaded.end() ||
           std::find(m_pending.begin(), m_pending.end(), list) != m_pending.end();
}

// Queues a result for later. Kind 0 is a load result for listeners, kind 1 answers a callback, and
// any other kind sends an empty removal notice.
void AssociationManager::Defer(int kind, AssociationList* list, int32_t code, int callbackId)
{
    m_deferred.push_back(Deferred{kind, list, code, callbackId});
    // Only the first entry queues a hub call; later ones join the same batch. Three refusals in a
    // row thus cost one call to RunDeferred.
    if (m_deferred.size() == 1 && m_hub != nullptr) {
        AssociationManager* self = this;
        m_hub->QueueDeferredCall([self] {
            if (self == gLiveManager)
                self->RunDeferred();
        });
    }
}

void AssociationManager::RunDeferred()
{
    Vec<Deferred> now;
    // Swapped out first, because a callback may defer again. Such an entry lands in the now empty
    // vector and queues a fresh call instead of changing the one being walked.
    now.swap(m_deferred);
    for (const Deferred& d : now) {
        // The list may have been destroyed since it was queued. Load results and callbacks then go
        // out with a null list, and removal notices are dropped.
        AssociationList* list = Alive(d.list) ? d.list : nullptr;
        if (d.kind == 0) {
            NotifyLoaded(list, d.code);
        } else if (d.kind == 1) {
            InvokeCallback(d.callbackId, list, nullptr, d.code);
        } else if (list != nullptr) {
            const AssociationListUpdate empty;
            NotifyRemoved(list, &empty, 0);
        }
    }
}

int AssociationManager::RegisterCallback(const AssociationCallback& callback)
{
    // An invalid callback is not stored and gets -2, the id also used where nobody waits for an
    // answer.
    if (!callback.IsValid())
        return -2;
    const int id = m_nextCallbackId++;
    m_callbacks.push_back(Callback{id, callback});
    return id;
}

void AssociationManager::InvokeCallback(int id, AssociationList* list, const AssociationListUpdate* update,
                                        int32_t error)
{
    for (auto it = m_callbacks.begin(); it != m_callbacks.end(); ++it) {
        if (it->id == id) {
            // Copied and erased before the call: the callback may register another one, which
            // could invalidate the iterator, and it must not run twice. An id with no entry does
            // nothing.
            const AssociationCallback callback = it->callback;
            m_callbacks.erase(it);
            callback.Invoke(list, update, error);
            return;
        }
    }
}

void AssociationManager::NotifyLoaded(AssociationList* list, int32_t error)
{
    m_listeners.ForEachWithTwoArgs<AssociationManagerListener>(&AssociationManagerListener::OnListLoaded, list, error);
}

void AssociationManager::NotifyAdded(AssociationList* list, const AssociationListUpdate* update, int32_t error)
{
    m_listeners.ForEachWithThreeArgs<AssociationManagerListener>(&AssociationManagerListener::OnMembersAdded, list,
                                                                 update, error);
}

void AssociationManager::NotifyRemoved(AssociationList* list, const AssociationListUpdate* update, int32_t error)
{
    m_listeners.ForEachWithThreeArgs<AssociationManagerListener>(&AssociationManagerListener::OnMembersRemoved, list,
                                                                 update, error);
}

// Creates a list for the local user, who must be signed in, in the default partition only.
// Refusals are deferred and reach listeners with a null list.
void AssociationManager::CreateList(const AssociationListTypeImpl* type)
{
    if (type == nullptr) {
        Defer(0, nullptr, -1009, -2);
        return;
    }
    if (type->GetLastError() != 0) {
        Defer(0, nullptr, type->GetLastError(), -2);
        return;
    }
    if (!IsDefaultPartition(type->GetPartition())) {
        Defer(0, nullptr, -1011, -2);
        return;
    }
    UserManager* users = Users();
    if (users == nullptr || users->GetLocalUserId() <= 0) {
        Defer(0, nullptr, -1005, -2);
        return;
    }
    CreateFor(*type, Owner(users->GetLocalUserId(), Owner::kTypeUser), false);
}

void AssociationManager::CreateList(const AssociationListTypeImpl* type, const Owner* owner)
{
    if (type == nullptr) {
        Defer(0, nullptr, -1009, -2);
        return;
    }
    if (type->GetLastError() != 0) {
        Defer(0, nullptr, type->GetLastError(), -2);
        return;
    }
    if (owner == nullptr) {
        Defer(0, nullptr, -1005, -2);
        return;
    }
    UserManager* users = Users();
    // The local user's lists in the default partition belong to the other overload. For a
    // different partition the local user is accepted here.
    if (users != nullptr && owner->type == Owner::kTypeUser && owner->id == users->GetLocalUserId() &&
        IsDefaultPartition(type->GetPartition())) {
        Defer(0, nullptr, -1010, -2);
        return;
    }
    CreateFor(*type, *owner, false);
}

// Allows one list per type name, partition and owner. A duplicate request hands the existing list
// to listeners, with -1001 if it is loaded or -1012 if its load is still out.
void AssociationManager::CreateFor(const AssociationListTypeImpl& type, const Owner& owner, bool reservedList)
{
    const DomainPartition partition = type.GetPartition();
    if (AssociationList* loaded = FindLoaded(type.GetName(), partition, owner)) {
        Defer(0, loaded, -1001, -2);
        return;
    }
    for (AssociationList* p : m_pending) {
        if (std::strcmp(p->GetListType().GetName(), type.GetName()) == 0 &&
            SamePartition(p->GetListType().GetPartition(), partition) && p->GetOwner() == owner) {
            Defer(0, p, -1012, -2);
            return;
        }
    }
    AssociationList* list = VornNew<AssociationList>(this, type, owner, reservedList);
    if (list == nullptr)
        return;
    // Must come before SendLoad, which can fail at once; the manager then removes and destroys the
    // list, so it is not touched after that call.
    m_pending.push_back(list);
    list->SendLoad();
}

// Type names are compared with case here, unlike in the check for reserved names. Pending lists
// are not found, so changes for a list whose load is still out are passed over.
AssociationList* AssociationManager::FindLoaded(const char* typeName, const DomainPartition& partition,
                                                const Owner& owner) const
{
    for (AssociationList* l : m_loaded)
        if (std::strcmp(l->GetListType().GetName(), typeName) == 0 &&
            SamePartition(l->GetListType().GetPartition(), partition) && l->GetOwner() == owner)
            return l;
    return nullptr;
}

// Null while the list is not loaded or when there is no user manager. The index must be a valid
// slot of m_types.
AssociationList* AssociationManager::FindLocalReserved(int index) const
{
    UserManager* users = Users();
    if (users == nullptr)
        return nullptr;
    return FindLoaded(m_types[index].GetName(), m_types[index].GetPartition(),
                      Owner(users->GetLocalUserId(), Owner::kTypeUser));
}

AssociationList* AssociationManager::GetFriendsList() const
{
    return FindLocalReserved(kFriends);
}

AssociationList* AssociationManager::GetRecentPlayersList() const
{
    return FindLocalReserved(kRecentPlayers);
}

void AssociationManager::Remove(Vec<AssociationList*>& from, AssociationList* list)
{
    auto it = std::find(from.begin(), from.end(), list);
    if (it != from.end())
        from.erase(it);
}

// Taken out of both tables before deletion, so Alive already says no while the destructor runs.
void AssociationManager::Destroy(AssociationList* list)
{
    Remove(m_pending, list);
    Remove(m_loaded, list);
    VornDelete(list);
}

// Ends a load, whether it was the first or a reload. An error destroys the list even if it was
// loaded before, and a pointer given to listeners with an error is dead once they return.
void AssociationManager::OnLoadReply(AssociationList* list, FieldPacket& reply)
{
    Remove(m_pending, list);
    const int32_t raw = reply.Error();
    if (raw != 0) {
        // A reserved list that fails while the manager is still loading changes the manager's
        // state instead of calling listeners. After that the state is kFailed, so a second failure
        // goes to listeners.
        if (list->IsReservedList() && m_state == kLoading) {
            Log(128, "Error: AssociationManager unable to load reserved list \"%s\", ErrCode: %d.\n",
                list->GetListType().GetName(), int(raw));
            m_lastError = raw;
            m_state = kFailed;
            m_loadError = kLoadError;
        } else {
            NotifyLoaded(list, MapError(raw));
        }
        Destroy(list);
        return;
    }
    // A reloaded list is already in the table and must not be entered twice.
    if (std::find(m_loaded.begin(), m_loaded.end(), list) == m_loaded.end()) {
        if (m_loaded.size() == m_loaded.capacity())
            Log(128, "Warning: AssociationManager resizing the associationList container... don't forget to drop "
                     "lists that are no longer needed!\n");
        m_loaded.push_back(list);
    }
    list->OnLoaded(reply);
    m_lastError = 0;
    if (list->IsReservedList() && m_state == kLoading)
        return; // the readiness check passed when the loads were sent
    NotifyLoaded(list, 0);
}

// Spreads one reply over the lists it concerns. If the request failed as a whole, just the
// callback is told, with a null list and no update, and no list changes.
void AssociationManager::OnMembersReply(bool add, int callbackId, FieldPacket& reply)
{
    if (reply.Error() != 0) {
        InvokeCallback(callbackId, nullptr, nullptr, MapError(reply.Error()));
        return;
    }
    const AssociationResultList results(reply);
    // Grouped by owner: each group goes to the loaded list of the reply's type and that owner.
    std::vector<bool> done(size_t(results.Count()), false);
    for (int i = 0; i < results.Count(); ++i) {
        if (done[size_t(i)])
            continue;
        const Owner owner(results.At(i).owner.id, results.At(i).owner.type);
        AssociationListUpdate update;
        bool anyFailed = false;
        // Collects the remaining results of this owner. For owners A, B, A the first round takes
        // entries 0 and 2, the second takes 1, and the third finds its entry done.
        for (int j = i; j < results.Count(); ++j) {
            const AssociationResult& r = results.At(j);
            if (done[size_t(j)] || !(Owner(r.owner.id, r.owner.type) == owner))
                continue;
            done[size_t(j)] = true;
            // 23007 stays raw because OnMembersAdded tests for it to undo an add; other failures
            // are mapped for the caller.
            update.Add(r.member, r.outcome == 0 || r.outcome == 23007 ? r.outcome : MapError(r.outcome));
            update.listSize = r.listSize;
            anyFailed = anyFailed || r.outcome != 0;
        }
        AssociationList* list = FindLoaded(results.Type(), results.Partition(), owner);
        if (list == nullptr)
            continue;
        // An add works out its error from the entries itself, while a removal needs it passed in.
        if (add)
            list->OnMembersAdded(update, callbackId, false);
        else
            list->OnMembersRemoved(update, anyFailed ? -1002 : 0, callbackId, false);
    }
}

// Handles a change pushed by the server. It concerns the local user's lists only, and one that is
// not loaded is skipped, as its next load brings the full contents.
void AssociationManager::OnNotice(FieldPacket* packet, void*, int)
{
    if (packet == nullptr || packet->HasError())
        return;
    const AssociationUpdate notice(*packet);
    UserManager* users = Users();
    if (notice.operation < 0 || users == nullptr)
        return;
    AssociationList* list =
        FindLoaded(notice.type, notice.partition, Owner(users->GetLocalUserId(), Owner::kTypeUser));
    if (list == nullptr)
        return;
    AssociationListUpdate update;
    update.Add(notice.member, 0);
    update.listSize = notice.listSize;
    // Operation 0 adds and any higher value removes. The member is marked with outcome 0, as the
    // server has already made the change.
    if (notice.operation == 0)
        list->OnMembersAdded(update, -2, true);
    else
        list->OnMembersRemoved(update, 0, -2, true);
}

void AssociationManager::DropList(AssociationList* list)
{
    // Alive comes before IsReservedList so that a stale pointer is never read. Reserved lists
    // cannot be dropped by callers.
    if (list == nullptr || !Alive(list) || list->IsReservedList())
        return;
    Destroy(list);
}

void AssociationManager::DropAllLists()
{
    // Works on a copy, since Destroy erases from both tables during the loop.
    Vec<AssociationList*> all = m_loaded;
    all.insert(all.end(), m_pending.begin(), m_pending.end());
    for (AssociationList* l : all)
        if (!l->IsReservedList())
            Destroy(l);
}

void AssociationManager::OnOnline()
{
    m_loadError = 0;
    // Set before the loads are sent, because a load can fail inside CreateFor and OnLoadReply
    // reads this state to tell how to report it.
    m_state = kLoading;
    UserManager* users = Users();
    const uint32_t options =
        TitleParameters::Exists() ? TitleParameters::Instance()->GetFrameworkParameters().GetOptions() : 0;
    if (users != nullptr && users->GetLocalUserId() > 0 && (options & kOptionNoReservedLists) == 0) {
        const uint32_t load = LoadBits();
        const Owner local(users->GetLocalUserId(), Owner::kTypeUser);
        for (int i = 0; i < kReservedCount; ++i)
            if ((load >> i) & 1u)
                CreateFor(m_types[i], local, true);
    }
    // The readiness check passes at once: the reserved loads complete as ordinary lists.
    if (m_state == kLoading)
        m_state = kReady;
    if (m_hub != nullptr && !m_inIdleTable)
        m_inIdleTable = m_hub->AddService(this);
}

// Destroys every list, reserved ones included, without telling listeners, so list pointers kept by
// callers are dead afterwards. The state returns to kLoading, and the next OnOnline requests the
// reserved lists again.
void AssociationManager::OnDisconnected()
{
    if (m_inIdleTable && m_hub != nullptr)
        m_hub->RemoveService(this);
    m_inIdleTable = false;
    while (!m_pending.empty())
        Destroy(m_pending.back());
    while (!m_loaded.empty())
        Destroy(m_loaded.back());
    m_state = kLoading;
}

} // namespace Vorn
