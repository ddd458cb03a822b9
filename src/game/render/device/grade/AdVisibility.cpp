/*
 * Measures how visible ad elements are on screen and fills their textures with downloaded images.
 * Occlusion queries live in a ring of four blocks: BeginElement and EndElement bracket one draw in
 * the issue block, Advance steps that block on, and Collect reads the collect block into the
 * results that FindResult searches. IGAMeasureVisibility joins such a count, or a projected area,
 * with facing, share on screen and pause state. The element list keeps the elements and registers
 * them with IGAManager. Downloaded bytes pass ParseAdImage before UploadAdImage writes them into
 * texture levels.
 */
#include "game/render/device/grade/AdVisibility.h"

#include "game/core/debug/bTicker.h"
#include "game/core/math/bAngle.h"
#include "game/core/math/bBounds.h"
#include "game/engine/services/GamePause.h"
#include "game/render/device/eD3DDevice.h"
#include "game/render/device/eMatrixHelpers.h"
#include "game/render/device/eTextures.h"
#include "game/render/device/eView.h"
#include "game/render/device/views/eRenderViews.h"
#include "host/DebugOutput.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

using namespace host::d3d9;

namespace {

AdVisibilityStats gStats;

// Stands in for the pause test when the measure settings carry no isPaused callback.
bool DefaultPaused()
{
    return GamePause::IsPaused() || GamePause::GetState().counter != 0;
}

// Little-endian whatever the host, and free of alignment needs: the bytes 44 44 53 20 read as
// 0x20534444.
uint32_t ReadU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void AdMessage(const char* what)
{
    char line[240];
    std::snprintf(line, sizeof line, "AdVisibility: %s\n", what);
    host::DebugOutput(line);
}

} // namespace

AdVisibilityStats& eGetAdVisibilityStats()
{
    return gStats;
}

// ---- queries ----

void IGAQuery::Begin(uint32_t elementKey, int32_t antiAlias)
{
    // A slot goes to whichever element is drawn at that position in the frame, so a new key must
    // drop the old element's count, or GetResult could report it for the wrong ad.
    if (elementKey != key)
        lastResult = 0;
    key = elementKey;
    issued = 0;
    // Level 0 gives 1, so the division in GetResult stays valid; level 2 gives 4.
    divisor = std::max(1, 2 * antiAlias);
    if (query == nullptr && gD3DDevice != nullptr)
        if (FAILED(gD3DDevice->CreateQuery(D3DQUERYTYPE_OCCLUSION, &query)))
            query = nullptr;
    if (query)
        query->Issue(D3DISSUE_BEGIN);
}

void IGAQuery::End()
{
    // Set even when there is no device query: Collect then still reads the slot and GetResult
    // yields 0 for its key.
    issued = 1;
    if (query)
        query->Issue(D3DISSUE_END);
}

// Waits a short, bounded time for the count. Status starts as S_OK, so a slot without a device
// query returns 0 and stores that as its last result. After a timeout or a lost device the query
// is released, and a later Begin creates a new one.
int32_t IGAQuery::GetResult()
{
    uint32_t pixels = 0;
    HRESULT status = S_OK;
    if (query != nullptr) {
        const uint32_t start = bGetTicker();
        status = query->GetData(&pixels, 4, D3DGETDATA_FLUSH);
        // Bounded: the ticker ends the wait after 0.05 ms; the count only guards a clock that
        // does not move.
        for (uint32_t polls = 0; status != S_OK; ++polls) {
            if (status == D3DERR_DEVICELOST) {
                SafeRelease(query);
                ++gStats.lost;
                break;
            }
            // Error codes other than a lost device also keep polling until this limit ends the
            // wait.
            if (bGetTickerElapsed(start) > IGAQueryManager::kReadWaitMs || polls > 1000000) {
                SafeRelease(query);
                ++gStats.timeouts;
                break;
            }
            status = query->GetData(&pixels, 4, D3DGETDATA_FLUSH);
        }
    }
    // Scales the samples counted under anti-aliasing down: 1200 samples with divisor 4 become 300.
    const int32_t q = int32_t(pixels / uint32_t(std::max(divisor, 1)));
    if (status == S_OK) {
        lastResult = q;
        return q;
    }
    // Still S_FALSE means the wait timed out with no answer. The slot's own last count for the key
    // is used, and when that is 0 the count the same key had in an older block, since the element
    // may have sat at another position there.
    if (status == S_FALSE)
        return lastResult != 0 ? lastResult : eGetAdQueryManager().FindPreviousResult(key);
    return q;
}

// The block pointers point into this object's own slots and must agree with the indices whenever
// an index changes.
IGAQueryManager::IGAQueryManager()
{
    issueBlock = &slots[issueIndex * kPerBlock];
    collectBlock = &slots[collectIndex * kPerBlock];
}

IGAQueryManager& IGAQueryManager::operator=(const IGAQueryManager& other)
{
    if (this == &other)
        return *this;
    begun = other.begun;
    insideQuery = other.insideQuery;
    for (int i = 0; i < kBlocks * kPerBlock; ++i)
        slots[i] = other.slots[i];
    // The mask keeps the copied indices within the ring. The pointers are then worked out from
    // them again, because the other manager's pointers lead into its own slots.
    issueIndex = other.issueIndex & 3;
    collectIndex = other.collectIndex & 3;
    issueBlock = &slots[issueIndex * kPerBlock];
    collectBlock = &slots[collectIndex * kPerBlock];
    enabled = other.enabled;
    for (int i = 0; i < kPerBlock; ++i)
        results[i] = other.results[i];
    return *this;
}

// Opens the next block for issuing; index 3 wraps to 0. It must not run between BeginElement and
// EndElement, since EndElement finds its slot through issueBlock and begun.
void IGAQueryManager::Advance()
{
    if (!enabled)
        return;
    issueIndex = (issueIndex + 1) & 3;
    issueBlock = &slots[issueIndex * kPerBlock];
    begun = 0;
}

IGAQuery* IGAQueryManager::BeginElement(uint32_t key, int32_t antiAlias)
{
    // Queries do not nest, and the last slot of a block is never begun. A null return means the
    // draw goes unmeasured, and the caller then has no EndElement to make.
    if (!enabled || begun + 1 >= kPerBlock || insideQuery)
        return nullptr;
    IGAQuery* slot = &issueBlock[begun];
    slot->Begin(key, antiAlias);
    insideQuery = 1;
    ++gStats.queriesBegun;
    return slot;
}

void IGAQueryManager::EndElement()
{
    if (!insideQuery)
        return;
    issueBlock[begun].End();
    // Advanced only here, so that BeginElement and EndElement address the same slot.
    ++begun;
    insideQuery = 0;
}

// Replaces the whole result table with the collect block's counts, then moves on one block. Each
// issued slot may wait in GetResult, so the cost grows with the number of unfinished queries.
void IGAQueryManager::Collect()
{
    if (!enabled)
        return;
    for (int i = 0; i < kPerBlock; ++i) {
        IGAQuery& q = collectBlock[i];
        if (q.issued) {
            results[i] = {q.key, q.GetResult()};
            // Cleared so that the slot is not read again when the ring comes round, unless it has
            // been issued anew.
            q.issued = 0;
            ++gStats.collected;
        } else {
            results[i] = {0, 0};
        }
    }
    collectIndex = (collectIndex + 1) & 3;
    collectBlock = &slots[collectIndex * kPerBlock];
}

// Returns 0 both for a key that was not collected and for one whose count was 0. Should a key
// occur twice, the first entry wins.
int32_t IGAQueryManager::FindResult(uint32_t key) const
{
    if (!enabled)
        return 0;
    for (const ResultPair& r : results)
        if (r.key == key)
            return r.pixels;
    return 0;
}

int32_t IGAQueryManager::FindPreviousResult(uint32_t key) const
{
    // The block after the issue block is the next to be reused, so it holds the oldest counts in
    // the ring. With issueIndex 2 that is block 3.
    const IGAQuery* block = &slots[((issueIndex + 1) & 3) * kPerBlock];
    for (int i = 0; i < kPerBlock; ++i)
        if (block[i].key == key)
            return block[i].lastResult;
    return 0;
}

// Drops the device queries but keeps keys and last counts. Clearing issued stops Collect from
// taking the missing queries for results of 0; Begin creates the queries again when they are
// needed.
void IGAQueryManager::ReleaseAll()
{
    for (IGAQuery& q : slots) {
        SafeRelease(q.query);
        q.issued = 0;
    }
}

IGAQueryManager& eGetAdQueryManager()
{
    static IGAQueryManager manager;
    return manager;
}

// ---- the element list ----

void AdElementList::Add(const IGAAdElement& element)
{
    mElements.push_back(element);
    // The registration passes the address of the list's own copy, so it does not depend on how
    // long the caller's element lives.
    const IGAAdElement& e = mElements.back();
    Seam<IGAManager>::Get().RegisterAdElement(e.name.c_str(), e.key, &e, 0);
}

// Removes every registration before making any. In a single pass, an element sharing a name and
// key with an earlier one could remove the registration just made for that one.
void AdElementList::ReregisterAll()
{
    IGAManager& manager = Seam<IGAManager>::Get();
    for (const IGAAdElement& e : mElements)
        manager.UnregisterAdElement(e.name.c_str(), e.key);
    for (const IGAAdElement& e : mElements)
        manager.RegisterAdElement(e.name.c_str(), e.key, &e, 0);
}

// Unregisters and erases the owner's elements. Returns how many elements remain in the list, not
// how many were removed.
int AdElementList::RemoveOwner(const void* owner)
{
    IGAManager& manager = Seam<IGAManager>::Get();
    for (size_t i = 0; i < mElements.size();) {
        // The index stays put after an erase, because the next element has moved into that place.
        if (mElements[i].owner == owner) {
            manager.UnregisterAdElement(mElements[i].name.c_str(), mElements[i].key);
            mElements.erase(mElements.begin() + std::ptrdiff_t(i));
        } else {
            ++i;
        }
    }
    return int(mElements.size());
}

// Drops the owner's elements without any call to the manager, unlike RemoveOwner.
void AdElementList::ForgetOwner(const void* owner)
{
    mElements.erase(std::remove_if(mElements.begin(), mElements.end(),
                                   [owner](const IGAAdElement& e) { return e.owner == owner; }),
                    mElements.end());
}

AdElementList& eGetAdElementList()
{
    static AdElementList list;
    return list;
}

// ---- the measure ----

IGAMeasureSettings& eGetAdMeasureSettings()
{
    static IGAMeasureSettings settings;
    return settings;
}

// Takes a local point through the element's matrix, then the view projection, to pixels with y
// running down. At 1280 by 720, a point at 0.5, 0.5 after the divide lands at 960, 180. A w of
// zero is replaced by a tiny value to keep the divide finite.
bVector3 ProjectToScreen(const bMatrix4& viewProjection, const bVector3& point, const bMatrix4& matrix, float width,
                         float height)
{
    bVector4 p{point.x, point.y, point.z, 1.0f}, world, clip;
    eTransformVector4(&world, &matrix, &p);
    eTransformVector4(&clip, &viewProjection, &world);
    const float w = clip.w != 0.0f ? clip.w : 1e-7f;
    const float x = clip.x / w, y = clip.y / w, z = clip.z / w;
    return bVector3{width * (x + 1.0f) / 2.0f, height * (1.0f - y) / 2.0f, z};
}

namespace {

bVector3 Normalised(const bVector3& v)
{
    return bUnitOrZero(v);
}

bVector3 RotateZ(const bVector3& v, uint16_t theta)
{
    bMatrix4 identity, r;
    bIdentityMatrix(&identity);
    eRotateMatrixZ(&r, &identity, theta);
    bVector3 out;
    bRotateVector(&v, &r, &out);
    return out;
}

} // namespace

// Starts from a default result, which is what the caller gets when there is no view or the box
// lies outside it. A view in the settings takes precedence over view 1.
void IGAMeasureVisibility(IGAVisibilityResult* result, const IGAAdElement& element)
{
    *result = IGAVisibilityResult{};
    const IGAMeasureSettings& settings = eGetAdMeasureSettings();
    const eView* view = settings.view != nullptr ? settings.view : eGetView(1);
    if (view == nullptr)
        return;
    const bVector3 a{element.boxMin.x, element.boxMin.y, element.boxMin.z};
    const bVector3 b{element.boxMax.x, element.boxMax.y, element.boxMax.z};
    const bVector3 centre = (a + b) * 0.5f;
    // Absolute values keep the extents positive even if the box's corners are swapped on an axis.
    const bVector3 half{std::fabs(b.x - a.x) * 0.5f, std::fabs(b.y - a.y) * 0.5f, std::fabs(b.z - a.z) * 0.5f};
    if (view->BoxVisible(centre, half, &element.world) == EVISIBLE_OUTSIDE)
        return;

    // 2. Facing: the normal against the direction to view 1's camera.
    const bVector4& camera = view->Matrices().inverseView.v3;
    const bVector3 position{element.world.v3.x, element.world.v3.y, element.world.v3.z};
    const bVector3 toCamera = Normalised(bVector3{camera.x, camera.y, camera.z} - position);
    // Used as stored, without the element's matrix, though toCamera is in world space. With a unit
    // normal, facing is 1 head-on, 0 edge-on and negative from behind.
    const bVector3 normal{element.normal.x, element.normal.y, element.normal.z};
    result->facing = bDot(normal, toCamera);

    // 3. The quad's corners, turned about the vertical through the box centre so that the
    // reference axis lies in the quad.
    const bVector3 u = Normalised(bVector3{0.0f, 0.0f, a.z - b.z});
    const bVector3 v = Normalised(bVector3{b.x - a.x, b.y - a.y, 0.0f});
    bVector3 cross;
    bCross(&cross, &u, &v);
    const bVector3 w = Normalised(cross);
    const bVector3 reference{element.reference.x, element.reference.y, element.reference.z};
    // A reference along w has a dot of 1 and leaves the quad unturned; one at right angles to w
    // has a dot of 0 and gives a quarter turn.
    const uint16_t theta = uint16_t(0x4000 - bASin(bDot(reference, w)));
    const bVector3 m{(a.x + b.x) / 2.0f, (a.y + b.y) / 2.0f, a.z};
    // Quads of any size turn about their centre (tiny ones stay in place).
    const bVector3 a2 = RotateZ(a - m, theta) + m;
    const bVector3 b2 = RotateZ(b - m, theta) + m;
    // Listed around the perimeter, as the polygon area needs; a crossing order would make the two
    // halves cancel.
    const bVector3 corners[4] = {a2, bVector3{b2.x, b2.y, a2.z}, b2, bVector3{a2.x, a2.y, b2.z}};

    // 4., 5. Screen size, clamped corners and the share of the quad on screen.
    const float width = settings.screenWidth, height = settings.screenHeight;
    bVector2 projected[4], clamped[4];
    for (int i = 0; i < 4; ++i) {
        const bVector3 p = ProjectToScreen(view->Matrices().viewProjection, corners[i], element.world, width, height);
        projected[i] = {p.x, p.y};
        // Clamping cuts off what lies beyond the screen: a quad from x -50 to 150 becomes 0 to
        // 150, and if its height fits, its share is 75 percent.
        clamped[i] = {std::clamp(p.x, 0.0f, width), std::clamp(p.y, 0.0f, height)};
    }
    const float clampedArea = bPolygonArea2D(clamped, 4);
    const float fullArea = bPolygonArea2D(projected, 4);
    // A quad with no projected area gets a share of 0 and so counts as out of view.
    const float share = fullArea != 0.0f ? clampedArea / fullArea * 100.0f : 0.0f;

    // 6. In view.
    const bool paused = settings.isPaused ? settings.isPaused() : DefaultPaused();
    result->inView = share >= 50.0f && result->facing > 0.0f && !paused ? 1 : 0;

    // 7. Size.
    if (settings.occlusionQueries) {
        // The count shrinks as the quad turns away, so dividing by facing estimates its head-on
        // size: 300 pixels at a facing of 0.5 give 600.
        float size = float(uint32_t(eGetAdQueryManager().FindResult(element.key)));
        if (result->facing > 0.0f)
            size = size / result->facing;
        result->size = int32_t(size);
    } else {
        // Without queries the size is the clamped screen area, which takes no account of what
        // stands in front and is not corrected for facing.
        result->size = result->facing > 0.0f ? int32_t(std::fabs(clampedArea)) : 0;
    }
    // 8.
    if (result->size == 0)
        result->inView = 0;
}

// ---- ad images ----

uint32_t AdImageLevelBytes(uint32_t width, uint32_t height)
{
    // Half a byte per texel with a floor of 8 bytes: 64 by 64 takes 2048, 2 by 2 takes 8. The
    // 64-bit product cannot overflow.
    const uint64_t texels = uint64_t(width) * height;
    return texels < 16 ? 8u : uint32_t(texels / 2);
}

// Checks the header and every level's extent against the received size. The caller's image is
// written only on success, and its levels hold offsets into data, so the bytes must outlive their
// use.
bool ParseAdImage(const uint8_t* data, size_t size, AdImage* image, std::string* error)
{
    auto fail = [&](const char* what) {
        if (error)
            *error = what;
        return false;
    };
    if (data == nullptr || size < 128)
        return fail("the image is shorter than its header");
    if (ReadU32(data) != 0x20534444u)
        return fail("the image does not start with \"DDS \"");
    if (ReadU32(data + 4) != 124)
        return fail("the surface description is not 124 bytes");
    const uint32_t height = ReadU32(data + 12), width = ReadU32(data + 16);
    uint32_t levels = ReadU32(data + 28);
    const uint32_t pixelFlags = ReadU32(data + 80), fourCC = ReadU32(data + 84);
    if ((pixelFlags & 0x4u) == 0 || fourCC != 0x31545844u) // "DXT1"
        return fail("the image is not DXT1");
    if (width == 0 || height == 0 || width > 4096 || height > 4096)
        return fail("the image size is out of range");
    if (levels == 0)
        levels = 1;
    // Thirteen levels take the largest accepted side, 4096, down to 1.
    if (levels > 13)
        return fail("the image has more mip levels than its size allows");
    AdImage out;
    out.width = width;
    out.height = height;
    out.levels = levels;
    size_t offset = 128;
    uint32_t w = width, h = height;
    for (uint32_t i = 0; i < levels; ++i) {
        const size_t bytes = AdImageLevelBytes(w, h);
        // The subtraction cannot wrap: size is at least 128, and offset grows only by amounts that
        // passed this test. A 256 by 256 image has its first level at 128 and, 32768 bytes later,
        // its second at 32896.
        if (bytes > size - offset)
            return fail("the image's levels need more bytes than were received");
        out.level.push_back({w, h, offset, bytes});
        offset += bytes;
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
    }
    *image = std::move(out);
    return true;
}

bool UploadAdImage(const uint8_t* data, size_t size, IDirect3DTexture9* texture)
{
    // Nothing to upload counts as success and leaves both image counters alone.
    if (data == nullptr || texture == nullptr)
        return true;
    AdImage image;
    std::string error;
    if (!ParseAdImage(data, size, &image, &error)) {
        ++gStats.imagesRefused;
        AdMessage(("a downloaded ad image is refused: " + error).c_str());
        return false;
    }
    const DWORD levels = texture->GetLevelCount();
    for (DWORD level = 0; level < levels; ++level) {
        D3DSURFACE_DESC desc;
        if (FAILED(texture->GetLevelDesc(level, &desc)))
            continue;
        // Levels are paired by size, not index, so a 512 image can fill a 256 texture from its
        // second level on. A device level without a counterpart keeps its content.
        const AdImageLevel* match = nullptr;
        for (const AdImageLevel& l : image.level)
            if (l.width == desc.Width && l.height == desc.Height) {
                match = &l;
                break;
            }
        D3DLOCKED_RECT locked;
        if (FAILED(texture->LockRect(level, &locked, nullptr, 0)))
            continue;
        // Never more than the device level holds.
        const size_t room = desc.Format == D3DFMT_DXT1
                                ? size_t(std::max(1u, (desc.Width + 3) / 4)) * std::max(1u, (desc.Height + 3) / 4) * 8
                                : size_t(std::max(locked.Pitch, 0)) * desc.Height;
        if (match && locked.pBits)
            std::memcpy(locked.pBits, data + match->offset, std::min(match->size, room));
        texture->UnlockRect(level);
    }
    ++gStats.imagesUploaded;
    return true;
}

// Null when the texture is unknown or not on the device. UploadAdImage then does nothing and
// reports success, while CopyAdTexture reports failure.
IDirect3DTexture9* AdElementTexture(const IGAAdElement& element)
{
    const eTextureInfo* info = eFindTextureInfo(element.textureHash);
    return info != nullptr && info->node != nullptr ? info->node->texture : nullptr;
}

bool UploadAdImage(const uint8_t* data, size_t size, const IGAAdElement& element)
{
    return UploadAdImage(data, size, AdElementTexture(element));
}

bool CopyAdTexture(const IGAAdElement& source, const IGAAdElement& target)
{
    // Equal hashes name the same texture, so there is nothing to copy; a hash of 0 does not count
    // as a match.
    if (&source == &target || (source.textureHash != 0 && source.textureHash == target.textureHash))
        return true;
    return CopyAdTexture(AdElementTexture(source), AdElementTexture(target));
}

bool CopyAdTexture(IDirect3DTexture9* source, IDirect3DTexture9* target)
{
    // Returning here also avoids locking the same level twice.
    if (source != nullptr && source == target)
        return true;
    if (source == nullptr || target == nullptr || source->GetLevelCount() != target->GetLevelCount())
        return false;
    // Levels are checked and copied one at a time, so a failure part way leaves the earlier levels
    // already replaced in the target.
    for (DWORD level = 0; level < source->GetLevelCount(); ++level) {
        D3DSURFACE_DESC s, t;
        if (FAILED(source->GetLevelDesc(level, &s)) || FAILED(target->GetLevelDesc(level, &t)))
            return false;
        // Both levels must hold the copied bytes.
        if (s.Width != t.Width || s.Height != t.Height || s.Format != t.Format)
            return false;
        D3DLOCKED_RECT a, b;
        if (FAILED(source->LockRect(level, &a, nullptr, 0)))
            return false;
        if (FAILED(target->LockRect(level, &b, nullptr, 0))) {
            // The source level is already locked here and must be released before leaving.
            source->UnlockRect(level);
            return false;
        }
        std::memcpy(b.pBits, a.pBits, AdImageLevelBytes(s.Width, s.Height));
        target->UnlockRect(level);
        source->UnlockRect(level);
    }
    return true;
}
