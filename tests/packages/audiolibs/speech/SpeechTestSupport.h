#pragma once
// A scheduler set up as the client sets it up: allocator functions that count live blocks, a
// play callback that records every part, an injectable millisecond clock and a phrase-set table.
// Banks and phrase sets are written with the tools' writers and kept at stable addresses.
#include "packages/audiolibs/speech/SpeechSched.h"

#include "formats/speech/SpeechBankWriter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace speechtest {

using nrtools::PhraseSetSpec;
using nrtools::SpeechBankSpec;
using nrtools::SpeechConditionSpec;
using nrtools::SpeechDefinitionSpec;
using nrtools::SpeechSlotSpec;
using nrtools::SpeechTemplateSpec;
using SpeechSched::PartRecord;

struct Recorder {
    static inline int live = 0;
    static inline std::vector<PartRecord> parts;
    static inline uint32_t now = 1000;
    static void* Allocate(size_t n)
    {
        ++live;
        return std::malloc(n);
    }
    static void Free(void* p)
    {
        --live;
        std::free(p);
    }
    static void Play(const PartRecord* p) { parts.push_back(*p); }
    static uint32_t Clock() { return now; }
};

// A template of one slot per phrase-set id (lookup by id, no conditions).
inline SpeechTemplateSpec SlotsOn(std::initializer_list<uint16_t> sets)
{
    SpeechTemplateSpec t;
    for (uint16_t id : sets)
        t.slots.push_back(SpeechSlotSpec{id, 0, 0, {}});
    return t;
}

inline SpeechDefinitionSpec Definition(uint16_t id, std::vector<SpeechTemplateSpec> templates, int8_t values = 0)
{
    SpeechDefinitionSpec d;
    d.id = id;
    d.templates = std::move(templates);
    d.values = values;
    return d;
}

class SpeechTest : public ::testing::Test {
protected:
    static constexpr uint32_t kSeed = 7;

    void SetUp() override
    {
        Recorder::live = 0;
        Recorder::parts.clear();
        Recorder::now = 1000;
        Restart(kSeed);
    }
    // A fresh scheduler as the client starts it, with an empty phrase-set table.
    void Restart(uint32_t seed, SpeechSched::PlayCallback play = &Recorder::Play)
    {
        SpeechSched::ShutdownForTest();
        SpeechSched::SetAllocFunctions(&Recorder::Allocate, &Recorder::Free);
        ASSERT_EQ(SpeechSched::Init(play, seed, 4410), 1);
        SpeechSched::GetState()->clock = &Recorder::Clock;
        table.assign(64, SpeechSched::TableEntry{});
        SpeechSched::InitTable(int(table.size()), table.data());
    }
    void TearDown() override
    {
        SpeechSched::ShutdownForTest();
        EXPECT_EQ(Recorder::live, 0);
    }
    std::vector<uint8_t>& Keep(std::vector<uint8_t> bytes)
    {
        data.push_back(std::make_unique<std::vector<uint8_t>>(std::move(bytes)));
        return *data.back();
    }
    int AddSet(const PhraseSetSpec& spec)
    {
        auto& b = Keep(nrtools::WritePhraseSet(spec));
        return SpeechSched::AddRequest(b.data(), b.size());
    }
    int Load(const SpeechBankSpec& spec, int channel = 0)
    {
        auto& b = Keep(nrtools::WriteSpeechBank(spec));
        return SpeechSched::LoadHeader(b.data(), b.size(), channel);
    }
    static uint32_t Key(uint16_t id, uint8_t id1 = 1, uint8_t id2 = 0) { return SpeechSched::MakeRequestKey(id1, id2, id); }
    // Posts and plays one request on channel 0; the parts it played.
    std::vector<PartRecord> Say(uint16_t id, std::vector<int32_t> values = {}, int channel = 0, uint8_t id1 = 1)
    {
        Recorder::parts.clear();
        SpeechSched::PostRequestArgs(Key(id, id1), int(values.size()), values.data());
        SpeechSched::Service(channel);
        return Recorder::parts;
    }
    // Offsets of the parts in units of 256 bytes (the items' positions in sets of unit code 0).
    static std::vector<uint32_t> Units(const std::vector<PartRecord>& parts)
    {
        std::vector<uint32_t> u;
        for (const PartRecord& p : parts)
            u.push_back(p.byteOffset / 256);
        return u;
    }

    std::vector<SpeechSched::TableEntry> table;
    std::vector<std::unique_ptr<std::vector<uint8_t>>> data;
};

} // namespace speechtest
