/*
 * Models server-side user lists as objects: a manager holds the collections of lists, and a list
 * holds its own members, sort order and outstanding operations. The manager keeps pending lists
 * apart from loaded ones, so a list that has been asked for is not yet one that can be looked up.
 * The outcome of a member change travels as an AssociationListUpdate, both to the callback given
 * with the call and to the registered listeners. Callbacks stay in the manager under integer ids,
 * and a list's operation records carry just the id. List and manager are friends of each other, so
 * private state in one may be relied on by the other.
 */
#pragma once
// The association manager: keeps association lists loaded, one object per (list type, owner),
// keeps them current from the server's notices, and adds and removes members with completion
// callbacks and listener notifications. It reserves four lists for the library (mute, block,
// friends, recent players) and loads the local user's copies at login. Members are users of the
// user manager, held under the list's reference key (primary 4, secondary the list's sequence
// number). A component of the connection manager; game thread only.
#include <cstdint>
#include <vector>

#include "packages/vorn/associations/AssociationService.h"
#include "packages/vorn/base/Allocator.h"
#include "packages/vorn/base/ListenerList.h"
#include "packages/vorn/connmgr/ConnMgr.h"
#include "packages/vorn/transport/TransactorImpl.h"
#include "packages/vorn/users/User.h"

namespace Vorn {

class AssociationList;
class AssociationManager;
class FieldPacket;
class PresenceManagerListener;
class ServiceHubImpl;
class UserManager;

// Lists store members by value in a vector, so a pointer to a member is good only until that
// vector grows, shrinks or is sorted again. An object of a derived class put there would be cut
// down to this one.
class AssociationMember {
public:
    Owner key;
    // May be null. The default order compares names only when both members have a user, and
    // otherwise falls back to the keys.
    User* user = nullptr;
    VornDateTime created;
    VornDateTime modified;
    virtual const VornDateTime& GetCreated() const { return created; }
    virtual const VornDateTime& GetModified() const { return modified; }
    virtual User* GetUser() const { return user; }
    virtual ~AssociationMember() = default;
};

// Whether member a comes before member b.
using AssociationComparator = bool (*)(const AssociationMember& a, const AssociationMember& b);
// Both of type 1 with users: names without regard to case; otherwise the keys' order.
bool AssociationDefaultOrder(const AssociationMember& a, const AssociationMember& b);
// The later modified date-time first; equal ones by the default order.
bool AssociationNewestFirst(const AssociationMember& a, const AssociationMember& b);

// A list keeps its own copy of its type, so two equal types need not share an address, and a last
// error set on one copy does not show on another.
class AssociationListTypeImpl {
public:
    // Single bits to be combined with |. For example 5 is kMutual plus kNoPresence: 5 & 1 is not
    // zero, so IsMutual returns true.
    enum Flags : uint32_t { kMutual = 1, kOwnerMayBeMember = 2, kNoPresence = 4, kCountOnly = 8 };
    // 64 characters and the terminator, the same size as the type name buffers in the service's
    // reply readers.
    static constexpr int kNameSize = 65;

    AssociationListTypeImpl(bool reservedByLibrary, const char* name, uint32_t flags, const DomainPartition* partition,
                            int32_t listFullBehavior, AssociationComparator comparator);
    const char* GetName() const { return m_name; }
    // Its own partition when any part is set, else the hub's default partition.
    DomainPartition GetPartition() const;
    // EncodeAddAssociations knows two cases: 1 asks the server to roll out the least recently
    // modified member, and any other value asks for an error.
    int32_t GetListFullBehavior() const { return m_listFullBehavior; }
    bool IsMutual() const { return (m_flags & kMutual) != 0; }
    uint32_t GetFlags() const { return m_flags; }
    int32_t GetLastError() const { return m_lastError; }
    AssociationComparator GetComparator() const { return m_comparator; }
    bool IsReservedByLibrary() const { return m_reserved != 0; }

private:
    uint32_t m_flags;
    int32_t m_listFullBehavior;
    int32_t m_lastError = 0;
    AssociationComparator m_comparator;
    char m_name[kNameSize] = {};
    DomainPartition m_partition;
    uint8_t m_reserved;
};

class AssociationListUpdate {
public:
    struct Entry {
        DatedEntry member;
        // 0 means success; AssociationResultList counts any other outcome as an error.
        int32_t outcome = 0;
        // Builds a new Owner from the id and type alone. The name and xuid have to be read from
        // the member field.
        Owner GetMember() const { return Owner(member.user.id, member.user.type); }
        int32_t GetOutcome() const { return outcome; }
    };
    int GetCount() const { return int(m_entries.size()); }
    const Entry* GetEntry(int index) const
    {
        // The test for a negative index comes before the cast, which would turn -1 into a huge
        // position. With three entries, 0 to 2 give a pointer and 3 gives null.
        return index >= 0 && index < GetCount() ? &m_entries[size_t(index)] : nullptr;
    }
    const Entry* FindEntry(const Owner& key) const;
    // Duplicates are not looked for. Growing the vector may move the entries, so pointers from
    // GetEntry must not be kept across a call to Add.
    void Add(const DatedEntry& member, int32_t outcome) { m_entries.push_back(Entry{member, outcome}); }
    // -1 means that no size is known, the same value the reply readers use when the field is
    // absent.
    int32_t listSize = -1;

private:
    std::vector<Entry, StlAllocator<Entry>> m_entries;
};

// The completion of AddMembers and the other member operations: (list, update, error).
class AssociationCallback {
public:
    using Function = void (*)(void* object, AssociationList* list, const AssociationListUpdate* update, int32_t error);
    // A default-built callback is a valid way to ask for no completion: IsValid is false and
    // Invoke does nothing.
    AssociationCallback() = default;
    // The object is a bare pointer, neither owned nor counted, and comes back as the function's
    // first argument. It must live until the operation has completed.
    AssociationCallback(Function function, void* object) : m_function(function), m_object(object) {}
    bool IsValid() const { return m_function != nullptr; }
    void Invoke(AssociationList* list, const AssociationListUpdate* update, int32_t error) const
    {
        if (m_function != nullptr)
            m_function(m_object, list, update, error);
    }

private:
    Function m_function = nullptr;
    void* m_object = nullptr;
};

class AssociationManagerListener {
public:
    virtual ~AssociationManagerListener() = default;
    virtual void OnListLoaded(AssociationList* list, int32_t error) = 0;
    virtual void OnMembersAdded(AssociationList* list, const AssociationListUpdate* update, int32_t error) = 0;
    // One of the deferred kinds delivers this with an empty update, so an implementation must not
    // count on a first entry.
    virtual void OnMembersRemoved(AssociationList* list, const AssociationListUpdate* update, int32_t error) = 0;
    virtual void Reserved4() {}
};

class AssociationList {
public:
    static constexpr int64_t kKeyPrimary = 4;

    AssociationList(AssociationManager* manager, const AssociationListTypeImpl& type, const Owner& owner,
                    bool reservedList);
    virtual ~AssociationList();
    // A copy would carry the same sequence number and so the same reference key, and both objects
    // would then release the same holds on the users. The manager also tracks lists by address.
    AssociationList(const AssociationList&) = delete;
    AssociationList& operator=(const AssociationList&) = delete;

    const Owner& GetOwner() const { return m_owner; }
    const AssociationListTypeImpl& GetListType() const { return m_type; }
    int32_t GetMaxListSize() const { return m_maxListSize; }
    // For a count-only list this is m_count, not the length of m_members, so it must not serve as
    // a bound for indexing that vector.
    int GetMemberCount() const { return m_countOnly ? m_count : int(m_members.size()); }
    // True (nothing sent) for the local user's own lists: notices keep them current.
    bool Reload();
    void AddMembers(const Owner* keys, int count, const AssociationCallback& callback);
    void RemoveMembers(const Owner* keys, int count, const AssociationCallback& callback);
    void RemoveAllMembers(const AssociationCallback& callback);
    void RemoveMembersOlderThan(const VornDateTime& when, const AssociationCallback& callback);
    bool Contains(const Owner& key) const { return FindMember(key) != nullptr; }
    const AssociationMember* GetMember(int index) const;
    const AssociationMember* FindMember(const Owner& key) const;
    void SetComparator(AssociationComparator comparator);
    // Null for a count-only list, which has no order; check the result before calling through it.
    AssociationComparator GetComparator() const { return m_countOnly ? nullptr : m_comparator; }
    void Sort();
    void SetPresenceTracking(bool on);
    // Reports false for a count-only list even if the flag itself is set.
    bool IsPresenceTracking() const { return !m_countOnly && m_presenceTracking; }
    void AddPresenceListener(PresenceManagerListener* listener);
    void RemovePresenceListener(PresenceManagerListener* listener);

    // What the manager applies.
    void OnLoaded(const FieldPacket& reply);
    void OnMembersAdded(const AssociationListUpdate& update, int callbackId, bool notice);
    void OnMembersRemoved(const AssociationListUpdate& update, int32_t error, int callbackId, bool notice);

    bool IsCountOnly() const { return m_countOnly; }
    bool IsReservedList() const { return m_reservedList != 0; }
    int64_t Sequence() const { return m_sequence; }
    // Taking and releasing a user must use the same key, so the sequence number may not change
    // while members are held. A list with sequence 7 uses (4, 7) and one with 8 uses (4, 8), so
    // releasing the first list's hold on a shared user leaves the second's in place.
    IdPair ReferenceKey() const { return IdPair(kKeyPrimary, m_sequence); }
    // Sends GetAssociations for this list.
    void SendLoad();

private:
    friend class AssociationManager;
    void SendMembers(bool add, const Owner* keys, int count, int callbackId);
    void ReleaseMembers();
    void ReleaseUser(const AssociationMember& m);
    void OnLoadReply(FieldPacket* reply, void* data, int length);
    void OnMembersReply(FieldPacket* reply, void* data, int length);
    int TakeOperation(uint32_t tid, bool* add);

    // A result packet, as AssociationResultList reads it, does not say whether it answers an add
    // or a delete. The direction is therefore remembered here by transaction id, along with the
    // callback to complete.
    struct Operation {
        uint32_t tid;
        int callbackId;
        bool add;
    };
    AssociationManager* m_manager;
    AssociationListTypeImpl m_type;
    Owner m_owner;
    // -1 until a load supplies the limit, and also what the reply reader yields when the server
    // sends none.
    int32_t m_maxListSize = -1;
    int64_t m_sequence = 0;
    std::vector<AssociationMember, StlAllocator<AssociationMember>> m_members;
    std::vector<Operation, StlAllocator<Operation>> m_operations;
    AssociationComparator m_comparator;
    bool m_presenceTracking = false;
    uint8_t m_reservedList;
    // Decides which of m_members and m_count is the source of the member count.
    bool m_countOnly;
    int32_t m_count = 0;
    bool m_destroying = false;
};

class AssociationManager final : public ConnMgrComponent, public IdleClient {
public:
    // GetState and GetOnlineStatus hand these out as plain integers, so the numbers matter to
    // callers. The value 4 has no name here.
    enum State : int32_t { kCreated = 1, kLoading = 2, kReady = 3, kFailed = 5 };
    // These are positions in m_types, and kReservedCount is its length. A new reserved list needs
    // its value before the count and a matching entry in the array.
    enum Reserved : int { kMute = 0, kBlock = 1, kFriends = 2, kRecentPlayers = 3, kReservedCount = 4 };
    static constexpr int32_t kLoadError = -214;
    static constexpr uint32_t kRequestTimeoutMs = 10000;
    static constexpr uint32_t kOptionNoReservedLists = 0x20;
    static constexpr int kLoadedCapacity = 32;

    explicit AssociationManager(ServiceHubImpl* hub);
    ~AssociationManager() override;
    AssociationManager(const AssociationManager&) = delete;
    AssociationManager& operator=(const AssociationManager&) = delete;

    // For the local user. Results come to the listeners' OnListLoaded (errors at the next idle).
    void CreateList(const AssociationListTypeImpl* type);
    void CreateList(const AssociationListTypeImpl* type, const Owner* owner);
    // The reserved lists are kept.
    void DropList(AssociationList* list);
    void DropAllLists();
    void AddListener(AssociationManagerListener* listener) { m_listeners.Add(listener); }
    void RemoveListener(AssociationManagerListener* listener) { m_listeners.Remove(listener); }
    // The index goes straight into the array, so it must be 0 to 3, one of the Reserved values
    // below kReservedCount.
    const AssociationListTypeImpl& ReservedType(int index) const { return m_types[index]; }
    // The loaded list of that type name, partition and owner, or null.
    AssociationList* FindLoaded(const char* typeName, const DomainPartition& partition, const Owner& owner) const;
    AssociationList* GetFriendsList() const;
    // The local user's recent-players list once loaded, else null.
    AssociationList* GetRecentPlayersList() const;
    // This is the raw code last given to MapError, not the mapped result. The error reported by
    // GetOnlineError is a separate field, m_loadError.
    int32_t GetLastError() const { return m_lastError; }
    int32_t GetState() const { return m_state; }
    int LoadedCount() const { return int(m_loaded.size()); }
    int PendingCount() const { return int(m_pending.size()); }

    // The error map (stores the raw code as the last error).
    int32_t MapError(int32_t raw);

    // Connection-manager component.
    void OnInit() override {}
    void OnContextChanged(void*) override {}
    void OnOnline() override;
    void OnLocalStart() override {}
    void OnDisconnected() override;
    void OnShutdown() override {}
    void Update(uint32_t) override {}
    // The connection manager sees the State value unchanged, for example 3 once the manager is
    // ready.
    int32_t GetOnlineStatus() override { return m_state; }
    int32_t GetLocalStatus() override { return 0; }
    int32_t GetOnlineError() override { return m_loadError; }
    int32_t GetLocalError() override { return 0; }
    void Idle(uint32_t) override {}

private:
    friend class AssociationList;
    template <class T>
    using Vec = std::vector<T, StlAllocator<T>>;
    // The list is a bare pointer and may be dropped between Defer and RunDeferred, so it must be
    // known to be alive before it is used. The callback id matters for kind 1.
    struct Deferred {
        int kind; // 0 OnListLoaded, 1 callback, 2 OnMembersRemoved with an empty update
        AssociationList* list;
        int32_t code;
        int callbackId;
    };
    // Holds the callback by value, so the caller's own AssociationCallback may go away while the
    // operation is still running.
    struct Callback {
        int id;
        AssociationCallback callback;
    };

    ServiceHubImpl* Hub() const { return m_hub; }
    UserManager* Users() const;
    AssociationService* Service() const;
    bool IsDefaultPartition(const DomainPartition& p) const;
    AssociationList* FindLocalReserved(int index) const;
    bool Alive(const AssociationList* list) const;
    void Defer(int kind, AssociationList* list, int32_t code, int callbackId);
    void RunDeferred();
    int RegisterCallback(const AssociationCallback& callback);
    void InvokeCallback(int id, AssociationList* list, const AssociationListUpdate* update, int32_t error);
    void CreateFor(const AssociationListTypeImpl& type, const Owner& owner, bool reservedList);
    void OnLoadReply(AssociationList* list, FieldPacket& reply);
    void OnMembersReply(bool add, int callbackId, FieldPacket& reply);
    void OnNotice(FieldPacket* packet, void* data, int length);
    void Destroy(AssociationList* list);
    void NotifyLoaded(AssociationList* list, int32_t error);
    void NotifyAdded(AssociationList* list, const AssociationListUpdate* update, int32_t error);
    void NotifyRemoved(AssociationList* list, const AssociationListUpdate* update, int32_t error);
    // Takes the vector as a parameter, so the same code can serve both m_loaded and m_pending.
    void Remove(Vec<AssociationList*>& from, AssociationList* list);

    ServiceHubImpl* m_hub;
    AssociationListTypeImpl m_types[kReservedCount];
    Vec<AssociationList*> m_loaded;
    Vec<AssociationList*> m_pending;
    Vec<Deferred> m_deferred;
    Vec<Callback> m_callbacks;
    int m_nextCallbackId = 0;
    ListenerList m_listeners;
    int32_t m_state = kCreated;
    int32_t m_loadError = 0;
    int32_t m_lastError = 0;
    bool m_inIdleTable = false;
};

} // namespace Vorn
