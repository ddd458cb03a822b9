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

} // namespace
