#pragma once
// Fixtures of the animation tests: skeleton parts and clip banks written with the tools' writers
// and registered in the animation system, which each test empties again.
#include "formats/AnimChunkWriter.h"
#include "formats/ChunkWriter.h"
#include "game/camera/anim/AnimBank.h"
#include "game/camera/anim/AnimHash.h"
#include "game/camera/anim/AnimSys.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <list>
#include <string>
#include <vector>

namespace animtest {

// A chain of n bones in one part: bone i hangs from bone i - 1 (bone 0 from the rig root), bind
// translation (1, 0, 0) each; every kind of channel carries every bone.
inline nrtools::SkeletonPartSpec ChainPart(const std::string& name, int n)
{
    nrtools::SkeletonPartSpec p;
    p.id = AnimHash(name.c_str());
    for (int i = 0; i < n; ++i) {
        nrtools::AnimBoneSpec b;
        b.name = name + "_bone" + std::to_string(i);
        b.parentPartId = i == 0 ? 0 : p.id;
        b.parentBone = i - 1;
        b.translation[0] = 1.0f;
        p.bones.push_back(b);
        p.transMap.push_back(i);
        p.rotMap.push_back(i);
        p.scaleMap.push_back(i);
    }
    return p;
}

// A clip for a part of `bones` bones: translation (f, i, 0), rotation compressed words, scale 1.
inline nrtools::AnimClipSpec SimpleClip(uint32_t partId, int bones, int frames, float fps)
{
    nrtools::AnimClipSpec c;
    c.frameCount = frames;
    c.framesPerSecond = fps;
    nrtools::AnimChannelSpec ch;
    ch.partId = partId;
    for (int f = 0; f < frames; ++f)
        for (int i = 0; i < bones; ++i) {
            ch.trans.insert(ch.trans.end(), {float(f), float(i), 0.0f});
            ch.scale.insert(ch.scale.end(), {1.0f, 1.0f, 1.0f});
        }
    c.channels.push_back(ch);
    return c;
}

inline nrtools::AnimRecordSpec Anim(const char* name, const char* def, std::vector<nrtools::AnimClipEntrySpec> entries)
{
    nrtools::AnimRecordSpec a;
    a.hash = AnimHash(name);
    a.definitionHash = AnimHash(def);
    a.entries = std::move(entries);
    return a;
}

// Registers payloads in the animation system and empties it at the end of the test.
class AnimSysFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        AnimSys::Get()->Shutdown();
        AnimSys::Get()->CreateRegistries();
    }
    void TearDown() override
    {
        SetAnimRandomSource(nullptr);
        AnimSys::Get()->Shutdown();
    }
    bool AddPart(const nrtools::SkeletonPartSpec& spec)
    {
        mPayloads.push_back(nrtools::SkeletonPartPayload(spec));
        return AnimSys::Get()->AddSkeletonPart(mPayloads.back().data(), mPayloads.back().size());
    }
    bool AddBank(const nrtools::AnimBankSpec& spec)
    {
        mPayloads.push_back(nrtools::AnimBankPayload(spec));
        return AnimSys::Get()->AddBank(mPayloads.back().data(), mPayloads.back().size());
    }
    const std::vector<uint8_t>& LastPayload() const { return mPayloads.back(); }
    cBxaSingleton& Bxa() { return *cBxaSingleton::Get(); }

    std::list<std::vector<uint8_t>> mPayloads;
};

inline void ExpectQuatNear(const bVector4& a, float x, float y, float z, float w, float tol = 1e-4f)
{
    EXPECT_NEAR(a.x, x, tol);
    EXPECT_NEAR(a.y, y, tol);
    EXPECT_NEAR(a.z, z, tol);
    EXPECT_NEAR(a.w, w, tol);
}

} // namespace animtest
