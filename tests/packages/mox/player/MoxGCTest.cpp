/*
 * Tests the collector of script values: MoxGC::Collect marks what the roots reach and destroys the
 * other values in the allocator's list, whatever their reference counts say. The tests build small
 * graphs by hand, let go of their own references and compare the number of live values with a
 * baseline taken by the fixture. Roots come from the root flag on a value, the table of registered
 * classes and a walk supplied for targets. Two tests with random graphs compare the collector with
 * a plain reachability search, and others cover redirecting references, the reference dump, the
 * final clean-up and the memory used while marking.
 */
#include "packages/mox/MoxTestRuntime.h"
#include "packages/mox/RecordingHost.h"
#include "packages/mox/script/MoxScriptCall.h"

#include "packages/mox/player/MoxGC.h"
#include "packages/mox/player/MoxNativeHash.h"
#include "packages/mox/script/DogmaAllocator.h"
#include "packages/mox/script/MoxArray.h"
#include "packages/mox/script/MoxObject.h"
#include "packages/mox/script/MoxValueGCAllocator.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace moxtest;

namespace {

// Counts by walking the allocator's own list, so it covers values the tests did not make, such as
// built-in objects. Tests therefore compare against a baseline instead of expecting fixed totals.
int32_t LiveValues()
{
    int32_t n = 0;
    for (MoxValue* v = gpMoxGCAllocator->GetFirst(); v; v = gpMoxGCAllocator->GetNext(v))
        ++n;
    return n;
}

// Compares addresses and never reads through the argument, so it can be asked about a value that
// has already been destroyed.
bool IsLive(const MoxValue* value)
{
    for (MoxValue* v = gpMoxGCAllocator->GetFirst(); v; v = gpMoxGCAllocator->GetNext(v))
        if (v == value)
            return true;
    return false;
}

// An object counted once by the test until it lets go.
MoxObject* Counted()
{
    // A new object starts with a count of zero, so this AddRef brings it to one; the matching
    // Release is the caller's duty.
    MoxObject* o = new MoxObject();
    o->AddRef();
    return o;
}

// The hash counts what it stores. After Link the caller may release its own reference and the
// target lives on through the link.
void Link(MoxValue* from, const std::string& name, MoxValue* to) { from->GetNativeHash()->Set(name.c_str(), to); }

// Member order matters: the memory scope is built on the recording host, so the host must come
// first and is destroyed last.
struct GCTest : ::testing::Test {
    RecordingHost host;
    MoxMemoryScope memory{host, 256, 1u << 20};
    int32_t baseline = 0;
    GCTest()
    {
        // Flushed before counting, so that values which the flush itself lets go do not end up in
        // the baseline and vanish in the middle of a test.
        MoxReleaseAtEndFlush();
        baseline = LiveValues();
        // Drops lines printed during set-up, since tests compare the debug output of a collection
        // exactly.
        host.TakeDebugLines();
    }
};

} // namespace

TEST_F(GCTest, ObjectsReferringOnlyToEachOtherGoInOneCollection)
{
    MoxObject* a = Counted();
    MoxObject* b = Counted();
    Link(a, "other", b);
    Link(b, "other", a);
    a->Release();
    b->Release();
    // After both releases each object still has a count of one, from the other's "other" slot.
    EXPECT_EQ(LiveValues(), baseline + 2); // counting alone never frees the pair
    // Collect answers how many values it destroyed, and the debug line below carries the same
    // number.
    EXPECT_EQ(MoxGC::Collect(), 2);
    EXPECT_EQ(LiveValues(), baseline);
    EXPECT_EQ(host.TakeDebugLines(), std::vector<std::string>{"Mox-GC---------------------- Sweeping of 2 objects\n"});
}

TEST_F(GCTest, RootsAndRegisteredClassesKeepWhatTheyReach)
{
    MoxObject* root = Counted();
    root->SetGCRoot(1);
    MoxObject* child = Counted();
    Link(root, "child", child);
    // The link back makes a cycle, so releasing the root later cannot free the pair by counting;
    // it takes the collector.
    Link(child, "parent", root);
    child->Release();

    // A constructor registered by class name is reached through the class table only.
    MoxObject* ctor = Counted();
    MoxObject* proto = Counted();
    Link(ctor, "proto", proto);
    proto->Release();
    if (!gpRegisteredClasses)
        gpRegisteredClasses = new MoxNativeHash(4);
    gpRegisteredClasses->Set("Car", ctor);
    // From here the class table holds the one reference to the constructor, and the constructor
    // the one to its proto object. Neither has the root flag.
    ctor->Release();

    EXPECT_EQ(MoxGC::Collect(), 0);
    EXPECT_TRUE(IsLive(root) && IsLive(child) && IsLive(ctor) && IsLive(proto));
    EXPECT_TRUE(host.TakeDebugLines().empty()); // nothing freed, nothing printed
    // A mark left behind would make the next collection take a dead value for a reached one.
    EXPECT_FALSE(root->IsMarked() || child->IsMarked()); // the sweep clears the marks

    // Without its root the tree goes.
    root->SetGCRoot(0);
    root->Release();
    // The two are root and child. The constructor pair stays, because the table still names it.
    EXPECT_EQ(MoxGC::Collect(), 2);
    EXPECT_TRUE(IsLive(ctor));
    // Gives up the references held by the table before the table itself is deleted. The global is
    // then set to null so that the next test to need a table makes a fresh one.
    gpRegisteredClasses->DestroyGCPointers();
    delete gpRegisteredClasses;
    gpRegisteredClasses = nullptr;
}

// Covers references held by something outside the value list, which the collector can learn of
// only by being told.
TEST_F(GCTest, TargetsReportTheirReferencesAsRoots)
{
    // The target counts `held` but is not a value: only its walk tells the collector.
    static MoxObject* held = nullptr;
    held = Counted();
    MoxObject* inner = Counted();
    Link(held, "inner", inner);
    inner->Release();
    // The lambda has no capture, which is why `held` is static. It hands the value to the visitor
    // the collector has installed, and the marking goes on from there to `inner`.
    MoxGC::SetTargetRootWalk([] { gpfnMoxReferenceVisitor(nullptr, "target", held, 0); });
    EXPECT_EQ(MoxGC::Collect(), 0);
    EXPECT_TRUE(IsLive(held) && IsLive(inner));
    MoxGC::SetTargetRootWalk(nullptr);
    // The test still counts `held` here, yet it goes: a count alone does not protect a value from
    // a collection, only being reached does. Hence no Release follows, and the stale pointer is
    // cleared below.
    EXPECT_EQ(MoxGC::Collect(), 2);
    EXPECT_EQ(LiveValues(), baseline);
    held = nullptr;
}

// RetargetReferences replaces one value by another wherever it is held and answers the number of
// slots rewritten. The cases cover a replacement with and without a caller's snapshot of the
// values to look through, and no replacement at all, where the slots receive the undefined value.
TEST_F(GCTest, RedirectingAValueRewritesEverySlotHoldingIt)
{
    struct Case {
        bool replacement;
        bool snapshot;
    };
    for (const Case c : {Case{true, false}, Case{true, true}, Case{false, false}}) {
        SCOPED_TRACE(testing::Message() << "replacement " << c.replacement << " snapshot " << c.snapshot);
        MoxObject* old = Counted();
        MoxObject* replacement = c.replacement ? Counted() : nullptr;
        MoxObject* a = Counted();
        MoxObject* b = Counted();
        MoxArray* list = new MoxArray();
        list->AddRef();
        Link(a, "x", old);
        Link(b, "y", old);
        list->Append(old);
        Link(a, "other", b); // slots holding other values stay
        // One reference from the test, one each from a's "x", b's "y" and the array element.
        ASSERT_EQ(old->getRefCount(), 4u);
        // The null entry checks that gaps in a snapshot are skipped. The old value is listed too,
        // to see what becomes of its own entry.
        std::vector<MoxValue*> snapshot{a, old, nullptr, b, list};
        const int32_t rewritten =
            MoxGC::RetargetReferences(old, replacement, c.snapshot ? snapshot.data() : nullptr, int32_t(snapshot.size()));
        // Three slots: "x", "y" and element 0. The link from a to b is not counted, as it holds
        // another value.
        EXPECT_EQ(rewritten, 3);
        // Each rewritten slot gave back its reference: 4 - 3 = 1.
        EXPECT_EQ(old->getRefCount(), 1u) << "only the test's own reference is left";
        MoxValue* expected = c.replacement ? static_cast<MoxValue*>(replacement) : MoxValue::GetUndefined();
        EXPECT_EQ(a->GetNativeHash()->Get("x"), expected);
        EXPECT_EQ(b->GetNativeHash()->Get("y"), expected);
        EXPECT_EQ(list->GetAt(0), expected);
        EXPECT_EQ(a->GetNativeHash()->Get("other"), b);
        if (c.snapshot) {
            EXPECT_EQ(snapshot[1], nullptr) << "the old value's own entry is cleared";
        }
        if (replacement) {
            // The test's own reference plus one for each of the three slots.
            EXPECT_EQ(replacement->getRefCount(), 4u) << "each rewritten slot counts the replacement";
            replacement->Release();
        }
        for (MoxValue* v : {static_cast<MoxValue*>(old), static_cast<MoxValue*>(a), static_cast<MoxValue*>(b),
                            static_cast<MoxValue*>(list)})
            v->Release();
        MoxGC::Collect();
        EXPECT_EQ(LiveValues(), baseline);
        host.TakeDebugLines();
    }
}

// One call per link would need a stack 100000 frames deep, which would very likely overflow, so
// marking has to keep its pending values elsewhere.
TEST_F(GCTest, LongChainIsMarkedWithoutDeepRecursion)
{
    constexpr int32_t kLength = 100000;
    MoxObject* head = Counted();
    head->SetGCRoot(1);
    MoxObject* at = head;
    for (int32_t i = 1; i < kLength; ++i) {
        MoxObject* next = Counted();
        Link(at, "next", next);
        // The link from the previous object now keeps this one, leaving one reference for each
        // object but the head.
        next->Release();
        at = next;
    }
    // The ring also keeps the head's count above zero after the test releases it below. Without it
    // that Release would already start freeing the chain, and the collection would no longer find
    // all 100000 objects.
    Link(at, "next", head); // closes the ring
    EXPECT_EQ(MoxGC::Collect(), 0);
    EXPECT_EQ(LiveValues(), baseline + kLength);
    head->SetGCRoot(0);
    head->Release();
    EXPECT_EQ(MoxGC::Collect(), kLength);
    EXPECT_EQ(LiveValues(), baseline);
}

TEST_F(GCTest, RandomGraphsKeepExactlyWhatTheRootsReach)
{
    // The fixed seed gives the same graphs on each run, so a failing round can be repeated.
    std::mt19937 random(20261217);
    for (int32_t round = 0; round < 20; ++round) {
        // Between 10 and 99 nodes, each with zero to three links. A link may lead back to its own
        // node, and two links may share a target, so self-cycles and double references occur.
        const int32_t n = 10 + int32_t(random() % 90);
        std::vector<MoxObject*> nodes;
        for (int32_t i = 0; i < n; ++i)
            nodes.push_back(Counted());
        std::vector<std::vector<int32_t>> edges(n);
        std::vector<bool> root(n);
        for (int32_t i = 0; i < n; ++i) {
            const int32_t out = int32_t(random() % 4);
            for (int32_t e = 0; e < out; ++e) {
                const int32_t to = int32_t(random() % uint32_t(n));
                edges[i].push_back(to);
                Link(nodes[i], "e" + std::to_string(e), nodes[to]);
            }
            // About one node in eight becomes a root. A round may have none, and then nothing is
            // expected to survive.
            root[i] = random() % 8 == 0;
            if (root[i])
                nodes[i]->SetGCRoot(1);
        }
        // The model: what the roots reach.
        std::vector<bool> reached(n);
        std::vector<int32_t> work;
        for (int32_t i = 0; i < n; ++i)
            if (root[i]) {
                reached[i] = true;
                work.push_back(i);
            }
        // An ordinary search with a work list. A node is flagged when it is queued, so it is
        // queued once even in a cycle.
        while (!work.empty()) {
            const int32_t i = work.back();
            work.pop_back();
            for (int32_t to : edges[i])
                if (!reached[to]) {
                    reached[to] = true;
                    work.push_back(to);
                }
        }
        int32_t expectDead = 0;
        for (int32_t i = 0; i < n; ++i)
            expectDead += reached[i] ? 0 : 1;
        // Every node is referenced by the test as well, so the count keeps everything alive
        // until the test lets go; then only the collector decides.
        std::vector<MoxObject*> survivors;
        for (int32_t i = 0; i < n; ++i)
            if (reached[i])
                survivors.push_back(nodes[i]);
        // Roots stay counted by the test (a root is counted by whoever made it one).
        for (int32_t i = 0; i < n; ++i)
            if (!root[i])
                nodes[i]->Release();
        MoxReleaseAtEndFlush();
        const int32_t before = LiveValues();
        const int32_t destroyed = MoxGC::Collect();
        // A node no one refers to went at once when the test let go.
        EXPECT_LE(destroyed, expectDead) << "round " << round;
        // The total is exact, whichever way a dead node went.
        EXPECT_EQ(LiveValues(), baseline + n - expectDead) << "round " << round;
        EXPECT_EQ(before - destroyed, LiveValues());
        for (MoxObject* o : survivors)
            EXPECT_TRUE(IsLive(o));
        // Roots were kept alive by their flag and the test's count. Both are given up so that the
        // round ends at the baseline and the next one can use it again.
        for (int32_t i = 0; i < n; ++i)
            if (root[i])
                nodes[i]->SetGCRoot(0);
        for (int32_t i = 0; i < n; ++i)
            if (root[i])
                nodes[i]->Release();
        MoxGC::Collect();
        EXPECT_EQ(LiveValues(), baseline) << "round " << round;
        host.TakeDebugLines();
    }
}

TEST_F(GCTest, DumpPrintsWholeAddresses)
{
    MoxObject* a = Counted();
    MoxObject* b = Counted();
    Link(a, "friend", b);
    MoxGC::DumpReferences("menu");
    const std::vector<std::string> lines = host.TakeDebugLines();
    char node[128];
    // Addresses are formatted at the full width of uintptr_t, in decimal as the identifier and in
    // upper-case hexadecimal as the pointer. On a 64-bit platform, a dump that printed just 32
    // bits would not match for an address beyond that range.
    std::snprintf(node, sizeof node, "<NODE ID=\"%" PRIuPTR "\" PTR=\"0x%" PRIXPTR "\"", uintptr_t(a), uintptr_t(a));
    char edge[128];
    std::snprintf(edge, sizeof edge, "<REFV2 FROM=\"%" PRIuPTR "\" TO=\"%" PRIuPTR "\" NAME=\"friend\"/>\n", uintptr_t(a),
                  uintptr_t(b));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "<DUMP NAME=\"menu\" INDEX=\"0\" FORMAT=\"2\">\n");
    EXPECT_EQ(lines.back(), "</DUMP>\n");
    bool sawNode = false, sawEdge = false;
    for (const std::string& l : lines) {
        // Nodes are matched by their beginning, since the line may go on with further attributes.
        // Edges are compared whole, line end included.
        sawNode |= l.rfind(node, 0) == 0;
        sawEdge |= l == edge;
    }
    EXPECT_TRUE(sawNode);
    EXPECT_TRUE(sawEdge);
    a->Release();
    b->Release();
}

// CleanAll takes no notice of roots, counts or links: a rooted object in a cycle, still counted by
// the test, goes as well. That is why neither object is released afterwards.
TEST_F(GCTest, CleanAllDestroysEveryValue)
{
    MoxObject* a = Counted();
    a->SetGCRoot(1);
    MoxObject* b = Counted();
    Link(a, "b", b);
    Link(b, "a", a);
    MoxReleaseBuiltinObjects(); // as the shutdown does first
    MoxReleaseAtEndFlush();
    host.TakeDebugLines();
    // Counted after the built-in objects and the pending releases are gone, so it is exactly what
    // CleanAll has left to destroy.
    const int32_t live = LiveValues();
    EXPECT_EQ(MoxGC::CleanAll(), live);
    EXPECT_EQ(LiveValues(), 0);
    EXPECT_EQ(host.TakeDebugLines(),
              std::vector<std::string>{"Mox-GC-CleanAll------------- Cleaned " + std::to_string(live) + " objects\n"});
}

// The marking work list is memory of the host's like every other block of the runtime: taken
// during the collection and handed back at its end. When the host refuses it, marking still
// reaches everything.
TEST_F(GCTest, TheWorkListComesFromTheHostAndARefusedBlockStillMarksEverything)
{
    MoxObject* root = Counted();
    root->SetGCRoot(1);
    MoxObject* at = root;
    for (int32_t i = 0; i < 40; ++i) { // a fan: every object of it waits on the list at once
        MoxObject* leaf = Counted();
        Link(root, "leaf" + std::to_string(i), leaf);
        leaf->Release();
        at = leaf;
    }
    // Hangs below the last leaf, so it is reached only if marking also continues from a value that
    // had to wait.
    MoxObject* grandChild = Counted();
    Link(at, "below", grandChild);
    grandChild->Release();
    MoxObject* lost = Counted();
    Link(lost, "self", lost); // only the collector frees a cycle
    lost->Release();

    // Taken once the graph is complete, so that a difference afterwards comes from the collection
    // alone.
    const size_t allocCalls = host.AllocCalls();
    const size_t liveBlocks = host.LiveBlocks();
    // The one destroyed value is `lost`; the root, the leaves and the grandchild are reached.
    EXPECT_EQ(MoxGC::Collect(), 1);
    EXPECT_GT(host.AllocCalls(), allocCalls) << "the work list was not the host's";
    EXPECT_EQ(host.LiveBlocks(), liveBlocks) << "the work list outlived the collection";

    MoxObject* lostAgain = Counted();
    Link(lostAgain, "self", lostAgain);
    lostAgain->Release();
    auto* const alloc = gMoxFuncs.pfnMemAlloc;
    // Refuses each allocation while the collection runs. The real member is put back straight
    // afterwards, since the rest of the test and the tear-down use the host again.
    gMoxFuncs.pfnMemAlloc = [](uint32_t) -> void* { return nullptr; };
    EXPECT_EQ(MoxGC::Collect(), 1);
    gMoxFuncs.pfnMemAlloc = alloc;
    EXPECT_TRUE(IsLive(root) && IsLive(at) && IsLive(grandChild));
    // The root, 40 leaves and the grandchild make 42. Both self-referring objects are gone.
    EXPECT_EQ(LiveValues(), baseline + 42);
    root->SetGCRoot(0);
    root->Release();
    MoxGC::Collect();
    EXPECT_EQ(LiveValues(), baseline);
    host.TakeDebugLines();
}

// Objects and arrays are marked from their slots directly, and a collection that reaches every
// live value clears the marks from its list: each later collection must still see exactly what
// the roots reach, through members, array elements and the __proto__ and prototype slots.
TEST_F(GCTest, MixedGraphsCollectedAgainAndAgainKeepExactlyWhatTheRootsReach)
{
    std::mt19937 random(20261231);
    for (int32_t round = 0; round < 12; ++round) {
        const int32_t n = 20 + int32_t(random() % 60);
        std::vector<MoxObject*> nodes;
        for (int32_t i = 0; i < n; ++i) {
            // Roughly a third are arrays. They are objects as well, so they take members and both
            // prototype slots in addition to elements.
            MoxObject* o = random() % 3 == 0 ? new MoxArray() : new MoxObject();
            o->AddRef();
            nodes.push_back(o);
        }
        std::vector<std::vector<int32_t>> edges(n);
        for (int32_t i = 0; i < n; ++i) {
            const int32_t out = 1 + int32_t(random() % 3);
            for (int32_t e = 0; e < out; ++e) {
                const int32_t to = int32_t(random() % uint32_t(n));
                edges[i].push_back(to);
                // Picks the kind of link: an element, the __proto__ slot, the prototype slot or a
                // named member. An element drawn for a plain object becomes a named member
                // instead.
                const uint32_t how = random() % 4;
                if (how == 0 && nodes[i]->isArray()) {
                    static_cast<MoxArray*>(nodes[i])->Append(nodes[to]);
                } else if (how == 1) {
                    nodes[i]->GetNativeHash()->SetProto(nodes[to]);
                } else if (how == 2) {
                    nodes[i]->GetNativeHash()->SetPrototype(nodes[to]);
                } else {
                    Link(nodes[i], "m" + std::to_string(e), nodes[to]);
                }
            }
        }
        // SetProto and SetPrototype replace: only the last link of each kind stays. Rebuild the
        // model from what the values hold.
        for (int32_t i = 0; i < n; ++i) {
            edges[i].clear();
            // Turns a value back into its node number. Values that are not nodes give -1 and are
            // passed over by the search below.
            auto index = [&](MoxValue* v) {
                for (int32_t j = 0; j < n; ++j)
                    if (nodes[j] == v)
                        return j;
                return -1;
            };
            MoxNativeHash* h = nodes[i]->GetNativeHash();
            for (MoxValue* v : {h->GetProto(), h->GetPrototype()})
                if (v)
                    edges[i].push_back(index(v));
            for (MoxNativeHash::HashItem* it = h->First(); it; it = h->Next(it))
                edges[i].push_back(index(it->mValue));
            if (nodes[i]->isArray())
                for (int32_t k = 0; k < static_cast<MoxArray*>(nodes[i])->GetLength(); ++k)
                    edges[i].push_back(index(static_cast<MoxArray*>(nodes[i])->GetAt(k)));
        }
        std::vector<bool> root(n);
        for (int32_t i = 0; i < n; ++i) {
            // Node 0 is a root in every round, and the steps below leave it for last, so something
            // survives each of them.
            root[i] = i == 0 || random() % 6 == 0;
            if (root[i])
                nodes[i]->SetGCRoot(1);
        }
        // Only the roots (counted by the test, as whoever makes a root counts it) and the links
        // keep values now.
        for (int32_t i = 0; i < n; ++i)
            if (!root[i])
                nodes[i]->Release();
        MoxReleaseAtEndFlush();
        // Drop the roots one by one; after each step the collector keeps what the rest reach,
        // and a second collection right after destroys nothing.
        for (int32_t step = 0; step < n; ++step) {
            if (step > 0) {
                if (!root[step])
                    continue;
                root[step] = false;
                // The node is still alive at this point, since as a root it reached itself in each
                // step before. Clearing the flag and releasing it must both happen, or it would
                // stay a root or a counted value.
                nodes[step]->SetGCRoot(0);
                nodes[step]->Release();
            }
            // Computed afresh for each step, as the set of roots has just shrunk.
            std::vector<bool> reached(n);
            std::vector<int32_t> work;
            for (int32_t i = 0; i < n; ++i)
                if (root[i]) {
                    reached[i] = true;
                    work.push_back(i);
                }
            while (!work.empty()) {
                const int32_t i = work.back();
                work.pop_back();
                for (int32_t to : edges[i])
                    if (to >= 0 && !reached[to]) {
                        reached[to] = true;
                        work.push_back(to);
                    }
            }
            int32_t alive = 0;
            for (int32_t i = 0; i < n; ++i)
                alive += reached[i] ? 1 : 0;
            // The result is not checked, because the release above may already have freed part of
            // what died. The live total below is what must agree.
            MoxGC::Collect();
            ASSERT_EQ(LiveValues(), baseline + alive) << "round " << round << " step " << step;
            for (int32_t i = 0; i < n; ++i) {
                if (reached[i]) {
                    EXPECT_TRUE(IsLive(nodes[i])) << "node " << i;
                }
            }
            // Nothing changed in between, so a non-zero answer would mean that the first
            // collection missed something or left its marks in a wrong state.
            EXPECT_EQ(MoxGC::Collect(), 0);
            // The dead never come back into the model.
            for (int32_t i = 0; i < n; ++i)
                if (!reached[i])
                    edges[i].clear();
        }
        root[0] = false;
        nodes[0]->SetGCRoot(0);
        nodes[0]->Release();
        MoxGC::Collect();
        EXPECT_EQ(LiveValues(), baseline) << "round " << round;
        host.TakeDebugLines();
    }
}
