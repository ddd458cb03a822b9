// The morph links of the radazevidi zone models: the link index a zone set builds from the 40 zone
// models once, and the copy of a changed weight to every morph linked to it.
#include "game/render/cars/Radazevidi.h"

#include <algorithm>
#include <unordered_map>

namespace {

// Holds borrowed pointers: a model must stay alive until its entry is replaced or the table is
// cleared.
std::array<const RadazevidiZoneModel*, kNumRadazevidiZones> gZoneModels{};

constexpr int kFirstMorphNumber = 1;
constexpr int kLastMorphNumber = kRadazevidiZoneValues;

// Tests each end on its own, not their order; a range such as 5..3 passes, and the loops in
// AppendZoneLinks add no entries for it.
bool MorphRangeOk(int16_t first, int16_t last)
{
    return first >= kFirstMorphNumber && first <= kLastMorphNumber && last >= kFirstMorphNumber &&
           last <= kLastMorphNumber;
}

} // namespace

void SetRadazevidiZoneModel(int zone, const RadazevidiZoneModel* model)
{
    if (zone >= 0 && zone < kNumRadazevidiZones)
        gZoneModels[size_t(zone)] = model;
}

const RadazevidiZoneModel* GetRadazevidiZoneModel(int zone)
{
    return zone >= 0 && zone < kNumRadazevidiZones ? gZoneModels[size_t(zone)] : nullptr;
}

void ClearRadazevidiZoneModels() { gZoneModels.fill(nullptr); }

void RadazevidiZoneSet::AppendZoneLinks(const RadazevidiZoneModel& zoneModel, int32_t& groupCounter)
{
    // Ranges from model data outside the eleven morphs are refused whole.
    std::vector<const RadazevidiMorphLinkRecord*> records;
    for (const RadazevidiMorphLinkRecord* r : zoneModel.Links)
        if (r != nullptr && MorphRangeOk(r->FirstMorph, r->LastMorph) &&
            MorphRangeOk(r->LinkedFirstMorph, r->LinkedLastMorph))
            records.push_back(r);
    // Sorting puts records with the same own range next to each other, which lets the loop below
    // gather them into one group by looking at the previous record only. The stable sort keeps
    // model order among equals.
    std::stable_sort(records.begin(), records.end(), [](const auto* a, const auto* b) {
        return a->FirstMorph != b->FirstMorph ? a->FirstMorph < b->FirstMorph : a->LastMorph < b->LastMorph;
    });
    // Entries hold the model key in the zone field until the index is resolved.
    const auto key = [](uint32_t k) { return int32_t(k); };
    const RadazevidiMorphLinkRecord* previous = nullptr;
    for (const RadazevidiMorphLinkRecord* r : records) {
        // The own range is written once per group. Two records for 2..3, linked to 4..5 of one
        // model and 1..1 of another, give one group with own morphs 1 and 2, then 3 and 4, then 0.
        if (previous == nullptr || previous->FirstMorph != r->FirstMorph || previous->LastMorph != r->LastMorph) {
            ++groupCounter;
            for (int n = r->FirstMorph; n <= r->LastMorph; ++n)
                links.push_back({key(zoneModel.ModelKey), n - 1, groupCounter});
        }
        for (int n = r->LinkedFirstMorph; n <= r->LinkedLastMorph; ++n)
            links.push_back({key(r->LinkedModelKey), n - 1, groupCounter});
        previous = r;
    }
}

void RadazevidiZoneSet::BuildLinkIndex()
{
    if (linkIndexBuilt != 0)
        return;
    // Starts at -1 because the counter is raised before use, which makes the first group 0.
    int32_t group = -1;
    std::unordered_map<uint32_t, int32_t> zoneOfModel;
    links.clear();
    for (int i = 0; i < kNumRadazevidiZones; ++i) {
        const RadazevidiZoneModel* model = gZoneModels[size_t(i)];
        if (model == nullptr)
            continue;
        AppendZoneLinks(*model, group);
        zoneOfModel[model->ModelKey] = i;
    }
    // Resolved only after all zones are entered, since a record may name the model of a later
    // zone. If two zones share a model key, the later zone is the one found.
    for (MorphLink& e : links) {
        auto it = zoneOfModel.find(uint32_t(e.Zone));
        e.Zone = it != zoneOfModel.end() ? it->second : MorphLink::kMorphLinkNoZone;
    }
    // Set even when the model table was empty, so the models must be in place before the first
    // propagation; Clear allows another build.
    linkIndexBuilt = 1;
}

void RadazevidiZoneSet::PropagateLinkedWeight(int zone, int morph)
{
    BuildLinkIndex();
    if (zone < 0 || zone >= kNumRadazevidiZones || morph < 0 || morph >= kRadazevidiZoneValues)
        return;
    // Only the first group holding the morph is followed; later groups containing the same morph
    // are not touched.
    auto found = std::find_if(links.begin(), links.end(),
                              [&](const MorphLink& e) { return e.Zone == zone && e.Morph == morph; });
    if (found == links.end())
        return;
    const float x = zones[size_t(zone)].value[morph];
    const int32_t group = found->Group;
    auto first = found;
    // The match may lie in the middle of its group, so step back to the group's first entry.
    while (first != links.begin() && (first - 1)->Group == group)
        --first;
    for (auto it = first; it != links.end() && it->Group == group; ++it) {
        // Skips linked models that are not among the 40 zones, whose entries carry zone 41.
        if (it->Zone < 0 || it->Zone >= kNumRadazevidiZones || it->Morph < 0 || it->Morph >= kRadazevidiZoneValues)
            continue;
        zones[size_t(it->Zone)].SetValue(it->Morph, x);
    }
}
