/*
 * Collects the car-space points where effects may sit, one list per kind. Build fills the lists
 * once, the low kinds from the reference points and the others by matching marker keys on the
 * models. MarkerKeysOf decides which keys belong to a kind, and Of is the bounds-checked way to
 * read the result.
 */
#include "game/render/cars/CarEffectPositions.h"

#include "game/core/string/bStringHash.h"
#include "game/render/device/assets/eMarker.h"
#include "game/render/device/assets/eModel.h"

#include <algorithm>

namespace {

// The kinds whose positions are one marker key each.
struct SingleKeyKind {
    int kind;
    uint32_t key;
};
constexpr SingleKeyKind kSingleKeyKinds[] = {
    {9, 0x66E91B12u},  {13, 0x3A1F611Au}, {14, 0xF42535C3u}, {15, 0xED6C14E4u}, {16, 0x793AB5B6u},
    {17, 0x9B5D78F7u}, {19, 0x8DEADF46u}, {20, 0x4BB58F99u}, {27, 0x494ED280u},
};

// Kind 10: three runs of six consecutive keys.
constexpr uint32_t kKind10Runs[3] = {0x1FA0E95Au, 0x21F601A7u, 0xC52BEA7Du};

// Every walk over a model's markers is bounded by the marker count a solid can hold.
constexpr int kMarkerWalkLimit = 4096;

} // namespace

const std::vector<bVector3>& CarEffectPositions::Of(int k) const
{
    // One shared empty list, so the returned reference stays valid for a bad kind too.
    static const std::vector<bVector3> kNone;
    return k >= 0 && k < kKinds ? kind[k] : kNone;
}

int CarEffectPositions::MarkerPositionCount() const
{
    int n = 0;
    // Starts at 9 because kinds 0 to 8 are computed and take nothing from the marker limit.
    for (int k = 9; k < kKinds; ++k)
        n += int(kind[k].size());
    return n;
}

// Writes only as many keys as it returns; the rest of the array stays unset and must not be read.
int CarEffectPositionTable::MarkerKeysOf(int kind, uint32_t keys[18])
{
    for (const SingleKeyKind& s : kSingleKeyKinds)
        if (s.kind == kind) {
            keys[0] = s.key;
            return 1;
        }
    if (kind == 10) {
        int n = 0;
        // The first run covers 0x1FA0E95A to 0x1FA0E95F; three such runs fill the 18 entries
        // exactly.
        for (uint32_t first : kKind10Runs)
            for (uint32_t i = 0; i < 6; ++i)
                keys[n++] = first + i;
        return n;
    }
    if (kind == 22 || kind == 23) {
        keys[0] = bStringHash(kind == 22 ? "BRAKELIGHT_LEFT" : "BRAKELIGHT_RIGHT");
        return 1;
    }
    return 0;
}

void CarEffectPositionTable::Build(const eModel* const* models, int count, const bVector3* points,
                                   CarEffectPositions* out)
{
    if (out->built)
        return;
    // Set before any searching, so a build that finds nothing, lacks points or stops at the limit
    // is final as well.
    out->built = true;
    if (points != nullptr) {
        auto mid = [&](int a, int b) { return (points[a] + points[b]) * 0.5f; };
        out->kind[0].push_back(bVector3{0.0f, 0.0f, 0.0f});
        out->kind[1].push_back(mid(0, 1));
        out->kind[2].push_back(mid(2, 3));
        out->kind[3].push_back(mid(0, 3));
        out->kind[4].push_back(mid(2, 1));
        for (int i = 0; i < 4; ++i)
            out->kind[5 + i].push_back(points[i]);
    }
    // Counts across all kinds and models, not per list.
    int kept = 0;
    for (int k = 0; k < CarEffectPositions::kKinds; ++k) {
        uint32_t keys[18];
        const int n = MarkerKeysOf(k, keys);
        if (n == 0)
            continue;
        for (int slot = 0; slot < count; ++slot) {
            const eModel* model = models[slot];
            if (model == nullptr)
                continue;
            eMarker* marker = model->NextMarker(nullptr);
            for (int guard = 0; marker != nullptr && guard < kMarkerWalkLimit;
                 ++guard, marker = model->NextMarker(marker)) {
                if (std::find(keys, keys + n, marker->key) == keys + n)
                    continue;
                // Leaves the whole build, not just this kind. Kinds are filled in rising order, so
                // if kinds 9 and 10 used up all 256 places, kind 13 and those after it would stay
                // empty.
                if (kept >= CarEffectPositions::kMaxMarkerPositions)
                    return;
                // Elements 12 to 14 are the translation of the marker's frame.
                out->kind[k].push_back(bVector3{marker->frame[12], marker->frame[13], marker->frame[14]});
                ++kept;
            }
        }
    }
}
