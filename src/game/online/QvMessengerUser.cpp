/*
 * Maps user ids to the messenger's wrappers around the client's user objects, and counts the
 * references to each. Acquire gets the client's user first, then finds, rebinds or creates the
 * wrapper; Release undoes this at the last reference. The manager listens to the client manager
 * its users came from, so when that one closes the wrappers drop their client pointers but stay in
 * the map under the same ids.
 */
#include "game/online/QvMessengerUser.h"

#include "packages/vorn/transport/Library.h"
#include "packages/vorn/transport/ServiceHubImpl.h"
#include "packages/vorn/users/UserManager.h"

#include <cstring>

void QvMessengerUser::Bind(Vorn::User* sdkUser)
{
    // A null unbinds and returns before the copies below, so the last name and id survive and
    // GetId still matches the map key.
    mSdkUser = sdkUser;
    if (sdkUser == nullptr)
        return;
    mName = sdkUser->GetName() != nullptr ? sdkUser->GetName() : "";
    mUserId = sdkUser->GetUserId();
}

// Deletes users whatever their reference counts. QvMessenger declares its manager first, so the
// lists it owns are destroyed, and can still release users, before this runs.
QvMessengerUserManager::~QvMessengerUserManager()
{
    if (mWatched != nullptr)
        mWatched->RemoveListener(this);
    for (auto& [id, user] : mUsers)
        delete user;
    mUsers.clear();
}

void QvMessengerUserManager::Watch(Vorn::UserManager* client)
{
    // Acquire calls this each time; without the early return the listener would be removed and
    // added again.
    if (client == mWatched)
        return;
    if (mWatched != nullptr)
        mWatched->RemoveListener(this);
    mWatched = client;
    if (client != nullptr)
        client->AddListener(this);
}

void QvMessengerUserManager::OnUserManagerClosing()
{
    for (auto& [id, user] : mUsers)
        user->Bind(nullptr);
    if (mClientUsers == mWatched)
        mClientUsers = nullptr; // never reached again
    mWatched = nullptr;
}

Vorn::UserManager* QvMessengerUserManager::ClientUsers() const
{
    if (mClientUsers != nullptr)
        return mClientUsers;
    Vorn::ServiceHubImpl* hub = Vorn::GetServiceHub();
    return hub != nullptr ? static_cast<Vorn::UserManager*>(hub->GetManager(Vorn::ServiceHubImpl::kUserManager))
                          : nullptr;
}

QvMessengerUser* QvMessengerUserManager::FindById(int64_t id) const
{
    if (id <= 0)
        return nullptr;
    auto it = mUsers.find(id);
    return it != mUsers.end() ? it->second : nullptr;
}

QvMessengerUser* QvMessengerUserManager::FindByName(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    for (const auto& [id, user] : mUsers)
        if (std::strcmp(user->GetName(), name) == 0)
            return user;
    return nullptr;
}

QvMessengerUser* QvMessengerUserManager::Create(Vorn::User* sdkUser)
{
    QvMessengerUser* user = new QvMessengerUser(sdkUser);
    if (sdkUser != nullptr)
        Watch(ClientUsers());
    const int64_t id = user->GetId();
    // emplace leaves an existing entry untouched, so pointers already handed out for that id stay
    // valid.
    auto [it, inserted] = mUsers.emplace(id, user);
    if (!inserted) {
        // One user per id: the one in the map serves.
        delete user;
        return it->second;
    }
    return user;
}

QvMessengerUser* QvMessengerUserManager::Acquire(const char* name, int64_t id, uint32_t owner)
{
    Vorn::UserManager* client = ClientUsers();
    if (client == nullptr)
        return nullptr;
    const Vorn::IdPair key(int64_t(owner), 0);
    Vorn::User* sdk = client->AddUser(&key, id, name != nullptr ? name : "");
    if (sdk == nullptr)
        return nullptr;
    // Looks up by what the client reports, since the caller's name may be null.
    QvMessengerUser* user = FindById(sdk->GetUserId());
    if (user == nullptr)
        user = FindByName(sdk->GetName());
    if (user == nullptr)
        user = Create(sdk);
    else if (user->SdkUser() == nullptr)
        user->Bind(sdk); // known from before a logout: this login's client user
    Watch(client);
    ++user->mReferences;
    return user;
}

void QvMessengerUserManager::Release(QvMessengerUser* user, uint32_t owner)
{
    if (user == nullptr)
        return;
    // With 2 references this leaves 1 and returns; from 0, as after Create, it goes to -1 and
    // destroys nothing.
    const int32_t before = user->mReferences--;
    if (before != 1)
        return;
    auto it = mUsers.find(user->GetId());
    if (it == mUsers.end() || it->second != user)
        return;
    mUsers.erase(it);
    // The client's user goes back to a client that still has it (none after its manager closed).
    Vorn::UserManager* client = ClientUsers();
    const Vorn::IdPair key(int64_t(owner), 0);
    if (client != nullptr && user->SdkUser() != nullptr)
        client->ReleaseUser(&key, user->SdkUser());
    delete user;
}
