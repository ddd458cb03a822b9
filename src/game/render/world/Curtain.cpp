/*
 * Turns curtain chunks into records hung on a track section, then uses them to hide what stands
 * behind them. Loading copies the records into a header that the section's slot owns until
 * unloading. BuildOccluders gathers usable curtains from the visible sections and turns them into
 * five-plane volumes as seen from the camera, and IsOccluded tests boxes against those volumes.
 * The build must run for a view before its boxes are tested, because the occluder remembers the
 * last view it was given.
 */
#include "game/render/world/Curtain.h"

#include "game/core/chunk/bChunk.h"
#include "game/render/world/VisibleSection.h"
#include "game/render/world/VisibleSectionBytes.h"

#include <cmath>
#include <memory>

using namespace trackdata;

namespace {

float CurtainDot(const bVector3& a, const bVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
bVector3 CurtainCross(const bVector3& a, const bVector3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// A zero vector comes back unchanged instead of being divided by zero, so callers cannot count on
// unit length for degenerate input.
bVector3 CurtainNormalise(const bVector3& v)
{
    const float len = std::sqrt(CurtainDot(v, v));
    return len > 0.0f ? v * (1.0f / len) : v;
}

bChunkLoader gVisCurtainLoader(kChunkVisCurtains, &LoadVisCurtains, &UnloadVisCurtains);

} // namespace

bool LoadVisCurtainBytes(const uint8_t* chunk, size_t size)
{
    if (chunk == nullptr || size < 8 || U32(chunk) != kChunkVisCurtains)
        return false;
    const size_t end = std::min<size_t>(8 + size_t(U32(chunk + 4)), size);
    const size_t start = AlignedOffset(chunk, 8, 128);
    // The order of the tests matters: the subtraction is unsigned and would wrap if start lay past
    // end. A tail shorter than a record is dropped, so 200 bytes give 4 records and leave 8
    // unread.
    if (start >= end || (end - start) / VisCurtain::kBytes == 0) {
        Message("VisCurtains: a curtain chunk holds no record\n");
        return true;
    }
    auto header = std::make_unique<VisCurtainHeader>();
    const size_t count = (end - start) / VisCurtain::kBytes;
    header->records.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* r = chunk + start + i * VisCurtain::kBytes;
        VisCurtain& c = header->records[i];
        c.cornerA = {F32(r), F32(r + 4), F32(r + 8)};
        c.sectionNumber = U16(r + 12);
        c.flags = r[14];
        c.cornerB = {F32(r + 16), F32(r + 20), F32(r + 24)};
        c.normal = {F32(r + 32), F32(r + 36), F32(r + 40)};
    }
    // The first record speaks for the whole chunk; the section numbers of the others are copied
    // but not compared. The refusals below still return true, as false is kept for input that is
    // not a curtain chunk.
    const int section = header->records[0].sectionNumber;
    VisibleSectionManager& vsm = VisibleSectionManager::Get();
    if (!IsValidSectionNumber(section)) {
        Message("VisCurtains: curtains name section %d; refused\n", section);
        return true;
    }
    if (vsm.UserInfo(section) != nullptr && vsm.UserInfo(section)->words[SectionUserInfo::kCurtainWord] != nullptr) {
        Message("VisCurtains: section %d already has curtains; the second chunk is refused\n", section);
        return true;
    }
    SectionUserInfo* slot = vsm.AcquireUserInfo(section);
    if (slot == nullptr)
        return true;
    // This points into the header's own vector, so records must not be resized afterwards. The
    // slot's word is a bare pointer, hence the release below: UnloadVisCurtainBytes deletes the
    // header.
    header->first = header->records.data();
    header->count = int32_t(count);
    header->section = int16_t(section);
    slot->words[SectionUserInfo::kCurtainWord] = header.release();
    return true;
}

bool UnloadVisCurtainBytes(const uint8_t* chunk, size_t size)
{
    if (chunk == nullptr || size < 8 || U32(chunk) != kChunkVisCurtains)
        return false;
    const size_t end = std::min<size_t>(8 + size_t(U32(chunk + 4)), size);
    const size_t start = AlignedOffset(chunk, 8, 128);
    if (start + VisCurtain::kBytes > end)
        return true;
    // The section is read again from the chunk's bytes, so the first record must still be intact
    // at unload.
    const int section = U16(chunk + start + 12);
    VisibleSectionManager& vsm = VisibleSectionManager::Get();
    SectionUserInfo* slot = vsm.UserInfo(section);
    if (slot == nullptr || slot->words[SectionUserInfo::kCurtainWord] == nullptr)
        return true;
    delete static_cast<VisCurtainHeader*>(slot->words[SectionUserInfo::kCurtainWord]);
    slot->words[SectionUserInfo::kCurtainWord] = nullptr;
    // Comes last because slot must not be used once its reference is given up.
    vsm.ReleaseUserInfo(section);
    return true;
}

int LoadVisCurtains(bChunk* chunk)
{
    if (chunk == nullptr)
        return 0;
    return LoadVisCurtainBytes(reinterpret_cast<const uint8_t*>(chunk), 8 + size_t(chunk->GetSize())) ? 1 : 0;
}

int UnloadVisCurtains(bChunk* chunk)
{
    if (chunk == nullptr)
        return 0;
    return UnloadVisCurtainBytes(reinterpret_cast<const uint8_t*>(chunk), 8 + size_t(chunk->GetSize())) ? 1 : 0;
}

CurtainOccluder& CurtainOccluder::Get()
{
    static CurtainOccluder occluder;
    return occluder;
}

void CurtainOccluder::Clear()
{
    mSelected.clear();
    mVolumeCount = 0;
    mView = -1;
}

void CurtainOccluder::BuildOccluders(const OcclusionView& view)
{
    // Noted even for views that build nothing: the volumes of view 1 stay in place, and this value
    // keeps IsOccluded from applying them to another view.
    mView = view.viewId;
    if (view.viewId != kOcclusionView || !mEnabled)
        return;
    mSelected.clear();
    mVolumeCount = 0;
    const bVector3 p = view.position;
    const bVector3 d = CurtainNormalise(view.forward);
    VisibleSectionManager& vsm = VisibleSectionManager::Get();
    for (const VisibleSection* record : vsm.VisibleSections()) {
        const SectionUserInfo* slot = vsm.UserInfo(record->number);
        if (slot == nullptr || slot->words[SectionUserInfo::kCurtainWord] == nullptr)
            continue;
        const auto* header = static_cast<const VisCurtainHeader*>(slot->words[SectionUserInfo::kCurtainWord]);
        for (int i = 0; i < header->count; ++i) {
            const VisCurtain& c = header->first[i];
            if ((c.flags & VisCurtain::kDisabled) != 0 || int(mSelected.size()) >= kMaxSelected)
                continue;
            // Only the sign counts, so the raw normal will do. Looking along (0, 1, 0), a normal
            // of (0, -1, 0) gives -1 and the curtain stays; a zero normal gives 0 and is dropped.
            if (CurtainDot(c.normal, d) >= 0.0f)
                continue;
            if (CurtainDot(CurtainNormalise(c.normal), p - c.cornerB) <= 0.0f)
                continue;
            const bVector3 m = (c.cornerA + c.cornerB) * 0.5f;
            const bVector3 e{std::fabs(c.cornerB.x - c.cornerA.x) * 0.5f, std::fabs(c.cornerB.y - c.cornerA.y) * 0.5f,
                             std::fabs(c.cornerB.z - c.cornerA.z) * 0.5f};
            bool outside = false;
            for (const float* pl : view.planes) {
                // The curtain's bounding box is outside when even its corner furthest along the
                // plane normal is negative. With normal (1, 0, 0), w 0 and e.x 2, a middle at x =
                // -3 gives -1 and is rejected, while x = -1 gives 1 and is kept.
                if (std::fabs(pl[0]) * e.x + std::fabs(pl[1]) * e.y + std::fabs(pl[2]) * e.z + pl[0] * m.x +
                        pl[1] * m.y + pl[2] * m.z + pl[3] <
                    0.0f) {
                    outside = true;
                    break;
                }
            }
            if (!outside)
                mSelected.push_back(c);
        }
    }
    // Volumes go to the first curtains in selection order, which follows the visible sections and
    // not distance or size.
    for (const VisCurtain& c : mSelected) {
        if (mVolumeCount >= kMaxVolumes)
            break;
        OccluderVolume& v = mVolumes[mVolumeCount++];
        v.planes[0] = {CurtainNormalise(c.normal), c.cornerB};
        // The two stored corners are diagonal opposites and z is up, so the other two swap z
        // values. A (0, 10, 0) and B (4, 10, 3) add (0, 10, 3) and (4, 10, 0), in order around the
        // edge.
        bVector3 corners[4] = {c.cornerA, {c.cornerA.x, c.cornerA.y, c.cornerB.z}, c.cornerB,
                               {c.cornerB.x, c.cornerB.y, c.cornerA.z}};
        if ((c.flags & VisCurtain::kReversed) != 0)
            std::swap(corners[1], corners[3]);
        const bVector3 middle = (c.cornerA + c.cornerB) * 0.5f;
        // Each side plane holds the camera and one edge of the rectangle. With the curtain's own
        // plane they bound the space hidden behind it, which has no far end.
        for (int k = 0; k < 4; ++k) {
            bVector3 n = CurtainNormalise(CurtainCross(corners[k] - p, corners[(k + 1) % 4] - p));
            // Side normals point out of the volume: the rectangle's middle lies on their inner side,
            // whichever winding the corners follow.
            if (CurtainDot(n, middle - p) > 0.0f)
                n = n * -1.0f;
            v.planes[1 + k] = {n, p};
        }
    }
}

bool CurtainOccluder::IsOccluded(const bVector3& boxMin, const bVector3& boxMax) const
{
    if (!mEnabled || mVolumeCount == 0 || (mView != kOcclusionView && mView != -1))
        return false;
    const bVector3 m = (boxMin + boxMax) * 0.5f;
    const bVector3 half = boxMax - m;
    // Half the box diagonal, so the sphere encloses the box and the test errs towards drawing. A
    // box from (0, 0, 0) to (2, 4, 4) has half sizes 1, 2, 2 and radius 3.
    const float r = std::sqrt(CurtainDot(half, half));
    for (int i = 0; i < mVolumeCount; ++i) {
        bool inside = true;
        for (const OccluderPlane& pl : mVolumes[i].planes) {
            // The sphere must lie fully on the inner side of all five planes. With radius 3, a
            // distance of -4 passes and -2 fails because part of the sphere sticks out. The
            // comparison needs unit normals, as r is a true length.
            if (CurtainDot(pl.normal, m - pl.point) > -r) {
                inside = false;
                break;
            }
        }
        if (inside)
            return true;
    }
    return false;
}
