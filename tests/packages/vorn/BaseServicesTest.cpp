// The library's base services: allocator, debug object, clock and lock, deferred completions,
// value types, listener lists and string utilities.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "VornTestSupport.h"
#include "host/Clock.h"
#include "host/DebugOutput.h"
#include "packages/net/NetAlloc.h"
#include "packages/vorn/base/ChunkList.h"
#include "packages/vorn/base/DomainPartition.h"
#include "packages/vorn/base/ErrorQueue.h"
#include "packages/vorn/base/IpAddress.h"
#include "packages/vorn/base/ListenerList.h"
#include "packages/vorn/base/Owner.h"
#include "packages/vorn/base/PlatformServices.h"
#include "packages/vorn/base/StringPool.h"
#include "packages/vorn/base/StringUtil.h"
#include "packages/vorn/base/VornDate.h"

using vorntest::Recorder;
using vorntest::VornRuntime;

TEST(VornAllocator, HooksReceiveSizeTagAndKindAndNothingLeaks)
{
    {
        // The runtime has already installed an allocator, so a further Init returns null and
        // leaves it in place.
        VornRuntime rt;
        EXPECT_EQ(Vorn::Allocator::Init(&vorntest::RecordAlloc, &vorntest::RecordFree), nullptr)
            << "a second install does nothing";
        void* a = Vorn::Allocator::Alloc(40);
        void* b = Vorn::Allocator::AllocKind(24, "tagged", Vorn::kAllocPacketChunk);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        // Size, tag and kind must reach the hook unchanged, and the block has to be returned under
        // the same kind.
        const auto chunks = Recorder().OfKind(Vorn::kAllocPacketChunk);
        ASSERT_EQ(chunks.size(), 1u);
        EXPECT_EQ(chunks[0].size, 24u);
        EXPECT_EQ(chunks[0].tag, "tagged");
        Vorn::Allocator::Free(a);
        Vorn::Allocator::FreeKind(b, Vorn::kAllocPacketChunk);
        Vorn::Allocator::Free(nullptr);
        EXPECT_EQ(Recorder().unknownFrees, 0);
    }
    // Checked after the scope, because the runtime's own objects are returned when it ends.
    EXPECT_EQ(Recorder().LiveCount(), 0u) << "allocator object and debug object returned";
    EXPECT_EQ(Recorder().kindMismatches, 0);
}

TEST(VornAllocator, ObjectComesFromTheHookAndANullObjectInstallsNothing)
{
    // No runtime is used here, so records left by an earlier test are cleared by hand.
    Recorder().Clear();
    // Makes the next hook allocation fail. Init then returns null and installs nothing, which is
    // what lets the second Init succeed.
    Recorder().failAllocations = 1;
    EXPECT_EQ(Vorn::Allocator::Init(&vorntest::RecordAlloc, &vorntest::RecordFree), nullptr);
    EXPECT_EQ(Vorn::Allocator::Get(), nullptr);
    Vorn::Allocator* a = Vorn::Allocator::Init(&vorntest::RecordAlloc, &vorntest::RecordFree);
    ASSERT_NE(a, nullptr);
    // One record: the refused allocation isn't counted, and the allocator object itself is the
    // first block taken from the hook.
    ASSERT_EQ(Recorder().all.size(), 1u);
    EXPECT_EQ(Recorder().all[0].tag, "AllocatorImpl::Init");
    EXPECT_EQ(Recorder().all[0].size, sizeof(Vorn::Allocator));
    Vorn::Allocator::Shutdown();
    EXPECT_EQ(Recorder().LiveCount(), 0u);
}

TEST(VornAllocator, NetworkLibraryAllocatesThroughTheSameHooks)
{
    VornRuntime rt;
    const size_t before = Recorder().all.size();
    // A network allocation shows up as one record of the exact size requested and of the general
    // kind.
    void* p = NetAllocTagged(77, 0x74657374, 0);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(Recorder().all.size(), before + 1);
    EXPECT_EQ(Recorder().all.back().size, 77u);
    EXPECT_EQ(Recorder().all.back().kind, Vorn::kAllocGeneral);
    NetFreeTagged(p, 0x74657374, 0);
    EXPECT_EQ(Recorder().unknownFrees, 0);
}

TEST(VornAllocator, KindOperationsHaveNoFallbackWithoutAnAllocator)
{
    // The test needs a state with no allocator, so an earlier test that left one installed would
    // fail here.
    ASSERT_EQ(Vorn::Allocator::Get(), nullptr);
    EXPECT_EQ(Vorn::Allocator::AllocKind(16, "x", Vorn::kAllocPacketChunk), nullptr);
    void* p = Vorn::Allocator::Alloc(16); // the plain operation falls back to the heap
    ASSERT_NE(p, nullptr);
    Vorn::Allocator::Free(p);
}

TEST(VornDebug, InitNeedsAnAllocatorFirst)
{
    std::string seen;
    host::SetDebugOutputSink([](const char* t, void* u) { *static_cast<std::string*>(u) += t; }, &seen);
    Vorn::Debug::Init();
    // The sink holds a pointer to the local string, so it is removed before anything else can
    // write to it.
    host::SetDebugOutputSink(nullptr, nullptr);
    EXPECT_EQ(Vorn::Debug::Instance(), nullptr);
    EXPECT_EQ(seen, "Cannot call Vorn::Debug::Init without first calling Vorn::Allocator::Init\n");
}

TEST(VornDebug, PrintfGrowsItsBufferByTheSizeHint)
{
    VornRuntime rt;
    Vorn::Debug* d = Vorn::Debug::Instance();
    EXPECT_EQ(d->BufferSize(), 1024);
    // A hint of 1000 fits the 1024-byte buffer, which stays as it is.
    d->Printf(1000, "%s", "small");
    EXPECT_EQ(d->BufferSize(), 1024);
    const std::string big(4990, 'x');
    // A hint above the buffer size grows it to the hint plus 128: 5000 + 128 = 5128.
    d->Printf(5000, "%s", big.c_str());
    EXPECT_EQ(d->BufferSize(), 5128);
    EXPECT_EQ(rt.log.prints.back(), big);
    // Text longer than the buffer is cut to it.
    const std::string huge(6000, 'y');
    // The hint of 10 causes no growth, so the 6000 characters are cut to 5127, the buffer less its
    // terminator.
    d->Printf(10, "%s", huge.c_str());
    EXPECT_EQ(rt.log.prints.back().size(), 5127u);
}

TEST(VornDebug, AssertVerifyAndLogErrorTexts)
{
    VornRuntime rt;
    // The hook is a plain function pointer, so the lambda can't capture a local. The counter is
    // static and is reset for repeated runs in one process.
    static int hookCalls = 0;
    hookCalls = 0;
    Vorn::Debug* d = Vorn::Debug::Instance();
    d->SetAssertHook([](const char*, const char*, long) { ++hookCalls; });
    EXPECT_EQ(d->Assert("x > 0", "File.cpp", 12), 0);
    EXPECT_EQ(d->Verify("y", "Other.cpp", 7), 0);
    // Code 0 means no error and writes nothing; the expected log has no line for it.
    d->LogError(0, "ok", "A.cpp", 1);
    d->LogError(-103, "send", "B.cpp", 99);
    // One hook call for a failed assert and a failed verify together: not every failure goes to
    // the hook.
    EXPECT_EQ(hookCalls, 1);
    EXPECT_EQ(rt.log.text, "assert 'x > 0' at File.cpp:12 failed\n"
                           "verify 'y' at Other.cpp:7 failed\n"
                           "error -103 from 'send' at B.cpp:99\n");
    d->SetOutput(nullptr, nullptr);
    EXPECT_FALSE(d->IsOutputSet());
    d->Print("lost");
}

TEST(VornDebug, DebugHooksReportWhenTheyAskForCategorySix)
{
    struct Hooks : Vorn::DebugHooks {
        std::vector<std::string> reports;
        // Answering true for category 6 alone is enough to get both the assert and the verify
        // reported.
        bool Query(int category, int, int) override { return category == 6; }
        void Report(long line, const char* text, const char* file, const char* e1, const char*) override
        {
            reports.push_back(std::string(file) + ":" + std::to_string(line) + ":" + e1 + ":" + text);
        }
    } hooks;
    VornRuntime rt;
    // With no hooks installed, a default object answers, so callers needn't check for null.
    // Setting null further down brings that default back.
    EXPECT_EQ(Vorn::GetDebugHooks()->OverrideError(nullptr, nullptr), 0);
    Vorn::SetDebugHooks(&hooks);
    Vorn::Debug::Instance()->Assert("a", "F.cpp", 3);
    Vorn::Debug::Instance()->Verify("b", "G.cpp", 4);
    Vorn::SetDebugHooks(nullptr);
    EXPECT_EQ(hooks.reports, (std::vector<std::string>{"F.cpp:3:a:", "G.cpp:4:b:"}));
    EXPECT_EQ(Vorn::GetDebugHooks()->GetExtraConnectionListener(), nullptr);
}

TEST(VornDebug, DefaultConsoleOutputPrefixesEachNewLineWithTheTime)
{
    testing::internal::CaptureStdout();
    Vorn::DefaultConsoleOutput(nullptr, "\n\n"); // starts no line; the next text starts one
    Vorn::DefaultConsoleOutput(nullptr, "first ");
    Vorn::DefaultConsoleOutput(nullptr, "line\n");
    Vorn::DefaultConsoleOutput(nullptr, "\nnext\n");
    Vorn::DefaultConsoleOutput(nullptr, "third\n");
    // Drops the two newlines printed first, which got no time prefix, so the offsets below count
    // from the first time stamp.
    const std::string out = testing::internal::GetCapturedStdout().substr(2);
    // "HH:MM:SS : first line\n\nnext\nHH:MM:SS : third\n"
    ASSERT_EQ(out.size(), 11 + 11 + 6 + 11 + 6);
    // The clock digits vary, so just the separators and the text at fixed offsets are compared. A
    // prefix takes 11 characters, so the second line starts at 22 and the next time stamp at 28.
    EXPECT_EQ(out.substr(2, 1), ":");
    EXPECT_EQ(out.substr(8, 14), " : first line\n");
    EXPECT_EQ(out.substr(22, 6), "\nnext\n");
    EXPECT_EQ(out.substr(30, 1), ":");
    EXPECT_EQ(out.substr(36), " : third\n");
}

TEST(VornPlatform, ClockWrapsAndDeadlinesCompareAcrossTheWrap)
{
    // 20 ms before the 32-bit millisecond tick wraps.
    host::UseManualClock((uint64_t(0xFFFFFFFFu) - 19) * 1000000ull);
    Vorn::PlatformServices* t = Vorn::GetTimer();
    const uint32_t start = t->Now();
    EXPECT_EQ(start, 0xFFFFFFECu);
    // 0xFFFFFFEC is 20 short of the wrap, so adding 50 gives 30, a number smaller than the start.
    const uint32_t deadline = start + 50; // past the wrap
    EXPECT_LT(deadline, start);
    EXPECT_FALSE(Vorn::TickReached(t->Now(), deadline)) << "a deadline past the wrap does not fire at once";
    // Sleep moves the manual clock instead of waiting: 20 ms reach the wrap and 10 more give tick
    // 10.
    t->Sleep(30);
    EXPECT_EQ(t->Now(), 10u);
    EXPECT_EQ(t->Now() - start, 30u) << "unsigned differences are harmless over the wrap";
    EXPECT_FALSE(Vorn::TickReached(t->Now(), deadline));
    // Another 20 ms bring the tick to 30, exactly the deadline, which counts as reached.
    host::AdvanceManualClock(20 * 1000000ull);
    EXPECT_TRUE(Vorn::TickReached(t->Now(), deadline));
    // The clock source is shared by the whole process, so the manual one is taken away again for
    // later tests.
    host::SetClockSource(nullptr);
    // The lock is taken twice by one thread, so it needs two unlocks.
    EXPECT_TRUE(t->TryLock());
    t->Lock(); // recursive
    t->Unlock();
    t->Unlock();
}

TEST(VornErrorQueue, TenEntriesNewestFirstAndPayloadsCutTo16)
{
    VornRuntime rt;
    Vorn::ErrorQueue q;
    EXPECT_TRUE(q.Empty());
    const Vorn::TxnFunctor f([](Vorn::FieldPacket*, void*, int) {});
    const uint8_t payload[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    // A payload that is too long is shortened and logged, not refused.
    EXPECT_TRUE(q.AddNewErrorCase(-100, f, payload, 20));
    EXPECT_EQ(rt.log.text, "ErrorQueue::AddNewErrorCase exceeded max payload size, payload truncated from 20 down "
                           "to 16 bytes\n");
    int tag = 0;
    // Nine more entries with codes -101 to -109 fill the queue to ten. After that, both ways of
    // adding return false and leave the queue as it was.
    for (int k = 1; k < 10; ++k)
        EXPECT_TRUE(q.AddCallbackCase(-100 - k, f, &tag));
    EXPECT_FALSE(q.AddCallbackCase(-200, f, &tag)) << "the eleventh entry is refused";
    EXPECT_FALSE(q.AddNewErrorCase(-200, f, payload, 4));
    Vorn::ErrorQueue::Entry e;
    // Entries come back newest first, -109 down to -101, and the payload entry added first comes
    // out last.
    for (int k = 9; k >= 1; --k) {
        ASSERT_TRUE(q.Take(&e));
        EXPECT_EQ(e.code, -100 - k);
        EXPECT_EQ(e.userData, &tag);
        EXPECT_TRUE(e.userFunctor.IsValid());
    }
    ASSERT_TRUE(q.Take(&e));
    EXPECT_EQ(e.payloadLength, 16);
    EXPECT_EQ(std::memcmp(e.payload, payload, 16), 0);
    // An entry carries one of two functors, depending on how it was added; whoever takes it has to
    // check which one is valid.
    EXPECT_TRUE(e.payloadFunctor.IsValid());
    EXPECT_FALSE(e.userFunctor.IsValid());
    EXPECT_FALSE(q.Take(&e));
    EXPECT_EQ(q.Size(), 0);
}

TEST(VornTxnFunctor, BoundAndPlainFormsCallTheirTargets)
{
    struct Target {
        int calls = 0;
        int last = 0;
        void Done(Vorn::FieldPacket*, void*, int n)
        {
            ++calls;
            last = n;
        }
    } target;
    // The method is a template argument and the functor is given the object's address, so the
    // object has to outlive the functor.
    const Vorn::TxnFunctor bound = Vorn::TxnFunctor::Bind<Target, &Target::Done>(&target);
    ASSERT_TRUE(bound.IsValid());
    bound.Invoke(nullptr, nullptr, 7);
    EXPECT_EQ(target.calls, 1);
    EXPECT_EQ(target.last, 7);
    EXPECT_FALSE(Vorn::TxnFunctor().IsValid());
}

TEST(VornIpAddress, TextFormsRoundTrip)
{
    Vorn::IpAddress a;
    a.FromString("1.2.3.4", 80);
    EXPECT_EQ(a.Address(), 0x01020304u);
    EXPECT_EQ(a.Port(), 80);
    char text[16];
    EXPECT_EQ(a.ToString(text), 7);
    EXPECT_STREQ(text, "1.2.3.4");
    // The numbers read fill the address from the top: 10 and 20 become 0x0A and 0x14, and the rest
    // stays 0.
    a.FromString("10.20", 1);
    EXPECT_EQ(a.Address(), 0x0A140000u) << "numbers not read count as 0";
    Vorn::IpAddress(0xFFFFFFFFu, 0).ToString(text);
    EXPECT_STREQ(text, "255.255.255.255");
}

TEST(VornDate, FromStringTable)
{
    struct Case {
        const char* text;
        int result;
    };
    // An unknown month gives -2, a day the month doesn't have -3 and a year below the range -4.
    // The leap years follow the Gregorian rule: 2000 has a 29th of February, 1900 does not. Month
    // names are read in any case.
    const Case cases[] = {
        {"feb-29-2001", -3}, {"FEB-29-2000", 0}, {"FOO-01-2000", -2}, {"JAN-01-1899", -4},
        {"dec-31-1999", 0},  {"Apr-31-2010", -3}, {"feb-29-1900", -3}, {"feb-29-2004", 0},
    };
    for (const Case& c : cases) {
        Vorn::VornDate d;
        EXPECT_EQ(d.FromString(c.text), c.result) << c.text;
    }
    Vorn::VornDate d;
    ASSERT_EQ(d.FromString("feb-29-2000"), 0);
    char text[32];
    d.ToString(text, sizeof(text));
    EXPECT_STREQ(text, "FEB-29-2000");
    // Fields checked before a failing one stay changed.
    EXPECT_EQ(d.Set(4, 31, 2011), -3);
    EXPECT_EQ(d.Month(), 4);
    EXPECT_EQ(d.Year(), 2011);
    EXPECT_EQ(d.Day(), 29);
}

TEST(VornDate, DateTimeSetTextAndSeconds)
{
    Vorn::VornDateTime t;
    // Hour 24 is accepted and 25 is the first refused, while minutes and seconds stop at 59. Each
    // part has its own error code.
    EXPECT_EQ(t.Set(12, 10, 2026, 24, 0, 0), 0);
    EXPECT_EQ(t.Set(12, 10, 2026, 25, 0, 0), -5);
    EXPECT_EQ(t.Set(12, 10, 2026, 1, 60, 0), -6);
    EXPECT_EQ(t.Set(12, 10, 2026, 1, 1, 60), -7);
    ASSERT_EQ(t.Set(12, 10, 2026, 12, 11, 51), 0);
    char text[40];
    t.ToString(text, sizeof(text));
    EXPECT_STREQ(text, "DEC-10-2026 12:11:51 UTC");
    Vorn::VornDateTime u;
    // The text is read without the UTC suffix that ToString adds, and in lower case.
    ASSERT_EQ(u.FromString("dec-10-2026 12:11:51"), 0);
    EXPECT_TRUE(u == t);
    const int64_t s = t.ToSeconds();
    // Seconds since the start of 1970 in UTC: 20797 whole days make 1796860800, and 12:11:51 adds
    // 43911.
    EXPECT_EQ(s, 1796904711);
    Vorn::VornDateTime back;
    ASSERT_EQ(back.FromSeconds(s), 0);
    EXPECT_TRUE(back == t);
    Vorn::VornDateTime later = t;
    later.Set(12, 10, 2026, 12, 11, 52);
    EXPECT_TRUE(t < later);
    EXPECT_TRUE(later > t);
}

TEST(VornDate, RangeTests)
{
    Vorn::DateRange r;
    // With flags at 3 both bounds apply. With flags at 0 neither does, so the date that was before
    // the range then counts as within it.
    r.flags = 3;
    r.lower.Set(1, 1, 2020);
    r.upper.Set(12, 31, 2020);
    Vorn::VornDate in, before, after;
    in.Set(6, 1, 2020);
    before.Set(12, 31, 2019);
    after.Set(1, 1, 2021);
    EXPECT_TRUE(in.IsWithin(r));
    EXPECT_TRUE(before.IsBefore(r));
    EXPECT_TRUE(after.IsAfter(r));
    EXPECT_EQ(Vorn::DateRangeTest(nullptr, r), 2) << "a null date is after every range";
    r.flags = 0;
    EXPECT_TRUE(before.IsWithin(r));
}

TEST(VornDomainPartition, ParseAndFormat)
{
    Vorn::DomainPartition p;
    p.Parse("/a/b");
    EXPECT_STREQ(p.Domain(), "a");
    EXPECT_STREQ(p.SubDomain(), "b");
    EXPECT_STREQ(p.Key(), "");
    char text[128];
    p.Format(text, sizeof(text));
    EXPECT_STREQ(text, "/a/b");
    // Text without a leading slash and a null pointer both leave the old value in place, unlike
    // the empty string at the end, which clears it.
    p.Parse("no slash");
    EXPECT_STREQ(p.Domain(), "a") << "unchanged";
    p.Parse(nullptr);
    EXPECT_STREQ(p.Domain(), "a");
    Vorn::DomainPartition q;
    q.Parse("/A/B");
    // Partitions compare without regard to case.
    EXPECT_TRUE(p == q);
    // Parts after the third are dropped.
    p.Parse("/x/y/z/extra");
    p.Format(text, sizeof(text));
    EXPECT_STREQ(text, "/x/y/z");
    const std::string longPart = "/" + std::string(60, 'd');
    // A part longer than 32 characters is cut to 32.
    p.Parse(longPart.c_str());
    EXPECT_EQ(std::strlen(p.Domain()), 32u);
    p.Parse("");
    p.Format(text, sizeof(text));
    EXPECT_STREQ(text, "");
}

TEST(VornChecksum, PublishedValues)
{
    const uint8_t a[] = {0x01, 0x02, 0x03};
    const uint8_t b[] = {0x00, 0x80};
    EXPECT_EQ(Vorn::Checksum(a, 3), -514);
    EXPECT_EQ(Vorn::Checksum(b, 2), -32770);
    // Results are -65536 plus a 16-bit value. No bytes at all give the largest one: -65536 + 65535
    // = -1.
    EXPECT_EQ(Vorn::Checksum(a, 0), -65536 + 0xFFFF);
    const uint8_t c[] = {0xFF, 0xFF, 0xFF, 0xFF};
    const int64_t v = Vorn::Checksum(c, 4);
    EXPECT_GE(v, -65536);
    EXPECT_LE(v, -1);
}

TEST(VornOwner, OrderAndDefaults)
{
    // The type is compared before the id, so 999 of type 1 sorts ahead of -999 of type 2. Within
    // one type, ids compare as signed numbers.
    EXPECT_TRUE(Vorn::Owner(999, 1) < Vorn::Owner(-999, 2));
    EXPECT_TRUE(Vorn::Owner(-5, 1) < Vorn::Owner(3, 1));
    const Vorn::Owner none;
    EXPECT_EQ(none.type, 1);
    EXPECT_EQ(none.id, 0);
    char text[32];
    const Vorn::Owner big(12345678901, 1);
    Vorn::JoinInt64(&big.id, 1, ',', text, sizeof(text));
    EXPECT_STREQ(text, "12345678901");
}

namespace {

// The id marks each call, and Value folds its argument in: listener 3 called with 5 records 305.
// The calls vector is borrowed and must outlive the listener.
struct VornTestListener {
    std::vector<int>* calls;
    int id;
    void Ping() { calls->push_back(id); }
    void Value(int v) { calls->push_back(id * 100 + v); }
};

} // namespace

TEST(VornListenerList, RemovalAndAdditionInsideAndOutsideALoop)
{
    VornRuntime rt;
    std::vector<int> calls;
    VornTestListener l1{&calls, 1}, l2{&calls, 2}, l3{&calls, 3}, l4{&calls, 4};
    {
        Vorn::ListenerList list;
        list.Add(&l1);
        list.Add(&l2);
        list.Add(&l3);
        // Outside a loop, removal leaves a slot that the next Add fills. That puts l4 second, so
        // order of calling isn't always order of adding.
        list.Remove(&l2);
        list.Add(&l4);
        EXPECT_EQ(list.Size(), 3);
        EXPECT_EQ(list.At(0), &l1);
        EXPECT_EQ(list.At(1), &l4);
        EXPECT_EQ(list.At(2), &l3);
    }
    Vorn::ListenerList list;
    list.Add(&l1);
    list.Add(&l2);
    list.Add(&l3);
    struct Ctx {
        Vorn::ListenerList* list;
        VornTestListener *l2, *l4;
        std::vector<int>* calls;
    } ctx{&list, &l2, &l4, &calls};
    // Listener 1 changes the list while it is being walked. Run has to keep the positions steady:
    // the removed slot turns null, and the new listener goes to the end rather than into the hole.
    list.Run(
        [](void* l, void* c) {
            auto* k = static_cast<Ctx*>(c);
            auto* me = static_cast<VornTestListener*>(l);
            k->calls->push_back(me->id);
            if (me->id == 1) {
                k->list->Remove(k->l2);
                k->list->Add(k->l4);
            }
        },
        &ctx);
    EXPECT_EQ(calls, (std::vector<int>{1, 3})) << "L2 skipped once removed, L4 not called by the running loop";
    // Size counts slots, the empty one included: three listeners occupy four, so At can return
    // null.
    ASSERT_EQ(list.Size(), 4);
    EXPECT_EQ(list.At(0), &l1);
    EXPECT_EQ(list.At(1), nullptr);
    EXPECT_EQ(list.At(2), &l3);
    EXPECT_EQ(list.At(3), &l4);
    calls.clear();
    // The duplicate is ignored and the empty slot is skipped, which gives one call each for 1, 3
    // and 4.
    list.Add(&l1); // already there: called once
    list.ForEachWithArg(&VornTestListener::Value, 5);
    EXPECT_EQ(calls, (std::vector<int>{105, 305, 405}));
}

TEST(VornListenerList, NinthListenerDoublesTheStorageKeepingOrderAndTheExtraComesLast)
{
    VornRuntime rt;
    std::vector<int> calls;
    // All ten are pushed before any address is taken, since growth of the vector would move them.
    std::vector<VornTestListener> ls;
    for (int k = 0; k < 10; ++k)
        ls.push_back(VornTestListener{&calls, k});
    Vorn::ListenerList list;
    for (int k = 0; k < 8; ++k)
        list.Add(&ls[k]);
    EXPECT_EQ(list.Capacity(), 8);
    list.Add(&ls[8]);
    EXPECT_EQ(list.Capacity(), 16);
    // The extra listener is kept apart from the normal slots and is called after all of them.
    list.SetExtra(&ls[9]);
    list.ForEach(&VornTestListener::Ping);
    EXPECT_EQ(calls, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST(VornListenerList, LoopsNestWithTheirOwnPositions)
{
    std::vector<int> calls;
    VornTestListener a{&calls, 1}, b{&calls, 2};
    // Both lists hold the same two listeners, so the mix of 10, 20 and 1, 2 in the record shows
    // which loop made each call.
    Vorn::ListenerList outer, inner;
    outer.Add(&a);
    outer.Add(&b);
    inner.Add(&a);
    inner.Add(&b);
    struct Ctx {
        Vorn::ListenerList* inner;
        std::vector<int>* calls;
    } ctx{&inner, &calls};
    outer.Run(
        [](void* l, void* c) {
            auto* k = static_cast<Ctx*>(c);
            k->calls->push_back(static_cast<VornTestListener*>(l)->id * 10);
            k->inner->ForEach(&VornTestListener::Ping);
        },
        &ctx);
    EXPECT_EQ(calls, (std::vector<int>{10, 1, 2, 20, 1, 2}));
    // The nesting count has to return to 0, or the list would go on treating later changes as made
    // inside a loop.
    EXPECT_EQ(outer.Nesting(), 0);
}

TEST(VornStrings, FixedCopiesJoinsAndPools)
{
    VornRuntime rt;
    char field[8];
    // Ten characters into eight bytes fill the field completely, so it can't be read as a C
    // string; FixedText needs the size to know where to stop.
    Vorn::CopyFixed(field, sizeof(field), "0123456789");
    EXPECT_EQ(Vorn::FixedText(field, sizeof(field)), "01234567") << "no terminator when the source fills it";
    Vorn::CopyFixed(field, sizeof(field), nullptr);
    EXPECT_EQ(Vorn::FixedText(field, sizeof(field)), "");
    // The copy comes from the library's allocator and has to go back there.
    char* dup = Vorn::StrDup("abc");
    EXPECT_STREQ(dup, "abc");
    Vorn::Allocator::Free(dup);
    EXPECT_EQ(Vorn::StrDup(nullptr), nullptr);

    const int64_t ids[] = {1, -22, 333};
    char text[9];
    // The first two items take 5 characters. Adding ,333 would make 9, plus a terminator one byte
    // more than the buffer has, so the item is left out whole.
    EXPECT_EQ(Vorn::JoinInt64(ids, 3, ',', text, sizeof(text)), 5);
    EXPECT_STREQ(text, "1,-22") << "the join stops before the item that would not fit";
    const char* names[] = {"ab", "cd"};
    char big[16];
    Vorn::JoinTexts(names, 2, ';', big, sizeof(big));
    EXPECT_STREQ(big, "ab;cd");

    // The pool works in a fixed order: measure everything that will go in, allocate once, then
    // add. Adds are limited by what was measured, and the bytes for an aligned object must be
    // measured with the same alignment.
    Vorn::StringPool pool;
    pool.Measure("hello");
    pool.Measure(nullptr);
    pool.Measure(sizeof(Vorn::IpAddress), alignof(Vorn::IpAddress));
    ASSERT_TRUE(pool.Allocate());
    char* s = pool.Add("hello");
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s, "hello");
    EXPECT_NE(pool.Add(""), nullptr);
    void* place = pool.AddBytes(sizeof(Vorn::IpAddress), alignof(Vorn::IpAddress));
    ASSERT_NE(place, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(place) % alignof(Vorn::IpAddress), 0u);
    EXPECT_EQ(pool.Add("x"), nullptr) << "nothing fits beyond the measure";
    pool.Free();

    Vorn::ChunkList chunks;
    void* c1 = chunks.Append(10);
    void* c2 = chunks.Append(20);
    ASSERT_NE(c1, nullptr);
    ASSERT_NE(c2, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(c1) % alignof(std::max_align_t), 0u);
    EXPECT_EQ(chunks.Count(), 2);
    EXPECT_EQ(chunks.First(), c1);
    // Chunks leave in the order they were appended, so the second becomes the first.
    chunks.TakeFirst();
    EXPECT_EQ(chunks.First(), c2);
    chunks.Clear();
    EXPECT_EQ(chunks.Count(), 0);
}

TEST(VornStrings, GrowableStringReallocatesOnlyForLongerTexts)
{
    VornRuntime rt;
    {
        Vorn::GrowableString g;
        EXPECT_STREQ(g.c_str(), "");
        const size_t before = Recorder().all.size();
        ASSERT_TRUE(g.Assign("twelve chars"));
        // Capacity counts the terminator, so twelve characters need 13 bytes. The shorter text
        // reuses that block.
        EXPECT_EQ(g.Capacity(), 13u);
        ASSERT_TRUE(g.Assign("short"));
        EXPECT_STREQ(g.c_str(), "short");
        EXPECT_EQ(g.Capacity(), 13u);
        ASSERT_TRUE(g.Assign("a longer text than before"));
        // Twenty-five characters and a terminator make 26, more than 13, so this is the second and
        // last allocation for the three assignments.
        EXPECT_EQ(g.Capacity(), 26u);
        EXPECT_EQ(Recorder().all.size(), before + 2);
    }
    // Checked after the scope, so the string's own release of its buffer is covered too.
    EXPECT_EQ(Recorder().unknownFrees, 0);
}
