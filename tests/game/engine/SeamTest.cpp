// The seam: one installer per neighbour interface, a do-nothing default that answers neutral values
// and says once that the subsystem is absent.
#include "ScopedSeam.h"

#include "host/DebugOutput.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class IProbe {
public:
    static constexpr const char* kSubsystem = "probe subsystem";
    virtual ~IProbe() = default;
    virtual int Answer() { return 0; }
    virtual bool Ready() { return false; }
};

// A seam whose default is the built implementation: nothing is reported absent.
class IBuiltIn {
public:
    static constexpr const char* kSubsystem = nullptr;
    virtual ~IBuiltIn() = default;
    virtual int Answer() { return 7; }
};

// Each test reaches its own interface, so the once-only report of one does not depend on the order
// the tests run in.
class IOther : public IProbe {
public:
    static constexpr const char* kSubsystem = "other subsystem";
};

struct Probe : IOther {
    int Answer() override { return 42; }
    bool Ready() override { return true; }
};

std::vector<std::string>& Said()
{
    static std::vector<std::string> said;
    return said;
}

class SeamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Said().clear();
        host::SetDebugOutputSink([](const char* text, void*) { Said().push_back(text); }, nullptr);
    }
    void TearDown() override { host::SetDebugOutputSink(nullptr, nullptr); }
};

} // namespace

TEST_F(SeamTest, TheDefaultAnswersNeutrallyAndSaysOnceThatTheSubsystemIsAbsent)
{
    ASSERT_FALSE(Seam<IProbe>::Installed());
    EXPECT_EQ(Seam<IProbe>::Get().Answer(), 0);
    EXPECT_FALSE(Seam<IProbe>::Get().Ready());
    EXPECT_EQ(Seam<IProbe>::Get().Answer(), 0);
    ASSERT_EQ(Said().size(), 1u);
    EXPECT_EQ(Said()[0], "nightrun: probe subsystem is absent; its calls do nothing\n");
}

TEST_F(SeamTest, AnInstalledImplementationAnswersAndTheDefaultComesBackAfter)
{
    Probe probe;
    {
        ScopedSeam<IOther> installed(&probe);
        EXPECT_TRUE(Seam<IOther>::Installed());
        EXPECT_EQ(&Seam<IOther>::Get(), &probe);
        EXPECT_EQ(Seam<IOther>::Get().Answer(), 42);
        // Installing returns what was installed before.
        Probe other;
        EXPECT_EQ(Seam<IOther>::Install(&other), &probe);
        EXPECT_EQ(Seam<IOther>::Install(&probe), &other);
    }
    EXPECT_FALSE(Seam<IOther>::Installed());
    EXPECT_EQ(Seam<IOther>::Get().Answer(), 0);
}

TEST_F(SeamTest, ASeamWhoseDefaultIsBuiltReportsNothing)
{
    EXPECT_EQ(Seam<IBuiltIn>::Get().Answer(), 7);
    EXPECT_TRUE(Said().empty());
}
