/*
 * Packs the segments of many source solids into one mesh, grouped by material, and hands the
 * result to the buffer manager. MergeSolids first walks the segments to assign merged segments and
 * add up their sizes, then renumbers the light materials and lays out the index ranges, and only
 * then copies vertices and indices. Refusals come before the header is written, so a refused merge
 * leaves it as it was. The mesh owns the records the returned table points to, until
 * ReleaseMergedSolid gives the blocks back and frees it.
 */
#include "game/render/device/sprites/MergedSolids.h"

#include "game/core/string/bStringHash.h"
#include "game/render/device/eD3DBufferManager.h"
#include "game/render/device/eDeferredCommands.h"
#include "game/render/device/eRenderThread.h"
#include "host/Fatal.h"
#include "packages/jobs/Job.h"
#include "packages/jobs/Manager.h"

#include <algorithm>
#include <cstring>

namespace {

// Running totals over all merges; a skipped segment stays counted even when its merge is refused
// later.
MergeStats gMergeStats;

// Rounds up to an even number: 5 gives 6, and 6 stays 6.
uint32_t MergeRoundEven(uint32_t n) { return (n + 1u) & ~1u; }

// The stride must be exactly 32 because the copying and tagging below step through vertices in
// units of kMergeStride.
bool MergeSegmentUsable(const MergeSourceSegment& s)
{
    return s.textureByte != kMergeNoTexture && s.Stride() == kMergeStride;
}

// The second argument carries the MergedMesh that MergeRunTagJob set as the job's data.
void MergeVerticesJobEntry(uintptr_t, uintptr_t data, uintptr_t, uintptr_t)
{
    const auto* input = reinterpret_cast<const MergedMesh*>(data);
    InitMergedVertices(input->jobEntries.data(), uint32_t(input->jobEntries.size()));
}

// Waits for the job, so the tags are complete on return and the mesh and source vertices need not
// outlive this call on the job's account.
void MergeRunTagJob(MergedMesh* mesh)
{
    Qv::Jobs::Manager& manager = Qv::Jobs::Manager::Instance();
    if (manager.GetBackend() != nullptr) {
        auto* job = new Qv::Jobs::Job("InitMergedVerticesJob", &MergeVerticesJobEntry);
        if (job != nullptr) {
            job->declaration.priority = 255;
            job->SetData(mesh, sizeof(MergedMesh));
            manager.RunOne(*job);
            job->Wait();
            delete job;
            return;
        }
    }
    // No job threads: the same work here.
    InitMergedVertices(mesh->jobEntries.data(), uint32_t(mesh->jobEntries.size()));
}

// A refused merge leaves no source segment pointing at a merged segment.
const SolidMergeInfo* MergeRefuse(MergeSourceSolid* solids, uint32_t count)
{
    // The light-material indices need no undoing: they are rewritten only after the last point
    // where a merge can be refused.
    for (uint32_t i = 0; i < count; ++i)
        for (MergeSourceSegment& seg : solids[i].segments)
            seg.mergedSegment = -1;
    ++gMergeStats.refused;
    return nullptr;
}

} // namespace

// Compares field by field, which keeps the padding after the name out of it. All ten name bytes
// count, including those behind a terminator. The texture is an index in the merged table, so
// segments of different solids match even when their own texture indices differ.
bool MergeMaterialRecord::operator==(const MergeMaterialRecord& o) const
{
    return key == o.key && boneCount == o.boneCount && std::memcmp(name, o.name, sizeof name) == 0 &&
           std::memcmp(arrayA, o.arrayA, sizeof arrayA) == 0 && std::memcmp(arrayB, o.arrayB, sizeof arrayB) == 0 &&
           texture == o.texture;
}

void InitMergedVertices(const MergeVertexJobEntry* entries, uint32_t count)
{
    for (uint32_t e = 0; e < count; ++e) {
        const MergeVertexJobEntry& entry = entries[e];
        // Only one byte per vertex changes: for vertex 2 it is byte 2 x 32 + 12 = 76. The other
        // three bytes of that word keep their value, and a null copy is passed over.
        for (uint32_t v = 0; v < entry.vertexCount; ++v) {
            if (entry.merged != nullptr)
                entry.merged[size_t(v) * kMergeStride + 12] = uint8_t(entry.tag);
            if (entry.source != nullptr)
                entry.source[size_t(v) * kMergeStride + 12] = uint8_t(entry.tag);
        }
    }
}

const SolidMergeInfo* MergeSolids(const char* name, MergedSolidHeader* merged, MergeSourceSolid* solids,
                                  const uint32_t* tags, uint32_t count, uint32_t callerValue,
                                  std::unique_ptr<MergedMesh>* out)
{
    // A mesh still held here is destroyed without its device blocks being given back, so
    // ReleaseMergedSolid has to come first when an output is reused.
    if (out != nullptr)
        out->reset();
    if (merged == nullptr || solids == nullptr || tags == nullptr || out == nullptr || count == 0)
        return nullptr;
    auto mesh = std::make_unique<MergedMesh>();
    mesh->callerValue = callerValue;
    std::vector<MergedSegment> segments;
    segments.reserve(kMergeMaxSegments);
    std::vector<MergeLightMaterial> lightTable;
    std::vector<MergeTexture> textureTable;
    uint32_t totalTriangles = 0, totalIndices = 0, totalSegments = 0;
    const uint32_t headlightKey = bStringHash("HEADLIGHTREFLECTOR");
    const uint32_t heliKey = bStringHash("HELI_BLADE");

    // Pass 1: classify every mergeable segment into a merged segment of its material.
    for (uint32_t i = 0; i < count; ++i) {
        MergeSourceSolid& solid = solids[i];
        // Counted before the mesh test, since pass 2 reserves record space for the segments of
        // solids without a mesh as well.
        totalSegments += uint32_t(solid.segments.size());
        if (!solid.hasMesh)
            continue;
        totalTriangles += solid.triangleCount;
        totalIndices += solid.indexCount;
        for (MergeSourceSegment& seg : solid.segments) {
            seg.mergedSegment = -1;
            if (!MergeSegmentUsable(seg)) {
                ++gMergeStats.segmentsSkipped;
                continue;
            }
            // One bad segment refuses the whole merge. Later steps index the tables and copy the
            // data without checking again, so they rely on these tests.
            if (seg.textureByte >= solid.textures.size() || seg.lightMaterialCount > kMergeMaxLightMaterials ||
                (seg.vertexCount != 0 && seg.vertices == nullptr) || (seg.indexCount != 0 && seg.indices == nullptr)) {
                host::Reportf("MergeSolids \"%s\": solid %u has a segment whose tables or data are missing", name, i);
                return MergeRefuse(solids, count);
            }
            for (uint32_t l = 0; l < seg.lightMaterialCount; ++l) {
                if (seg.lightMaterials[l] >= solid.lightMaterials.size()) {
                    host::Reportf("MergeSolids \"%s\": light material %u is past its table", name, seg.lightMaterials[l]);
                    return MergeRefuse(solids, count);
                }
            }
            MergeMaterialRecord record;
            record.key = seg.materialKey;
            std::memcpy(record.name, seg.name, sizeof record.name);
            std::memcpy(record.arrayA, seg.arrayA, sizeof record.arrayA);
            std::memcpy(record.arrayB, seg.arrayB, sizeof record.arrayB);
            record.boneCount = seg.boneCount;
            const MergeTexture& texture = solid.textures[seg.textureByte];
            // Textures are matched by key alone; the first entry with a key supplies the info
            // value for all that follow.
            size_t t = 0;
            while (t < textureTable.size() && textureTable[t].key != texture.key)
                ++t;
            if (t == textureTable.size())
                textureTable.push_back(texture);
            record.texture = uint16_t(t);
            size_t m = 0;
            while (m < segments.size() && !(segments[m].material == record))
                ++m;
            if (m == segments.size()) {
                if (segments.size() >= kMergeMaxSegments) {
                    host::Reportf("MergeSolids \"%s\": more than %u distinct materials; nothing is merged", name,
                                  kMergeMaxSegments);
                    return MergeRefuse(solids, count);
                }
                segments.emplace_back();
                segments.back().material = record;
                // Different records can share a material key, for instance when only their
                // textures differ, so the key list is checked separately.
                bool known = false;
                for (uint32_t k : mesh->materialKeys)
                    known = known || k == record.key;
                if (!known)
                    mesh->materialKeys.push_back(record.key);
            }
            MergedSegment& M = segments[m];
            // Rounding happens per contribution, while the copy cursor in pass 2 moves by the true
            // count. Segments of 3 and 5 vertices reserve 4, then 10, but fill 8; the last two
            // vertices stay zero. The reserved count is therefore never less than what is copied.
            M.vertexCount = MergeRoundEven(M.vertexCount + seg.vertexCount);
            if (M.vertexCount > 65536u) {
                host::Reportf("MergeSolids \"%s\": a merged segment would exceed 65,536 vertices; nothing is merged",
                              name);
                return MergeRefuse(solids, count);
            }
            M.indexCount += seg.indexCount;
            ++M.contributing;
            bool listed = false;
            // Solids with equal tag values share one list place. Once 16 values are listed,
            // further ones are merged without being added.
            for (uint32_t k = 0; k < M.tagCount; ++k)
                listed = listed || M.tagValues[k] == tags[i];
            if (!listed && M.tagCount < kMergeMaxTags)
                M.tagValues[M.tagCount++] = tags[i];
            seg.mergedSegment = int32_t(m);
        }
    }
    if (segments.empty())
        return MergeRefuse(solids, count);
    // The light materials are remapped in a second walk so that equal non-default entries share one.
    for (uint32_t i = 0; i < count; ++i) {
        MergeSourceSolid& solid = solids[i];
        if (!solid.hasMesh)
            continue;
        for (MergeSourceSegment& seg : solid.segments) {
            if (seg.mergedSegment < 0)
                continue;
            for (uint32_t l = 0; l < seg.lightMaterialCount; ++l) {
                const MergeLightMaterial& lm = solid.lightMaterials[seg.lightMaterials[l]];
                size_t at = lightTable.size();
                // Entries with the default key skip the search, so each use gets an entry of its
                // own. From here on the segment's indices refer to the merged table and no longer
                // to the solid's own.
                if (lm.key != kMergeDefaultLightMaterial)
                    for (size_t k = 0; k < lightTable.size(); ++k)
                        if (lightTable[k] == lm) {
                            at = k;
                            break;
                        }
                if (at == lightTable.size())
                    lightTable.push_back(lm);
                seg.lightMaterials[l] = uint8_t(at < 255 ? at : 255);
            }
        }
    }

    // Base offsets and index starts; the tables; the merged mesh.
    uint32_t vertexBase = 0, indexStart = 0;
    // The counts are final now, so each segment's index range starts where the previous one ends:
    // counts of 300 and 120 give starts 0 and 300.
    for (MergedSegment& M : segments) {
        M.vertexBase = vertexBase;
        vertexBase += M.vertexCount;
        M.indexStart = indexStart;
        indexStart += M.indexCount;
        for (uint32_t k = 0; k < kMergeMaxTags; ++k)
            M.tags[k] = k < M.tagCount ? uint8_t(k) : 255;
    }
    mesh->segments = std::move(segments);
    // Sized to the larger of the declared triangles and the indices really assigned, so that the
    // copy fits even if a solid's triangle count is too low. Unused entries stay 0.
    mesh->indices.assign(std::max<size_t>(size_t(totalTriangles) * 3, indexStart), 0);
    // Both tables get their full size at once, because pass 2 stores pointers into them that a
    // later growth would break.
    mesh->solidInfo.assign(count, SolidMergeInfo{});
    mesh->meshInfo.assign(totalSegments, MeshMergeInfo{});
    merged->type = 25;
    merged->flag = 1;
    merged->nameHash = bStringHash(name != nullptr ? name : "");
    merged->triangleCount = uint16_t(totalTriangles);
    merged->indexCount = uint16_t(totalIndices);
    merged->solidCount = count;
    merged->lightMaterials = lightTable;
    merged->textures = textureTable;
    // An inverted box holds no point, so the first point taken in by minimum and maximum replaces
    // both corners.
    merged->boundsMin = bVector3{1e30f, 1e30f, 1e30f};
    merged->boundsMax = bVector3{-1e30f, -1e30f, -1e30f};
    bIdentityMatrix(&merged->matrix);
    merged->name = name != nullptr ? name : "";

    // Pass 2: copy.
    size_t infoAt = 0;
    for (uint32_t i = 0; i < count; ++i) {
        MergeSourceSolid& solid = solids[i];
        SolidMergeInfo& info = mesh->solidInfo[i];
        info.first = mesh->meshInfo.data() + infoAt;
        info.segmentCount = uint32_t(solid.segments.size());
        infoAt += solid.segments.size();
        if (!solid.hasMesh)
            continue;
        solid.usedByMerge = true;
        uint32_t flags = kMergeSegmentFlags;
        // The flags come from the solid's material names but are joined into every merged segment
        // it contributes to, so other solids' triangles there carry them too.
        for (uint32_t key : solid.materialNameKeys) {
            if (key == headlightKey)
                flags |= kMergeHeadlightFlag;
            if (key == heliKey)
                flags |= kMergeHeliBladeFlag;
        }
        for (size_t s = 0; s < solid.segments.size(); ++s) {
            MergeSourceSegment& seg = solid.segments[s];
            if (seg.mergedSegment < 0)
                continue;
            MergedSegment& M = mesh->segments[size_t(seg.mergedSegment)];
            // The first contributor allocates the vertices at their final size. They must not be
            // resized afterwards, since the job entries and records point into them.
            if (!M.opened) {
                M.opened = true;
                M.priority = kMergeBasePriority - M.indexCount / 3;
                M.vertices.assign(size_t(M.vertexCount) * kMergeStride, 0); // "MergedVB"
            }
            M.flags |= flags;
            // Stays 0 for a value that found no room in the list.
            uint32_t position = 0;
            for (uint32_t k = 0; k < M.tagCount; ++k)
                if (M.tagValues[k] == tags[i]) {
                    position = k;
                    break;
                }
            // Spreads places 0 to 15 over a whole byte: place 3 gives 51, place 15 gives 255. The
            // place belongs to the merged segment, so one solid can have different tags in
            // different merged segments.
            const uint32_t t = position * 255u / 15u;
            uint8_t* to = M.vertices.data() + size_t(M.vertexCursor) * kMergeStride;
            std::memcpy(to, seg.vertices, size_t(seg.vertexCount) * kMergeStride);
            mesh->jobEntries.push_back(MergeVertexJobEntry{to, seg.vertexCount, t, seg.vertices});
            MeshMergeInfo& mi = info.first[s];
            mi.mergedVertices = to;
            // Held as a pointer because the key is still -1 here; the block is requested after
            // this loop.
            mi.vertexKey = &M.vertexKey;
            mi.mergedIndices = mesh->indices.data() + M.indexStart + M.indexCursor;
            mi.vertexCount = seg.vertexCount;
            mi.indexCount = uint16_t(seg.indexCount);
            mi.vertexOffset = &M.vertexOffset;
            mi.baseVertex = M.vertexCursor;
            // Indices are rebased to the merged segment's own vertices: source index 2 behind 40
            // copied vertices becomes 42. The limit of 65,536 vertices in pass 1 is what makes the
            // result fit in 16 bits.
            for (uint32_t k = 0; k < seg.indexCount; ++k)
                mi.mergedIndices[k] = uint16_t(seg.indices[k] + M.vertexCursor);
            M.vertexCursor += seg.vertexCount;
            M.indexCursor += seg.indexCount;
        }
    }
    for (MergedSegment& M : mesh->segments) {
        if (!M.opened)
            continue;
        // Raised before the request that receives the counter's address, and once for each block.
        mesh->pending.fetch_add(1);
        eCreateVertexBlock(&M.vertexKey, &M.vertexOffset, kMergeStride, uint32_t(M.vertices.size()), M.vertices.data(),
                           &mesh->pending);
    }
    MergeRunTagJob(mesh.get());
    if (!mesh->indices.empty()) {
        mesh->pending.fetch_add(1);
        eCreateIndexBlock(&mesh->indexKey, &mesh->indexOffset, uint32_t(mesh->indices.size() * 2),
                          mesh->indices.data(), &mesh->pending);
    }
    if (!eOnRenderThread())
        eSyncRenderThread();
    ++gMergeStats.merges;
    // Taken before the move, which leaves the local pointer null. The table itself stays at its
    // address.
    const SolidMergeInfo* result = mesh->solidInfo.data();
    *out = std::move(mesh);
    return result;
}

void ReleaseMergedSolid(std::unique_ptr<MergedMesh>* mesh)
{
    // An empty pointer is accepted, so releasing twice does nothing the second time.
    if (mesh == nullptr || *mesh == nullptr)
        return;
    // The block requests were given addresses inside the mesh, so the wait has to come before
    // anything is freed.
    if (!eOnRenderThread())
        eWaitForRenderThread();
    MergedMesh& m = **mesh;
    // A key of -1 means there is no block to give back.
    if (m.indexKey != -1)
        eReleaseIndexBlock(m.indexKey, m.indexOffset);
    for (MergedSegment& s : m.segments)
        if (s.vertexKey != -1)
            eReleaseVertexBlock(s.vertexKey, s.vertexOffset);
    // This also ends the life of the table that MergeSolids returned.
    mesh->reset();
}

MergeStats eGetMergeStats() { return gMergeStats; }
