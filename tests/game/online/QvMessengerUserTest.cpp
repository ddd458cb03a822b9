// The messenger's users: one per online user, alive while any owner refers to it, handed back to
// the client's user manager with the last release.
#include "game/online/QvMessengerUser.h"
#include "packages/vorn/base/Allocator.h"
#include "packages/vorn/users/UserManager.h"

#include <gtest/gtest.h>

namespace {

struct QmuFakeUser final : Vorn::User {
    const char* GetName() const override { return "zero"; }
    int64_t GetUserId() const override { return 0; }
    uint32_t GetSerial() const override { return 1; }
    bool GetFlag(int) const override { return false; }
    int64_t GetXuid() const override { return 0; }
    bool GetXuid(int64_t*) const override { return false; }
    bool GetNpId(void*) const override { return false; }
};

TEST(QvMessengerUsers, AUserOfTwoOwnersLivesUntilTheSecondRelease)
{
    Vorn::Allocator::Init(nullptr, nullptr);
    {
        Vorn::UserManager client(nullptr);
        QvMessengerUserManager users(&client);
        // A friend who also sent a chat.
        QvMessengerUser* asFriend = users.Acquire("pal", 55, kQvOwnerAssociationLists);
        ASSERT_NE(asFriend, nullptr);
        QvMessengerUser* asSender = users.Acquire("pal", 55, kQvOwnerReceivedChats);
        EXPECT_EQ(asSender, asFriend) << "one user per online user";
        EXPECT_EQ(asFriend->ReferenceCount(), 2);
        EXPECT_STREQ(asFriend->GetName(), "pal");
        EXPECT_EQ(asFriend->GetId(), 55);
        EXPECT_EQ(users.FindByName("pal"), asFriend);
        EXPECT_EQ(users.FindByName("Pal"), nullptr) << "names compare exactly";
        Vorn::User* sdk = asFriend->SdkUser();
        const Vorn::IdPair chats(kQvOwnerReceivedChats, 0);

        users.Release(asFriend, kQvOwnerAssociationLists);
        ASSERT_EQ(users.FindById(55), asFriend) << "the chat still refers to it";
        EXPECT_EQ(asFriend->ReferenceCount(), 1);
        EXPECT_TRUE(client.HasReference(&chats, sdk));
        users.Release(asFriend, kQvOwnerReceivedChats);
        EXPECT_EQ(users.FindById(55), nullptr);
        EXPECT_EQ(users.Count(), 0);
        EXPECT_FALSE(client.HasReference(&chats, sdk)) << "the client's user handed back";
        users.Release(nullptr, kQvOwnerMessages);

        // Id 0 never finds a user, even one in the map.
        QmuFakeUser zero;
        QvMessengerUser* nobody = users.Create(&zero);
        EXPECT_EQ(users.Count(), 1);
        EXPECT_EQ(users.FindById(0), nullptr);
        EXPECT_EQ(users.FindByName("zero"), nobody);
    }
    Vorn::Allocator::Shutdown();
}

// The client's user manager closes at a logout with every user it has, referenced or not: the
// messenger's users outlive it with the name and id they had and keep their references.
TEST(QvMessengerUsers, AUserOutlivesTheClientsUsersClosingWithItsNameAndId)
{
    Vorn::Allocator::Init(nullptr, nullptr);
    {
        auto* client = new Vorn::UserManager(nullptr);
        QvMessengerUserManager users(client);
        QvMessengerUser* pal = users.Acquire("pal", 55, kQvOwnerAssociationLists);
        ASSERT_NE(pal, nullptr);
        ASSERT_NE(pal->SdkUser(), nullptr);
        delete client;
        EXPECT_EQ(pal->SdkUser(), nullptr) << "the client's user went with its manager";
        EXPECT_STREQ(pal->GetName(), "pal");
        EXPECT_EQ(pal->GetUserId(), 55);
        EXPECT_EQ(users.FindById(55), pal);
        EXPECT_EQ(users.Client(), nullptr) << "the closed manager is never used again";
        EXPECT_EQ(users.Acquire("pal", 55, kQvOwnerMessages), nullptr) << "no client, no new reference";
        EXPECT_EQ(pal->ReferenceCount(), 1);
        users.Release(pal, kQvOwnerAssociationLists);
        EXPECT_EQ(users.FindById(55), nullptr) << "the last release ends it, with or without a client";
        EXPECT_EQ(users.Count(), 0);
    }
    Vorn::Allocator::Shutdown();
}

} // namespace
