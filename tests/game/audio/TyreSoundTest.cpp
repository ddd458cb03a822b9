// Tyre, wheel, roll, body and damage sounds: the wheel controller's skids, load shares, bumps,
// corners and surfaces; the skid object's landing impact, mixer inputs and parameter blocks; the
// roll object's surface-change bits and block words; the body object's jolt; the damage object's
// fresh "FX_BOG" voices; the jitter controller.
#include "formats/soundevents/DreskBlockWriter.h"
#include "game/audio/CarSoundConn.h"
#include "game/audio/CarSoundState.h"
#include "game/audio/car/BodySounds.h"
#include "game/audio/car/Engine.h"
#include "game/audio/car/Induction.h"
#include "game/audio/car/Tyres.h"
#include "game/audio/MixMapMath.h"
#include "game/audio/objects/DMixIO.h"
#include "game/audio/objects/SndTypeInfo.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/AttribMemory.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/Node.h"
#include "game/engine/events/EventAllocator.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/events/catalogue/CatalogueMessages.h"
#include "packages/dresk/Dresk.h"
#include "packages/qv/CoreAllocator.h"

#include "tests/game/audio/AudioTestHelpers.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Surface records (292-byte layouts, audio type at offset 0, thresholds written as raw layout
// floats) and the tyre tuning record ("default" of its class).
class TyreTestDatabase {
public:
    // Sets up the process-wide attribute database with four classes whose layouts are laid out by
    // hand here; the Add methods below then fill records by raw offset. When the database can't be
    // created the class pointers stay null, and Add and the destructor both check for that.
    TyreTestDatabase()
    {
        // The hooks go in before the database is created, so what it allocates comes from the
        // calloc/free pair below. The previous hooks are kept for the destructor to put back.
        mPrevious = Attrib::SetAllocator(Attrib::AllocatorHooks{&Allocate, &Free, nullptr});
        static const Attrib::TypeSetup types[] = {{"float", 4}, {"int32_t", 4}, {"Sound::JitterChannel", 16}};
        mDatabase = Attrib::Database::Create(16, types, 3);
        EXPECT_NE(mDatabase, nullptr);
        if (mDatabase == nullptr)
            return;
        const uint32_t real = Attrib::StringToKey("float");
        const uint32_t integer = Attrib::StringToKey("int32_t");
        // The audio type is the one attribute of the surface class with a definition. The other
        // surface values tests need are written straight into the 292-byte layout.
        mSurfaceDefs = {{TyreAudio::kSurfaceAudioType, integer, 0, 4, 0, Attrib::Definition::kInLayout, 0}};
        mSurface = MakeClass(TyreAudio::kSurfaceClass, mSurfaceDefs, 292);
        const uint8_t array = uint8_t(Attrib::Definition::kInLayout | Attrib::Definition::kArray);
        uint16_t at = 0;
        // Each threshold array takes 20 bytes: 8 for the array header and 3 floats of 4. The two
        // arrays therefore sit at offsets 0 and 20, and the skid scales follow from 40 in steps of
        // 4.
        for (uint32_t key : {TyreAudio::kBumpThresholds, TyreAudio::kBumpThresholdsSoft}) {
            mTuningDefs.push_back({key, real, at, 4, 3, array, 0});
            mOffsets[key] = at;
            at = uint16_t(at + 8 + 12);
        }
        for (uint32_t key : TyreAudio::kSkidScale) {
            mTuningDefs.push_back({key, real, at, 4, 0, Attrib::Definition::kInLayout, 0});
            mOffsets[key] = at;
            at = uint16_t(at + 4);
        }
        // Sorting by key comes after the offsets are handed out. Each definition carries its own
        // offset with it, so the order of the list has no effect on the layout or on mOffsets.
        std::sort(mTuningDefs.begin(), mTuningDefs.end(), [](const auto& a, const auto& b) { return a.mKey < b.mKey; });
        mTuning = MakeClass(TyreAudio::kTuningClass, mTuningDefs, at);
        // One array of up to 4 channels of 16 bytes at offset 0, hence a layout of 8 + 64 bytes.
        // AddJitter relies on that offset when it treats the start of the layout as the array.
        mJitterDefs = {{SFXCTL_Jitter::kChannels, Attrib::StringToKey("Sound::JitterChannel"), 0, 16, 4, array, 0}};
        mJitter = MakeClass(SFXCTL_Jitter::kClass, mJitterDefs, 8 + 64);
        at = 0;
        // Six arrays of up to two floats, 16 bytes each, so the layout ends at 96. The offsets
        // restart at 0 for this class but go into the same map as the tuning offsets, which works
        // as long as no key belongs to both classes.
        for (uint32_t key : {SFXCTL_Induction::kDelay, SFXCTL_Induction::kBlowOff, SFXCTL_Induction::kLoad,
                             SFXCTL_Induction::kThrottleMin, SFXCTL_Induction::kSpoolTime, SFXCTL_Induction::kRpmMin}) {
            mTurboDefs.push_back({key, real, at, 4, 2, array, 0});
            mOffsets[key] = at;
            at = uint16_t(at + 8 + 8);
        }
        std::sort(mTurboDefs.begin(), mTurboDefs.end(), [](const auto& a, const auto& b) { return a.mKey < b.mKey; });
        mTurbo = MakeClass(0x7B0C1A55u, mTurboDefs, at);
    }
    // A turbo record: {attribute key, elements}.
    Attrib::Collection* AddTurbo(const std::map<uint32_t, std::vector<float>>& values)
    {
        // The collection key is fixed, so a database is meant to hold one turbo record. The keys
        // in values must be among the six registered in the constructor, and an array may hold one
        // or two elements.
        Attrib::Collection* c = Add(mTurbo, 0x7B0C0001u);
        if (c == nullptr)
            return nullptr;
        for (const auto& [key, v] : values)
            SetArray(c, key, v);
        return c;
    }
    ~TyreTestDatabase()
    {
        // Teardown runs from the inside out: collections, then their classes, then the database
        // itself, with a garbage collection after each stage of releases. The allocator must still
        // be the test's own while this happens.
        for (Attrib::Collection* c : mCollections)
            c->Release();
        if (Attrib::Database* db = Attrib::Database::Get()) {
            db->CollectGarbage();
            for (Attrib::Class* c : {mSurface, mTuning, mJitter, mTurbo})
                if (c != nullptr)
                    c->Release();
            db->MarkExportUnbound();
            db->CollectGarbage();
        }
        // Restored last, because the blocks freed above came from the test's hooks and have to go
        // back through them.
        Attrib::SetAllocator(mPrevious);
    }
    // A copy would release the same collections and restore the allocator a second time.
    TyreTestDatabase(const TyreTestDatabase&) = delete;
    TyreTestDatabase& operator=(const TyreTestDatabase&) = delete;

    // A surface of audio type `type` with slip threshold, braking and spin limits and slip angles.
    Attrib::Collection* AddSurface(uint32_t key, int32_t type, std::vector<float> thresholds = {})
    {
        Attrib::Collection* c = Add(mSurface, key);
        if (c == nullptr)
            return nullptr;
        auto* layout = static_cast<uint8_t*>(c->GetLayout());
        std::memcpy(layout, &type, 4);
        // The five floats are slip threshold, braking limit, spin limit, lower and upper slip
        // angle in degrees, at offsets 268, 272, 276, 280 and 284. Values left out keep what the
        // layout holds, which the tests count on being 0; values after the fifth are ignored.
        for (size_t i = 0; i < thresholds.size() && i < 5; ++i)
            std::memcpy(layout + 268 + 4 * i, &thresholds[i], 4);
        return c;
    }
    void SetSurfaceWord(Attrib::Collection* c, uint32_t offset, uint32_t value)
    {
        // The caller must pass a valid collection and an offset whose four bytes lie inside the
        // 292-byte layout; nothing is checked here. The tests use offset 212, the word the wheel
        // controller puts in its surface effect list.
        std::memcpy(static_cast<uint8_t*>(c->GetLayout()) + offset, &value, 4);
    }
    Attrib::Collection* AddTuning(std::vector<float> hard, std::vector<float> soft, float scale)
    {
        // Stored under the default key, where the wheel controller's InitSFX finds it. The same
        // scale goes to each skid scale key, so a test need not know which of them a given car
        // uses.
        Attrib::Collection* c = Add(mTuning, Attrib::kDefaultCollectionKey);
        if (c == nullptr)
            return nullptr;
        SetArray(c, TyreAudio::kBumpThresholds, hard);
        SetArray(c, TyreAudio::kBumpThresholdsSoft, soft);
        for (uint32_t key : TyreAudio::kSkidScale)
            std::memcpy(static_cast<uint8_t*>(c->GetLayout()) + mOffsets[key], &scale, 4);
        return c;
    }
    Attrib::Collection* AddJitter(const std::vector<float>& records)
    {
        Attrib::Collection* c = Add(mJitter, Attrib::kDefaultCollectionKey);
        auto* a = c != nullptr ? reinterpret_cast<Attrib::Array*>(c->GetLayout()) : nullptr;
        // Four floats make one channel, so 8 values give 2 channels and a leftover of fewer than
        // four is dropped. If the count is refused, the collection comes back without channels.
        if (a == nullptr || !a->SetCount(uint32_t(records.size() / 4)))
            return c;
        for (size_t i = 0; i < records.size() / 4; ++i)
            std::memcpy(a->GetElement(uint32_t(i)), &records[4 * i], 16);
        return c;
    }

private:
    Attrib::Class* MakeClass(uint32_t key, const std::vector<Attrib::Definition>& defs, uint16_t layoutSize)
    {
        Attrib::ClassSetup s;
        s.key = key;
        s.collectionSlots = 16;
        // The class is given a pointer into the caller's vector. Those vectors are members of this
        // fixture, so the definitions outlive the class whether or not it copies them.
        s.definitions = defs.data();
        s.numDefinitions = uint16_t(defs.size());
        s.layoutSize = layoutSize;
        s.defaultSlots = uint16_t(defs.size() + 1);
        Attrib::Class* c = Attrib::Class::Create(s);
        EXPECT_TRUE(c != nullptr && mDatabase->AddClass(c));
        return c;
    }
    Attrib::Collection* Add(Attrib::Class* cls, uint32_t key)
    {
        if (cls == nullptr)
            return nullptr;
        Attrib::Collection* c = Attrib::Collection::CreateDynamic(cls, nullptr, key, 8);
        // The fixture keeps the reference and releases it in its destructor, so callers use the
        // returned pointer without releasing it and not beyond the fixture's life.
        if (c != nullptr)
            mCollections.push_back(c);
        return c;
    }
    void SetArray(Attrib::Collection* c, uint32_t key, const std::vector<float>& values)
    {
        // The key must have been given an offset in the constructor. An unknown key would make the
        // map insert offset 0, and the values would land on whatever array starts the layout.
        auto* a = reinterpret_cast<Attrib::Array*>(static_cast<uint8_t*>(c->GetLayout()) + mOffsets[key]);
        if (!a->SetCount(uint32_t(values.size())))
            return;
        for (size_t i = 0; i < values.size(); ++i)
            std::memcpy(a->GetElement(uint32_t(i)), &values[i], 4);
    }
    // Zeroed memory gives records a known start: a surface added without thresholds has them at 0,
    // as MissingLimitsGiveZeroNotNaN expects.
    static void* Allocate(void*, size_t size, const char*) { return std::calloc(1, size); }
    static void Free(void*, void* block, size_t) { std::free(block); }

    Attrib::AllocatorHooks mPrevious;
    Attrib::Database* mDatabase = nullptr;
    Attrib::Class* mSurface = nullptr;
    Attrib::Class* mTuning = nullptr;
    Attrib::Class* mJitter = nullptr;
    Attrib::Class* mTurbo = nullptr;
    std::vector<Attrib::Definition> mSurfaceDefs, mTuningDefs, mJitterDefs, mTurboDefs;
    // Attribute key to byte offset, shared by the tuning and turbo classes.
    std::map<uint32_t, uint16_t> mOffsets;
    std::vector<Attrib::Collection*> mCollections;
};

// The sound-event library on a block from the tools holding the tyre and body events; a creator
// records the blocks of every instance created and notified.
using TyreEventAllocator = audiotest::MallocCoreAllocator;
// Gathers parameter blocks in the order they arrive, across events. Tests rely on that order when
// they pick a voice by its distance from the end of the list.
struct TyreEventLog {
    struct Record {
        std::string event;
        std::vector<uint32_t> words;
    };
    // One per event name, passed to both callbacks as their user pointer. Its address must stay
    // fixed while the library knows it, which is why listeners are created on the heap and kept by
    // pointer.
    struct Listener {
        TyreEventLog* log;
        std::string event;
        Dresk::Node creator;
        std::vector<Dresk::Node*> attached;
        // The instances the nodes listen to (each listener holds a reference until it detaches).
        std::vector<Dresk::Instance*> heard;
    };
    std::vector<Record> records;
    std::vector<Listener*> listeners;
    static void OnCreate(Dresk::Instance* instance, const uint32_t* params, void* user)
    {
        auto* l = static_cast<Listener*>(user);
        // The first 36 words are copied, since the test reads them long after the callback has
        // returned. A block therefore has to have at least 36 words.
        l->log->records.push_back({l->event, std::vector<uint32_t>(params, params + 36)});
        // Every new instance gets a node of its own, so later parameter updates are recorded too.
        // Creating a voice thus leaves two records: this one and the notice that comes with the
        // creation.
        auto* node = new Dresk::Node;
        node->SetInstanceListener(&OnNotify, l);
        l->attached.push_back(node);
        // Pushed together with the node above, so that attached[i] and heard[i] stay a pair; the
        // destructor of TyreEvents detaches by that index.
        l->heard.push_back(instance);
        Dresk::Instance::AddListenerLocked(instance, node);
    }
    static void OnNotify(const uint32_t* params, void* user)
    {
        auto* l = static_cast<Listener*>(user);
        l->log->records.push_back({l->event, std::vector<uint32_t>(params, params + 36)});
    }
    // The last block recorded of the event.
    const std::vector<uint32_t>* Last(const std::string& event) const
    {
        // Searches from the newest record back and returns null if the event was not recorded. The
        // pointer leads into the log, so it must not be used after another block is recorded.
        for (auto it = records.rbegin(); it != records.rend(); ++it)
            if (it->event == event)
                return &it->words;
        return nullptr;
    }
    int Count(const std::string& event) const
    {
        return int(std::count_if(records.begin(), records.end(), [&](const Record& r) { return r.event == event; }));
    }
};

// Runs the library for one test. Declare it before the rig: locals are destroyed in reverse order,
// so the sound objects and their voices go while the library is still up.
class TyreEvents {
public:
    TyreEvents()
    {
        // Clears whatever an earlier test left in the library, so that setting the allocator and
        // initialising start from nothing.
        Dresk::ShutdownForTest();
        EXPECT_EQ(Dresk::SetAllocator(&mAllocator), 0);
        EXPECT_EQ(Dresk::Init(), 0);
        // The blocks are kept in members because the library is given their addresses, and the
        // destructor unregisters them by the same pointers.
        mTyre = nrtools::WriteDreskBlock({TyreAudio::kEventBlock, {}, {"FX_SKID_NG", "FX_Skid_Traffic", "FX_ROLL", "FX_BODY"}, {}});
        mEngine = nrtools::WriteDreskBlock({0x6a16, {}, {"FX_BOG"}, {}});
        EXPECT_EQ(Dresk::RegisterData(mTyre.data(), mTyre.size()), 0);
        EXPECT_EQ(Dresk::RegisterData(mEngine.data(), mEngine.size()), 0);
        for (const char* name : {"FX_SKID_NG", "FX_Skid_Traffic", "FX_ROLL", "FX_BODY", "FX_BOG"}) {
            // FX_BOG lives in the engine block and the other four in the tyre block. The key used
            // for binding has to name the right block as well as the event.
            const uint16_t block = std::strcmp(name, "FX_BOG") == 0 ? 0x6a16 : TyreAudio::kEventBlock;
            auto* l = new TyreEventLog::Listener{&log, name, {}, {}, {}};
            log.listeners.push_back(l);
            Dresk::Handle handle;
            EXPECT_EQ(Dresk::BindEvent(&handle, Dresk::Key{name, block, nrtools::DreskNameHash(name)}), 0);
            l->creator.SetCreator(&TyreEventLog::OnCreate, l);
            EXPECT_EQ(Dresk::AddMessageListener(&handle, &l->creator), 0);
        }
    }
    ~TyreEvents()
    {
        // The recorders detach: the instances they still held go.
        for (TyreEventLog::Listener* l : log.listeners)
            for (size_t i = 0; i < l->attached.size(); ++i)
                Dresk::Instance::RemoveListener(l->heard[i], l->attached[i]);
        // Data is unregistered while the vectors still own it, and the library is shut down before
        // its allocator member is destroyed.
        Dresk::UnregisterData(mEngine.data());
        Dresk::UnregisterData(mTyre.data());
        Dresk::ShutdownForTest();
        // The creator nodes sit inside the listeners and are not removed one by one, so the
        // listeners may be freed only once the library has shut down and no longer refers to them.
        for (TyreEventLog::Listener* l : log.listeners) {
            for (Dresk::Node* n : l->attached)
                delete n;
            delete l;
        }
    }
    TyreEventLog log;

private:
    TyreEventAllocator mAllocator;
    std::vector<uint8_t> mTyre, mEngine;
};

// A mixer block of one node.
using TyreMixBlock = audiotest::MixBlock;

// One player car with its state, wheel controller, skid, roll, body and damage objects.
struct TyreRig {
    // Builds the objects and links them by hand. The type numbers in the node table below repeat
    // those in the records. Tests call InitSFX themselves, because many need to set the car,
    // database or voice count first.
    explicit TyreRig(int slot = 1)
        : stateRecord{SndStateCode(slot, 0), "QvXTunerCar", nullptr, nullptr},
          wheelRecord{SndObjectCode(slot, 0), "SFXCTL_Wheel", nullptr, nullptr},
          engineRecord{SndObjectCode(slot, 1), "SFXCTL_Engine", nullptr, nullptr},
          skidRecord{SndObjectCode(slot, 3), "SFXOBJ_Skids", nullptr, nullptr},
          rollRecord{SndObjectCode(slot, 4), "SFXOBJ_RollFX", nullptr, nullptr},
          bodyRecord{SndObjectCode(slot, 13), "SFXOBJ_BodyFX", nullptr, nullptr},
          damageRecord{SndObjectCode(slot, 12), "SFXOBJ_Damage", nullptr, nullptr},
          car(nullptr, 0, 77, 0), state(&stateRecord), wheel(&wheelRecord), engine(&engineRecord), skids(&skidRecord),
          roll(&rollRecord), body(&bodyRecord), damage(&damageRecord)
    {
        state.Car = &car;
        state.managerSlot = slot;
        state.attached = 1;
        const std::pair<SndBase*, int> nodes[] = {{&wheel, 0},  {&engine, 1}, {&skids, 3},
                                                  {&roll, 4},   {&body, 13},  {&damage, 12}};
        for (const auto& [n, type] : nodes) {
            n->state = &state;
            n->id = SoundId::Make(slot, 0, type);
        }
        wheel.mixIO = &wheelMix.io;
        skids.mixIO = &skidMix.io;
        roll.mixIO = &rollMix.io;
        body.mixIO = &bodyMix.io;
        damage.mixIO = &damageMix.io;
        // Skids, roll and body read the wheel controller, so a test either runs wheel.UpdateParams
        // first or writes the wheel's fields directly. Damage reads the engine controller's flags
        // instead.
        skids.AttachController(&wheel);
        roll.AttachController(&wheel);
        body.AttachController(&wheel);
        damage.AttachController(&engine);
        // An equal load of 1000 on the four wheels gives each a share of 25 %, and lies between
        // the 200 and 1320 that bound the load factor.
        for (QvX_WheelRecord& w : car.Wheels)
            w.WheelValueD = 1000.0f;
        // These clocks are static and shared by all sound objects, so building another rig sets
        // the time back to 10 s for the first one too.
        SndBase::FrameTime = 1.0f / 30.0f;
        SndBase::RunningTime = 10.0f;
    }
    // Declaration order matters: the sound objects are constructed with the addresses of these
    // records, so the records have to come before them, and the car before the state that points
    // to it.
    SndTypeInfo stateRecord, wheelRecord, engineRecord, skidRecord, rollRecord, bodyRecord, damageRecord;
    QvX_CarState car;
    QvXTunerCar state;
    SFXCTL_Wheel wheel;
    SFXCTL_Engine engine;
    SFXOBJ_Skids skids;
    SFXOBJ_RollFX roll;
    SFXOBJ_BodyFX body;
    SFXOBJ_Damage damage;
    TyreMixBlock wheelMix, skidMix, rollMix, bodyMix, damageMix;
};

int32_t TyreSigned(uint32_t word) { return int32_t(word); }

// ---- the wheel controller ----

TEST(TyreWheel, SlipUsesBrakingOrSpinLimits)
{
    TyreTestDatabase db;
    // Slip threshold 0.1, braking limit 0.6, spin limit 1.1, slip angles 5..15 degrees.
    db.AddSurface(Attrib::kDefaultCollectionKey, 0, {0.1f, 0.6f, 1.1f, 5.0f, 15.0f});
    db.AddTuning({}, {}, 1.0f);
    TyreRig rig;
    rig.wheel.InitSFX();
    EXPECT_FLOAT_EQ(rig.wheel.SkidScale, 1.0f);
    // The load factor: 1000 lies 800 / 1120, about 0.714, of the way from 200 to 1320. Braking
    // slip and the lateral curve are scaled by it; the spinning value is not. The first case gives
    // -0.8 x 0.714 x 32767, about -18724, the second about 13107.
    const float t = (1000.0f - 200.0f) / (1320.0f - 200.0f);
    struct Case {
        float slip, longitudinal;
    } cases[] = {
        {-0.5f, -0.8f * t * 32767.0f}, // braking: (0.5 - 0.1) / (0.6 - 0.1)
        {0.5f, 0.4f * 32767.0f},       // spinning: (0.5 - 0.1) / (1.1 - 0.1)
        {-1.5f, 32767.0f},             // beyond -1 counts as spinning, saturated
        {0.05f, 0.0f},                 // under the threshold
    };
    for (const Case& c : cases) {
        rig.car.Wheels[0].WheelValueC = c.slip;
        rig.wheel.UpdateParams(0.0f);
        EXPECT_NEAR(rig.wheel.Longitudinal[0], c.longitudinal, 0.5f) << c.slip;
    }
    // Lateral: between the angles the curve, above the upper one the linear part.
    rig.car.Wheels[1].WheelAngleFolded = 10.0f / 57.295780181884766f;
    rig.car.Wheels[2].WheelAngleFolded = 20.0f / 57.295780181884766f;
    rig.car.Wheels[3].WheelAngleFolded = 4.0f / 57.295780181884766f;
    rig.wheel.UpdateParams(0.0f);
    // 10 degrees is halfway between 5 and 15. Raised to (1 - 0.714) x 2, the half becomes about
    // 0.673, and times 0.714 x 8192 that is about 3938. A lighter load raises the exponent and so
    // lowers the result further.
    EXPECT_NEAR(rig.wheel.Lateral[1], std::pow(0.5f, (1.0f - t) * 2.0f) * t * 8192.0f, 0.5f);
    // 20 degrees is 5 above the upper angle: 5 / 75 x 24575 + 8192, about 9830. The linear part
    // starts where a fully loaded curve ends, at 8192, and would reach 32767 at 90 degrees.
    EXPECT_NEAR(rig.wheel.Lateral[2], 5.0f / 75.0f * 24575.0f + 8192.0f, 0.5f);
    EXPECT_EQ(rig.wheel.Lateral[3], 0.0f);
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(rig.wheel.LoadShare[i], 25.0f);
}

TEST(TyreWheel, MissingLimitsGiveZeroNotNaN)
{
    TyreTestDatabase db;
    db.AddSurface(Attrib::kDefaultCollectionKey, 0); // every threshold 0
    TyreRig rig;
    rig.wheel.InitSFX();
    for (QvX_WheelRecord& w : rig.car.Wheels) {
        w.WheelValueC = 0.7f;
        w.WheelAngleFolded = 0.3f;
        w.WheelValueD = 0.0f; // no load either
    }
    // With limits and loads at 0, the slip range, the angle range and the total load would all be
    // zero divisors. Longitudinal and load share have to come out as exactly 0; lateral need only
    // be finite, since 0.3 rad is above both zero angles and may give a real value.
    rig.wheel.UpdateParams(0.0f);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(rig.wheel.Longitudinal[i], 0.0f);
        EXPECT_TRUE(std::isfinite(rig.wheel.Lateral[i]));
        EXPECT_EQ(rig.wheel.LoadShare[i], 0.0f);
    }
}

TEST(TyreWheel, BumpLevelsWhenTheRiseEnds)
{
    TyreTestDatabase db;
    db.AddSurface(Attrib::kDefaultCollectionKey, 0);
    Attrib::Collection* soft = db.AddSurface(0x5011, 1);
    db.AddTuning({0.1f, 0.2f, 0.3f}, {0.5f, 0.6f, 0.7f}, 1.0f);
    TyreRig rig;
    // Suspension travel divides the rise, so the same movement counts half as much on the rear
    // wheels, whose travel is 2.
    rig.car.TuningValue2 = 1.0f; // front travel (inches)
    rig.car.TuningValue3 = 2.0f; // rear
    rig.wheel.InitSFX();
    // WheelValueE is in metres while travel is in inches; the helper below takes inches to keep
    // the numbers comparable.
    const float inch = 1.0f / 39.37009811401367f;
    auto frame = [&](float inches) {
        for (QvX_WheelRecord& w : rig.car.Wheels)
            w.WheelValueE = inches * inch;
        rig.wheel.UpdateParams(0.0f);
    };
    frame(0.0f);
    frame(0.1f);
    frame(0.25f); // still rising: nothing yet
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(rig.wheel.BumpLevel[i], 0);
    frame(0.25f); // the rise of 0.25 ends
    EXPECT_EQ(rig.wheel.BumpLevel[0], 2); // 0.25 / 1 passes 0.1 and 0.2
    EXPECT_EQ(rig.wheel.BumpLevel[1], 2);
    EXPECT_EQ(rig.wheel.BumpLevel[2], 1); // 0.25 / 2 passes 0.1
    EXPECT_EQ(rig.wheel.BumpLevel[3], 1);
    frame(0.25f);
    EXPECT_EQ(rig.wheel.BumpLevel[0], 0); // one frame only
    // A soft surface uses the soft thresholds: 0.55 passes only 0.5.
    rig.car.Wheels[0].Surface = soft;
    // The wheels rise from 0.25 to 0.8, which is 0.55, and the repeated frame ends the rise. Wheel
    // 1 is still on the default surface with travel 1, so it passes all three hard thresholds,
    // while wheel 0 is judged by the soft ones.
    frame(0.8f);
    frame(0.8f);
    EXPECT_EQ(rig.wheel.BumpLevel[0], 1);
    EXPECT_EQ(rig.wheel.BumpLevel[1], 3);
    // The history is the controller's own: a second car's controller starts afresh.
    TyreRig other;
    other.car.TuningValue2 = 1.0f;
    other.wheel.InitSFX();
    other.car.Wheels[0].WheelValueE = 0.8f * inch;
    other.wheel.UpdateParams(0.0f);
    other.wheel.UpdateParams(0.0f);
    EXPECT_EQ(other.wheel.BumpLevel[0], 3); // rose 0.8 from its own start of 0
}

TEST(TyreWheel, SurfaceEffectListKeepsTheFirstNine)
{
    TyreTestDatabase db;
    std::vector<Attrib::Collection*> surfaces;
    for (uint32_t i = 0; i < 11; ++i) {
        surfaces.push_back(db.AddSurface(0x7000 + i, 0));
        // The effect values are 100 to 110, so the value read back tells which surface filled a
        // slot.
        db.SetSurfaceWord(surfaces.back(), 212, 100 + i);
    }
    TyreRig rig;
    for (uint32_t i = 0; i < 11; ++i) {
        MNotifySurfaceFX message;
        message.fCollection = 0x7000 + i;
        rig.wheel.OnSurfaceFX(message.header);
    }
    // An unknown collection adds nothing.
    MNotifySurfaceFX unknown;
    unknown.fCollection = 0x9999;
    rig.wheel.OnSurfaceFX(unknown.header);
    ASSERT_EQ(rig.wheel.SurfFX.Count(), 10);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(rig.wheel.SurfFX.At(i), uint32_t(100 + i));
    EXPECT_EQ(rig.wheel.SurfFX.At(9), 110u); // the eleventh replaced the tenth
}

TEST(TyreWheel, SurfaceEffectMessagesThroughThePostOffice)
{
    EventSys::EventAllocator allocator;
    EventSys::Config config;
    config.allocator = &allocator;
    config.queueSize[0] = config.queueSize[1] = config.queueSize[2] = config.queueSize[3] = 1024;
    config.postOffice = 1;
    // The event system must be up before the rig exists, because constructing the rig registers a
    // message handler.
    ASSERT_TRUE(EventSys::Init(config));
    TyreTestDatabase db;
    Attrib::Collection* surface = db.AddSurface(0x7100, 0);
    db.SetSurfaceWord(surface, 212, 4242);
    const uint32_t handlers = Pellian::System::HandlerCount();
    {
        // The inner scope destroys the rig before the handler count is taken again and before the
        // event system shuts down. That shows the handler is removed with the object.
        TyreRig rig;
        EXPECT_EQ(Pellian::System::HandlerCount(), handlers + 1);
        MNotifySurfaceFX message;
        message.fCollection = 0x7100;
        Pellian::PortMessage::SendNow(&message.header, TyreAudio::kSurfaceFXPort);
        ASSERT_EQ(rig.wheel.SurfFX.Count(), 1);
        EXPECT_EQ(rig.wheel.SurfFX.At(0), 4242u);
    }
    EXPECT_EQ(Pellian::System::HandlerCount(), handlers);
    EventSys::Shutdown();
}

TEST(TyreWheel, CornersSurfacesAndPickers)
{
    TyreTestDatabase db;
    Attrib::Collection* road = db.AddSurface(Attrib::kDefaultCollectionKey, 1);
    Attrib::Collection* grass = db.AddSurface(0x6001, 4);
    Attrib::Collection* special = db.AddSurface(TyreAudio::kSurfaceSpecialA, 7);
    Attrib::Collection* b = db.AddSurface(TyreAudio::kSurfaceSpecialB, 8);
    TyreRig rig;
    rig.wheel.InitSFX();
    rig.car.Transform.v3 = {10, 20, 30, 1};
    rig.wheel.UpdateParams(0.0f);
    // The offsets from the car's position are +3 in front and -2 behind along x, and about 1.279
    // to either side along y. Corners run front-left, front-right, rear-left, rear-right. Wheels 2
    // and 3 are the other way round: 2 is rear-right and 3 rear-left.
    const bVector3 expected[4] = {{13, 21.2785749f, 30}, {13, 18.7214251f, 30}, {8, 21.2785749f, 30}, {8, 18.7214251f, 30}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(rig.wheel.Corner[i].x, expected[i].x, 1e-4f) << i;
        EXPECT_NEAR(rig.wheel.Corner[i].y, expected[i].y, 1e-4f) << i;
    }
    EXPECT_EQ(rig.wheel.CornerFor(3, 1), &rig.wheel.Corner[0]);
    // The first argument is a voice and the second the number of voices. With four voices the
    // voice number is a wheel number, so 2 and 3 swap to reach the matching corner; with one
    // voice, corner 0 is used.
    EXPECT_EQ(rig.wheel.CornerFor(2, 4), &rig.wheel.Corner[3]); // rear-right
    EXPECT_EQ(rig.wheel.CornerFor(3, 4), &rig.wheel.Corner[2]); // rear-left
    rig.wheel.CornerMode = 1;
    rig.wheel.UpdateParams(0.0f);
    // In this mode the rear corner's x is the car's own 10 instead of 8.
    EXPECT_FLOAT_EQ(rig.wheel.Corner[2].x, 10.0f);

    // Wheels 0 and 3 on grass make the left pair grass; wheel 1 alone keeps the right pair; the
    // flagged wheel 2 plays the special surface. Both right wheels on B raise input 3.
    rig.car.Wheels[0].Surface = rig.car.Wheels[3].Surface = grass;
    rig.car.Wheels[1].Surface = grass;
    rig.wheel.UpdateParams(0.0f);
    // Slots 0 and 1 hold the left and right pair, 2 to 5 the single wheels, and the previous
    // frame's values start at slot 6. A pair changes surface when both its wheels agree, so right
    // stays on road with wheel 1 alone on grass.
    EXPECT_EQ(rig.wheel.Surface[0], grass);
    EXPECT_EQ(rig.wheel.Surface[1], road);
    EXPECT_EQ(rig.wheel.Surface[6], road); // the previous left pair
    rig.car.Wheels[2].PrevWheelFlags = 2;
    rig.wheel.UpdateParams(0.0f);
    EXPECT_EQ(rig.wheel.Surface[1], special);
    EXPECT_EQ(rig.wheel.WheelSurface(3), special); // slot 5: wheel 2
    EXPECT_EQ(rig.wheel.WheelSurface(2), grass);   // slot 4: wheel 3
    EXPECT_EQ(rig.wheel.WheelSurface(9), special); // clamped to 3
    // The index is clamped at the low end too: -2 reads wheel 0, which was already on grass the
    // frame before.
    EXPECT_EQ(rig.wheel.PreviousWheelSurface(-2), grass);
    EXPECT_EQ(rig.wheelMix.in[3], 0);
    rig.car.Wheels[1].Surface = rig.car.Wheels[2].Surface = b;
    rig.wheel.UpdateParams(0.0f);
    EXPECT_EQ(rig.wheelMix.in[3], 32767);
    EXPECT_EQ(rig.wheelMix.in[2], 0);
}

// ---- the skid object ----

TEST(TyreSkids, LandingImpactAfterAJump)
{
    TyreEvents events;
    TyreRig rig;
    rig.skids.InitSFX();
    ASSERT_TRUE(rig.skids.Running);
    ASSERT_TRUE(rig.skids.Voices[0].Running());
    EXPECT_EQ(events.log.Count("FX_SKID_NG"), 2); // created, and the creation's notice
    // Ground time is kept in ticks of 1/4000 s, so 10 s is 40000. Setting it to now keeps the time
    // before the test from counting as a jump.
    rig.skids.LastGroundTime = uint32_t(SndBase::RunningTime * 4000.0f);
    // Intensity is (air time - 0.25) / 0.75, limited to 1: half a second gives 0.333 and two
    // seconds saturate. A hop of 0.2 s stays under the minimum and is no landing.
    struct Case {
        float air;
        bool landing;
        float intensity;
    } cases[] = {{0.2f, false, 0}, {0.5f, true, 0.25f / 0.75f}, {2.0f, true, 1.0f}};
    for (const Case& c : cases) {
        // The landing counter is static and may already hold landings of earlier cases, so the
        // checks compare against its value at the start of each case.
        const int before = SFXOBJ_Skids::Landings();
        for (QvX_WheelRecord& w : rig.car.Wheels)
            w.OnGround = 0;
        rig.skids.ProcessUpdate();
        // Time passes between two airborne frames, so the air time is known by the frame in which
        // the wheels touch down.
        SndBase::RunningTime += c.air;
        rig.skids.ProcessUpdate();
        EXPECT_EQ(SFXOBJ_Skids::Landings(), before) << c.air;
        for (QvX_WheelRecord& w : rig.car.Wheels)
            w.OnGround = 1;
        rig.skids.ProcessUpdate();
        EXPECT_EQ(SFXOBJ_Skids::Landings(), before + (c.landing ? 1 : 0)) << c.air;
        if (c.landing) {
            EXPECT_NEAR(SFXOBJ_Skids::LastLandingIntensity(), c.intensity, 2e-3f) << c.air;
        }
        rig.skids.ProcessUpdate(); // the next frame on the ground raises none
        EXPECT_EQ(SFXOBJ_Skids::Landings(), before + (c.landing ? 1 : 0));
    }
    rig.skids.ReleaseAssets();
    EXPECT_FALSE(rig.skids.Running);
}

TEST(TyreSkids, BlockWordsByVoiceCount)
{
    TyreEvents events;
    TyreTestDatabase db;
    db.AddSurface(Attrib::kDefaultCollectionKey, 3);
    TyreRig rig;
    rig.wheel.InitSFX();
    // InitSFX creates the voices from this count, so it is set first, and a later change needs
    // ReleaseAssets and a new InitSFX.
    rig.skids.VoiceCount = 2;
    rig.skids.InitSFX();
    ASSERT_TRUE(rig.skids.Voices[1].Running());
    // Run once for the surface slots, and before the shares are set by hand, since it would
    // compute them again as 25 % each.
    rig.wheel.UpdateParams(0.0f);
    // The left side carries 75 % of the load.
    rig.wheel.LoadShare[0] = rig.wheel.LoadShare[3] = 37.5f;
    rig.wheel.LoadShare[1] = rig.wheel.LoadShare[2] = 12.5f;
    rig.wheel.Longitudinal[0] = 100;
    rig.wheel.Longitudinal[3] = -300;
    rig.wheel.Lateral[1] = 700;
    rig.wheel.Lateral[2] = 900;
    rig.car.Velocity = {10, 0, 0};
    rig.car.Brake = 0.5f;
    rig.car.Gear = 0;
    rig.skidMix.SetOutput(4, 0x8123); // low 15 bits
    rig.skidMix.SetOutput(20, 0);     // 0 cents: 4096
    rig.skids.ProcessUpdate();
    // Each update notifies voice 0 and then voice 1, so the last two records are theirs. With two
    // voices, 0 stands for the left wheels 0 and 3 and 1 for the right wheels 1 and 2. References
    // into the log end with the next recorded block.
    const std::vector<uint32_t>& v0 = events.log.records[events.log.records.size() - 2].words;
    EXPECT_EQ(TyreSigned(v0[22]), 16383); // (75 - 50) x 0.02 x 32767, truncated
    EXPECT_EQ(TyreSigned(v0[21]), -300);  // the larger magnitude
    EXPECT_EQ(v0[2], 0x0123u);
    EXPECT_EQ(v0[16], 4096u);
    // Speed in hundredths of a mile per hour: 10 m/s is about 22.37 mph, which truncates to 2236.
    EXPECT_EQ(v0[19], uint32_t(10.0f * 2.236989974975586f * 100.0f));
    EXPECT_EQ(v0[23], 3u);
    EXPECT_EQ(v0[24], 1u);
    EXPECT_EQ(v0[27], 16383u);
    EXPECT_EQ(v0[28], 1u);
    const std::vector<uint32_t>& v1 = *events.log.Last("FX_SKID_NG");
    EXPECT_EQ(TyreSigned(v1[22]), -16383);
    EXPECT_EQ(v1[20], 900u);
    // Four voices: a wheel carrying 25 % is balanced.
    rig.skids.ReleaseAssets();
    rig.skids.VoiceCount = 4;
    rig.skids.InitSFX();
    rig.wheel.LoadShare[1] = 25.0f;
    rig.skids.ProcessUpdate();
    const auto& records = events.log.records;
    // Four voices leave four records, so the third from the end is voice 1, which now stands for
    // wheel 1 alone: its share is 25 % and its lateral value 700.
    const std::vector<uint32_t>& w1 = records[records.size() - 3].words;
    EXPECT_EQ(TyreSigned(w1[22]), 0);
    EXPECT_EQ(w1[20], 700u);
    rig.skids.ReleaseAssets();
}

TEST(TyreSkids, InputsMoveByBoundedSteps)
{
    TyreEvents events;
    TyreRig rig;
    rig.skids.InitSFX();
    rig.wheel.Lateral[0] = 30000; // word 20: 30000 x 32 saturates at 32767
    rig.wheel.LoadShare[0] = rig.wheel.LoadShare[3] = 50.0f;
    // ProcessUpdate goes first because UpdateParams works from the block words it fills. The
    // targets are far above the steps, so input 1 climbs by 500 and input 3 by 3000 per update.
    rig.skids.ProcessUpdate();
    rig.skids.UpdateParams(0.0f);
    EXPECT_EQ(rig.skidMix.in[1], 500);
    EXPECT_EQ(rig.skidMix.in[3], 3000);
    rig.skids.UpdateParams(0.0f);
    EXPECT_EQ(rig.skidMix.in[1], 1000);
    EXPECT_EQ(rig.skidMix.in[3], 6000);
    // A voice without an instance skips the inputs.
    rig.skids.ReleaseAssets();
    rig.skids.UpdateParams(0.0f);
    EXPECT_EQ(rig.skidMix.in[1], 1000);
}

TEST(TyreSkids, TrafficSkidsDominantSurface)
{
    TyreEvents events;
    TyreTestDatabase db;
    db.AddSurface(Attrib::kDefaultCollectionKey, 2);
    Attrib::Collection* dirt = db.AddSurface(0x6100, 5);
    SndTypeInfo stateRecord{SndStateCode(3, 0), "CSTATE_TrafficCar", nullptr, nullptr};
    SndTypeInfo record{SndObjectCode(3, 3), "SFXOBJ_TrafficSkids", nullptr, nullptr};
    QvX_CarState car(nullptr, 3, 5, 0);
    CSTATE_TrafficCar state(&stateRecord);
    state.Car = &car;
    state.attached = 1;
    state.stateIndex = 4;
    SFXOBJ_TrafficSkids skids(&record);
    TyreMixBlock mix;
    skids.state = &state;
    skids.mixIO = &mix.io;
    skids.InitSFX();
    ASSERT_TRUE(skids.Voice.Running());
    car.Wheels[0].Surface = car.Wheels[1].Surface = dirt;
    car.Wheels[0].WheelValueB = -20.0f;
    car.Wheels[3].WheelValueB = 5.0f;
    skids.UpdateParams(0.0f);
    EXPECT_EQ(mix.in[1], 4);
    skids.ProcessUpdate();
    const std::vector<uint32_t>& w = *events.log.Last("FX_Skid_Traffic");
    EXPECT_EQ(w[8], 8000u);
    // Wheels 0 and 1 are on type 5 and wheels 2 and 3 on type 2, a tie that goes to 2. Once wheel
    // 2 is lifted below, type 5 leads two to one.
    EXPECT_EQ(w[9], 2u); // two wheels on each: the lower type
    // A wheel in the air counts for neither.
    car.Wheels[2].OnGround = 0;
    car.Wheels[2].WheelValueB = 90.0f;
    skids.ProcessUpdate();
    EXPECT_EQ(events.log.Last("FX_Skid_Traffic")->at(9), 5u);
    EXPECT_EQ(events.log.Last("FX_Skid_Traffic")->at(8), 8000u);
    skids.StopAll();
}

// ---- roll, body, damage, jitter ----

TEST(BodySoundRoll, SurfaceChangeBitsStay)
{
    TyreTestDatabase db;
    Attrib::Collection* four = db.AddSurface(Attrib::kDefaultCollectionKey, 4);
    Attrib::Collection* six = db.AddSurface(0x6200, 6);
    Attrib::Collection* one = db.AddSurface(0x6201, 1);
    TyreRig rig;
    rig.wheel.InitSFX();
    // The first update makes type 4 the current surface; the next one moves it to the previous
    // slot, which is what the roll object compares against.
    rig.wheel.UpdateParams(0.0f);
    rig.car.Wheels[0].Surface = six;
    rig.wheel.UpdateParams(0.0f);
    rig.roll.UpdateParams(0.0f);
    EXPECT_EQ(rig.roll.SurfaceChange, 0u); // 4 to 6 stays in one group
    EXPECT_EQ(rig.rollMix.in[4], 32767);   // a type in 3..6
    rig.car.Wheels[0].Surface = one;
    rig.wheel.UpdateParams(0.0f);
    rig.roll.UpdateParams(0.0f);
    EXPECT_EQ(rig.roll.SurfaceChange, 1u);
    EXPECT_EQ(rig.rollMix.in[0], 32767);
    EXPECT_EQ(rig.rollMix.in[1], 0);
    rig.car.Wheels[0].Surface = four;
    rig.wheel.UpdateParams(0.0f);
    // The second update makes current and previous surface equal, so there is no change left to
    // detect and the bit that remains is the one set earlier.
    rig.wheel.UpdateParams(0.0f);
    rig.roll.UpdateParams(0.0f);
    EXPECT_EQ(rig.roll.SurfaceChange, 1u); // never cleared
    EXPECT_EQ(rig.rollMix.in[0], 32767);
    // Airborne: both types 0.
    for (QvX_WheelRecord& w : rig.car.Wheels)
        w.OnGround = 0;
    rig.roll.UpdateParams(0.0f);
    EXPECT_EQ(rig.roll.SurfaceTypeA, 0);
    EXPECT_EQ(rig.rollMix.in[4], 0);
}

TEST(BodySoundRoll, SurfaceOutputIndexIsClamped)
{
    TyreEvents events;
    TyreRig rig;
    rig.roll.InitSFX();
    ASSERT_TRUE(rig.roll.Voices[0].Running() && rig.roll.Voices[1].Running());
    rig.rollMix.SetOutput(24, 2424);
    rig.rollMix.SetOutput(13, 1313);
    // Set directly, without UpdateParams, which would derive the types from the wheels. Type 20 is
    // limited to 12 and reads output 24; -1 is raised to 0 and reads output 13.
    rig.roll.SurfaceTypeA = 20;
    rig.roll.SurfaceTypeB = -1;
    const size_t before = events.log.records.size();
    rig.roll.ProcessUpdate();
    // Each voice once, then both again.
    ASSERT_EQ(events.log.records.size(), before + 4);
    const auto& v0 = events.log.records[before].words;
    const auto& v1 = events.log.records[before + 1].words;
    EXPECT_EQ(v0[2], 2424u);
    EXPECT_EQ(v1[2], 1313u);
    EXPECT_EQ(v0[13], 12u);
    EXPECT_EQ(v1[13], 0u);
    EXPECT_EQ(v0[17], 2u);
    EXPECT_EQ(v1[17], 4u);
    EXPECT_EQ(v0[9], 4096u);
    rig.roll.StopAll();
}

TEST(BodySoundBody, JoltAndBumps)
{
    TyreEvents events;
    TyreRig rig;
    rig.body.InitSFX();
    ASSERT_TRUE(rig.body.Voices[0].Running());
    // Written by hand, so wheel.UpdateParams must not run in this test: it would work the bump
    // levels out anew.
    rig.wheel.BumpLevel[2] = 3;
    rig.wheel.BumpLevel[1] = 1;
    rig.wheel.SurfFX.Add(5);
    rig.body.UpdateParams(0.0f);
    EXPECT_EQ(rig.body.BumpA, 3);
    EXPECT_EQ(rig.body.BumpB, 1);
    rig.car.PrevVelocity = {30, 0, 0};
    rig.car.Velocity = {18, 0, 0}; // 12 m/s lost in one frame
    rig.car.EngineParam = 0.5f;
    rig.body.ProcessUpdate();
    // ProcessUpdate of the body object empties the wheel controller's effect list, so an effect is
    // heard once.
    EXPECT_EQ(rig.wheel.SurfFX.Count(), 0);
    const auto& v1 = *events.log.Last("FX_BODY");
    const auto& v0 = events.log.records[events.log.records.size() - 2].words;
    // A loss of 12 m/s in one frame of 1/30 s is 360 m/s2, far enough to saturate the jolt word;
    // its sign shows the car slowed down.
    EXPECT_EQ(TyreSigned(v0[29]), -32767);
    EXPECT_EQ(v0[30], 3u);
    EXPECT_EQ(v1[30], 1u);
    EXPECT_EQ(v0[33], 16383u);
    EXPECT_EQ(v0[1], 32767u); // initial words stay
    EXPECT_EQ(v0[5], 25000u);
    rig.body.StopAll();
}

TEST(BodySoundDamage, EveryTriggerStartsAFreshBog)
{
    TyreEvents events;
    TyreRig rig;
    rig.damage.InitSFX();
    ASSERT_TRUE(rig.damage.Enabled);
    rig.damage.ProcessUpdate();
    EXPECT_EQ(events.log.Count("FX_BOG"), 0);
    EXPECT_EQ(rig.damageMix.in[2], 0);
    for (int i = 1; i <= 3; ++i) {
        // The damage object clears this flag when it starts the voice, so each round has to set it
        // again. Its mixer input is up just for the frame of the trigger.
        rig.engine.Flags |= SFXOBJ_Damage::kTrigger;
        rig.damage.ProcessUpdate();
        EXPECT_EQ(rig.damage.Bogs, i);
        EXPECT_EQ(rig.engine.Flags & SFXOBJ_Damage::kTrigger, 0u);
        EXPECT_EQ(rig.damageMix.in[2], 32767);
        const auto& w = *events.log.Last("FX_BOG");
        EXPECT_LE(w[8], 6u);
        EXPECT_EQ(w[6], 25000u);
    }
    rig.damage.ProcessUpdate();
    EXPECT_EQ(rig.damageMix.in[2], 0);
    rig.damage.StopAll();
}

TEST(BodySoundJitter, ChannelsWanderInsideTheirRange)
{
    TyreTestDatabase db;
    // {centre, range, step, scale}: a still channel and a moving one.
    db.AddJitter({1000, 100, 0, 1, 5000, 200, 50, 2});
    SndTypeInfo record{SndObjectCode(0, 9), "SFXCTL_Jitter", nullptr, nullptr};
    SFXCTL_Jitter jitter(&record);
    TyreMixBlock mix;
    jitter.mixIO = &mix.io;
    jitter.InitSFX();
    ASSERT_EQ(jitter.ChannelCount, 2);
    // The first channel has step 0 and must stay on its centre; the second may wander within 5000
    // plus or minus 200. Many frames are run because the movement is random.
    for (int frame = 0; frame < 200; ++frame) {
        jitter.UpdateParams(0.0f);
        EXPECT_EQ(mix.in[0], 1000);
        EXPECT_GE(mix.in[1], 4800);
        EXPECT_LE(mix.in[1], 5200);
    }
    // A full push upward reflects off the top.
    SFXCTL_Jitter::Channel& c = jitter.Channels[1];
    c.value = 5190;
    c.velocity = 50;
    jitter.Step(1, 2.0f);
    // 5190 + 50 is 5240, 40 over the top of 5200, so the value folds back to 5160 and the velocity
    // turns round. The push does not take the velocity beyond the channel's step of 50.
    EXPECT_FLOAT_EQ(c.value, 5200.0f - 40.0f);
    EXPECT_FLOAT_EQ(c.velocity, -50.0f);
}

// ---- the induction controller ----

struct InductionRig {
    InductionRig(TyreTestDatabase& db, float throttleMin)
        : record{SndObjectCode(1, 16), "SFXCTL_Induction", nullptr, nullptr}, induction(&record)
    {
        // The turbo record must be on the car before InitSFX, which reads it. The database passed
        // in owns the record and has to outlive this rig.
        rig.car.TurboRecord = db.AddTurbo({{SFXCTL_Induction::kDelay, {0.5f, 0.5f}},
                                           {SFXCTL_Induction::kBlowOff, {0.3f, 0.6f}},
                                           {SFXCTL_Induction::kLoad, {0.5f, 0.2f}},
                                           {SFXCTL_Induction::kThrottleMin, {throttleMin}},
                                           {SFXCTL_Induction::kSpoolTime, {1.0f, 1.0f}},
                                           {SFXCTL_Induction::kRpmMin, {0.0f}}});
        induction.state = &rig.state;
        induction.id = SoundId::Make(1, 0, 16);
        induction.mixIO = &mix.io;
        induction.AttachController(&rig.engine);
        induction.InitSFX();
        rig.engine.Rpm = 0.5f;
        rig.engine.Load = 0.8f;
        rig.engine.Throttle = 1.0f;
    }
    void Frame(float seconds)
    {
        // The controller takes elapsed time from the running clock, so moving the clock is what
        // advances the spool; the argument of UpdateParams stays 0.
        SndBase::RunningTime += seconds;
        induction.UpdateParams(0.0f);
    }
    TyreRig rig;
    SndTypeInfo record;
    SFXCTL_Induction induction;
    TyreMixBlock mix;
};

TEST(InductionSpool, ThrottleBelowTheMinimumStaysIdle)
{
    TyreTestDatabase db;
    InductionRig r(db, 0.2f);
    ASSERT_FLOAT_EQ(r.induction.LoadOn, 0.5f);
    // Load 0.8 is above the 0.5 that switches the turbo on, so the throttle below its minimum of
    // 0.2 is what holds it idle for the 6 s.
    r.rig.engine.Throttle = 0.1f;
    for (int i = 0; i < 60; ++i) {
        r.Frame(0.1f);
        EXPECT_EQ(r.induction.Flags, 0);
        EXPECT_EQ(r.induction.Spool, 0.0f);
        EXPECT_EQ(r.induction.Stage, 0);
    }
    EXPECT_EQ(r.induction.BlowOff, 0);
}

TEST(InductionSpool, DelaySpoolAndBlowOffClasses)
{
    TyreTestDatabase db;
    InductionRig r(db, 0.2f);
    r.Frame(0.0f); // starts: pre-spool
    EXPECT_EQ(r.induction.Flags, SFXCTL_Induction::kSpooling | SFXCTL_Induction::kPreSpool);
    r.Frame(0.25f);
    // During the delay of 0.5 s the spool climbs to 0.12; half the delay gives 0.06, and the stage
    // is read from the mix curve at the same halfway point.
    EXPECT_NEAR(r.induction.Spool, 0.06f, 1e-4f);
    EXPECT_EQ(r.induction.Stage, Tabrel::EvalMixCurve(1, int32_t(0.5f * 32767.0f)));
    r.Frame(0.3f); // past the delay: the spool phase
    EXPECT_EQ(r.induction.Stage, 32767);
    EXPECT_NE(r.induction.Flags & SFXCTL_Induction::kSpoolPhase, 0);
    r.Frame(6.0f);
    EXPECT_FLOAT_EQ(r.induction.Spool, 1.0f);
    EXPECT_EQ(r.mix.in[0], 32767); // 5 s into the spool at full level
    r.rig.engine.Load = 0.35f;
    r.Frame(0.1f);
    // The drop is measured between the two load limits: (0.5 - 0.35) / (0.5 - 0.2) is 0.5.
    EXPECT_NEAR(r.induction.LoadDrop, 0.5f, 1e-5f);
    r.rig.engine.Throttle = 0.0f; // lift: a large blow-off
    r.Frame(0.1f);
    // The class depends on the spool level at the lift, against the limits 0.3 and 0.6: 1.0 is
    // above both and gives 3, and the 0.5 further down lies between them and gives 2.
    EXPECT_EQ(r.induction.BlowOff, 3);
    EXPECT_EQ(r.induction.Flags, 0);
    EXPECT_EQ(r.mix.in[0], 0);

    // A half-spooled turbo: the middle class.
    r.rig.engine.Load = 0.8f;
    r.rig.engine.Throttle = 0.38f;
    // Three frames, because the first starts the delay, the second carries the clock past it and
    // the third lets the spool settle.
    r.Frame(0.1f);
    r.Frame(0.6f);
    r.Frame(2.0f);
    EXPECT_NEAR(r.induction.Spool, 0.5f, 1e-3f);
    r.rig.engine.Throttle = 0.1f;
    r.Frame(0.1f);
    EXPECT_EQ(r.induction.BlowOff, 2);

    // Ending at 0.07, before the spool phase: no class.
    r.rig.engine.Throttle = 1.0f;
    r.Frame(0.1f);
    // The time that takes the delay's climb to 0.07: 0.5 x 0.07 / 0.12, about 0.29 s, still short
    // of the 0.5 s at which the spool phase begins.
    r.Frame(0.5f * 0.07f / 0.12f);
    EXPECT_NEAR(r.induction.Spool, 0.07f, 1e-3f);
    r.rig.engine.Throttle = 0.0f;
    // No time passes here, so the level at the lift is still 0.07.
    r.Frame(0.0f);
    EXPECT_EQ(r.induction.BlowOff, 0);
}

} // namespace
