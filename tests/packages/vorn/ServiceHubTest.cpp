// The hub and the library's life cycle without a network: start-up refusal, the functor map,
// deferred calls, the starvation check across the clock's wrap, the idle table's limit and the
// slots left at shut-down.
#include <gtest/gtest.h>

#include <string>

#include "VornOnlineSupport.h"
#include "VornTestSupport.h"
#include "packages/vorn/base/TitleParameters.h"
#include "packages/vorn/connmgr/ConnMgr.h"
#include "packages/vorn/transport/Library.h"
#include "packages/vorn/transport/ServiceHubImpl.h"

namespace {

struct HubFixture : ::testing::Test {
    vorntest::VornRuntime runtime;
    Vorn::ServiceHubImpl* hub = nullptr;
    void SetUp() override
    {
        Vorn::TitleParameters* tp = Vorn::TitleParameters::Create("sku", "1.0", "nightrun-pc", 0, 1);
        tp->GetFrameworkParameters().SetOptions(Vorn::FrameworkParameters::kOptionNoAutoInit);
        ASSERT_EQ(0, Vorn::Init(tp));
        hub = Vorn::GetServiceHub();
        ASSERT_NE(nullptr, hub);
    }
    void TearDown() override { Vorn::Shutdown(); }
};

void HubNoteCall(Vorn::FieldPacket*, void*, int) {}

struct HubIdleDummy : Vorn::IdleClient {
    int idles = 0;
    void Idle(uint32_t) override { ++idles; }
};

struct HubDummyService : Vorn::Service {
    Vorn::TransactorImpl* GetTransactor() const override { return nullptr; }
    const Vorn::TxnDescriptor* FindTransaction(const Vorn::FieldPacket&) const override { return nullptr; }
    Vorn::ServiceHubImpl* GetHub() const override { return nullptr; }
};

TEST(ServiceHubStart, InitWithNullReturns114AndCreatesNoHub)
{
    vorntest::VornRuntime runtime;
    EXPECT_EQ(-114, Vorn::Init(nullptr));
    EXPECT_EQ(nullptr, Vorn::GetServiceHub());
    EXPECT_EQ(nullptr, Vorn::GetConnMgr());
}

TEST(ServiceHubStart, InitMakesAndShutdownRemovesTheDefaultAllocatorAndDebugObject)
{
    ASSERT_EQ(nullptr, Vorn::Allocator::Get());
    Vorn::TitleParameters* tp = Vorn::TitleParameters::Create("sku", "1.0", "nightrun-pc", 0, 1);
    tp->GetFrameworkParameters().SetOptions(Vorn::FrameworkParameters::kOptionNoAutoInit);
    ASSERT_EQ(0, Vorn::Init(tp));
    EXPECT_NE(nullptr, Vorn::Allocator::Get());
    EXPECT_NE(nullptr, Vorn::Debug::Instance());
    Vorn::Shutdown();
    EXPECT_EQ(nullptr, Vorn::Allocator::Get());
    EXPECT_EQ(nullptr, Vorn::Debug::Instance());
    EXPECT_FALSE(Vorn::TitleParameters::Exists());
}

TEST_F(HubFixture, InitCreatesTheHubAndTheConnectionManager)
{
    EXPECT_NE(nullptr, Vorn::GetConnMgr());
    EXPECT_EQ(Vorn::ConnMgr::kIdle, Vorn::GetConnMgr()->CurrentIndex());
    EXPECT_EQ(0, Vorn::GetConnectionStatus());
    EXPECT_NE(std::string::npos, runtime.log.text.find("Logging TitleParameters."));
    EXPECT_STREQ("PC", hub->GetPlatformName());
}

TEST_F(HubFixture, FunctorMapHolds32AndIdsKeepCounting)
{
    const Vorn::TxnFunctor f(&HubNoteCall);
    int last = -1;
    for (int i = 0; i < 32; ++i) {
        last = hub->AddFunctorToCallbackMap(f, nullptr);
        EXPECT_EQ(i, last);
    }
    EXPECT_EQ(-1, hub->AddFunctorToCallbackMap(f, nullptr));
    EXPECT_NE(std::string::npos,
              runtime.log.text.find("ServiceHubImpl::AddFunctorToCallbackMap no room left in callback functor map, max 32"));
    ASSERT_TRUE(hub->TakeFunctor(5, nullptr, nullptr));
    EXPECT_EQ(last + 2, hub->AddFunctorToCallbackMap(f, nullptr));
    EXPECT_EQ(-3, hub->AddFunctorToCallbackMap(Vorn::TxnFunctor(), nullptr));
    int value = 0;
    hub->RemoveFunctorsForValue(&value);
    EXPECT_EQ(32, hub->FunctorCount());
}

struct HubDeferredLog {
    int first = 0;
    int second = 0;
};

TEST_F(HubFixture, DeferredCallQueuedDuringTheRunRunsAtTheNextIdle)
{
    HubDeferredLog log;
    HubDeferredLog* p = &log;
    Vorn::ServiceHubImpl* h = hub;
    hub->QueueDeferredCall([p, h] {
        ++p->first;
        h->QueueDeferredCall([p] { ++p->second; });
    });
    EXPECT_EQ(0, log.first) << "nothing runs before the idle";
    Vorn::Idle();
    EXPECT_EQ(1, log.first);
    EXPECT_EQ(0, log.second);
    Vorn::Idle();
    EXPECT_EQ(1, log.first);
    EXPECT_EQ(1, log.second);
    Vorn::Idle();
    EXPECT_EQ(1, log.second);
}

TEST_F(HubFixture, StarvedIdleIsLoggedOnceAcrossTheWrap)
{
    vorntest::ManualTicks clock(0xFFFFE000u);
    runtime.log.Clear();
    hub->Idle();
    EXPECT_EQ(std::string::npos, runtime.log.text.find("starved")) << "the first idle logs none";
    vorntest::ManualTicks::Advance(10000);
    hub->Idle();
    EXPECT_EQ(std::string::npos, runtime.log.text.find("starved")) << "10000 ms is not starved";
    vorntest::ManualTicks::Advance(12000);
    hub->Idle();
    EXPECT_NE(std::string::npos, runtime.log.text.find("ServiceHubImpl::Idle starved - 12000 ms"));
    const size_t first = runtime.log.text.find("starved");
    EXPECT_EQ(std::string::npos, runtime.log.text.find("starved", first + 1));
}

TEST_F(HubFixture, FullIdleTableIsLoggedAndRefused)
{
    HubIdleDummy clients[17];
    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE(hub->AddService(&clients[i]));
    EXPECT_FALSE(hub->AddService(&clients[16]));
    EXPECT_NE(std::string::npos, runtime.log.text.find("idle table's 16 entries are all in use; refused"));
    hub->Idle();
    EXPECT_EQ(1, clients[0].idles);
    EXPECT_EQ(0, clients[16].idles);
    for (auto& c : clients)
        hub->RemoveService(&c);
}

TEST_F(HubFixture, ShutdownLogsTheSlotsLeftSet)
{
    HubDummyService blob;
    hub->SetService(Vorn::ServiceHubImpl::kBlobSlot, &blob);
    Vorn::Shutdown();
    EXPECT_NE(std::string::npos, runtime.log.text.find("Error: Service #3 not cleaned up properly!!"));
    EXPECT_EQ(nullptr, Vorn::GetServiceHub());
    EXPECT_FALSE(Vorn::TitleParameters::Exists()) << "shut-down also destroys the title parameters";
}

TEST_F(HubFixture, FunctorInvokeCallsOrReportsEmpty)
{
    EXPECT_EQ(0, Vorn::Functor::Invoke(Vorn::TxnFunctor(), nullptr, nullptr));
    EXPECT_EQ(1, Vorn::Functor::Invoke(Vorn::TxnFunctor(&HubNoteCall), nullptr, nullptr));
}

} // namespace
