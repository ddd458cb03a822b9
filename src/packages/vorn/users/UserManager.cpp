// The user cache, its reference keys and the look-ups at the account service.
#include "packages/vorn/users/UserManager.h"

#include <cstring>
#include <new>

#include "packages/vorn/packet/FieldPacket.h"
#include "packages/vorn/services/AccountService.h"
#include "packages/vorn/transport/ServiceHubImpl.h"

namespace Vorn {
namespace {

uint32_t gNextSerial = 0;

bool IsReserved(const IdPair& key) { return key.Primary() < UserManager::kFirstHolderKey; }

} // namespace

// ---- records ----

UserRecord::UserRecord() : m_serial(gNextSerial++) {}

bool UserRecord::GetXuid(int64_t* out) const
{
    if (!m_hasXuid)
        return false;
    if (out != nullptr)
        *out = m_xuid;
    return true;
}

bool UserRecord::GetNpId(void* out) const
{
    if (!m_hasNpId)
        return false;
    if (out != nullptr)
        std::memcpy(out, m_npId, sizeof(m_npId));
    return true;
}

void UserRecord::SetName(const char* name)
{
    if (m_name[0] != 0 || name == nullptr)
        return;
    std::strncpy(m_name, name, sizeof(m_name) - 1);
    m_name[sizeof(m_name) - 1] = 0;
}

void UserRecord::SetUserId(int64_t id)
{
    if (m_userId == 0)
        m_userId = id;
}

void UserRecord::SetMasterUserId(int64_t id)
{
    if (m_masterUserId == 0)
        m_masterUserId = id;
}

void UserRecord::SetXuid(int64_t xuid)
{
    m_xuid = xuid;
    m_hasXuid = true;
}

void UserRecord::SetNpId(const void* record)
{
    if (record == nullptr)
        return;
    std::memcpy(m_npId, record, sizeof(m_npId));
    m_hasNpId = true;
}

// ---- manager ----

UserManager::UserManager(ServiceHubImpl* hub) : m_hub(hub)
{
    GrowUserPool();
    GrowLookupPool();
}

UserManager::~UserManager()
{
    m_listeners.ForEach<UserManagerListener>(&UserManagerListener::OnUserManagerClosing);
    for (UserRecord* r : m_users)
        r->~UserRecord();
    m_users.clear();
    m_localUser = nullptr;
    for (PendingLookup* p : m_pending)
        p->~PendingLookup();
    m_pending.clear();
    for (void* b : m_userBlocks)
        Allocator::Free(b);
    for (void* b : m_lookupBlocks)
        Allocator::Free(b);
}

bool UserManager::GrowUserPool()
{
    void* block = Allocator::Alloc(sizeof(UserRecord) * kUserPoolStep);
    if (block == nullptr)
        return false;
    m_userBlocks.push_back(block);
    for (int i = kUserPoolStep - 1; i >= 0; --i)
        m_freeUserEntries.push_back(static_cast<char*>(block) + size_t(i) * sizeof(UserRecord));
    m_userPoolCapacity += kUserPoolStep;
    return true;
}

bool UserManager::GrowLookupPool()
{
    void* block = Allocator::Alloc(sizeof(PendingLookup) * kLookupPoolStep);
    if (block == nullptr)
        return false;
    m_lookupBlocks.push_back(block);
    for (int i = kLookupPoolStep - 1; i >= 0; --i)
        m_freeLookups.push_back(reinterpret_cast<PendingLookup*>(static_cast<char*>(block) + size_t(i) * sizeof(PendingLookup)));
    m_lookupPoolCapacity += kLookupPoolStep;
    return true;
}

UserRecord* UserManager::TakeUserEntry()
{
    if (m_freeUserEntries.empty() && !GrowUserPool())
        return nullptr;
    void* slot = m_freeUserEntries.back();
    m_freeUserEntries.pop_back();
    return new (slot) UserRecord();
}

void UserManager::ReturnUserEntry(UserRecord* record)
{
    record->~UserRecord();
    m_freeUserEntries.push_back(record);
}

UserManager::PendingLookup* UserManager::TakeLookupEntry()
{
    if (m_freeLookups.empty() && !GrowLookupPool())
        return nullptr;
    PendingLookup* slot = m_freeLookups.back();
    m_freeLookups.pop_back();
    return new (slot) PendingLookup();
}

void UserManager::ReturnLookupEntry(PendingLookup* entry)
{
    entry->~PendingLookup();
    m_freeLookups.push_back(entry);
}

UserRecord* UserManager::FindCached(const User* user) const
{
    if (user == nullptr)
        return nullptr;
    for (UserRecord* r : m_users)
        if (r == user)
            return r;
    return nullptr;
}

void UserManager::Notify(bool referenced, const IdPair& key, User* user)
{
    User* users[1] = {user};
    User* const* list = users;
    const int one = 1;
    if (referenced)
        m_listeners.ForEachWithThreeArgs<UserManagerListener>(&UserManagerListener::OnUserReferenced, key, list, one);
    else
        m_listeners.ForEachWithThreeArgs<UserManagerListener>(&UserManagerListener::OnUserReleased, key, list, one);
}

User* UserManager::AddUserRef(const IdPair* key, int64_t userId, const char* name)
{
    if (key == nullptr || userId < 0)
        return nullptr;
    UserRecord* user = nullptr;
    for (UserRecord* r : m_users) {
        if ((userId > 0 && r->GetUserId() == userId) || (name != nullptr && std::strcmp(r->GetName(), name) == 0)) {
            user = r;
            break;
        }
    }
    if (user == nullptr) {
        user = TakeUserEntry();
        if (user == nullptr)
            return nullptr;
        m_users.push_back(user);
    }
    user->SetName(name);
    user->SetUserId(userId);
    const bool added = user->Refs().insert(*key).second;
    if (key->Primary() == kLocalKey)
        m_localUser = user;
    if (added)
        Notify(true, *key, user);
    return user;
}

void UserManager::ReleaseUserRef(const IdPair* key, User* user)
{
    UserRecord* record = key != nullptr ? FindCached(user) : nullptr;
    if (record == nullptr)
        return;
    record->Refs().erase(*key);
    Notify(false, *key, record);
    // A listener may have released the user meanwhile: look it up again by address.
    record = FindCached(user);
    if (record == nullptr || !record->Refs().empty())
        return;
    for (auto it = m_users.begin(); it != m_users.end(); ++it) {
        if (*it == record) {
            m_users.erase(it);
            break;
        }
    }
    if (m_localUser == record)
        m_localUser = nullptr;
    ReturnUserEntry(record);
}

User* UserManager::AddUser(const IdPair* key, int64_t userId, const char* name, const void*)
{
    return AddUser(key, userId, name);
}

User* UserManager::AddUser(const IdPair* key, int64_t userId, const char* name, const void*, const void*)
{
    return AddUser(key, userId, name);
}

User* UserManager::AddUser(const IdPair* key, int64_t userId, const char* name)
{
    if (key == nullptr || IsReserved(*key))
        return nullptr;
    return AddUserRef(key, userId, name);
}

void UserManager::ReleaseUser(const IdPair* key, User* user)
{
    if (key == nullptr || IsReserved(*key))
        return;
    ReleaseUserRef(key, user);
}

bool UserManager::HasReference(const IdPair* key, const User* user) const
{
    const UserRecord* record = key != nullptr ? FindCached(user) : nullptr;
    return record != nullptr && record->Refs().count(*key) != 0;
}

User* UserManager::FindUserById(int64_t userId) const
{
    if (userId <= 0)
        return nullptr;
    for (UserRecord* r : m_users)
        if (r->GetUserId() == userId)
            return r;
    return nullptr;
}

User* UserManager::FindUserByName(const char* name) const
{
    if (name == nullptr || name[0] == 0)
        return nullptr;
    for (UserRecord* r : m_users)
        if (std::strcmp(r->GetName(), name) == 0)
            return r;
    return nullptr;
}

User* UserManager::FindUserByXuid(int64_t xuid) const
{
    for (UserRecord* r : m_users) {
        int64_t x = 0;
        if (r->GetXuid(&x) && x != 0 && x == xuid)
            return r;
    }
    return nullptr;
}

User* UserManager::FindUserBySerial(uint32_t serial) const
{
    for (UserRecord* r : m_users)
        if (r->GetSerial() == serial)
            return r;
    return nullptr;
}

void UserManager::SetLocalUser(const char* name, int64_t userId)
{
    std::memset(m_localName, 0, sizeof(m_localName));
    if (name != nullptr)
        std::strncpy(m_localName, name, sizeof(m_localName) - 1);
    m_localUserId = userId;
}

void UserManager::ReleaseLookupUsers(User* const* users, int count)
{
    if (users == nullptr)
        return;
    const IdPair key(kLookupKey, 0);
    for (int i = 0; i < count; ++i)
        ReleaseUserRef(&key, users[i]);
}

void UserManager::CollectUsersWithReference(const IdPair* key, std::set<User*>* outSet) const
{
    if (key == nullptr || outSet == nullptr)
        return;
    for (UserRecord* r : m_users)
        if (r->Refs().count(*key) != 0)
            outSet->insert(r);
}

// ---- look-ups ----

namespace {

// A request packet over a block of the SDK allocator (kind 2), freed with the object.
class LookupBuffer {
public:
    explicit LookupBuffer(size_t size)
        : m_size(size), m_block(static_cast<char*>(Allocator::AllocKind(size, "UserManager::Lookup", kAllocTempText)))
    {
    }
    ~LookupBuffer()
    {
        if (m_block != nullptr)
            Allocator::FreeKind(m_block, kAllocTempText);
    }
    LookupBuffer(const LookupBuffer&) = delete;
    LookupBuffer& operator=(const LookupBuffer&) = delete;
    char* Data() const { return m_block; }
    uint32_t Size() const { return uint32_t(m_size); }

private:
    size_t m_size;
    char* m_block;
};

size_t CountOf(int count) { return count > 0 ? size_t(count) : 0; }

} // namespace

int UserManager::SendLookup(FieldPacket& request, const UserLookupCompletion& completion)
{
    TransactorImpl* engine = m_hub != nullptr ? m_hub->AccountTransactor() : nullptr;
    int32_t error = 0;
    if (engine == nullptr)
        error = TransactorImpl::kErrorWrongState;
    else if (request.HasError())
        error = TransactorImpl::kErrorRequestError;
    PendingLookup* entry = error == 0 ? TakeLookupEntry() : nullptr;
    if (error == 0 && entry == nullptr)
        error = TransactorImpl::kErrorRequestError;
    if (error != 0) {
        completion.Invoke(error, nullptr, 0);
        return error;
    }
    entry->completion = completion;
    m_pending.push_back(entry);
    // The engine stamps the request's transaction id before it sends (or refuses) it.
    request.SetTid(0);
    const int r = engine->Nonblock(request, TxnFunctor::Bind<UserManager, &UserManager::OnLookupReply>(this), entry,
                                   kLookupTimeoutMs);
    entry->tid = request.Tid();
    if (r != 0) {
        // Refused outright: the engine's own completion for this request still arrives and finds
        // the entry; nothing more to do here.
        return r;
    }
    return 0;
}

int UserManager::LookupUsersById(const int64_t* ids, int count, const char* const* namespaces,
                                 const UserLookupCompletion& completion)
{
    const size_t n = CountOf(count);
    if (namespaces == nullptr)
        return LookupUsersById(ids, count, completion);
    LookupBuffer buffer((n + 9) * 32);
    auto* entries = static_cast<NamespacedUser*>(
        Allocator::AllocKind(sizeof(NamespacedUser) * (n > 0 ? n : 1), "UserManager::Lookup", kAllocTempText));
    if (buffer.Data() == nullptr || entries == nullptr) {
        if (entries != nullptr)
            Allocator::FreeKind(entries, kAllocTempText);
        completion.Invoke(TransactorImpl::kErrorRequestError, nullptr, 0);
        return TransactorImpl::kErrorRequestError;
    }
    for (size_t i = 0; i < n; ++i)
        entries[i] = NamespacedUser{namespaces[i], ids != nullptr ? ids[i] : 0, nullptr};
    FieldPacket request(buffer.Data(), buffer.Size());
    if (AccountService* account = m_hub->GetAccountService())
        account->NuLookupUserInfoByNamespace(request, entries, int(n), nullptr, 0);
    const int r = SendLookup(request, completion);
    Allocator::FreeKind(entries, kAllocTempText);
    return r;
}

int UserManager::LookupUsersById(const int64_t* ids, int count, const UserLookupCompletion& completion)
{
    const size_t n = CountOf(count);
    LookupBuffer buffer((n + 8) * 32);
    if (buffer.Data() == nullptr) {
        completion.Invoke(TransactorImpl::kErrorRequestError, nullptr, 0);
        return TransactorImpl::kErrorRequestError;
    }
    FieldPacket request(buffer.Data(), buffer.Size());
    if (AccountService* account = m_hub != nullptr ? m_hub->GetAccountService() : nullptr)
        account->NuLookupUserInfo(request, ids, int(n), nullptr, 0, nullptr, 0);
    return SendLookup(request, completion);
}

int UserManager::LookupUsersByName(const char* const* names, int count, const char* const* namespaces,
                                   const UserLookupCompletion& completion)
{
    const size_t n = CountOf(count);
    if (namespaces == nullptr)
        return LookupUsersByName(names, count, completion);
    LookupBuffer buffer(n * 80 + 256);
    auto* entries = static_cast<NamespacedUser*>(
        Allocator::AllocKind(sizeof(NamespacedUser) * (n > 0 ? n : 1), "UserManager::Lookup", kAllocTempText));
    if (buffer.Data() == nullptr || entries == nullptr) {
        if (entries != nullptr)
            Allocator::FreeKind(entries, kAllocTempText);
        completion.Invoke(TransactorImpl::kErrorRequestError, nullptr, 0);
        return TransactorImpl::kErrorRequestError;
    }
    for (size_t i = 0; i < n; ++i)
        entries[i] = NamespacedUser{namespaces[i], 0, names != nullptr ? names[i] : nullptr};
    FieldPacket request(buffer.Data(), buffer.Size());
    if (AccountService* account = m_hub->GetAccountService())
        account->NuLookupUserInfoByNamespace(request, nullptr, 0, entries, int(n));
    const int r = SendLookup(request, completion);
    Allocator::FreeKind(entries, kAllocTempText);
    return r;
}

int UserManager::LookupUsersByName(const char* const* names, int count, const UserLookupCompletion& completion)
{
    const size_t n = CountOf(count);
    LookupBuffer buffer(n * 48 + 256);
    if (buffer.Data() == nullptr) {
        completion.Invoke(TransactorImpl::kErrorRequestError, nullptr, 0);
        return TransactorImpl::kErrorRequestError;
    }
    FieldPacket request(buffer.Data(), buffer.Size());
    if (AccountService* account = m_hub != nullptr ? m_hub->GetAccountService() : nullptr)
        account->NuLookupUserInfo(request, nullptr, 0, names, int(n), nullptr, 0);
    return SendLookup(request, completion);
}

int UserManager::LookupUsersByXuid(const int64_t* xuids, int count, const UserLookupCompletion& completion)
{
    const size_t n = CountOf(count);
    LookupBuffer buffer((n + 8) * 32);
    if (buffer.Data() == nullptr) {
        completion.Invoke(TransactorImpl::kErrorRequestError, nullptr, 0);
        return TransactorImpl::kErrorRequestError;
    }
    FieldPacket request(buffer.Data(), buffer.Size());
    if (AccountService* account = m_hub != nullptr ? m_hub->GetAccountService() : nullptr)
        account->NuLookupUserInfo(request, nullptr, 0, nullptr, 0, xuids, int(n));
    return SendLookup(request, completion);
}

void UserManager::OnLookupReply(FieldPacket* reply, void* data, int)
{
    if (reply == nullptr)
        return;
    User** users = nullptr;
    int found = 0;
    if (reply->Error() == 0) {
        UserInfoReader reader(*reply); // the count is capped by what the packet can hold
        if (reader.Count() > 0) {
            users = static_cast<User**>(
                Allocator::AllocKind(sizeof(User*) * size_t(reader.Count()), "UserManager::OnLookupReply", kAllocTempText));
            UserInfo info;
            const IdPair key(kLookupKey, 0);
            while (users != nullptr && found < reader.Count() && reader.Next(&info)) {
                if (info.userId <= 0 && info.userName[0] == 0)
                    continue; // an index the reply does not fill
                User* user = FindUserById(info.userId);
                if (user == nullptr) {
                    user = AddUserRef(&key, info.userId, info.userName);
                    if (user != nullptr)
                        static_cast<UserRecord*>(user)->SetMasterUserId(info.masterUserId);
                }
                if (user != nullptr)
                    users[found++] = user;
            }
        }
    }
    // The entry of the reply's transaction; a request the engine refused before stamping it is
    // found by the entry it was sent with.
    PendingLookup* entry = nullptr;
    for (PendingLookup* p : m_pending) {
        if (p->tid != 0 && p->tid == reply->Tid()) {
            entry = p;
            break;
        }
    }
    if (entry == nullptr) {
        for (PendingLookup* p : m_pending)
            if (p == data && p->tid == 0)
                entry = p;
    }
    if (entry != nullptr) {
        for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
            if (*it == entry) {
                m_pending.erase(it);
                break;
            }
        }
        const UserLookupCompletion completion = entry->completion;
        ReturnLookupEntry(entry);
        completion.Invoke(reply->Error(), found > 0 ? users : nullptr, found);
    }
    if (users != nullptr)
        Allocator::FreeKind(users, kAllocTempText);
}

} // namespace Vorn
