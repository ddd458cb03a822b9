#pragma once
// The one cache of users of the online-service client. A holder keeps a user alive by adding its
// own reference key (primary id 0x10000 or more: a lobby game id, a list id) and lets it go by
// releasing that key; a user whose last key goes away is destroyed. Keys below 0x10000 belong to
// the manager: primary 0 marks the local player, primary 7 the users handed out by a look-up. The
// manager also looks users up at the account service and remembers the logged-in player.
// Game thread only (the library's idle).
#include <cstdint>
#include <set>
#include <vector>

#include "packages/vorn/base/Allocator.h"
#include "packages/vorn/base/ListenerList.h"
#include "packages/vorn/users/User.h"

namespace Vorn {

class FieldPacket;
class ServiceHubImpl;

// The library's own user record.
class UserRecord final : public User {
public:
    static constexpr int kNameSize = 128;

    UserRecord();
    ~UserRecord() override = default;

    const char* GetName() const override { return m_name; }
    int64_t GetUserId() const override { return m_userId; }
    uint32_t GetSerial() const override { return m_serial; }
    bool GetFlag(int index) const override { return index >= 0 && index < kFlagCount && m_flags[index]; }
    int64_t GetXuid() const override { return m_hasXuid ? m_xuid : 0; }
    bool GetXuid(int64_t* out) const override;
    bool GetNpId(void* out) const override;

    int64_t GetMasterUserId() const { return m_masterUserId; }
    // Each is set once: the name only while it is empty, the ids only while they are 0.
    void SetName(const char* name);
    void SetUserId(int64_t id);
    void SetMasterUserId(int64_t id);
    void SetXuid(int64_t xuid);
    void SetNpId(const void* record);

    using KeySet = std::set<IdPair, std::less<IdPair>, StlAllocator<IdPair>>;
    KeySet& Refs() { return m_refs; }
    const KeySet& Refs() const { return m_refs; }

private:
    char m_name[kNameSize] = {};
    int64_t m_userId = 0;
    int64_t m_masterUserId = 0;
    uint32_t m_serial;
    bool m_flags[kFlagCount] = {};
    uint8_t m_reserved = 0;
    int64_t m_xuid = 0;
    bool m_hasXuid = false;
    uint8_t m_npId[kNpIdSize] = {};
    bool m_hasNpId = false;
    KeySet m_refs;
};

// What the manager tells about references: slot 1 and 2 after the destructor. `users` is the
// address of one user pointer; the count is always 1.
class UserManagerListener {
public:
    virtual ~UserManagerListener() = default;
    virtual void OnUserReferenced(const IdPair& key, User* const* users, int count) = 0;
    virtual void OnUserReleased(const IdPair& key, User* const* users, int count) = 0;
    // The manager is going away (the client's services close at a logout) and its users with it,
    // whatever references they still have: a listener holding users lets go of them here.
    virtual void OnUserManagerClosing() {}
};

// The completion of a look-up: (error code, users, count). The array belongs to the manager and
// is valid only during the call.
class UserLookupCompletion {
public:
    using Function = void (*)(void* object, int32_t error, User** users, int count);
    UserLookupCompletion() = default;
    UserLookupCompletion(Function function, void* object) : m_function(function), m_object(object) {}
    bool IsValid() const { return m_function != nullptr; }
    void Invoke(int32_t error, User** users, int count) const
    {
        if (m_function != nullptr)
            m_function(m_object, error, users, count);
    }

private:
    Function m_function = nullptr;
    void* m_object = nullptr;
};


class UserManager {
public:
    static constexpr int64_t kFirstHolderKey = 0x10000;
    static constexpr int64_t kLocalKey = 0;
    static constexpr int64_t kLookupKey = 7;
    static constexpr int kUserPoolStep = 10;
    static constexpr int kLookupPoolStep = 5;
    static constexpr uint32_t kLookupTimeoutMs = 10000;

    explicit UserManager(ServiceHubImpl* hub);
    virtual ~UserManager();
    UserManager(const UserManager&) = delete;
    UserManager& operator=(const UserManager&) = delete;

    // Null for a null or reserved key; otherwise the cached or new user holding the key.
    virtual User* AddUser(const IdPair* key, int64_t userId, const char* name, const void* extra);
    virtual User* AddUser(const IdPair* key, int64_t userId, const char* name, const void* extra, const void* extra2);
    virtual User* AddUser(const IdPair* key, int64_t userId, const char* name);
    // Nothing for a reserved key.
    virtual void ReleaseUser(const IdPair* key, User* user);
    virtual bool HasReference(const IdPair* key, const User* user) const;
    virtual User* FindUserById(int64_t userId) const;
    virtual User* FindUserByName(const char* name) const;
    virtual User* FindUserByXuid(int64_t xuid) const;
    virtual User* FindUserBySerial(uint32_t serial) const;
    virtual User* GetLocalUser() const { return m_localUser; }
    virtual const char* GetLocalName() const { return m_localName; }
    virtual int64_t GetLocalUserId() const { return m_localUserId; }
    // 0 when the request went out, else its error (the completion has then been called with it).
    virtual int LookupUsersById(const int64_t* ids, int count, const char* const* namespaces,
                                const UserLookupCompletion& completion);
    virtual int LookupUsersById(const int64_t* ids, int count, const UserLookupCompletion& completion);
    virtual int LookupUsersByName(const char* const* names, int count, const char* const* namespaces,
                                  const UserLookupCompletion& completion);
    virtual int LookupUsersByName(const char* const* names, int count, const UserLookupCompletion& completion);
    virtual int LookupUsersByXuid(const int64_t* xuids, int count, const UserLookupCompletion& completion);
    virtual void Reserved(const void*, const void*, const void*) {}
    // Takes the look-up key (primary 7) off each user given.
    virtual void ReleaseLookupUsers(User* const* users, int count);
    virtual void CollectUsersWithReference(const IdPair* key, std::set<User*>* outSet) const;

    // The logged-in account's name (at most 127 characters; empty for null) and user id.
    void SetLocalUser(const char* name, int64_t userId);
    // The unchecked add (any key, reserved ones included).
    User* AddUserRef(const IdPair* key, int64_t userId, const char* name);
    void ReleaseUserRef(const IdPair* key, User* user);

    void AddListener(UserManagerListener* listener) { m_listeners.Add(listener); }
    void RemoveListener(UserManagerListener* listener) { m_listeners.Remove(listener); }

    int CachedCount() const { return int(m_users.size()); }
    // Entries the user pool holds (cached and free).
    int UserPoolCapacity() const { return m_userPoolCapacity; }
    int PendingLookups() const { return int(m_pending.size()); }
    int LookupPoolCapacity() const { return m_lookupPoolCapacity; }

private:
    struct PendingLookup {
        UserLookupCompletion completion;
        uint32_t tid = 0;
    };
    template <class T>
    using Vec = std::vector<T, StlAllocator<T>>;

    bool GrowUserPool();
    bool GrowLookupPool();
    UserRecord* FindCached(const User* user) const;
    UserRecord* TakeUserEntry();
    void ReturnUserEntry(UserRecord* record);
    PendingLookup* TakeLookupEntry();
    void ReturnLookupEntry(PendingLookup* entry);
    void Notify(bool referenced, const IdPair& key, User* user);
    int SendLookup(FieldPacket& request, const UserLookupCompletion& completion);
    void OnLookupReply(FieldPacket* reply, void* data, int length);

    ServiceHubImpl* m_hub;
    Vec<UserRecord*> m_users; // cache order
    Vec<void*> m_freeUserEntries;
    Vec<void*> m_userBlocks;
    int m_userPoolCapacity = 0;
    UserRecord* m_localUser = nullptr;
    char m_localName[UserRecord::kNameSize] = {};
    int64_t m_localUserId = 0;
    ListenerList m_listeners;
    Vec<PendingLookup*> m_pending;
    Vec<PendingLookup*> m_freeLookups;
    Vec<void*> m_lookupBlocks;
    int m_lookupPoolCapacity = 0;
};

} // namespace Vorn
