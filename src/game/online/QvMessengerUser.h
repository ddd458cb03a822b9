#pragma once
// The messenger's users: one QvMessengerUser per online user that something in the game refers to,
// wrapping the client's user object. Every reference is taken on behalf of an owner (a friend list,
// the search results, a stored message, ...), passed to the client's user manager as the primary
// half of its reference key; the messenger's user lives while its reference count is above 0, and
// the last release hands the client's user back and destroys it.
#include "packages/vorn/users/User.h"
#include "packages/vorn/users/UserManager.h"

#include <cstdint>
#include <map>
#include <string>

// The owners of references.
enum QvMessengerOwner : uint32_t {
    kQvOwnerMergedList = 0x10000,
    kQvOwnerAssociationLists = 0x10001,
    kQvOwnerSearchResults = 0x10002,
    kQvOwnerMessages = 0x10003,
    kQvOwnerPendingFriends = 0x10004,
    kQvOwnerSentFriendInvitations = 0x10005,
    kQvOwnerPendingGames = 0x10006,
    kQvOwnerReceivedChats = 0x10007,
};

class QvMessengerUser final : public Vorn::User {
public:
    explicit QvMessengerUser(Vorn::User* sdkUser) { Bind(sdkUser); }
    ~QvMessengerUser() override = default;

    // The client's user's name ("" without one) and id (0 without one).
    // Without the client's user (its services closed at a logout) the name and id it last had.
    const char* GetName() const override { return mSdkUser != nullptr ? mSdkUser->GetName() : mName.c_str(); }
    int64_t GetUserId() const override { return mSdkUser != nullptr ? mSdkUser->GetUserId() : mUserId; }
    int64_t GetId() const { return GetUserId(); }
    uint32_t GetSerial() const override { return mSdkUser != nullptr ? mSdkUser->GetSerial() : 0; }
    bool GetFlag(int index) const override { return mSdkUser != nullptr && mSdkUser->GetFlag(index); }
    int64_t GetXuid() const override { return mSdkUser != nullptr ? mSdkUser->GetXuid() : 0; }
    bool GetXuid(int64_t* out) const override { return mSdkUser != nullptr && mSdkUser->GetXuid(out); }
    bool GetNpId(void* out) const override { return mSdkUser != nullptr && mSdkUser->GetNpId(out); }

    Vorn::User* SdkUser() const { return mSdkUser; }
    int32_t ReferenceCount() const { return mReferences; }
    void SetNewChat(bool flag) { mNewChat = flag; }
    bool HasNewChat() const { return mNewChat; }

private:
    friend class QvMessengerUserManager;
    // Wraps `sdkUser` (null: none), keeping its name and id.
    void Bind(Vorn::User* sdkUser);
    int32_t mReferences = 0;
    Vorn::User* mSdkUser = nullptr;
    std::string mName;
    int64_t mUserId = 0;
    bool mNewChat = false;
};

class QvMessengerUserManager final : private Vorn::UserManagerListener {
public:
    // Over the client's user manager (the service hub's when null).
    explicit QvMessengerUserManager(Vorn::UserManager* clientUsers = nullptr) : mClientUsers(clientUsers) {}
    ~QvMessengerUserManager() override;
    QvMessengerUserManager(const QvMessengerUserManager&) = delete;
    QvMessengerUserManager& operator=(const QvMessengerUserManager&) = delete;

    // Null for an id of 0 or below.
    QvMessengerUser* FindById(int64_t id) const;
    QvMessengerUser* FindByName(const char* name) const;
    // The user with one more reference, taken from the client for `owner`; null when the client
    // gives none.
    QvMessengerUser* Acquire(const char* name, int64_t id, uint32_t owner);
    // A new user (no reference yet) in the map.
    QvMessengerUser* Create(Vorn::User* sdkUser);
    // One reference less; the last hands the client's user back for `owner` and destroys the user.
    void Release(QvMessengerUser* user, uint32_t owner);
    int Count() const { return int(mUsers.size()); }
    // The client's user manager (null without one).
    Vorn::UserManager* Client() const { return ClientUsers(); }

private:
    Vorn::UserManager* ClientUsers() const;
    // Listens to `client` (the one the users' client users belong to) for its closing.
    void Watch(Vorn::UserManager* client);
    void OnUserReferenced(const Vorn::IdPair&, Vorn::User* const*, int) override {}
    void OnUserReleased(const Vorn::IdPair&, Vorn::User* const*, int) override {}
    // The client's users are gone: every user keeps its name and id without them, and its
    // references stay (a later login's client user is bound again when it is acquired).
    void OnUserManagerClosing() override;

    Vorn::UserManager* mClientUsers;
    Vorn::UserManager* mWatched = nullptr;
    std::map<int64_t, QvMessengerUser*> mUsers;
};
