// The version registry finds chains of updaters between versions and runs them over a reader's
// loaded objects; the loader brings old data to the current version through it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "physics/base/reflection/hkBuiltinClasses.h"
#include "physics/base/serialize/hkBinaryPackfileWriter.h"
#include "physics/base/serialize/hkLoader.h"
#include "physics/base/serialize/hkVersionRegistry.h"
#include "physics/base/serialize/hkXmlPackfileWriter.h"
#include "physics/base/stream/hkArrayStreamWriter.h"
#include "physics/base/stream/hkMemoryStreamReader.h"
#include "physics/collide/shape/hkpSphereShape.h"

using namespace physics_test;
using Updater = hkVersionRegistry::Updater;

namespace {

// Shared log of the step functions: each appends its mark when it runs, so the vector holds both
// which steps ran and their order. It outlives a single load and has to be cleared before each
// one.
std::vector<std::string> g_steps;
// Written by stepOneTwo alone.
int g_objects = 0;

hkResult stepOneTwo(hkArray<hkVariant>& objects, hkObjectUpdateTracker&)
{
    g_steps.push_back("1-2");
    g_objects = objects.getSize();
    return HK_SUCCESS;
}
hkResult stepTwoThree(hkArray<hkVariant>&, hkObjectUpdateTracker&)
{
    g_steps.push_back("2-3");
    return HK_SUCCESS;
}
// Logs its mark before failing, so a step that ran and failed ("Old-2") can be told from one that
// was never reached ("Old-9").
hkResult failingStep(hkArray<hkVariant>&, hkObjectUpdateTracker&)
{
    g_steps.push_back("fail");
    return HK_FAILURE;
}

// Expects an in-place update: the same object on both sides, with the current sphere class
// afterwards. A mismatch logs "?", which then fails the comparison of g_steps in the test body.
void genericStep(hkVariant& before, hkVariant& after, hkObjectUpdateTracker&)
{
    g_steps.push_back(before.m_object == after.m_object && after.m_class == &hkpSphereShapeClass ? "generic" : "?");
}

// Address of the new object from the latest copiedStep call. It is not reset between loads, so it
// is meaningful only after a load that logged "copied".
const void* g_copy = nullptr;
// Counterpart of genericStep for VERSION_COPY: here the two objects must differ.
void copiedStep(hkVariant& before, hkVariant& after, hkObjectUpdateTracker&)
{
    g_copy = after.m_object;
    g_steps.push_back(before.m_object != after.m_object && after.m_class == &hkpSphereShapeClass ? "copied" : "?");
}

std::vector<std::string> updaterNames(const hkArray<const Updater*>& path)
{
    std::vector<std::string> out;
    for (const Updater* u : path) {
        // The std::string wrapper is needed because two plain character pointers cannot be added.
        out.push_back(std::string(u->fromVersion) + ">" + u->toVersion);
    }
    return out;
}

} // namespace

TEST(VersionRegistry, PathsBetweenVersions)
{
    ScopedThreadMemory tm;
    hkVersionRegistry r;
    hkArray<const Updater*> path;
    // A leftover entry shows that a successful lookup empties the output array: without that, the
    // size below would be 1.
    path.pushBack(nullptr);
    EXPECT_EQ(r.getVersionPath("v1", "v1", path), HK_SUCCESS);
    EXPECT_EQ(path.getSize(), 0);
    EXPECT_EQ(r.getVersionPath("v1", "v2", path), HK_FAILURE); // no updaters

    const Updater oneTwo{"v1", "v2", nullptr, &stepOneTwo};
    const Updater twoThree{"v2", "v3", nullptr, &stepTwoThree};
    const Updater zeroOne{"v0", "v1", nullptr, &stepOneTwo};
    // A dead end out of v1. It is registered first, so a search that took the first match from v1
    // and never tried another would stop at vX.
    const Updater side{"v1", "vX", nullptr, &stepOneTwo};
    r.registerUpdater(&side);
    r.registerUpdater(&twoThree);
    r.registerUpdater(&oneTwo);
    r.registerUpdater(&zeroOne);
    ASSERT_EQ(r.getVersionPath("v1", "v3", path), HK_SUCCESS);
    EXPECT_EQ(updaterNames(path), (std::vector<std::string>{"v1>v2", "v2>v3"}));
    ASSERT_EQ(r.getVersionPath("v0", "v3", path), HK_SUCCESS);
    EXPECT_EQ(updaterNames(path), (std::vector<std::string>{"v0>v1", "v1>v2", "v2>v3"}));
    EXPECT_EQ(r.getVersionPath("v3", "v1", path), HK_FAILURE); // updaters go one way
    EXPECT_EQ(r.getVersionPath("vX", "v3", path), HK_FAILURE);

    // Now v1 reaches v3 in one step or in two. The single step has to win although it was
    // registered last.
    const Updater direct{"v1", "v3", nullptr, &stepTwoThree};
    r.registerUpdater(&direct);
    ASSERT_EQ(r.getVersionPath("v1", "v3", path), HK_SUCCESS);
    EXPECT_EQ(updaterNames(path), (std::vector<std::string>{"v1>v3"}));
}

// The loader runs the steps from a file's version (binary or XML) to the current one over its loaded objects
// before finishing them; current data runs none; a failing step or a missing path leaves the
// data as stored and the load goes on.
TEST(VersionRegistry, LoaderUpdatesOldData)
{
    ScopedThreadMemory tm;
    hkVtableClassRegistry vtables;
    vtables.registerTypeInfoList(hkBuiltinClasses::getTypeInfoList(), hkBuiltinClasses::getClassList());
    hkTypeInfoRegistry types;
    // The list ends with a null entry.
    for (const hkTypeInfo* const* t = hkBuiltinClasses::getTypeInfoList(); *t; ++t) {
        types.registerTypeInfo(*t);
    }
    hkpSphereShape sphere(0.75f);
    // Every file stores the same sphere with the present class; only the version label differs, so
    // one set of expected values fits all cases.
    auto write = [&](const char* version, bool xml) {
        hkBinaryPackfileWriter binary;
        hkXmlPackfileWriter text;
        // The cast gives both branches the common base type; two different writer classes would
        // not compile here.
        hkPackfileWriter& w = xml ? static_cast<hkPackfileWriter&>(text) : binary;
        w.setContentsWithRegistry(&sphere, hkpSphereShapeClass, &vtables);
        hkArray<char> bytes;
        hkArrayStreamWriter stream(&bytes, hkArrayStreamWriter::ARRAY_BORROW);
        hkPackfileWriter::Options options;
        options.m_contentsVersion = version;
        EXPECT_EQ(w.writePackfile(&stream, options), HK_SUCCESS);
        // Copies the bytes out, since the array that the stream borrows ends with this call.
        return std::vector<char>(bytes.begin(), bytes.end());
    };
    const Updater toCurrent{"Old-1", hkVersionUtil::getCurrentVersion(), nullptr, &stepOneTwo};
    const Updater broken{"Old-2", hkVersionUtil::getCurrentVersion(), nullptr, &failingStep};
    // With neither description nor function, the path exists but nothing is logged.
    const Updater generic{"Old-3", hkVersionUtil::getCurrentVersion(), nullptr, nullptr};
    hkVersionRegistry::ClassAction actions[] = {
        {-1, -1, hkVersionRegistry::VERSION_LAYOUT_KEPT, "hkpSphereShape", &genericStep}, {0, 0, 0, nullptr, nullptr}};
    hkVersionRegistry::UpdateDescription description{nullptr, actions, nullptr, nullptr};
    const Updater described{"Old-4", hkVersionUtil::getCurrentVersion(), &description, nullptr};
    hkVersionRegistry::ClassAction copies[] = {
        {-1, -1, hkVersionRegistry::VERSION_COPY, "hkpSphereShape", &copiedStep}, {0, 0, 0, nullptr, nullptr}};
    hkVersionRegistry::UpdateDescription copying{nullptr, copies, nullptr, nullptr};
    const Updater copied{"Old-5", hkVersionUtil::getCurrentVersion(), &copying, nullptr};
    hkVersionRegistry r;
    r.registerUpdater(&toCurrent);
    r.registerUpdater(&broken);
    r.registerUpdater(&generic);
    r.registerUpdater(&described);
    r.registerUpdater(&copied);
    // A null version stands for current data; steps lists the expected marks in order.
    struct Case {
        const char* version;
        std::vector<std::string> steps;
    } cases[] = {
        {nullptr, {}}, {"Old-1", {"1-2"}}, {"Old-2", {"fail"}}, {"Old-3", {}}, {"Old-4", {"generic"}},
        {"Old-5", {"copied"}}, {"Old-9", {}},
    };
    for (const Case& c : cases) {
        for (const bool xml : {false, true}) {
            SCOPED_TRACE(xml ? "xml" : "binary");
            const std::vector<char> f = write(c.version, xml);
            g_steps.clear();
            // Reset so that the count from the binary round cannot satisfy the check in the XML
            // round.
            g_objects = 0;
            hkLoader loader;
            // The stream borrows the bytes of f, so f must stay alive while loading.
            hkMemoryStreamReader stream(f.data(), int(f.size()), hkMemoryStreamReader::BUFFER_BORROW);
            auto* loaded = static_cast<const hkpSphereShape*>(loader.load(&stream, &hkpSphereShapeClass, &types, &r));
            ASSERT_NE(loaded, nullptr) << (c.version ? c.version : "current");
            // 0.75 is exact in binary floating point, so no tolerance is needed.
            EXPECT_EQ(loaded->getRadius(), 0.75f);
            EXPECT_EQ(loaded->getType(), sphere.getType()); // finished, with its table
            EXPECT_EQ(g_steps, c.steps) << (c.version ? c.version : "current");
            // The emptiness test must come first, as indexing an empty vector is undefined.
            if (!c.steps.empty() && c.steps[0] == "copied") {
                EXPECT_EQ(loaded, g_copy); // the top-level object is the copy
            }
            if (!c.steps.empty() && c.steps[0] == "1-2") {
                EXPECT_GE(g_objects, 1); // the step saw the loaded sphere
            }
        }
    }
}
