/*
 * Turns the editor's input and a list of vinyl parts into what its screens show. Names from a
 * movie become indexes, and a view, mode and direction then pick the transform component and sign
 * to apply. A window over the shown thumbnail keys remembers what it loaded and turns scrolling
 * into requests and releases through the replaceable IThumbnailPacks seam. Build prepares the
 * vinyls of a part list, drops those outside the group range and sorts the rest into groups; its
 * result holds plain pointers into that list, so it must not outlive the parts.
 */
#include "game/frontend/garage/VinylScreens.h"

#include "game/core/string/bStringHash.h"
#include "game/frontend/framework/FELocalizer.h"
#include "game/frontend/garage/VinylSelectablePart.h"
#include "game/render/device/assets/ePackManager.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace VinylSteps {
namespace {

// Component in bits 0..3 and sign in bits 4..7, both signed 4-bit values.
constexpr uint32_t E(int component, int sign) { return uint32_t(component & 0xF) | (uint32_t(sign & 0xF) << 4); }

// The last two indexes follow the name order in ModeIndex and DirectionIndex, so reordering either
// side changes what the entries mean. For example, view 3, move, right gives component 0 with sign
// +1, a step along x, while the same input in view 4 gives sign -1.
constexpr uint32_t kTable[kViews][kModes][kDirections] = {
    {{E(0, 1), E(0, -1), E(1, -1), E(1, 1)}, {E(5, 1), E(5, -1), E(6, -1), E(6, 1)},
     {E(2, -1), E(2, 1), E(2, -1), E(2, 1)}, {E(4, -1), E(4, 1), E(3, 1), E(3, -1)}},
    {{E(0, -1), E(0, 1), E(1, 1), E(1, -1)}, {E(5, 1), E(5, -1), E(6, -1), E(6, 1)},
     {E(2, -1), E(2, 1), E(2, -1), E(2, 1)}, {E(4, -1), E(4, 1), E(3, 1), E(3, -1)}},
    {}, // the view rule never gives view 2
    {{E(1, -1), E(1, 1), E(0, -1), E(0, 1)}, {E(6, 1), E(6, -1), E(5, -1), E(5, 1)},
     {E(2, -1), E(2, 1), E(2, -1), E(2, 1)}, {E(3, 1), E(3, -1), E(4, -1), E(4, 1)}},
    {{E(1, 1), E(1, -1), E(0, 1), E(0, -1)}, {E(6, 1), E(6, -1), E(5, -1), E(5, 1)},
     {E(2, -1), E(2, 1), E(2, -1), E(2, 1)}, {E(3, 1), E(3, -1), E(4, -1), E(4, 1)}},
};

// Reads just the low four bits, so Lookup can pass the word without masking it: 0xF gives 15 - 16
// = -1 and 0x5 gives 5.
int Signed4(uint32_t v) { return (v & 0x8) != 0 ? int(v & 0xF) - 16 : int(v & 0xF); }

int IndexOf(const char* name, const char* const (&names)[4])
{
    // The null test sits in the loop condition, so a null name falls through to the same 0 as an
    // unknown one.
    for (int i = 0; name != nullptr && i < 4; ++i)
        if (std::strcmp(name, names[i]) == 0)
            return i;
    return 0;
}

} // namespace

int ViewOfAngle(float degrees)
{
    // Each limit belongs to the band above it, so exactly 75 gives view 3. View 1 spans the zero
    // angle: 20 and 340 both land in it, which is why it is returned at both ends.
    if (degrees < 75.0f)
        return 1;
    if (degrees < 155.0f)
        return 3;
    if (degrees < 255.0f)
        return 0;
    if (degrees < 335.0f)
        return 4;
    return 1;
}

Step Lookup(int view, int mode, int direction)
{
    // It is the zero sign that makes this harmless, because component 0 is a real one (x).
    if (view < 0 || view >= kViews || mode < 0 || mode >= kModes || direction < 0 || direction >= kDirections)
        return {};
    // E(1, -1) is stored as 0xF1: the low nibble gives component 1, and the shifted word 0xF gives
    // sign -1.
    const uint32_t word = kTable[view][mode][direction];
    return {Signed4(word), Signed4(word >> 4)};
}

int ModeIndex(const char* name)
{
    static const char* const kNames[4] = {"move", "scale", "rotate", "skew"};
    return IndexOf(name, kNames);
}

int DirectionIndex(const char* name)
{
    static const char* const kNames[4] = {"up", "down", "left", "right"};
    return IndexOf(name, kNames);
}

} // namespace VinylSteps

// ---- thumbnails ----

void IThumbnailPacks::Request(const std::vector<uint32_t>& keys)
{
    // Callers pass empty lists freely, for instance when a window at the end of the keys gains
    // nothing; those do not reach the texture manager.
    if (!keys.empty())
        eTexturePackManager().RequestResources(keys.data(), static_cast<int>(keys.size()), nullptr, nullptr, 0, 0, 0);
}

void IThumbnailPacks::Release(const std::vector<uint32_t>& keys)
{
    if (!keys.empty())
        eTexturePackManager().ReleaseResources(keys.data(), static_cast<int>(keys.size()));
}

void IThumbnailPacks::LoadPack(const char* fileName) { eTexturePackManager().LoadPack(fileName, nullptr, nullptr, 0, 0); }

void IThumbnailPacks::UnloadPack(const char* fileName) { eTexturePackManager().UnloadPack(fileName); }

// Carries on from the finished hash of the name, so the name's text is not needed here.
uint32_t VinylThumbnailKey(uint32_t partNameHash) { return bStringHashContinue("-SMALL", partNameHash); }

void VinylThumbWindow::SetShownKeys(std::vector<uint32_t> keys)
{
    // Must come before the new keys are stored: it sets mStart back to -1, so the next LoadThumbs
    // does not work out an old window from the new list.
    Reset();
    mShown = std::move(keys);
}

void VinylThumbWindow::Reset()
{
    if (!mLoaded.empty())
        Seam<IThumbnailPacks>::Get().Release(mLoaded);
    mLoaded.clear();
    mStart = -1;
}

VinylThumbWindow::Range VinylThumbWindow::Window(int first) const
{
    const int size = static_cast<int>(mShown.size());
    // The start is limited first and then serves as the lower limit of the end, so the range
    // cannot be reversed. With 20 keys, first 0 gives [0, 14), first 10 gives [8, 20) and first 50
    // gives the empty [20, 20).
    const int begin = std::clamp(first - kBefore, 0, size);
    const int end = std::clamp(first + kAfter, begin, size);
    return {begin, end};
}

std::vector<uint32_t> VinylThumbWindow::Keys(int begin, int end) const
{
    std::vector<uint32_t> keys;
    for (int i = std::max(begin, 0); i < end && i < static_cast<int>(mShown.size()); ++i)
        keys.push_back(mShown[static_cast<size_t>(i)]);
    return keys;
}

void VinylThumbWindow::LoadThumbs(int first)
{
    if (first == mStart)
        return;
    IThumbnailPacks& packs = Seam<IThumbnailPacks>::Get();
    const Range now = Window(first);
    if (mStart == -1) {
        mLoaded = Keys(now.begin, now.end);
        packs.Request(mLoaded);
        mStart = first;
        return;
    }
    // The old range is recomputed from mStart, which is right only while mShown is the list it was
    // loaded from.
    const Range old = Window(mStart);
    const bool overlap = now.begin < old.end && old.begin < now.end;
    // With 100 keys, going from first 10 to 12 moves [8, 24) to [10, 26): keys 8 and 9 are
    // released, 24 and 25 requested. A jump to 40 gives [38, 54), which shares nothing, so the
    // whole set is exchanged.
    if (overlap) {
        // What leaves the window goes, what enters it comes; the rest stays loaded.
        if (now.begin > old.begin)
            packs.Release(Keys(old.begin, now.begin));
        if (now.end < old.end)
            packs.Release(Keys(now.end, old.end));
        if (now.begin < old.begin)
            packs.Request(Keys(now.begin, old.begin));
        if (now.end > old.end)
            packs.Request(Keys(old.end, now.end));
    } else {
        packs.Release(mLoaded);
        packs.Request(Keys(now.begin, now.end));
    }
    // The full new window is recorded, not just the change, because Reset releases exactly this
    // list.
    mLoaded = Keys(now.begin, now.end);
    mStart = first;
}

// ---- the catalogue ----

namespace VinylCatalogue {

namespace {

// An item's place, read once: the leading group first, then the name's first eight bytes packed
// first byte highest (zeros after its end), so two keys compare as strncmp compares those bytes;
// names that agree that far and run on are told apart by the rest (the same 256-byte bound),
// then by the internal names.
struct VinylSortKey {
    uint64_t prefix;
    bool later;     // not in the leading group
    bool longName;  // no end among the first eight bytes
    uint32_t index; // the item's place in the list
};

// "AB" becomes 0x4142000000000000. The unsigned cast keeps bytes above 127 from sign-extending
// over the rest of the key.
uint64_t NamePrefix(const char* name, bool* longName)
{
    uint64_t key = 0;
    int i = 0;
    for (; i < 8 && name[i] != 0; ++i)
        key |= uint64_t(static_cast<unsigned char>(name[i])) << (56 - 8 * i);
    *longName = i == 8;
    return key;
}

} // namespace

void Sort(std::vector<VinylSortItem>& items)
{
    // Small keys are sorted in place of the items, so many comparisons end on an integer and need
    // no string compare.
    std::vector<VinylSortKey> keys(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        VinylSortKey& k = keys[i];
        k.later = !items[i].first;
        k.prefix = NamePrefix(items[i].name, &k.longName);
        k.index = uint32_t(i);
    }
    std::stable_sort(keys.begin(), keys.end(), [&items](const VinylSortKey& a, const VinylSortKey& b) {
        if (a.later != b.later)
            return b.later;
        if (a.prefix != b.prefix)
            return a.prefix < b.prefix;
        const VinylSortItem& x = items[a.index];
        const VinylSortItem& y = items[b.index];
        // Equal prefixes mean that both names fill the eight bytes or neither does, so testing one
        // is enough and both pointers may be advanced by 8.
        if (a.longName) {
            const int byName = std::strncmp(x.name + 8, y.name + 8, 256 - 8);
            if (byName != 0)
                return byName < 0;
        }
        return std::strncmp(x.internal, y.internal, 256) < 0;
    });
    std::vector<VinylSortItem> sorted;
    sorted.reserve(items.size());
    for (const VinylSortKey& k : keys)
        sorted.push_back(items[k.index]);
    items.swap(sorted);
}

void Build(SelectablePartList& vinyls, Catalogue* out)
{
    // Cleared first, as pointers from an earlier build may belong to a list that has since been
    // freed.
    for (auto& group : out->groups)
        group.clear();
    out->order.clear();
    std::vector<VinylSortItem> items[kGroups];
    ISelectablePart* p = vinyls.First();
    while (p != nullptr) {
        // Read before the part can be deleted below.
        ISelectablePart* next = p->next;
        auto* vinyl = static_cast<VinylSelectablePart*>(p);
        const int category = vinyl->GetCategory();
        if (category < 0 || category >= kGroups) {
            vinyls.Remove(p);
            delete p;
            p = next;
            continue;
        }
        // Mirroring, placement and unset colours get their defaults here, before the vinyl is
        // shown.
        vinyl->SetMirror(vinyl->HasMirrorAttribute() ? 1 : 0);
        if (vinyl->IsNotFullBody())
            vinyl->ApplyDefaultPlacement(0);
        for (int a = 0; a < VinylSelectablePart::kAreas; ++a) {
            float h = 0, s = 0, v = 0;
            // Hue 255 marks an unset colour, so colours already chosen are kept. Stored hues run
            // from 0 to 69 and cannot collide with the mark: cyan has hue 0.5, and 0.5 x 69 = 34.5
            // is stored as 34.
            if (vinyl->GetColour(a).hue == 255 && vinyl->GetDefaultColourHSV(a, &h, &s, &v))
                vinyl->SetColour(a, {static_cast<uint8_t>(s * 255.0f), static_cast<uint8_t>(v * 255.0f),
                                     static_cast<uint8_t>(h * 69.0f)});
        }
        int group = category;
        VinylGroupRecord record;
        // The record can move a vinyl to another group. The target is checked because it indexes
        // the items array.
        if (VinylSelectablePart::GetVinylGroupRecord(category, &record) && record.shownInOtherGroup != 0 &&
            record.otherGroup < kGroups)
            group = record.otherGroup;
        const CarPart* part = vinyl->GetCarPart();
        const char* internal = part != nullptr ? part->GetNameString() : nullptr;
        items[group].push_back({vinyl, vinyl->GetGroupNameHash() == kLeadingGroupName,
                                FELocalizer::GetString(vinyl->GetVinylNameHash()), internal != nullptr ? internal : ""});
        p = next;
    }
    std::vector<std::pair<uint8_t, int>> shown;
    for (int g = 0; g < kGroups; ++g) {
        Sort(items[g]);
        for (const VinylSortItem& item : items[g])
            out->groups[g].push_back(item.part);
        VinylGroupRecord record;
        // A group without a record keeps its vinyls in groups but does not appear in order.
        if (!items[g].empty() && VinylSelectablePart::GetVinylGroupRecord(g, &record))
            shown.emplace_back(record.displayOrder, g);
    }
    // Groups with equal display order stay in ascending group number.
    std::stable_sort(shown.begin(), shown.end(),
                     [](const std::pair<uint8_t, int>& a, const std::pair<uint8_t, int>& b) { return a.first < b.first; });
    for (const auto& s : shown)
        out->order.push_back(s.second);
}

} // namespace VinylCatalogue
