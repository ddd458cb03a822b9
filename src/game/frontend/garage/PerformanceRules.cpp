/*
 * Turns slider, purchase and package inputs into plain numbers and decisions; it keeps no state,
 * and only the shorter SliderValueText reaches outside, for the language's format. A purchase runs
 * through Decide, whose answer DecisionState turns into a flow state. For packages,
 * PackageCategory leads on to CategorySlot: part type 0 gives category 2, which gives slot 109.
 */
#include "game/frontend/garage/PerformanceRules.h"

#include "game/frontend/framework/FEFormatString.h"
#include "game/frontend/framework/FELocalizer.h"

#include <algorithm>
#include <cmath>

namespace PerformanceRules {

float SliderPosition(float value) { return kPositionScale * value + kPositionOffset; }
float SliderValue(float position) { return (position - kPositionOffset) / kPositionScale; }
int SliderCount(int entries) { return std::clamp(entries, 0, kMaxSliders); }

size_t SliderValueText(char* out, size_t size, float value, const char* negativeFormat)
{
    const float shown = 10.0f * value;
    // Written as a negated test so that zero and NaN both take the plain format.
    if (!(shown < 0.0f))
        return FEFormatStringN(out, size, "{0:f.1}", shown);
    return FEFormatStringN(out, size, negativeFormat, std::fabs(shown));
}

size_t SliderValueText(char* out, size_t size, float value)
{
    return SliderValueText(out, size, value, FELocalizer::GetString(kNegativeFormatKey));
}

Purchase Decide(int installed, int level, bool locked, int32_t price, int32_t cash)
{
    // Tested before the lock, so a locked level below the installed one still answers kDowngrade.
    // With level 3 installed, level 2 is refused, while level 3 itself goes on to the lock and
    // price tests.
    if (installed > level)
        return Purchase::kDowngrade;
    if (locked)
        return Purchase::kNothing;
    if (price == 0)
        return Purchase::kInstallNow;
    return price <= cash ? Purchase::kConfirm : Purchase::kNoCash;
}

int32_t DecisionState(Purchase decision, bool package)
{
    switch (decision) {
    case Purchase::kDowngrade:
        return 10;
    case Purchase::kConfirm:
        return package ? 9 : 4;
    case Purchase::kNoCash:
        return 8;
    // kNothing and kInstallNow both give -1, so a caller must tell them apart by the decision
    // itself.
    default:
        return -1;
    }
}

int InstalledPartLevel(int installedPartIndex)
{
    return installedPartIndex >= 1 && installedPartIndex <= 3 ? installedPartIndex : -1;
}

int InstalledPackageLevel(const bool installed[3])
{
    // Searched from the top so that the highest level wins: with levels 4 and 6 installed the
    // answer is 6.
    for (int i = 2; i >= 0; --i)
        if (installed[i])
            return 4 + i;
    return -1;
}

int32_t PackagePrice(const float prices[4], int32_t variant)
{
    const int index = variant >= 2 && variant <= 4 ? variant - 1 : 0;
    return static_cast<int32_t>(prices[index]);
}

int32_t ReducedPrice(int32_t price, float reduction)
{
    // The cast drops the fraction: a reduction of 0.25 on 999 gives 749.25, so 749.
    return static_cast<int32_t>((1.0f - reduction) * static_cast<float>(price));
}

int PackageCategory(int partType)
{
    static constexpr int kCategories[7] = {2, 5, 4, 3, 7, 6, 1};
    // The 0 for an unknown type lies outside CategorySlot's range and becomes -1 there.
    return partType >= 0 && partType < 7 ? kCategories[partType] : 0;
}

int PackagePartLevel(int entryLevel) { return entryLevel >= 0 && entryLevel <= 2 ? entryLevel + 1 : 0; }

int32_t CategorySlot(int category)
{
    static constexpr int32_t kSlots[7] = {105, 109, 106, 110, 104, 103, 112};
    return category >= 1 && category <= 7 ? kSlots[category - 1] : -1;
}

} // namespace PerformanceRules
