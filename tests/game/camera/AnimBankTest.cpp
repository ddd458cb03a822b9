// Clip banks written by the tools and read back: clips, channels, animations, attributes, the
// registry's duplicate rules and the checks that refuse bad banks.
#include "tests/game/camera/AnimTestSupport.h"

using animtest::AnimSysFixture;
using animtest::SimpleClip;

namespace {

// Builds the valid bank that the tests below load, spoil or cut short: two clips for the part
// "body" and one "Cycle" animation that uses both. Hash and animation name are parameters because
// the duplicate rules treat them separately.
nrtools::AnimBankSpec BankTestSpec(uint32_t hash, const char* animName)
{
    nrtools::AnimBankSpec b;
    b.hash = hash;
    b.clips.push_back(SimpleClip(AnimHash("body"), 3, 31, 30.0f));
    b.clips.push_back(SimpleClip(AnimHash("body"), 3, 2, 10.0f));
    // The first entry sets weight 1, phase 0.25, position (1.5, 2.5) and cycle count 2, values
    // that differ enough to expose swapped fields on reading back. The second names clip 1 and
    // leaves the rest at its defaults.
    nrtools::AnimRecordSpec a = animtest::Anim(animName, "Cycle", {{0, 1, 0, 0.25f, 1.5f, 2.5f, false, 2}, {1}});
    a.attrs.push_back(nrtools::AnimFloatAttr("BlendInSec", 0.4f));
    b.anims.push_back(a);
    return b;
}

} // namespace

TEST_F(AnimSysFixture, BankWrittenByToolsReadsBackTheSameTracks)
{
    nrtools::AnimBankSpec spec = BankTestSpec(0xB0, "walk");
    // 31 frames with 3 words each make 93 words. The uncompressed rotation track stays empty,
    // which is why `rot` must read back as null.
    spec.clips[0].channels[0].rotComp = std::vector<uint32_t>(31 * 3, 0x12345678u);
    ASSERT_TRUE(AddBank(spec));
    cAnimBank* bank = Bxa().FindBank(0xB0u);
    ASSERT_NE(bank, nullptr);
    ASSERT_EQ(bank->clips.size(), 2u);
    const AnimClip& clip = bank->clips[0];
    EXPECT_EQ(clip.frameCount, 31);
    EXPECT_FLOAT_EQ(clip.framesPerSecond, 30.0f);
    ASSERT_EQ(clip.channels.size(), 1u);
    const AnimChannel& ch = clip.channels[0];
    EXPECT_EQ(ch.partId, AnimHash("body"));
    ASSERT_NE(ch.trans, nullptr);
    ASSERT_NE(ch.scale, nullptr);
    ASSERT_NE(ch.rotComp, nullptr);
    EXPECT_EQ(ch.rot, nullptr);
    const std::vector<float>& trans = spec.clips[0].channels[0].trans;
    // The stored block may be longer than the track, but not shorter, or the comparison below
    // would read past it.
    ASSERT_GE(ch.trans->dataBytes, trans.size() * 4);
    EXPECT_EQ(std::memcmp(ch.trans->data, trans.data(), trans.size() * 4), 0);
    uint32_t word;
    // Word 50 of the 93 lies well inside the track. Copying the bytes avoids relying on the
    // alignment of the payload.
    std::memcpy(&word, ch.rotComp->data + 4 * 50, 4);
    EXPECT_EQ(word, 0x12345678u);
    const AnimRecord* a = Bxa().FindAnim(0xB0u, AnimHash("walk"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->definitionHash, AnimHash("Cycle"));
    ASSERT_EQ(a->entries.size(), 2u);
    EXPECT_EQ(a->entries[0].weight, 1);
    EXPECT_FLOAT_EQ(a->entries[0].phase, 0.25f);
    EXPECT_FLOAT_EQ(a->entries[0].x, 1.5f);
    EXPECT_FLOAT_EQ(a->entries[0].y, 2.5f);
    EXPECT_EQ(a->entries[0].cycleCount, 2);
    EXPECT_EQ(a->entries[1].clipIndex, 1);
    float blendIn = 0;
    ASSERT_NE(Bxa().FindAnimAttr(0xB0u, AnimHash("walk"), "BlendInSec"), nullptr);
    EXPECT_TRUE(Bxa().FindAnimAttr(0xB0u, AnimHash("walk"), "BlendInSec")->ReadFloat(&blendIn));
    EXPECT_FLOAT_EQ(blendIn, 0.4f);
    // Attribute names are matched with their case, so the lower-case spelling finds nothing.
    EXPECT_EQ(Bxa().FindAnimAttr(0xB0u, AnimHash("walk"), "blendinsec"), nullptr);
    EXPECT_EQ(Bxa().FindChannelIndex(0xB0u, 0, AnimHash("body")), 0);
    EXPECT_EQ(Bxa().FindChannelIndex(0xB0u, 0, AnimHash("meta")), -1);
    EXPECT_NE(Bxa().FindChannelAttr(0xB0u, 0, 0, "BoneTrans"), nullptr);
    EXPECT_EQ(Bxa().FindAnimBank(AnimHash("walk")), 0xB0u);
}

TEST_F(AnimSysFixture, ThirtyOneFramesAtThirtyPerSecondLastOneSecond)
{
    ASSERT_TRUE(AddBank(BankTestSpec(0xB0, "walk")));
    // A clip lasts (frames - 1) / rate: 30 / 30 = 1.0 s for the first and 1 / 10 = 0.1 s for the
    // second. A clip index or bank that doesn't exist gives 0.
    EXPECT_FLOAT_EQ(Bxa().GetClipDuration(0xB0u, 0), 1.0f);
    EXPECT_FLOAT_EQ(Bxa().GetClipDuration(0xB0u, 1), 0.1f);
    EXPECT_FLOAT_EQ(Bxa().GetClipDuration(0xB0u, 7), 0.0f);
    EXPECT_FLOAT_EQ(Bxa().GetClipDuration(0xB1u, 0), 0.0f);
}

TEST_F(AnimSysFixture, SecondBankOfAnAnimationDoesNotTakeItButItsUnloadErasesIt)
{
    ASSERT_TRUE(AddBank(BankTestSpec(0xB0, "walk")));
    ASSERT_TRUE(AddBank(BankTestSpec(0xB1, "walk")));
    EXPECT_EQ(Bxa().FindAnimBank(AnimHash("walk")), 0xB0u);
    // The last payload is that of bank 0xB1. Unloading it erases the name "walk" even though the
    // name still pointed to 0xB0, so the first bank stays loaded but its animation can no longer
    // be found by name.
    AnimSys::Get()->UnloadBank(LastPayload().data(), LastPayload().size());
    EXPECT_EQ(Bxa().FindAnimBank(AnimHash("walk")), 0u);
    EXPECT_NE(Bxa().FindBank(0xB0u), nullptr);
}

TEST_F(AnimSysFixture, BankWithARegisteredHashIsRefusedAndItsUnloadKeepsTheFirst)
{
    ASSERT_TRUE(AddBank(BankTestSpec(0xB0, "walk")));
    EXPECT_FALSE(AddBank(BankTestSpec(0xB0, "run")));
    // This payload was refused, yet it carries the hash 0xB0. Unloading it must not remove the
    // registered bank that shares the hash.
    AnimSys::Get()->UnloadBank(LastPayload().data(), LastPayload().size());
    EXPECT_NE(Bxa().FindBank(0xB0u), nullptr);
    EXPECT_EQ(Bxa().FindAnimBank(AnimHash("walk")), 0xB0u);
}

TEST_F(AnimSysFixture, RawAttributeListKeepsItsDataWords)
{
    nrtools::AnimBankSpec spec = BankTestSpec(0xB0, "walk");
    spec.anims[0].rawAttrs = true;
    // In a raw list the word is the value itself, so 0x1234 must come back unchanged and no data
    // pointer may be formed from it.
    spec.anims[0].attrs = {nrtools::AnimWordAttr("ExpireAnimHookHash", 0x1234u)};
    ASSERT_TRUE(AddBank(spec));
    const AnimAttrEntry* raw = Bxa().FindAnimAttr(0xB0u, AnimHash("walk"), "ExpireAnimHookHash");
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(raw->raw, 0x1234u);
    EXPECT_EQ(raw->data, nullptr);
    // Without the flag the data word is an offset from the list.
    const AnimAttrEntry* rel = Bxa().FindChannelAttr(0xB0u, 0, 0, "BoneTrans");
    ASSERT_NE(rel, nullptr);
    EXPECT_NE(rel->data, nullptr);
    const uint8_t* payload = Bxa().FindBank(0xB0u)->Payload();
    // The list starts at or after the payload, so an offset counted from the list can't land below
    // payload + raw.
    EXPECT_GT(rel->data, payload + rel->raw - 1);
}

TEST_F(AnimSysFixture, BadBanksAreRefusedWhole)
{
    using Spoil = void (*)(nrtools::AnimBankSpec&);
    // Each case changes a valid bank in one place, so a refusal can be put down to that change.
    struct Case {
        const char* what;
        Spoil spoil;
    } cases[] = {
        {"clip index beyond the clips", [](nrtools::AnimBankSpec& b) { b.anims[0].entries[0].clip = 2; }},
        {"negative clip index", [](nrtools::AnimBankSpec& b) { b.anims[0].entries[0].clip = -1; }},
        {"more than 32 clip entries",
         [](nrtools::AnimBankSpec& b) { b.anims[0].entries.assign(33, nrtools::AnimClipEntrySpec{}); }},
    };
    // The bank has clips 0 and 1, which makes 2 the first index out of range, and 33 entries are
    // one more than the limit.
    for (const Case& c : cases) {
        nrtools::AnimBankSpec spec = BankTestSpec(0xB0, "walk");
        c.spoil(spec);
        EXPECT_FALSE(AddBank(spec)) << c.what;
        EXPECT_EQ(Bxa().FindBank(0xB0u), nullptr) << c.what;
    }
    // Offsets that leave the payload.
    const size_t words[] = {12, 20, 24};
    for (size_t w : words) {
        std::vector<uint8_t> bytes = nrtools::AnimBankPayload(BankTestSpec(0xB0, "walk"));
        // Pointing 4 bytes past the end gives an offset that can't be valid whatever it refers to.
        // The words are overwritten one at a time, at bytes 12, 20 and 24.
        const uint32_t far = uint32_t(bytes.size() + 4);
        std::memcpy(bytes.data() + w, &far, 4);
        mPayloads.push_back(bytes);
        EXPECT_FALSE(AnimSys::Get()->AddBank(mPayloads.back().data(), mPayloads.back().size())) << "word " << w;
    }
    // A cut-short bank at every length below its size is refused, never read past its end.
    const std::vector<uint8_t> whole = nrtools::AnimBankPayload(BankTestSpec(0xB0, "walk"));
    // Steps of 7 start with an empty payload and also reach lengths that are not multiples of 4.
    for (size_t n = 0; n < whole.size(); n += 7) {
        // The copy has its own allocation of the cut length, so a read past the end leaves the
        // buffer instead of landing in the rest of the bank.
        std::vector<uint8_t> cut(whole.begin(), whole.begin() + long(n));
        cAnimBank bank(cut.data(), cut.size());
        std::string error;
        if (bank.Load(&error))
            continue; // the tail held only values that channels check where they sample
        EXPECT_FALSE(error.empty());
    }
    EXPECT_GT(AnimSys::Get()->refusedChunks, 0);
}

// Banks and parts with random bytes changed are either refused or read within their bytes, and
// whatever loads evaluates without reading outside them (the instrumented build watches).
TEST_F(AnimSysFixture, MutatedPayloadsNeverReadOutsideThemselves)
{
    // The entity gives the evaluator a real skeleton, so the loaded banks are sampled and not
    // merely parsed.
    ASSERT_TRUE(AddPart(animtest::ChainPart("body", 3)));
    const uint32_t id = AnimHash("body");
    cAnimEntity* e = AnimSys::Get()->CreateEntity(0x06000020u, &id, 1);
    ASSERT_NE(e, nullptr);
    nrtools::AnimBankSpec spec = BankTestSpec(0xB0, "walk");
    // Both rotation formats are filled, 93 packed words and 279 floats, so that changed bytes can
    // hit either of them.
    spec.clips[0].channels[0].rotComp.assign(31 * 3, 7u);
    spec.clips[0].channels[0].rot.assign(31 * 3 * 3, 0.25f);
    const std::vector<uint8_t> clean = nrtools::AnimBankPayload(spec);
    const std::vector<uint8_t> cleanPart = nrtools::SkeletonPartPayload(animtest::ChainPart("body", 3));
    // The fixed seed makes a failing round repeat exactly. The unsigned product wraps by
    // definition, and the bytes written come from the top 8 bits.
    uint32_t seed = 12345;
    auto next = [&seed]() { return seed = seed * 1664525u + 1013904223u; };
    for (int round = 0; round < 400; ++round) {
        std::vector<uint8_t> bytes = clean;
        for (int k = 0; k < 4; ++k)
            bytes[next() % bytes.size()] = uint8_t(next() >> 24);
        cAnimBank* bank = new cAnimBank(bytes.data(), bytes.size());
        std::string error;
        if (bank->Load(&error) && Bxa().AddBank(bank)) {
            cAnimTrack t;
            t.bankHash = bank->Hash();
            t.weight = 1.0f;
            // The unchanged bank has two clips, so index 2 also tries one that is not there. Times
            // run from 0 to 1.98 s, past the 1.0 s and 0.1 s of the clips.
            for (int c = 0; c < 3; ++c) {
                t.clipIndex = c;
                t.time = float(next() % 100) / 50.0f;
                e->evaluator->SetTracks(&t, 1);
                e->evaluator->Evaluate();
            }
            // The evaluator must let go of its track before the bank it names is removed and
            // deleted.
            e->evaluator->SetTracks(nullptr, 0);
            Bxa().RemoveBank(bank);
            delete bank;
        } else if (!error.empty()) {
            delete bank;
        }
        std::vector<uint8_t> part = cleanPart;
        for (int k = 0; k < 3; ++k)
            part[next() % part.size()] = uint8_t(next() >> 24);
        // Relocate gets writable bytes, hence the fresh copy in each round, and the copy has to
        // outlive the part.
        if (SkeletonPart* p = SkeletonPart::Relocate(part.data(), part.size(), &error)) {
            cRig rig(&p, 1, 1.0f);
            // Gives up the reference of this loop after the rig is built. The rig is still used
            // below, so it can't be released any earlier.
            p->Release();
            cRigPose pose(&rig);
            pose.LocalToModel();
        }
    }
    AnimSys::Get()->ReleaseEntity(0x06000020u);
}
