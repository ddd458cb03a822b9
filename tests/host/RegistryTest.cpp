#include "host/Registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <unistd.h>

using namespace host::registry;

namespace {

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/nr-registry-XXXXXX";
        folder = mkdtemp(pattern);
        SetStoreFile(folder + "/cfg/registry");
    }
    void TearDown() override { SetStoreFile(""); }
    std::string folder;
};

} // namespace

TEST_F(RegistryTest, ValuesPersistAcrossReloadAndIgnoreCase)
{
    KeyHandle key;
    EXPECT_EQ(OpenKey(Root::LocalMachine, "Software\\Qv Games\\Skarda Nightrun", false, &key), kNotFound);
    ASSERT_EQ(CreateKey(Root::LocalMachine, "Software\\Qv Games\\Skarda Nightrun", &key), kSuccess);
    const uint32_t seven = 7;
    EXPECT_EQ(SetValue(key, "g_CarEffects", kTypeDword, &seven, 4), kSuccess);
    EXPECT_EQ(SetValue(key, "Language", kTypeString, "French", 7), kSuccess);
    EXPECT_EQ(CloseKey(key), kSuccess);

    SetStoreFile(folder + "/cfg/registry"); // drop what was loaded: read the file again
    ASSERT_EQ(OpenKey(Root::LocalMachine, "software/qv games/SKARDA NIGHTRUN", false, &key), kSuccess);
    uint32_t value = 0, type = 0, size = 4;
    EXPECT_EQ(QueryValue(key, "G_CAREFFECTS", &type, &value, &size), kSuccess);
    EXPECT_EQ(value, 7u);
    EXPECT_EQ(type, uint32_t(kTypeDword));
    char text[4];
    size = sizeof text;
    EXPECT_EQ(QueryValue(key, "Language", &type, text, &size), kMoreData);
    EXPECT_EQ(size, 7u);
    EXPECT_EQ(QueryValue(key, "Missing", &type, text, &size), kNotFound);
    EXPECT_EQ(SetValue(key, "x", kTypeDword, &value, 4), kAccessDenied); // opened for reading
    EXPECT_EQ(CloseKey(key), kSuccess);
    EXPECT_EQ(OpenKey(Root::CurrentUser, "Software\\Qv Games\\Skarda Nightrun", false, &key), kNotFound);
}

TEST_F(RegistryTest, NamesWithLineBreaksAreRefused)
{
    KeyHandle key;
    ASSERT_EQ(CreateKey(Root::CurrentUser, "A", &key), kSuccess);
    const uint32_t v = 1;
    EXPECT_EQ(SetValue(key, "bad\nname", kTypeDword, &v, 4), kInvalidParameter);
    EXPECT_EQ(SetValue(key, "null", kTypeDword, nullptr, 4), kInvalidParameter);
    CloseKey(key);
    EXPECT_EQ(CreateKey(Root::CurrentUser, "bad\tkey", &key), kInvalidParameter);
}
