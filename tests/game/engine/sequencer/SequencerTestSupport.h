#pragma once
// Test helpers for the event sequencer: a checking allocator, a recording event type whose
// creation function logs what fired, a capture of debug text, and a fixture that starts the event
// system (and so the sequencer) around each test.
#include "game/core/UCrc32.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/EventTypeRegistry.h"
#include "game/engine/events/records/EventRecord.h"
#include "game/engine/sequencer/EventSequencer.h"
#include "formats/EventPackWriter.h"
#include "formats/GroupWriter.h"
#include "host/DebugOutput.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace seqtest {

class Allocator : public EventSys::IAllocator {
public:
    void* Allocate(std::size_t size, const char* tag) override
    {
        void* p = std::aligned_alloc(16, (size + 15) & ~std::size_t(15));
        live[p] = {size, tag};
        return p;
    }
    void Free(void* pointer, std::size_t size, const char* tag) override
    {
        auto it = live.find(pointer);
        if (it == live.end()) {
            ADD_FAILURE() << "free of an unknown block (" << tag << ")";
            return;
        }
        EXPECT_EQ(it->second.first, size) << tag;
        EXPECT_EQ(it->second.second, tag);
        live.erase(it);
        std::free(pointer);
    }
    std::size_t Live(const std::string& tag) const
    {
        std::size_t n = 0;
        for (auto& [p, b] : live)
            n += b.second == tag;
        return n;
    }
    std::map<void*, std::pair<std::size_t, std::string>> live;
};

// One fired event: its tag field, its text field, the creation context and the clock.
struct Fired {
    uint32_t tag;
    std::string text;
    uint32_t engine, system, state;
};

inline std::vector<Fired>& Log()
{
    static std::vector<Fired> log;
    return log;
}

// The tags fired since the last call, as text ("0 50 ").
inline std::string Tags()
{
    std::string out;
    for (const Fired& f : Log())
        out += std::to_string(f.tag) + " ";
    Log().clear();
    return out;
}

constexpr uint32_t kU32Type = 0xCB6E83A7;
constexpr uint32_t kTextType = 0xADFEFC2C;
constexpr uint32_t kEventKey = UCrc32::Constant("ESequencerTestEvent");

// Keys of the stimulus, state and system names that the test packs share.
constexpr uint32_t kGo = UCrc32::Constant("go");
constexpr uint32_t kIdle = UCrc32::Constant("idle");
constexpr uint32_t kDone = UCrc32::Constant("done");
constexpr uint32_t kBody = UCrc32::Constant("body");

inline EventSys::Event* CreateTestEvent(const void* record, const EventSys::DynamicData* context)
{
    Fired f{};
    EventSys::RecordReader reader(record);
    f.tag = reader.U32();
    const char* text = reader.Text();
    f.text = text ? text : "(null)";
    f.engine = context->engine;
    f.system = context->system;
    f.state = context->state;
    Log().push_back(f);
    return nullptr;
}

inline const EventSys::EventFieldDescriptor kFields[] = {
    {kU32Type, UCrc32::Constant("tag"), 0, 4},
    {kTextType, UCrc32::Constant("text"), 2, 4},
};

inline const EventSys::EventTypeDescriptor kTestType[] = {
    {kEventKey, "ESequencerTestEvent", 7, &CreateTestEvent, 2, kFields, 12},
};

// A record of the test event: tag and a text reference.
inline std::vector<uint8_t> Record(uint32_t tag, uint32_t textReference)
{
    std::vector<uint8_t> r;
    nrtools::PutLE32(r, kEventKey);
    nrtools::PutLE32(r, tag);
    nrtools::PutLE32(r, textReference);
    return r;
}

inline nrtools::PackEventList List(uint32_t tag, uint32_t textReference = 0)
{
    nrtools::PackEventList l;
    l.events.push_back({kEventKey, 0, 0, Record(tag, textReference)});
    return l;
}

struct Capture {
    Capture()
    {
        host::SetDebugOutputSink([](const char* t, void* u) { static_cast<std::string*>(u)->append(t); }, &text);
    }
    ~Capture() { host::SetDebugOutputSink(nullptr, nullptr); }
    std::string text;
};

// Bytes of a pack, kept at a 16-byte aligned address, as a block with the root at 16.
struct PackBytes {
    explicit PackBytes(const std::vector<uint8_t>& bytes) : size(uint32_t(bytes.size()))
    {
        data = static_cast<uint8_t*>(std::aligned_alloc(16, (bytes.size() + 15) & ~std::size_t(15)));
        std::memcpy(data, bytes.data(), bytes.size());
    }
    ~PackBytes() { std::free(data); }
    PackBytes(const PackBytes&) = delete;
    PackBytes& operator=(const PackBytes&) = delete;
    UGroup::Block Block() const { return UGroup::Block(data, size); }
    uint8_t* data;
    uint32_t size;
};

class SequencerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EventSys::RegisterEventTypes(kTestType, 1);
        EventSequencer::Install();
        EventSys::Config config;
        config.allocator = &allocator;
        config.queueSize[0] = 4096;
        config.queueSize[1] = config.queueSize[2] = config.queueSize[3] = 1024;
        config.sequencerCapacity = 8;
        ASSERT_TRUE(EventSys::Init(config));
        Log().clear();
    }
    void TearDown() override
    {
        for (PackBytes* p : loaded)
            EventSequencer::UnloadPack(p->data, 16);
        for (EventSequencer::Engine* e : engines)
            e->Release();
        EventSys::Shutdown();
        EXPECT_EQ(allocator.Live("EventSequencer::Engine"), 0u);
        EXPECT_EQ(allocator.Live("EventSequencerSystems"), 0u);
        for (PackBytes* p : loaded)
            delete p;
    }

    // Loads a pack and keeps it until the end of the test; returns the engine-definition count.
    int Load(const nrtools::PackDescription& d)
    {
        auto* p = new PackBytes(nrtools::WriteEventPack(d));
        loaded.push_back(p);
        return EventSequencer::LoadPack(p->Block(), 16);
    }

    EventSequencer::Engine* Create(const char* name, float time, float rate,
                                   const EventSequencer::IContext* context = nullptr)
    {
        EventSequencer::Engine* e = EventSequencer::CreateEngineByName(context, UCrc32::HashString(name), time, rate);
        if (e)
            engines.push_back(e);
        return e;
    }

    void Release(EventSequencer::Engine* e)
    {
        engines.erase(std::find(engines.begin(), engines.end(), e));
        e->Release();
    }

    Allocator allocator;
    std::vector<PackBytes*> loaded;
    std::vector<EventSequencer::Engine*> engines;
};

} // namespace seqtest
