/*
 * Binds a car's attached parts to markers in its models and turns those bindings into draw
 * matrices. Find fills the set once, and the other methods only read it, so an attachment counts
 * only while its present flag is set. Slot queries go through ForSlot to one attachment, then
 * PlaceAtMarker lets a loaded damage model override the stored marker before the car matrix is
 * applied.
 */
#include "game/render/cars/CarAttachments.h"

#include "game/core/string/bStringHash.h"
#include "game/render/device/assets/eMarker.h"
#include "game/render/device/assets/eModel.h"

#include <cstring>

namespace {

// A model's marker list is walked at most this far (a corrupt chain stays bounded).
constexpr int kMarkerWalkLimit = 4096;

// The index stored is the one from the wanted table, not anything read from the marker; it later
// selects among damage-model markers that share a slot letter.
void TakeMarker(const eMarker& marker, int index, CarAttachment* out)
{
    out->key = marker.key;
    out->index = index;
    std::memcpy(&out->matrix, marker.frame, sizeof out->matrix);
    out->present = true;
}

} // namespace

void CarAttachmentSet::Find(const eModel* const* models, int count, bool secondSpoiler)
{
    *this = CarAttachmentSet{};
    // Set after the reset above, which would otherwise clear it.
    useSecondSpoiler = secondSpoiler;
    struct Wanted {
        uint32_t key;
        int index;
        CarAttachment* into;
    } wanted[10] = {
        {bStringHash(CarAttachmentKeys::kExhaustTips[0]), 0, &exhaust[0]},
        {bStringHash(CarAttachmentKeys::kExhaustTips[1]), 1, &exhaust[1]},
        {bStringHash(CarAttachmentKeys::kExhaustTips[2]), 2, &exhaust[2]},
        {bStringHash(CarAttachmentKeys::kPlates[0]), 0, &plate[0]},
        {bStringHash(CarAttachmentKeys::kPlates[1]), 1, &plate[1]},
        {bStringHash(CarAttachmentKeys::kRoofScoop), 0, &roofScoop},
        {bStringHash(CarAttachmentKeys::kSpoilers[0]), 0, &spoiler[0]},
        {bStringHash(CarAttachmentKeys::kSpoilers[1]), 1, &spoiler[1]},
        {bStringHash(CarAttachmentKeys::kSeats[0]), 0, &seat[0]},
        {bStringHash(CarAttachmentKeys::kSeats[1]), 1, &seat[1]},
    };
    // A null models array ends the loop at once and leaves every attachment absent.
    for (int m = 0; m < count && models != nullptr; ++m) {
        const eModel* model = models[m];
        if (model == nullptr)
            continue;
        // Passing null asks for the first marker; passing the current one then steps along the
        // list. An attachment already present is not overwritten, so earlier models win over later
        // ones.
        eMarker* marker = model->NextMarker(nullptr);
        for (int guard = 0; marker != nullptr && guard < kMarkerWalkLimit; ++guard, marker = model->NextMarker(marker))
            for (Wanted& w : wanted)
                if (!w.into->present && marker->key == w.key)
                    TakeMarker(*marker, w.index, w.into);
    }
}

int CarAttachmentSet::BoundExhaustTips() const
{
    int n = 0;
    for (const CarAttachment& a : exhaust)
        n += a.present ? 1 : 0;
    return n;
}

int CarAttachmentSet::BoundPlates() const { return (plate[0].present ? 1 : 0) + (plate[1].present ? 1 : 0); }

const CarAttachment* CarAttachmentSet::SpoilerMount() const
{
    // There is no fallback between the two mounts: if the second is asked for and only the first
    // was found, the result is null.
    const CarAttachment& mount = spoiler[useSecondSpoiler ? 1 : 0];
    return mount.present ? &mount : nullptr;
}

const CarAttachment* CarAttachmentSet::ForSlot(int slot) const
{
    // Array order decides: with only the left and right exhaust tips found, entry 0 is skipped and
    // the left tip places the part.
    auto firstOf = [](const CarAttachment* list, int n) -> const CarAttachment* {
        for (int i = 0; i < n; ++i)
            if (list[i].present)
                return &list[i];
        return nullptr;
    };
    switch (slot) {
    case kExhaustSlot: return firstOf(exhaust, 3);
    case kPlateSlot: return firstOf(plate, 2);
    case kRoofScoopSlot: return roofScoop.present ? &roofScoop : nullptr;
    case kSpoilerSlot: return SpoilerMount();
    default: return nullptr;
    }
}

uint32_t CarAttachmentSet::DamageLetter(int slot)
{
    // The slot numbers are already character codes, so 68 is returned unchanged as 'D'; 0 marks a
    // slot with no damage marker.
    switch (slot) {
    case kExhaustSlot:
    case kPlateSlot:
    case kRoofScoopSlot:
    case kSpoilerSlot: return uint32_t(slot);
    default: return 0;
    }
}

namespace {

// part offset x (marker x car matrix), the marker the damage model's while it has one.
void PlaceAtMarker(const CarDamageMarkers* damage, uint32_t letter, const CarAttachment& attachment,
                   const bMatrix4& partOffset, const bMatrix4& car, bMatrix4* out)
{
    // The stored matrix is the starting value, and it stands if the damage model lacks this letter
    // and index.
    bMatrix4 marker = attachment.matrix;
    if (damage != nullptr) {
        bMatrix4 moved;
        if (damage->Find(letter, attachment.index, &moved))
            marker = moved;
    }
    bMatrix4 placed;
    // Order matters: the part offset is applied in the marker's frame, the marker in the car's,
    // and the car matrix last.
    bMulMatrix4(&marker, &car, &placed);
    bMulMatrix4(&partOffset, &placed, out);
}

} // namespace

void CarAttachmentSet::AttachedPartMatrix(const CarDamageMarkers* damage, const bMatrix4& partOffset, int slot,
                                          const bMatrix4& car, bMatrix4* out) const
{
    const CarAttachment* attachment = ForSlot(slot);
    // No attachment also means no damage lookup, so this part ignores the deformed body.
    if (attachment == nullptr) {
        bMulMatrix4(&partOffset, &car, out);
        return;
    }
    PlaceAtMarker(damage, DamageLetter(slot), *attachment, partOffset, car, out);
}

bool CarAttachmentSet::PlateMatrix(const CarDamageMarkers* damage, int index, const bMatrix4& car, bMatrix4* out) const
{
    // The range test comes first so that the array is not read out of bounds; on false, out is
    // left untouched.
    if (index < 0 || index > 1 || !plate[index].present)
        return false;
    // The rear plate carries index 1, so it looks up its own damage marker rather than the front
    // one's.
    PlaceAtMarker(damage, DamageLetter(kPlateSlot), plate[index], CarPlateStand(), car, out);
    return true;
}

const bMatrix4& CarPlateStand()
{
    // Rows: the images of the x, y and z axes (x to -z, z to +x).
    static const bMatrix4 stand{
        {0.0f, 0.0f, -1.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}};
    return stand;
}

bool ExhaustReplacedByTips(bool tipsModelPresent, bool exhaustDrawnAtTips) { return tipsModelPresent && exhaustDrawnAtTips; }
