#include "formats/CollisionPackfileWriter.h"

#include <cstddef>
#include <cstring>

#include "formats/ChunkWriter.h"
#include "game/core/string/bStringHash.h"
#include "game/physics/scgTypes.h"

namespace nrtools {

uint32_t CollisionPackfileWriter::Add(size_t size, size_t alignment)
{
    size_t at = (mData.size() + alignment - 1) / alignment * alignment;
    mData.resize(at + size, 0);
    return uint32_t(at);
}

void CollisionPackfileWriter::Put(uint32_t offset, const void* bytes, size_t size)
{
    if (offset + size > mData.size()) {
        mData.resize(offset + size, 0);
    }
    std::memcpy(mData.data() + offset, bytes, size);
}

uint32_t CollisionPackfileWriter::AddString(const std::string& text)
{
    uint32_t at = Add(text.size() + 1, 1);
    Put(at, text.c_str(), text.size() + 1);
    return at;
}

void CollisionPackfileWriter::Pointer(uint32_t location, uint32_t target) { mLocal.emplace_back(int32_t(location), target); }
void CollisionPackfileWriter::UnusedPointer() { mLocal.emplace_back(-1, 0); }
void CollisionPackfileWriter::UnusedObject() { mVirtual.emplace_back(-1, 0); }
void CollisionPackfileWriter::Object(uint32_t location, const char* className)
{
    mVirtual.emplace_back(int32_t(location), bStringHash(className));
}

namespace {
void PutWord(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        out.push_back(uint8_t(v >> (8 * i)));
    }
}
} // namespace

std::vector<uint8_t> CollisionPackfileWriter::Packfile(int32_t contentsVersion) const
{
    std::vector<uint8_t> data = mData;
    data.resize((data.size() + 7) / 8 * 8, 0);
    const uint32_t local = uint32_t(data.size());
    const uint32_t virt = local + uint32_t(8 * mLocal.size());
    const uint32_t end = virt + uint32_t(8 * mVirtual.size());
    std::vector<uint8_t> out;
    PutWord(out, uint32_t(hkSKDPackfileHeader::kMagic0));
    PutWord(out, uint32_t(hkSKDPackfileHeader::kMagic1));
    PutWord(out, 0);  // fresh: not patched
    PutWord(out, 1);  // file version
    out.insert(out.end(), {8, 1, 0, 1});
    PutWord(out, 0);  // contents at the start of the data area
    PutWord(out, bStringHash("scgHeader"));
    PutWord(out, uint32_t(contentsVersion));
    PutWord(out, 48);
    PutWord(out, local);
    PutWord(out, virt);
    PutWord(out, end);
    out.insert(out.end(), data.begin(), data.end());
    for (const auto& [l, v] : mLocal) {
        PutWord(out, uint32_t(l));
        PutWord(out, v);
    }
    for (const auto& [l, v] : mVirtual) {
        PutWord(out, uint32_t(l));
        PutWord(out, v);
    }
    return out;
}

namespace {

// Writes the bounds record and its subtree; returns the record's offset.
uint32_t WriteBounds(CollisionPackfileWriter& w, const BoundsSpec& spec)
{
    const uint32_t at = w.Add(sizeof(scgBounds));
    w.Object(at, "scgBounds");
    scgBounds b{};
    b.fOrientation[3] = 1.0f;
    b.fType = spec.type;
    b.fFlags = spec.flags;
    b.fNameHash = spec.nameHash;
    b.fBoneIndex = -1;
    b.fRenderHeirarchyIndex = -1;
    b.fChildren.size = int32_t(spec.children.size());
    b.fChildren.capacityAndFlags = int32_t(spec.children.size() | 0x80000000u);
    w.Put(at, b);
    if (!spec.debugName.empty()) {
        w.Pointer(at + offsetof(scgBounds, fDebugName), w.AddString(spec.debugName));
    }
    if (!spec.children.empty()) {
        const uint32_t list = w.Add(8 * spec.children.size(), 8);
        w.Pointer(at + offsetof(scgBounds, fChildren), list);
        for (size_t i = 0; i < spec.children.size(); ++i) {
            w.Pointer(list + uint32_t(8 * i), WriteBounds(w, spec.children[i]));
        }
    }
    return at;
}

uint32_t CountBounds(const BoundsSpec& spec)
{
    uint32_t n = 1;
    for (const auto& c : spec.children) {
        n += CountBounds(c);
    }
    return n;
}

} // namespace

std::vector<uint8_t> WriteCollisionPackfile(uint32_t nameHash, const BoundsSpec& root)
{
    CollisionPackfileWriter w;
    const uint32_t header = w.Add(sizeof(scgHeader));
    w.Object(header, "scgHeader");
    scgHeader h{};
    h.fNameHash = nameHash;
    h.fNumBounds = CountBounds(root);
    h.arrBones.capacityAndFlags = int32_t(0x80000000u);
    h.arrRenderNodes.capacityAndFlags = int32_t(0x80000000u);
    w.Put(header, h);
    w.Pointer(header + offsetof(scgHeader, fRoot), WriteBounds(w, root));
    return w.Packfile();
}

void WriteCollisionChunk(ChunkWriter& out, const std::vector<std::vector<uint8_t>>& packfiles, uint32_t subChunkId)
{
    out.Begin(0x8003b900);
    for (const auto& p : packfiles) {
        out.AlignedChunk(subChunkId, p);
    }
    out.End();
}

} // namespace nrtools
