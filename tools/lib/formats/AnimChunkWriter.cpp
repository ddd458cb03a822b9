/*
 * Builds animation data as flat byte images and hands them to a ChunkWriter: skeleton parts, banks
 * of clips and anims, and model descriptions. Each image is laid out by reserving a zeroed header
 * or table, writing what it refers to further on, then storing that place back into the reserved
 * words. Such links are byte offsets from the start of the payload, except inside attribute lists,
 * where values count from the list and names from the string data. A bank shares one string pool
 * among its lists, so its names are written last.
 */
#include "formats/AnimChunkWriter.h"

#include "formats/ChunkWriter.h"

#include <cstring>
#include <map>

namespace nrtools {
namespace {

// A growing zero-filled buffer addressed by offset. Offsets stay valid when the vector
// reallocates, which pointers into it would not; the Put calls never grow it, so their target must
// already be reserved.
struct AnimBytes {
    std::vector<uint8_t> b;

    size_t Size() const { return b.size(); }
    // Pads with zeros up to the next multiple of a, which must not be 0: size 18 with a = 16
    // becomes 32, and size 32 stays.
    void Align(size_t a)
    {
        while (b.size() % a != 0)
            b.push_back(0);
    }
    size_t Reserve(size_t n)
    {
        const size_t at = b.size();
        b.resize(at + n, 0);
        return at;
    }
    void Put32(size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }
    void PutF(size_t at, float v) { std::memcpy(b.data() + at, &v, 4); }
    size_t Append(const void* data, size_t n)
    {
        const size_t at = Reserve(n);
        // An empty vector may give a null pointer, which memcpy must not receive even for zero
        // bytes.
        if (n > 0)
            std::memcpy(b.data() + at, data, n);
        return at;
    }
};

// Names of a bank, gathered as they are written: offset of each within the string data.
struct AnimStrings {
    std::string data;
    std::map<std::string, uint32_t> at;

    // Each distinct name is stored once with its terminator, and repeats get the first offset.
    // Adding "clip", "channel", then "BoneScale" gives 0, 5 and 13.
    uint32_t Of(const std::string& s)
    {
        auto it = at.find(s);
        if (it != at.end())
            return it->second;
        const uint32_t o = uint32_t(data.size());
        data += s;
        data.push_back('\0');
        at[s] = o;
        return o;
    }
};

// Writes a 16-byte list header, a 24-byte entry per attribute, then the values, and returns the
// list's offset in the payload. With a single 4-byte value the entry takes bytes 16 to 39 of the
// list and the value starts at 40.
size_t WriteAnimAttrList(AnimBytes& out, AnimStrings& strings, const AnimAttrListSpec& list)
{
    out.Align(16);
    const size_t at = out.Reserve(16);
    out.Put32(at, list.flags);
    out.Put32(at + 4, uint32_t(list.entries.size()));
    out.Put32(at + 8, strings.Of(list.name));
    out.Put32(at + 12, 16);
    // All entries are reserved before the first value is appended, since they must lie in one run
    // with a stride of 24.
    const size_t entries = out.Reserve(24 * list.entries.size());
    for (size_t i = 0; i < list.entries.size(); ++i) {
        const AnimAttrSpec& e = list.entries[i];
        out.Put32(entries + 24 * i + 12, strings.Of(e.name));
        // With bit 0 of the flags set, the entry's last word holds the value itself and no value
        // bytes follow; otherwise it holds the value's offset from the list header.
        if (list.flags & 1) {
            out.Put32(entries + 24 * i + 20, e.rawWord);
            continue;
        }
        out.Align(4);
        const size_t value = out.Append(e.value.data(), e.value.size());
        out.Put32(entries + 24 * i + 20, uint32_t(value - at));
    }
    return at;
}

// Copies the elements' raw bytes, so T must be trivially copyable. The entry stores no length for
// the value, only its name and offset.
template <class T>
AnimAttrSpec AnimArrayAttr(const char* name, const std::vector<T>& v)
{
    AnimAttrSpec a;
    a.name = name;
    a.value.resize(v.size() * sizeof(T));
    if (!v.empty())
        std::memcpy(a.value.data(), v.data(), a.value.size());
    return a;
}

} // namespace

// Shifts in four bits per character and folds the top nibble back into bits 5 to 8, so the result
// stays below 2^28. "ab" gives 0x61, then 0x610 + 0x62 = 0x672. Null hashes like an empty name, to
// 0.
uint32_t AnimNameHash(const char* name)
{
    uint32_t h = 0;
    for (const char* p = name != nullptr ? name : ""; *p != '\0'; ++p) {
        // Characters are sign-extended: a byte of 0x80 or more is added as a negative number,
        // whatever the platform's plain char is. Changing this would alter the hashes of such
        // names.
        h = (h << 4) + uint32_t(int32_t(int8_t(*p)));
        if (const uint32_t g = h & 0xF0000000u)
            h = (h & 0x0FFFFFFFu) ^ (g >> 23);
    }
    return h;
}

AnimAttrSpec AnimFloatAttr(const std::string& name, float v)
{
    AnimAttrSpec a;
    a.name = name;
    a.value.resize(4);
    std::memcpy(a.value.data(), &v, 4);
    return a;
}

// Fills both the value bytes and the raw word, so the attribute can go into a list of either kind.
AnimAttrSpec AnimWordAttr(const std::string& name, uint32_t v)
{
    AnimAttrSpec a;
    a.name = name;
    a.value.resize(4);
    std::memcpy(a.value.data(), &v, 4);
    a.rawWord = v;
    return a;
}

std::vector<uint8_t> SkeletonPartPayload(const SkeletonPartSpec& part)
{
    AnimBytes out;
    out.Reserve(144);
    const uint32_t n = uint32_t(part.bones.size());
    out.Put32(68, part.id);
    // One bit per bone: 3 bones give 7, and 40 bones fill the low word and the lowest 8 bits of
    // the high one. From 64 on the mask is all ones, because shifting a 64-bit value by 64 is
    // undefined.
    const uint64_t mask = n >= 64 ? ~uint64_t(0) : ((uint64_t(1) << n) - 1);
    out.Put32(72, uint32_t(mask));
    out.Put32(76, uint32_t(mask >> 32));
    // The override replaces the stored count alone; the mask and the bone records still follow the
    // real number of bones.
    out.Put32(80, part.boneCountOverride != 0xFFFFFFFFu ? part.boneCountOverride : n);
    out.Align(16);
    const size_t bones = out.Reserve(124 * size_t(n));
    out.Put32(84, n > 0 ? uint32_t(bones) : 0);
    for (uint32_t i = 0; i < n; ++i) {
        const AnimBoneSpec& b = part.bones[i];
        const size_t at = bones + 124 * size_t(i);
        // At most 63 bytes are copied, so the zeroed 64-byte field keeps a terminator; longer
        // names are cut.
        std::memcpy(out.b.data() + at, b.name.data(), b.name.size() < 63 ? b.name.size() : 63);
        out.Put32(at + 64, b.parentPartId);
        out.Put32(at + 68, uint32_t(b.parentBone));
        for (int c = 0; c < 4; ++c) {
            out.PutF(at + 76 + 4 * c, b.translation[c]);
            out.PutF(at + 92 + 4 * c, b.rotation[c]);
            out.PutF(at + 108 + 4 * c, b.scale[c]);
        }
    }
    const std::vector<int32_t>* maps[3][2] = {{&part.transMap, &part.transMirrored},
                                             {&part.rotMap, &part.rotMirrored},
                                             {&part.scaleMap, &part.scaleMirrored}};
    // Each kind of map owns 12 header bytes: a count, then the offsets of the plain and the
    // mirrored list. For k = 1 these are at 116, 120 and 124. The count is the plain list's
    // length, and an empty list leaves its offset 0.
    for (int k = 0; k < 3; ++k) {
        out.Put32(104 + 12 * k, uint32_t(maps[k][0]->size()));
        for (int m = 0; m < 2; ++m) {
            const std::vector<int32_t>& v = *maps[k][m];
            if (v.empty())
                continue;
            out.Align(4);
            const size_t at = out.Append(v.data(), 4 * v.size());
            out.Put32(108 + 12 * k + 4 * m, uint32_t(at));
        }
    }
    // The bind-pose array the loader fills: n 48-byte transforms at a 16-byte boundary.
    out.Align(16);
    const size_t bind = out.Reserve(48 * size_t(n));
    out.Put32(140, n > 0 ? uint32_t(bind) : 0);
    return std::move(out.b);
}

void WriteSkeletonPartChunk(ChunkWriter& out, const SkeletonPartSpec& part)
{
    out.AlignedChunk(0x00A34009u, SkeletonPartPayload(part));
}

// Header words give the counts and offsets of the clip and anim tables, whose words in turn hold
// the offset of each record. A table with no elements has offset 0.
std::vector<uint8_t> AnimBankPayload(const AnimBankSpec& bank)
{
    AnimBytes out;
    AnimStrings strings;
    out.Reserve(32);
    out.Put32(4, bank.hash);
    out.Put32(8, uint32_t(bank.clips.size()));
    out.Put32(16, uint32_t(bank.anims.size()));
    // Clips.
    out.Align(4);
    const size_t clipTable = out.Reserve(4 * bank.clips.size());
    out.Put32(12, bank.clips.empty() ? 0 : uint32_t(clipTable));
    for (size_t c = 0; c < bank.clips.size(); ++c) {
        const AnimClipSpec& clip = bank.clips[c];
        out.Align(16);
        const size_t at = out.Reserve(24);
        out.Put32(clipTable + 4 * c, uint32_t(at));
        out.Put32(at + 4, uint32_t(clip.frameCount));
        out.PutF(at + 8, clip.framesPerSecond);
        out.Put32(at + 12, uint32_t(clip.channels.size()));
        const size_t channelTable = out.Reserve(4 * clip.channels.size());
        out.Put32(at + 16, clip.channels.empty() ? 0 : uint32_t(channelTable));
        // Every clip gets an attribute list, though an empty one, so the offset at +20 is never 0.
        const size_t clipAttrs = WriteAnimAttrList(out, strings, AnimAttrListSpec{"clip", 0, {}});
        out.Put32(at + 20, uint32_t(clipAttrs));
        for (size_t k = 0; k < clip.channels.size(); ++k) {
            const AnimChannelSpec& ch = clip.channels[k];
            out.Align(4);
            const size_t rec = out.Reserve(8);
            out.Put32(channelTable + 4 * k, uint32_t(rec));
            out.Put32(rec, ch.partId);
            // Arrays that are empty produce no entry at all; the extra attributes follow the named
            // ones in their given order.
            AnimAttrListSpec list{"channel", 0, {}};
            if (!ch.scale.empty())
                list.entries.push_back(AnimArrayAttr("BoneScale", ch.scale));
            if (!ch.trans.empty())
                list.entries.push_back(AnimArrayAttr("BoneTrans", ch.trans));
            if (!ch.rot.empty())
                list.entries.push_back(AnimArrayAttr("BoneRot", ch.rot));
            if (!ch.rotComp.empty())
                list.entries.push_back(AnimArrayAttr("BoneRotComp", ch.rotComp));
            for (const AnimAttrSpec& e : ch.extra)
                list.entries.push_back(e);
            out.Put32(rec + 4, uint32_t(WriteAnimAttrList(out, strings, list)));
        }
    }
    // Animations.
    out.Align(4);
    const size_t animTable = out.Reserve(4 * bank.anims.size());
    out.Put32(20, bank.anims.empty() ? 0 : uint32_t(animTable));
    for (size_t a = 0; a < bank.anims.size(); ++a) {
        const AnimRecordSpec& anim = bank.anims[a];
        out.Align(16);
        const size_t at = out.Reserve(20);
        out.Put32(animTable + 4 * a, uint32_t(at));
        out.Put32(at, anim.hash);
        out.Put32(at + 4, anim.definitionHash);
        out.Put32(at + 12, uint32_t(anim.entries.size()));
        out.Align(4);
        const size_t entries = out.Reserve(32 * anim.entries.size());
        out.Put32(at + 16, anim.entries.empty() ? 0 : uint32_t(entries));
        for (size_t i = 0; i < anim.entries.size(); ++i) {
            const AnimClipEntrySpec& e = anim.entries[i];
            const size_t r = entries + 32 * i;
            out.Put32(r, uint32_t(e.clip));
            out.Put32(r + 4, uint32_t(e.weight));
            out.Put32(r + 8, uint32_t(e.mirror));
            out.PutF(r + 12, e.phase);
            out.PutF(r + 16, e.x);
            // A graft entry stores the integer 1 in the slot that otherwise holds y as a float, so
            // y is dropped for it.
            if (e.graft)
                out.Put32(r + 20, 1);
            else
                out.PutF(r + 20, e.y);
            out.Put32(r + 24, uint32_t(e.cycles));
        }
        // The raw flag applies to the whole list: when set, each attribute's rawWord is written
        // and its value bytes are ignored.
        AnimAttrListSpec list{"anim", anim.rawAttrs ? 1u : 0u, anim.attrs};
        out.Put32(at + 8, uint32_t(WriteAnimAttrList(out, strings, list)));
    }
    // The string table: 16 bytes (the loader's data pointer at +12), then the names.
    out.Align(16);
    const size_t table = out.Reserve(16);
    out.Put32(24, uint32_t(table));
    // Name offsets in the attribute lists count from here, the first byte after the 16-byte table,
    // not from the payload's start.
    out.Append(strings.data.data(), strings.data.size());
    out.Align(4);
    return std::move(out.b);
}

void WriteAnimBankChunk(ChunkWriter& out, const AnimBankSpec& bank)
{
    out.AlignedChunk(0x00A34010u, AnimBankPayload(bank));
}

// Nests all parts, then all banks, in one container chunk; both may be empty, leaving a container
// without children.
void WriteAnimDataChunk(ChunkWriter& out, const std::vector<SkeletonPartSpec>& parts,
                        const std::vector<AnimBankSpec>& banks)
{
    out.Begin(0x80A3400Au);
    for (const SkeletonPartSpec& p : parts)
        WriteSkeletonPartChunk(out, p);
    for (const AnimBankSpec& b : banks)
        WriteAnimBankChunk(out, b);
    out.End();
}

void WriteModelDescChunk(ChunkWriter& out, const ModelDescSpec& desc)
{
    AnimBytes header;
    header.Reserve(28);
    header.Put32(0, desc.hash);
    // The override changes only this count, while the part chunk below still carries every hash
    // given.
    header.Put32(8, desc.partCountOverride != 0xFFFFFFFFu ? desc.partCountOverride : uint32_t(desc.partHashes.size()));
    header.Put32(16, desc.countE);
    header.Put32(24, desc.countF);
    std::vector<uint8_t> parts(4 * desc.partHashes.size());
    if (!parts.empty())
        std::memcpy(parts.data(), desc.partHashes.data(), parts.size());
    out.Begin(0x80A3400Bu);
    // The four children are written in this order even when their data is empty.
    out.AlignedChunk(0x00A3400Cu, header.b);
    out.AlignedChunk(0x00A3400Du, parts);
    out.AlignedChunk(0x00A3400Eu, desc.listE);
    out.AlignedChunk(0x00A3400Fu, desc.listF);
    out.End();
}

} // namespace nrtools
