/*
 * Exercises how the Mox runtime and its host reach each other through the core and the gMoxFuncs
 * callback table, with fakes on the host side. One fake game supplies the game interface and the
 * live-allocation counts, and one fake world serves as every factory set in the policy and logs
 * calls such as LoadPackage. A test calls Start first, because that fills the table; most movie
 * and asset tests then make a wrapper current. Movies go through request, answers, hand-over and a
 * further update, while other tests call the table's functions directly. Teardown expects both
 * live counts to be zero, so a leaked host or runtime object fails the test that made it.
 */
#include "packages/mox/player/FakeGameHost.h"

#include "packages/mox/player/Mox.h"
#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/player/MoxLoad.h"
#include "packages/mox/player/MoxRenderList.h"
#include "packages/mox/script/MoxObject.h"
#include "packages/mox/script/MoxStringValue.h"
#include "packages/mox/script/MoxValue.h"

#include <gtest/gtest.h>

#include <thread>

using namespace moxtest;

namespace {

class TestWrapper : public AuxHandlerScope {
public:
    using AuxHandlerScope::AuxHandlerScope;
};

// A movie with one shape (character 1), so that its hand-over asks for geometry.
nrtools::MovieDescription OneShapeMovie()
{
    nrtools::MovieDescription d;
    // Character numbers index this vector, so two elements are needed to have a character 1;
    // element 0 keeps its defaults.
    d.characters.resize(2);
    d.characters[1].type = 1;
    d.timeline.frames.resize(1);
    return d;
}

class MoxAux : public ::testing::Test {
protected:
    // The global table is saved and then blanked, so that nothing an earlier test put there shows
    // through. A single world stands behind all the factories, which puts calls to different
    // factories into one log in the order they happened.
    MoxAux()
    {
        mSaved = gMoxFuncs;
        gMoxFuncs = MoxFuncsT{};
        SetGameInterface(&game);
        policy.pPackageFactory = &world;
        policy.pTextureFactory = &world;
        policy.pGeometryFactory = &world;
        policy.pStringFactory = &world;
        policy.pFontFactory = &world;
    }
    // Runs after the test body's locals, wrappers included, are gone, so the current scope is
    // cleared before the core is destroyed. The live counts are read only after DestroyCore, since
    // the core's own allocations would count as leaks before it. The game interface stays set
    // until those checks are done.
    ~MoxAux() override
    {
        AuxHandlerScope::ClearCurrent();
        DestroyCore();
        EXPECT_EQ(game.aux.Live(), 0u);
        EXPECT_EQ(game.runtime.Live(), 0u);
        SetGameInterface(nullptr);
        gMoxFuncs = mSaved;
    }
    // The core gets the address of the fixture's policy, not of a local. The policy outlives the
    // core, because DestroyCore runs in the destructor's body, before the members are destroyed.
    ICore* Start(uint8_t debugPrint = 0)
    {
        CoreConfig config;
        config.bDebugPrint = debugPrint;
        return CreateCore(config, &policy);
    }
    // Asks for a movie and runs one update (the runtime asks the host for queued files).
    MoxFile* Request(const char* name)
    {
        MoxFile* file = MoxPreloadFile(name);
        MoxUpdate(16, ~0u);
        return file;
    }
    bool Loaded(MoxFile* file)
    {
        // The query is treated as using up one reference: AddRef supplies it and no Release
        // follows here. Callers therefore release just the reference they got from the request,
        // however often they ask.
        file->AddRef();
        return MoxIsFileLoaded(file);
    }

    FakeGame game;
    PackageWorld world;
    AnimationPolicy policy;
    MoxFuncsT mSaved;
};

} // namespace

TEST_F(MoxAux, CoreStartsOnceWithTheFirstConfiguration)
{
    struct Case {
        uint8_t debugPrint;
        uint8_t skipCall;
    };
    // The skip-call option is expected to be the inverse of debug printing, so 1 pairs with 0 and
    // 0 with 1. The second case also shows that a core can be created again, with a new
    // configuration, once the first is destroyed.
    for (const Case& c : {Case{1, 0}, Case{0, 1}}) {
        ICore* core = Start(c.debugPrint);
        ASSERT_NE(core, nullptr);
        EXPECT_EQ(game.asserts, std::vector<std::string>{}) << "the filled table passes the start-up checks";
        EXPECT_EQ(core->IsDebugPrintEnabled(), c.debugPrint != 0);
        EXPECT_EQ(MoxGetInitParms().bSkipCallOption, c.skipCall);
        // The opposite setting is passed on purpose; with the same one, an overwritten
        // configuration would go unnoticed.
        EXPECT_EQ(Start(c.debugPrint ? 0 : 1), core) << "a second CreateCore returns the first core";
        EXPECT_EQ(core->IsDebugPrintEnabled(), c.debugPrint != 0) << "its configuration is ignored";
        DestroyCore();
        EXPECT_EQ(GetCore(), nullptr);
        EXPECT_EQ(game.aux.Live(), 0u);
        EXPECT_EQ(game.runtime.Live(), 0u);
        game.prints.clear();
    }
}

TEST_F(MoxAux, MembersTheLayerDoesNotOwnKeepTheHostsValues)
{
    // The six host callbacks are put into the table before Start, as that is the call that fills
    // it and could overwrite them. The lambdas capture nothing, which is what lets them convert to
    // plain function pointers.
    auto onFileLoaded = [](const char*, const char*) {};
    auto sendVariables = [](const char*, const char*, const char*, const char*, int32_t) {};
    auto isGeometryEnabled = [](uint32_t) -> int32_t { return 7; };
    auto undefinedReference = [](const char*) {};
    auto savedInput = [](const void*, int32_t) {};
    auto externalReference = [](uint32_t, uint32_t, const char*, const char*) {};
    gMoxFuncs.pfnOnFileLoaded = onFileLoaded;
    gMoxFuncs.pfnSendVariables = sendVariables;
    gMoxFuncs.pfnIsGeometryEnabled = isGeometryEnabled;
    gMoxFuncs.pfnUndefinedReference = undefinedReference;
    gMoxFuncs.pfnCustomSavedInputHandler = savedInput;
    gMoxFuncs.pfnExternalReferenceNotify = externalReference;
    Start();
    // The unary plus turns the lambda into its function pointer, so that two pointers are
    // compared.
    EXPECT_EQ(gMoxFuncs.pfnOnFileLoaded, +onFileLoaded);
    EXPECT_EQ(gMoxFuncs.pfnSendVariables, +sendVariables);
    EXPECT_EQ(gMoxFuncs.pfnIsGeometryEnabled, +isGeometryEnabled);
    EXPECT_EQ(gMoxFuncs.pfnUndefinedReference, +undefinedReference);
    EXPECT_EQ(gMoxFuncs.pfnCustomSavedInputHandler, +savedInput);
    EXPECT_EQ(gMoxFuncs.pfnExternalReferenceNotify, +externalReference);
}

namespace {

struct Factory : ICustomControlFactory {
    explicit Factory(std::string n) : name(std::move(n)) {}
    ICustomControl* Create(MoxValue*, uintptr_t) override { return nullptr; }
    void OnFrameRendered() override { ++frames; }
    void OnValueDestroyed(MoxValue*) override {}
    std::string name;
    int frames = 0;
};

struct Command : ICommand {
    void Execute(const char* argument) override { got.push_back(argument); }
    const char* GetName() const override { return "quit"; }
    std::vector<std::string> got;
};

struct Extern : IExternValue {
    // Makes a new value on each call and hands its reference to the caller, which has to release
    // it.
    MoxValue* Get() override { return MoxStringValue::Create("from host"); }
    void Set(MoxValue* value) override
    {
        // The value is recorded as text, so the test can compare it with the string the script
        // side passed in.
        QvString text;
        MoxValue::ToString(value, text);
        set.push_back(text.CStr());
    }
    const char* GetName() const override { return "speed"; }
    std::vector<std::string> set;
};

} // namespace

TEST_F(MoxAux, WrapperHandlersShadowTheCoresWhileTheWrapperIsCurrent)
{
    ICore* core = Start();
    Factory onCore("core"), onWrapper("wrapper");
    core->RegisterCustomControlFactory("Dial", &onCore);
    TestWrapper wrapper(&policy);
    wrapper.Registries().RegisterCustomControlFactory("Dial", &onWrapper);
    wrapper.MakeCurrent();
    // The same name is registered in both places, so the result shows which registry is asked
    // first: the wrapper's while it is current, the core's after ClearCurrent.
    EXPECT_EQ(FindCustomControlFactory("Dial"), &onWrapper);
    AuxHandlerScope::ClearCurrent();
    EXPECT_EQ(FindCustomControlFactory("Dial"), &onCore);
    // Unregistering a name that was never registered returns null and must leave the other entries
    // alone; a successful call returns the factory it removed.
    EXPECT_EQ(core->UnregisterCustomControlFactory("Gauge"), nullptr);
    EXPECT_EQ(FindCustomControlFactory("Dial"), &onCore);
    core->NotifyFrameRendered();
    EXPECT_EQ(onCore.frames, 1);
    EXPECT_EQ(core->UnregisterCustomControlFactory("Dial"), &onCore);
    EXPECT_EQ(FindCustomControlFactory("Dial"), nullptr);

    // Scripts reach commands and extern values by name through the callback table.
    Command quit;
    Extern speed;
    core->RegisterCommand(&quit);
    core->RegisterExternValue(&speed);
    gMoxFuncs.pfnCommand("quit", "now");
    // An unknown command name is dropped without reaching any other command, so quit.got still
    // holds one entry.
    gMoxFuncs.pfnCommand("unknown", "dropped");
    EXPECT_EQ(quit.got, std::vector<std::string>{"now"});
    gMoxFuncs.pfnSetExternVariable("speed", "12");
    EXPECT_EQ(speed.set, std::vector<std::string>{"12"});
    EXPECT_EQ(gMoxFuncs.pfnGetExternVariable("nothing"), MoxValue::GetUndefined());
    QvString text;
    MoxValue* got = gMoxFuncs.pfnGetExternVariable("speed");
    MoxValue::ToString(got, text);
    EXPECT_EQ(text, "from host");
    // This reference came from Extern::Get. The undefined value above is compared by address with
    // the one GetUndefined returns and is not released here.
    got->Release();
}

TEST_F(MoxAux, RegistryGrowsAndKeepsEveryName)
{
    Start();
    AuxRegistry registry;
    // Only the addresses serve as distinct values to store; the integers are never read, so they
    // need no initial values.
    int objects[40];
    for (int i = 0; i < 40; ++i)
        EXPECT_TRUE(registry.Insert(("name" + std::to_string(i)).c_str(), &objects[i]));
    EXPECT_GE(registry.GetBucketCount(), 40u) << "the load factor stays at 1";
    EXPECT_TRUE(registry.Insert("name3", &objects[0])); // replaces
    // Replacing returns true like a first insert but adds no entry: name3 now leads to objects[0]
    // and the count stays at 40.
    EXPECT_EQ(registry.GetCount(), 40u);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(registry.Find(("name" + std::to_string(i)).c_str()), i == 3 ? &objects[0] : &objects[i]);
    // A common prefix of all the stored names is not a match; names are compared whole.
    EXPECT_EQ(registry.Find("name"), nullptr);
    // Works through one byte by hand: the unsigned product wraps to 0x050C5D1F, and the
    // exclusive-or with 'a' (0x61) gives 0x050C5D7E. Doing the exclusive-or first would be FNV-1a,
    // which gives a different hash.
    EXPECT_EQ(AuxRegistry::Hash("a", 1), (0x811C9DC5u * 16777619u) ^ 'a') << "FNV-1: multiply, then exclusive-or";
}

TEST_F(MoxAux, UnloadQueueDestroysTheLastQueuedFirst)
{
    ICore* core = Start();
    // Static because a local class such as Held cannot use automatic variables of the enclosing
    // function. It is cleared next, since its contents would survive into a repeated run of the
    // test in the same process.
    static std::vector<int> destroyed;
    destroyed.clear();
    struct Held : ITrackedObject {
        explicit Held(int n) : n(n) {}
        ~Held() override { destroyed.push_back(n); }
        const char* GetTypeName() const override { return "Held"; }
        int n;
    };
    // A null object is accepted and leaves no trace: the flush below still reports exactly three
    // destructions.
    core->QueueUnload(nullptr);
    for (int n = 1; n <= 3; ++n)
        core->QueueUnload(AuxNew<Held>("Held", n));
    EXPECT_TRUE(destroyed.empty());
    core->FlushUnloadQueue();
    EXPECT_EQ(destroyed, (std::vector<int>{3, 2, 1}));
    // A flush empties the queue, so a second one finds nothing and must not destroy the same
    // objects again.
    core->FlushUnloadQueue();
    EXPECT_EQ(destroyed.size(), 3u);
}

namespace {

// Records each draw as "pass/level/custom", and also the result of sending one fixed colour
// through the entry's transform, so that the test can check the parameters after the call.
struct SeenGeometry : FakeGeometry {
    void Draw(const BaseRenderParams& p) override
    {
        seen.push_back(std::to_string(p.nMaskPass) + "/" + std::to_string(p.nMaskLevel) + "/" +
                       std::to_string(p.bCustomControl));
        uint32_t colour = 0xFF102030u;
        p.ApplyColourTransform(colour);
        colours.push_back(colour);
    }
    std::vector<std::string> seen;
    std::vector<uint32_t> colours;
};

// Notes the custom-control flag and the shape pointer as a number. The pointer is never followed,
// so a made-up value will do.
struct SeenControl : ICustomControl {
    void Render(const BaseRenderParams& p, void* shape) override
    {
        seen.push_back(std::to_string(p.bCustomControl) + " " + std::to_string(reinterpret_cast<uintptr_t>(shape)));
    }
    std::vector<std::string> seen;
};

} // namespace

TEST_F(MoxAux, DrawsReachTheHostObjectsWithTheEntrysParameters)
{
    Start();
    auto* geometry = AuxNew<SeenGeometry>("SeenGeometry");
    auto* control = AuxNew<SeenControl>("SeenControl");
    MoxDrawState state{};
    state.nMaskPass = -1;
    state.nMaskLevel = 2;
    // Multiply alpha by 128/255, add 16 to red.
    state.state.multiplyWord = 0x80FFFFFFu;
    state.state.addWord = 0x00100000u;
    // The callbacks take void pointers, and those must hold the ITrackedObject address. Converting
    // straight from the derived type could give another address when a class has several bases,
    // and the cast back would then be wrong.
    void* g = static_cast<ITrackedObject*>(geometry);
    void* c = static_cast<ITrackedObject*>(control);
    // A copy taken before the draws, against which the counters are compared one by one
    // afterwards.
    const MoxRenderMetrics before = MoxRenderMetrics::Get();
    gMoxFuncs.pfnDrawRenderingUnit(g, &state);
    gMoxFuncs.pfnDrawGeometry(c, reinterpret_cast<void*>(9), &state);
    // Null arguments are ignored: neither this call nor the null unit below adds an entry, so each
    // object has seen one draw.
    gMoxFuncs.pfnDrawGeometry(c, nullptr, &state);
    gMoxFuncs.pfnDrawRenderingUnit(nullptr, &state);
    EXPECT_EQ(geometry->seen, std::vector<std::string>{"-1/2/0"});
    // Alpha 0xFF times 128/255 is 0x80, and red 0x30 plus 0x10 is 0x40, giving 0x80102040. Red
    // sits in bits 16 to 23 of the transform words but in the lowest byte of the colour, so a
    // missing channel swap would change blue instead.
    EXPECT_EQ(geometry->colours, std::vector<uint32_t>{0x80102030u + 0x10u});
    EXPECT_EQ(control->seen, std::vector<std::string>{"1 9"});
    for (int i = 0; i < MoxRenderMetrics::kCounters; ++i)
        EXPECT_EQ(MoxRenderMetrics::Get().counters[i], before.counters[i]) << "metrics are off";
    // The recorded draws live inside these objects, so they are freed only after the checks.
    gMoxFuncs.pfnFreeRenderingUnit(g);
    gMoxFuncs.pfnReleaseRenderData(c);
}

TEST_F(MoxAux, MovieLoadsThroughItsPackage)
{
    for (bool otherThread : {false, true}) {
        Start();
        TestWrapper wrapper(&policy);
        wrapper.MakeCurrent();
        world.Add("menu", OneShapeMovie());
        // In the second pass the world holds its answers back, so the test can deliver them from
        // another thread.
        world.answerAtOnce = !otherThread;
        MoxFile* file = Request("menu");
        if (otherThread) {
            EXPECT_EQ(wrapper.GetQueuedMovieCount(), 0);
            std::thread answers([this] {
                while (world.RunLater() > 0) {
                }
            });
            // Joining first means that the queue count is read with every answer delivered and no
            // other thread running.
            answers.join();
        }
        EXPECT_EQ(wrapper.GetQueuedMovieCount(), 1);
        // A finished movie only waits in the wrapper's queue. The file counts as loaded after the
        // hand-over and the update that follows it.
        EXPECT_FALSE(Loaded(file));
        wrapper.HandOverLoadedMovies();
        MoxUpdate(16, ~0u);
        EXPECT_TRUE(Loaded(file));
        EXPECT_EQ(world.log, (std::vector<std::string>{"LoadPackage menu", "CreateGeometry menu:101"}));
        file->Release();
        AuxHandlerScope::ClearCurrent();
        DestroyCore();
        // Checked after the file is released and the core destroyed. The log and this counter are
        // then reset, because both passes share the fixture's world.
        EXPECT_EQ(world.packagesReleased, 1) << "the movie's package goes with the movie";
        world.log.clear();
        world.packagesReleased = 0;
    }
}

TEST_F(MoxAux, MoviesCompletedBetweenUpdatesAreHandedOverNewestFirst)
{
    Start();
    TestWrapper wrapper(&policy);
    wrapper.MakeCurrent();
    world.Add("first", OneShapeMovie());
    world.Add("second", OneShapeMovie());
    world.answerAtOnce = false;
    MoxFile* a = MoxPreloadFile("first");
    MoxFile* b = MoxPreloadFile("second");
    MoxUpdate(16, ~0u);
    // Drops the package requests, leaving only what the hand-over itself causes.
    world.log.clear();
    // All of the first movie's answers run before any of the second's, so the completion order is
    // fixed. The hand-over then goes through the queue backwards: second, then first.
    while (world.RunLater("first") > 0) {
    }
    while (world.RunLater("second") > 0) {
    }
    wrapper.HandOverLoadedMovies();
    EXPECT_EQ(world.log, (std::vector<std::string>{"CreateGeometry second:101", "CreateGeometry first:101"}));
    MoxUpdate(16, ~0u);
    EXPECT_TRUE(Loaded(a));
    EXPECT_TRUE(Loaded(b));
    a->Release();
    b->Release();
}

// A package that cannot be found, or a pair of assets one of which failed, is a failed load:
// the file gets no data and stays waiting, and nothing the answers brought is kept.
TEST_F(MoxAux, FailedLoadsLeaveTheFileWaiting)
{
    struct Case {
        const char* name;
        int32_t failedAsset; // 0: the package is missing
    };
    for (const Case& c : {Case{"missing", 0}, Case{"menu", int32_t(kConstantId)}, Case{"menu", int32_t(kImageId)}}) {
        Start();
        TestWrapper wrapper(&policy);
        wrapper.MakeCurrent();
        // Each case starts from an empty world, otherwise the movie and the failed asset of the
        // previous case would still be there.
        world.movies.clear();
        world.failAsset.clear();
        if (c.failedAsset) {
            world.Add("menu", OneShapeMovie());
            world.failAsset["menu"] = c.failedAsset;
        }
        MoxFile* file = Request(c.name);
        EXPECT_EQ(wrapper.GetQueuedMovieCount(), 1) << "failures queue like successes";
        wrapper.HandOverLoadedMovies();
        MoxUpdate(16, ~0u);
        EXPECT_FALSE(Loaded(file));
        EXPECT_EQ(file->GetState(), MoxFile::WaitingForData) << c.name << " " << c.failedAsset;
        // A missing package was never obtained, so there is nothing to release. When an asset
        // fails, the package has already arrived and must be given back, here while the core is
        // still running.
        EXPECT_EQ(world.packagesReleased, c.failedAsset ? 1 : 0);
        file->Release();
        AuxHandlerScope::ClearCurrent();
        DestroyCore();
        game.prints.clear();
        world.packagesReleased = 0;
    }
}

TEST_F(MoxAux, StringsAreMadeOnlyWhenTheLayoutChanged)
{
    Start();
    TestWrapper wrapper(&policy);
    wrapper.MakeCurrent();
    auto* previous = AuxNew<FakeString>("FakeString");
    previous->refs = 1;
    MoxLayoutRequest request{};
    request.pPreviousString = static_cast<ITrackedObject*>(previous);
    EXPECT_EQ(gMoxFuncs.pfnAllocateString(&request), static_cast<void*>(static_cast<ITrackedObject*>(previous)));
    EXPECT_EQ(previous->refs, 2) << "the previous string with one more reference";
    // Set back by hand, so that the release inside the next call drops the last reference and
    // really ends the old string.
    previous->refs = 1;
    // With flags of zero the previous string came back; a set flag asks for a new one.
    request.nLayoutFlags = 0x4;
    void* made = gMoxFuncs.pfnAllocateString(&request);
    // The previous string was released (and may have given its storage to the new one).
    EXPECT_EQ(request.pPreviousString, made);
    EXPECT_EQ(static_cast<FakeString*>(static_cast<ITrackedObject*>(made))->refs, 1);
    EXPECT_EQ(world.log, std::vector<std::string>{"CreateString font"});
    gMoxFuncs.pfnDeallocateString(made, 2);
    // The factory is looked up at the time of the call, so clearing it after Start takes effect,
    // and a changed layout then yields null.
    policy.pStringFactory = nullptr;
    EXPECT_EQ(gMoxFuncs.pfnAllocateString(&request), nullptr);
}

TEST_F(MoxAux, TexturesBindAndGeometryTakesTheTableWhenItUsesTextures)
{
    Start();
    TestWrapper wrapper(&policy);
    wrapper.MakeCurrent();
    // Builds by hand the host data of a loaded movie, whose address is the handle the callbacks
    // take. The id table lies inside the package, so it is valid only as long as the package is.
    auto* h = AuxNew<MovieHostData>("AssetLoadedCallbackImpl");
    auto* package = AuxNew<FakePackage>("FakePackage", &world, "pack", nrtools::MovieImage{});
    h->pPackage = package;
    h->pIdTable = &package->ids;
    h->mpTextureTable = AuxNew<TextureTable>("mpTextureTable");
    const uintptr_t host = reinterpret_cast<uintptr_t>(h);
    void* t1 = gMoxFuncs.pfnLoadTexture(host, 4);
    void* t2 = gMoxFuncs.pfnLoadTexture(host, 5);
    EXPECT_EQ(static_cast<FakeTexture*>(static_cast<ITrackedObject*>(t1))->flag, 0u);
    // Binding null to an unused index leaves it without a texture.
    gMoxFuncs.pfnBindTexture(host, 4, nullptr);
    EXPECT_EQ(h->mpTextureTable->FindTexture(4), nullptr);
    gMoxFuncs.pfnBindTexture(host, 4, t1);
    // A second bind to the same index replaces the first texture.
    gMoxFuncs.pfnBindTexture(host, 4, t2);
    EXPECT_EQ(h->mpTextureTable->FindTexture(4), static_cast<ITexture*>(static_cast<ITrackedObject*>(t2)));
    for (bool uses : {false, true}) {
        world.geometryUsesTextures = uses;
        void* g = gMoxFuncs.pfnLoadRenderingUnit(host, 1);
        auto* geometry = static_cast<FakeGeometry*>(static_cast<ITrackedObject*>(g));
        // The geometry gets the movie's texture table only if it reports that it uses textures;
        // otherwise its table stays null.
        EXPECT_EQ(geometry->table, uses ? h->mpTextureTable : nullptr);
        EXPECT_EQ(geometry->from, "pack:101");
        gMoxFuncs.pfnFreeRenderingUnit(g);
    }
    gMoxFuncs.pfnFreeTexture(t1);
    gMoxFuncs.pfnFreeTexture(t2);
    // Freeing the animation ends the host data together with its package and texture table, none
    // of which the test frees itself.
    gMoxFuncs.pfnFreeAnimation(host);
    EXPECT_EQ(world.packagesReleased, 1);
}

TEST_F(MoxAux, TextureTableFindsEveryBoundIndex)
{
    Start();
    auto* table = AuxNew<TextureTable>("mpTextureTable");
    std::vector<FakeTexture*> textures;
    for (uint32_t i = 0; i < 40; ++i) {
        textures.push_back(AuxNew<FakeTexture>("FakeTexture"));
        table->Bind(i * 7, textures.back()); // indices that share buckets as the table grows
    }
    for (uint32_t i = 0; i < 40; ++i)
        EXPECT_EQ(table->FindTexture(i * 7), textures[i]);
    // The bound indices are multiples of 7 from 0 to 273, so index 1 was never bound and must give
    // null.
    EXPECT_EQ(table->FindTexture(1), nullptr);
    // Index 7 held textures[1]. After this, textures[0] is bound under both 0 and 7.
    table->Bind(7, textures[0]);
    EXPECT_EQ(table->FindTexture(7), textures[0]);
    // The table came from AuxNew, so its destructor is called by hand and its storage goes back
    // through AuxFree. It does not destroy the textures bound in it; the loop below does that,
    // once for each.
    table->~TextureTable();
    AuxFree(table);
    for (FakeTexture* t : textures)
        AuxDestroy(t);
}

namespace {

// Keeps each creation word it is given and returns a new control, which the test later gives back
// through pfnReleaseRenderData.
struct MakingFactory : ICustomControlFactory {
    ICustomControl* Create(MoxValue*, uintptr_t word) override
    {
        words.push_back(word);
        return AuxNew<SeenControl>("SeenControl");
    }
    void OnFrameRendered() override {}
    void OnValueDestroyed(MoxValue*) override {}
    std::vector<uintptr_t> words;
};

} // namespace

// A custom control is made by the factory registered under the instance's "_CustomControlType";
// the creation word is passed unless the flag's low byte is set; a type name longer than 127
// characters matches no factory.
TEST_F(MoxAux, CustomControlsComeFromTheFactoryOfTheirType)
{
    ICore* core = Start();
    MakingFactory dial;
    const std::string longName(128, 'D');
    core->RegisterCustomControlFactory("Dial", &dial);
    core->RegisterCustomControlFactory(longName.c_str(), &dial);
    // Both the 128-character name and its first 127 characters are registered. The last case can
    // therefore fail to match only if an overlong type is rejected, since cutting it to 127
    // characters would find this entry.
    core->RegisterCustomControlFactory(longName.substr(0, 127).c_str(), &dial);
    struct Case {
        std::string type;
        int32_t flag;
        bool made;
        uintptr_t word;
    };
    // Flag 0x101 has a low byte of 1, so the factory receives 0 in place of 42. Where nothing is
    // made, the word is not checked.
    for (const Case& c : {Case{"Dial", 0, true, 42}, Case{"Dial", 0x101, true, 0}, Case{"Gauge", 0, false, 0},
                          Case{longName.substr(0, 127), 0, true, 42}, Case{longName, 0, false, 0}}) {
        MoxObject* instance = new MoxObject();
        instance->GetNativeHash()->Set("_CustomControlType", MoxStringValue::Create(c.type.c_str()));
        dial.words.clear();
        // The name argument is the same in every case while the results differ, since the type is
        // read from the instance's property.
        void* control = gMoxFuncs.pfnCreateCustomControlZid(0, "ignored", instance, 42, c.flag);
        EXPECT_EQ(control != nullptr, c.made) << c.type.size() << " " << c.flag;
        if (c.made) {
            EXPECT_EQ(dial.words, std::vector<uintptr_t>{c.word});
        }
        // In the two cases where no control is made this passes null, which the callback has to
        // accept.
        gMoxFuncs.pfnReleaseRenderData(control);
    }
}
