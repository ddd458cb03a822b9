#pragma once
// Writers of the animation chunks: skeleton parts (0x00A34009), clip banks (0x00A34010), the
// animation data container (0x80A3400A) and model descriptors (0x80A3400B with 0x00A3400C header,
// 0x00A3400D part list, 0x00A3400E and 0x00A3400F lists). Every offset is written relative to the
// payload (bank attribute entries: relative to their list), as the loaders read them; fields the
// loaders fill at load (the bone mask, the bind-pose array) are written as they would be.
#include <cstdint>
#include <string>
#include <vector>

namespace nrtools {

class ChunkWriter;

// The animation system's name hash, as the content names parts, animations and banks by it:
// h = (h << 4) + c over the bytes as signed 8-bit values, the top nibble folded back in.
uint32_t AnimNameHash(const char* name);

struct AnimBoneSpec {
    std::string name;
    uint32_t parentPartId = 0;
    int32_t parentBone = -1;
    float translation[4] = {0, 0, 0, 1};
    float rotation[4] = {0, 0, 0, 1};
    float scale[4] = {1, 1, 1, 1};
};

struct SkeletonPartSpec {
    uint32_t id = 0; // AnimHash of the part's name
    std::vector<AnimBoneSpec> bones;
    // Channel bone maps by kind (part bone index per channel bone); an empty mirrored map is
    // written as no map.
    std::vector<int32_t> transMap, transMirrored, rotMap, rotMirrored, scaleMap, scaleMirrored;
    uint32_t boneCountOverride = 0xFFFFFFFFu; // for fixtures of bad parts: the count word as given
};

std::vector<uint8_t> SkeletonPartPayload(const SkeletonPartSpec& part);
void WriteSkeletonPartChunk(ChunkWriter& out, const SkeletonPartSpec& part);

// One attribute: a name and its value bytes, or (in a raw list) the data word as stored.
struct AnimAttrSpec {
    std::string name;
    std::vector<uint8_t> value;
    uint32_t rawWord = 0;
};
AnimAttrSpec AnimFloatAttr(const std::string& name, float v);
AnimAttrSpec AnimWordAttr(const std::string& name, uint32_t v);

struct AnimAttrListSpec {
    std::string name;
    uint32_t flags = 0; // bit 0: entry data words stay as stored (rawWord)
    std::vector<AnimAttrSpec> entries;
};

// One skeleton part's channel in a clip: frame-major values, frame f channel bone i at
// (f x count + i); an empty vector leaves that attribute out.
struct AnimChannelSpec {
    uint32_t partId = 0;
    std::vector<float> scale;   // 3 floats per element
    std::vector<float> trans;   // 3 floats per element
    std::vector<float> rot;     // 3 floats per element (quarter-turn angles)
    std::vector<uint32_t> rotComp;
    std::vector<AnimAttrSpec> extra; // further attributes of the channel
};

struct AnimClipSpec {
    int32_t frameCount = 1;
    float framesPerSecond = 30.0f;
    std::vector<AnimChannelSpec> channels;
};

struct AnimClipEntrySpec {
    int32_t clip = 0;
    int32_t weight = 1;
    int32_t mirror = 0;
    float phase = 0.0f;
    float x = 0.0f;
    float y = 0.0f;
    bool graft = false; // writes the integer 1 at +20 instead of y
    int32_t cycles = 1;
};

struct AnimRecordSpec {
    uint32_t hash = 0;
    uint32_t definitionHash = 0;
    std::vector<AnimAttrSpec> attrs;
    std::vector<AnimClipEntrySpec> entries;
    bool rawAttrs = false; // writes the animation's list with flag bit 0
};

struct AnimBankSpec {
    uint32_t hash = 0;
    std::vector<AnimClipSpec> clips;
    std::vector<AnimRecordSpec> anims;
};

std::vector<uint8_t> AnimBankPayload(const AnimBankSpec& bank);
void WriteAnimBankChunk(ChunkWriter& out, const AnimBankSpec& bank);
// The container 0x80A3400A holding the parts, then the banks.
void WriteAnimDataChunk(ChunkWriter& out, const std::vector<SkeletonPartSpec>& parts,
                        const std::vector<AnimBankSpec>& banks);

struct ModelDescSpec {
    uint32_t hash = 0;
    std::vector<uint32_t> partHashes;
    uint32_t partCountOverride = 0xFFFFFFFFu; // for fixtures of bad descriptors
    std::vector<uint8_t> listE, listF;
    uint32_t countE = 0, countF = 0;
};
void WriteModelDescChunk(ChunkWriter& out, const ModelDescSpec& desc);

} // namespace nrtools
