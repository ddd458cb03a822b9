/*
 * Matches cars to formation slots and places cars that have none, using only the arrays passed in.
 * ChooseSlots narrows a formation to the slots worth filling, and its output can be given to
 * AssignSlots, which pairs cars with them. SpreadSlot serves cars outside the formation, while
 * SurroundOrder and SurroundPoint share the position number j.
 */
#include "game/ai/AIFormationSlots.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace FormationSlots {

// Uses the full three-dimensional distance, unlike SlotDistance, which drops height and discounts
// fore-aft error.
float SummedDistance(const FormationSlot& slot, const bVector3* positions, int32_t count)
{
    float sum = 0.0f;
    for (int32_t i = 0; i < count; ++i) {
        const float dx = positions[i].x - slot.offset.x;
        const float dy = positions[i].y - slot.offset.y;
        const float dz = positions[i].z - slot.offset.z;
        sum += std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    return sum;
}

int32_t ChooseSlots(const FormationSlot* slots, int32_t slotCount, const bVector3* cars, int32_t carCount,
                    int32_t maxCars, FormationSlot* chosen)
{
    if (slots == nullptr || chosen == nullptr || slotCount <= 0)
        return 0;
    // Missing cars count as none, so nothing is chosen and the null array is not read.
    if (cars == nullptr || carCount < 0)
        carCount = 0;
    std::vector<FormationSlot> remaining(slots, slots + slotCount);
    std::vector<float> sums(remaining.size());
    for (size_t i = 0; i < remaining.size(); ++i)
        sums[i] = SummedDistance(remaining[i], cars, carCount);
    int32_t count = 0;
    while (count < carCount && count < maxCars && !remaining.empty()) {
        size_t best = 0;
        // A candidate must pass both tests, so with slots listed by rising order, distance only
        // decides among equal orders. Ties go to the later slot: one car midway between two order
        // 1 slots gets the second.
        for (size_t i = 1; i < remaining.size(); ++i)
            if (remaining[i].order <= remaining[best].order && sums[i] <= sums[best])
                best = i;
        chosen[count++] = remaining[best];
        remaining.erase(remaining.begin() + std::ptrdiff_t(best));
        // Both lists lose the same index so that sums[i] still belongs to remaining[i].
        sums.erase(sums.begin() + std::ptrdiff_t(best));
    }
    return count;
}

float SlotDistance(const bVector3& car, const FormationSlot& slot)
{
    const float dx = car.x - slot.offset.x;
    // A car 3 m off to the side and 16 m off fore-aft scores 5, from 3 and 16 / 4.
    const float dz = (car.z - slot.offset.z) / 4.0f;
    return std::sqrt(dx * dx + dz * dz);
}

int32_t AssignSlots(const bVector3* cars, int32_t carCount, const FormationSlot* slots, int32_t slotCount,
                    int32_t* slotOfCar, int32_t* order)
{
    if (slotOfCar == nullptr || carCount <= 0)
        return 0;
    // Done before the slot checks, so cars read as unassigned even when there are no slots.
    std::fill(slotOfCar, slotOfCar + carCount, -1);
    if (cars == nullptr || slots == nullptr || slotCount <= 0)
        return 0;
    const size_t nc = size_t(carCount), ns = size_t(slotCount);
    std::vector<float> d(nc * ns);
    for (size_t c = 0; c < nc; ++c)
        for (size_t s = 0; s < ns; ++s)
            d[c * ns + s] = SlotDistance(cars[c], slots[s]);
    std::vector<bool> carFree(nc, true), slotFree(ns, true);
    // The largest distance from each car to a free slot (only free cars' values are read).
    std::vector<float> w(nc, 0.0f);
    // Must run again after each placement, since a car's farthest slot may just have been taken.
    // The any flag makes the first free slot overwrite the old value.
    auto recompute = [&] {
        for (size_t c = 0; c < nc; ++c) {
            if (!carFree[c])
                continue;
            bool any = false;
            for (size_t s = 0; s < ns; ++s)
                if (slotFree[s] && (!any || d[c * ns + s] > w[c])) {
                    w[c] = d[c * ns + s];
                    any = true;
                }
        }
    };
    recompute();
    int32_t placed = 0;
    for (size_t round = 0; round < ns; ++round) {
        size_t picker = nc;
        for (size_t c = 0; c < nc; ++c)
            if (carFree[c] && (picker == nc || w[c] > w[picker]))
                picker = c;
        if (picker == nc)
            break;
        size_t slot = ns;
        for (size_t s = 0; s < ns; ++s)
            if (slotFree[s] && (slot == ns || d[picker * ns + s] > d[picker * ns + slot]))
                slot = s;
        if (slot == ns)
            break;
        // The picker is itself free, so a taker is always found. With slots at x = -3.5 and 3.5
        // and cars at -3 and 1, all at equal z, the first car picks the slot at 3.5 but the
        // second, 2.5 m away, takes it.
        size_t taker = nc;
        for (size_t c = 0; c < nc; ++c)
            if (carFree[c] && (taker == nc || d[c * ns + slot] < d[taker * ns + slot]))
                taker = c;
        slotOfCar[taker] = int32_t(slot);
        if (order != nullptr)
            order[placed] = int32_t(taker);
        ++placed;
        carFree[taker] = false;
        slotFree[slot] = false;
        recompute();
    }
    return placed;
}

FormationSlot SpreadSlot(int32_t index)
{
    if (index < 0)
        index = 0;
    FormationSlot slot;
    // Pairs of indices share a lane, cycling 0, 1, -1. Index 5 gives (-3.5, 0, -25); index 7
    // returns to the middle lane one step out, at z = -30.
    const int32_t lane = (index / 2 + 1) % 3 - 1;
    const int32_t step = index / 6;
    const float sign = (index % 2) == 0 ? 1.0f : -1.0f;
    slot.offset = bVector3{float(lane) * kSpreadLane, 0.0f, (float(step) * kSpreadStep + kSpreadDistance) * sign};
    return slot;
}

void SurroundOrder(const float* angles, int32_t count, int32_t* carAt)
{
    if (angles == nullptr || carAt == nullptr || count <= 0)
        return;
    // An angle that is no number (a car at a broken position) counts as straight ahead, so the
    // ordering stays a strict one.
    std::vector<float> a(angles, angles + count);
    for (float& v : a)
        if (std::isnan(v))
            v = 0.0f;
    std::vector<int32_t> sorted(static_cast<size_t>(count));
    std::iota(sorted.begin(), sorted.end(), 0);
    std::stable_sort(sorted.begin(), sorted.end(), [&](int32_t l, int32_t r) { return a[size_t(l)] < a[size_t(r)]; });
    // Angles 2.0, -0.5, 0.3, -2.5 sort to cars 3, 1, 2, 0. Car 2 has the smallest magnitude, so
    // carAt becomes 2, 0, 3, 1.
    size_t k = 0;
    for (size_t i = 1; i < sorted.size(); ++i)
        if (std::fabs(a[size_t(sorted[i])]) < std::fabs(a[size_t(sorted[k])]))
            k = i;
    for (size_t j = 0; j < sorted.size(); ++j)
        carAt[j] = sorted[(k + j) % sorted.size()];
}

bVector3 SurroundPoint(int32_t j, int32_t count, float radius)
{
    if (count <= 0)
        return bVector3{0.0f, 0.0f, 0.0f};
    // Position 0 is straight ahead and j moves towards positive x: with four cars and radius 10, j
    // = 1 lies at about (10, 0, 0).
    const float theta = 2.0f * 3.14159265358979f * float(j) / float(count);
    return bVector3{std::sin(theta) * radius, 0.0f, std::cos(theta) * radius};
}

} // namespace FormationSlots
