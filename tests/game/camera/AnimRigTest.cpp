// Skeleton parts as loaded, the combined rig, its pose stages and the skinning matrices.
#include "game/camera/anim/Rig.h"
#include "game/core/string/bStringHash.h"
#include "tests/game/camera/AnimTestSupport.h"

using animtest::AnimSysFixture;
using animtest::ChainPart;

namespace {

// Decodes skeleton parts from serialised payloads, joins them into rigs and checks bone numbering,
// pose stages and skinning matrices. Most tests take the same path: a spec becomes bytes, the
// bytes become a part, a rig is built from it and the test drops its own reference at once. A pose
// over that rig then goes from local to model space, and in one case on to world space, before a
// matrix table or the test reads it. The byte buffer stays with the caller, which keeps it alive
// for as long as the part is in use.
SkeletonPart* RigTestDecode(const nrtools::SkeletonPartSpec& spec, std::vector<uint8_t>* keep, std::string* error = nullptr)
{
    *keep = nrtools::SkeletonPartPayload(spec);
    return SkeletonPart::Relocate(keep->data(), keep->size(), error);
}

} // namespace

// One bit stands for each bone, so 64 is the most that fits. A mask made as (1 << count) - 1 works
// for 3 bones, giving 7, but shifting a 64-bit value by 64 is undefined in C++, so the full part
// is its own edge case.
TEST(AnimSkeletonPart, SixtyFourBonesGetTheFullMask)
{
    std::vector<uint8_t> bytes;
    SkeletonPart* p = RigTestDecode(ChainPart("body", 64), &bytes);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->boneMask, ~uint64_t(0));
    EXPECT_EQ(p->boneCount, 64);
    // Released before the next decode, which overwrites the buffer this part came from.
    p->Release();
    p = RigTestDecode(ChainPart("body", 3), &bytes);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->boneMask, 7u);
    EXPECT_STREQ(p->bones[2].name, "body_bone2");
    EXPECT_EQ(p->bones[2].parentBone, 1);
    p->Release();
}

TEST(AnimSkeletonPart, BadPartsAreRefused)
{
    using SpecSpoil = void (*)(nrtools::SkeletonPartSpec&);
    using ByteSpoil = void (*)(std::vector<uint8_t>&);
    // Each case spoils one stage: the spec before it is serialised, or the finished bytes
    // afterwards for damage that a spec cannot express. The unused stage is null.
    struct Case {
        const char* what;
        SpecSpoil spec;
        ByteSpoil bytes;
    } cases[] = {
        {"more than 64 bones", [](nrtools::SkeletonPartSpec& s) { s.boneCountOverride = 65; }, nullptr},
        {"bone count beyond the records", [](nrtools::SkeletonPartSpec& s) { s.boneCountOverride = 40; }, nullptr},
        {"bone map names a missing bone", [](nrtools::SkeletonPartSpec& s) { s.rotMap[1] = 9; }, nullptr},
        {"child before parent",
         [](nrtools::SkeletonPartSpec& s) {
             // Bone 0 hangs from bone 2 of its own part. Parents have to come first, because model
             // transforms are built up in one pass from parent to child.
             s.bones[0].parentPartId = s.id;
             s.bones[0].parentBone = 2;
         },
         nullptr},
        {"bone map offset outside", nullptr,
         [](std::vector<uint8_t>& b) {
             const uint32_t far = 0x7FFFFFF0u;
             std::memcpy(b.data() + 108, &far, 4);
         }},
        {"bone records outside", nullptr,
         [](std::vector<uint8_t>& b) {
             // The offset itself is still inside the payload, but only 8 bytes remain after it.
             // Testing the start alone would let this through; the end of the records has to fit
             // as well.
             const uint32_t at = uint32_t(b.size() - 8);
             std::memcpy(b.data() + 84, &at, 4);
         }},
        {"unterminated name", nullptr,
         [](std::vector<uint8_t>& b) {
             // Follows the stored offset to the first bone record and fills 124 bytes with 'x', so
             // that its name has no terminating zero.
             uint32_t at;
             std::memcpy(&at, b.data() + 84, 4);
             std::memset(b.data() + at, 'x', 124);
         }},
        {"short payload", nullptr, [](std::vector<uint8_t>& b) { b.resize(100); }},
    };
    for (const Case& c : cases) {
        nrtools::SkeletonPartSpec spec = ChainPart("body", 3);
        if (c.spec != nullptr)
            c.spec(spec);
        std::vector<uint8_t> bytes = nrtools::SkeletonPartPayload(spec);
        if (c.bytes != nullptr)
            c.bytes(bytes);
        std::string error;
        SkeletonPart* p = SkeletonPart::Relocate(bytes.data(), bytes.size(), &error);
        EXPECT_EQ(p, nullptr) << c.what;
        // A refusal must also say why: a null result with an empty error text fails the case.
        EXPECT_FALSE(error.empty()) << c.what;
        // Runs only when a spoiled part was wrongly accepted, so that such a failure does not leak
        // it as well.
        if (p != nullptr)
            p->Release();
    }
}

// Index 0 is a root that belongs to no part, so three bones make a rig of four, and bone n of the
// first part sits at n + 1.
TEST(AnimRig, OnePartRigNumbersBonesAfterTheRoot)
{
    std::vector<uint8_t> bytes;
    SkeletonPart* p = RigTestDecode(ChainPart("body", 3), &bytes);
    cRig rig(&p, 1, 1.0f);
    // The rig holds its own reference, so the caller can let go as soon as it is built.
    p->Release();
    EXPECT_TRUE(rig.IsValid());
    EXPECT_EQ(rig.boneCount, 4);
    EXPECT_EQ(rig.parents[0], -1);
    EXPECT_EQ(rig.parents[1], 0);
    EXPECT_EQ(rig.parents[3], 2);
    // Model bind: translations accumulate along the chain.
    EXPECT_FLOAT_EQ(rig.modelBind[3].translation.x, 3.0f);
    // A new pose starts with the bind pose in its local transforms, so it can go to model space
    // without an evaluation.
    cRigPose pose(&rig);
    pose.LocalToModel();
    EXPECT_FLOAT_EQ(pose.model[0].translation.x, 0.0f);
    EXPECT_FLOAT_EQ(pose.model[0].rotation.w, 1.0f);
    EXPECT_EQ(rig.FindBone("body_bone1"), 2);
    EXPECT_EQ(rig.FindBone("nope"), -1);
    EXPECT_EQ(rig.FindPart("body"), 0);
    EXPECT_EQ(rig.FindBoneInPart("body", "body_bone2"), 3);
    // The bone name exists in the rig, but the part "meta" does not, so the search fails instead
    // of falling back to other parts.
    EXPECT_EQ(rig.FindBoneInPart("meta", "body_bone2"), -1);
}

// The rig sorts parts so that a parent precedes its children, whatever order the caller passes.
// Body takes indices 1 and 2 and meta takes 3 and 4, so code must look bones up instead of
// assuming the order passed in.
TEST(AnimRig, ChildPartPassedFirstIsOrderedAfterItsParent)
{
    nrtools::SkeletonPartSpec body = ChainPart("body", 2);
    nrtools::SkeletonPartSpec meta = ChainPart("meta", 2);
    meta.bones[0].parentPartId = body.id;
    meta.bones[0].parentBone = 1;
    std::vector<uint8_t> b1, b2;
    SkeletonPart* parts[2] = {RigTestDecode(meta, &b2), RigTestDecode(body, &b1)};
    cRig rig(parts, 2, 1.0f);
    parts[0]->Release();
    parts[1]->Release();
    ASSERT_TRUE(rig.IsValid());
    EXPECT_EQ(rig.parts[0].part->id, body.id);
    EXPECT_EQ(rig.FindBone("body_bone0"), 1);
    EXPECT_EQ(rig.FindBone("meta_bone0"), 3);
    // Meta's first bone hangs from body bone 1, which is rig index 2.
    EXPECT_EQ(rig.parents[3], 2);
    // The chain crosses the part boundary: four bones, each offset by 1 along x, reach 4.
    EXPECT_FLOAT_EQ(rig.modelBind[4].translation.x, 4.0f);
}

TEST(AnimRig, BoneHangingFromMissingPartIsRefused)
{
    nrtools::SkeletonPartSpec meta = ChainPart("meta", 2);
    meta.bones[0].parentPartId = AnimHash("body");
    meta.bones[0].parentBone = 0;
    std::vector<uint8_t> bytes;
    SkeletonPart* p = RigTestDecode(meta, &bytes);
    cRig rig(&p, 1, 1.0f);
    p->Release();
    // The constructor reports nothing itself; a rig that cannot be linked shows it only through
    // IsValid, which callers have to ask before use.
    EXPECT_FALSE(rig.IsValid());
}

TEST(AnimRig, RootTranslationMovesEveryWorldBoneAndRootScaleDoesNot)
{
    std::vector<uint8_t> bytes;
    SkeletonPart* p = RigTestDecode(ChainPart("body", 3), &bytes);
    cRig rig(&p, 1, 1.0f);
    p->Release();
    cRigPose pose(&rig);
    // Turns part bone 1 a quarter about z, so the loop below also covers a pose that is not a
    // straight line.
    pose.local[2].rotation = {0, 0, 0.7071068f, 0.7071068f};
    pose.LocalToModel();
    bBoneTransform root = IdentityBoneTransform();
    root.translation = {1, 2, 3, 1};
    // A scale of 5 would show at once in the world scales and offsets if it were passed on to the
    // bones.
    root.scale = {5, 5, 5, 1};
    pose.ModelToWorld(root);
    for (int r = 1; r < rig.boneCount; ++r) {
        EXPECT_NEAR(pose.world[r].translation.x, pose.model[r].translation.x + 1, 1e-5f);
        EXPECT_NEAR(pose.world[r].translation.y, pose.model[r].translation.y + 2, 1e-5f);
        EXPECT_NEAR(pose.world[r].translation.z, pose.model[r].translation.z + 3, 1e-5f);
        EXPECT_FLOAT_EQ(pose.world[r].scale.x, pose.model[r].scale.x);
    }
    // Bone 3 hangs from a bone turned a quarter about z: its offset (1, 0, 0) becomes (0, 1, 0).
    EXPECT_NEAR(pose.model[3].translation.x, 2.0f, 1e-5f);
    EXPECT_NEAR(pose.model[3].translation.y, 1.0f, 1e-5f);
}

// In the bind pose the inverse bind cancels the model transform of each bone, whatever its
// rotation or scale. What remains is the fixed reordering of axes that the table applies: row 0
// picks column 1, row 1 column 2 and row 2 column 0. The turned and the scaled bone make sure that
// the cancelling is really exercised.
TEST(AnimModelMatrixTable, BindPoseGivesThePermutedIdentity)
{
    nrtools::SkeletonPartSpec spec = ChainPart("body", 3);
    spec.bones[1].rotation[2] = 0.3826834f; // 45 degrees about z
    spec.bones[1].rotation[3] = 0.9238795f;
    spec.bones[2].scale[0] = 2.0f;
    std::vector<uint8_t> bytes;
    SkeletonPart* p = RigTestDecode(spec, &bytes);
    cRig rig(&p, 1, 1.0f);
    p->Release();
    cRigPose pose(&rig);
    pose.LocalToModel();
    cModelMatrixTable table(rig.boneCount, &pose);
    // The inverse bind matrices have to exist before Build combines them with the pose.
    table.BuildInverseBind();
    table.Build();
    const float expect[4][4] = {{0, 1, 0, 0}, {0, 0, 1, 0}, {1, 0, 0, 0}, {0, 0, 0, 1}};
    for (int b = 0; b < rig.boneCount; ++b)
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(table.Matrices()[b].At(r, c), expect[r][c], 1e-5f) << "bone " << b;
}

TEST(AnimModelMatrixTable, NameMapFindsBonesByStringHash)
{
    std::vector<uint8_t> bytes;
    SkeletonPart* p = RigTestDecode(ChainPart("body", 3), &bytes);
    cRig rig(&p, 1, 1.0f);
    p->Release();
    cRigPose pose(&rig);
    cModelMatrixTable table(rig.boneCount, &pose);
    // The map stores hashes from the function passed in, so lookups must use the same one. The
    // result is a rig index, with the root counted.
    table.BuildNameMap(&bStringHash);
    EXPECT_EQ(table.FindBoneByHash(bStringHash("body_bone2")), 3);
    EXPECT_EQ(table.FindBoneByHash(bStringHash("missing")), -1);
}

// The rig keeps its parts: removing a part from the registry (its bundle unloading) while an
// entity uses it leaves the entity's rig whole.
TEST_F(AnimSysFixture, RigOutlivesItsPartsRegistration)
{
    ASSERT_TRUE(AddPart(ChainPart("body", 3)));
    const uint32_t id = AnimHash("body");
    cAnimEntity* e = AnimSys::Get()->CreateEntity(0x06000001u, &id, 1);
    ASSERT_NE(e, nullptr);
    AnimSys::Get()->UnloadSkeletonPart(LastPayload().data(), LastPayload().size());
    EXPECT_EQ(cSkeletonRegistry::Get()->FindById(id), nullptr);
    // Overwrites the unloaded payload, so anything still reading through it would find 0xCD bytes
    // instead of names and transforms.
    std::memset(mPayloads.back().data(), 0xCD, mPayloads.back().size());
    EXPECT_EQ(e->rig->FindBone("body_bone2"), 3);
    e->Update(0.1f);
    e->PoseToModel();
    EXPECT_FLOAT_EQ(e->pose->model[3].translation.x, 3.0f);
    // This test uses the base fixture directly, so it releases its entity itself.
    AnimSys::Get()->ReleaseEntity(0x06000001u);
}

// The map keeps only hashes and cannot tell such names apart. Both 65 * 33 + 66 and 66 * 33 + 33
// are 2211, so asking for "boneB!" at index 3 returns index 2, the bone named "boneAB".
TEST(AnimModelMatrixTable, BonesWhoseNamesHashAlikeResolveToTheFirst)
{
    // 'A' x 33 + 'B' = 'B' x 33 + '!': the two names share a string hash.
    ASSERT_EQ(bStringHash("boneAB"), bStringHash("boneB!"));
    nrtools::SkeletonPartSpec spec = ChainPart("body", 3);
    spec.bones[1].name = "boneAB";
    spec.bones[2].name = "boneB!";
    std::vector<uint8_t> bytes;
    SkeletonPart* p = RigTestDecode(spec, &bytes);
    cRig rig(&p, 1, 1.0f);
    p->Release();
    cRigPose pose(&rig);
    cModelMatrixTable table(rig.boneCount, &pose);
    table.BuildNameMap(&bStringHash);
    EXPECT_EQ(table.FindBoneByHash(bStringHash("boneB!")), 2);
}
