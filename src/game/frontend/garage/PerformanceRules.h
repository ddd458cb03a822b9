#pragma once
// What the performance shop decides behind its menus: the tuning sliders' positions and shown
// values, the purchase decision for a chosen level (refusing a level below the installed one),
// the package prices per car variant, and the mapping of package entries to part categories and
// levels.
#include <cstddef>
#include <cstdint>

namespace PerformanceRules {

// ---- tuning sliders ----
constexpr int kMaxSliders = 5;
constexpr float kPositionOffset = 129.625f;
constexpr float kPositionScale = 130.375f;
constexpr uint32_t kNegativeFormatKey = 0x442EB5D3;
constexpr uint32_t kNoDescriptionKey = 0x881F8EFA;

// A slider value in [-1, 1] to the movie's position (-1 gives -0.75, +1 gives 260) and back.
float SliderPosition(float value);
float SliderValue(float position);
// The sliders a tuning list fills: its entries, at most five (the screen has five slots).
int SliderCount(int entries);
// The shown value, 10 x value with one decimal: "{0:f.1}" when not negative, else the negative
// format (a language text) filled with the magnitude. Returns the characters written.
size_t SliderValueText(char* out, size_t size, float value, const char* negativeFormat);
// The same with the language's negative format.
size_t SliderValueText(char* out, size_t size, float value);

// ---- purchases ----
constexpr uint32_t kDowngradeKey = 0xEAEC0050;
constexpr uint32_t kNoCashKey = 0xD46AB8FD;
constexpr uint32_t kConfirmKey = 0xD940EC08;

enum class Purchase {
    kNothing,    // locked: nothing happens
    kDowngrade,  // a level below the installed one: message kDowngradeKey, nothing bought
    kInstallNow, // owned (price 0): installed at once
    kConfirm,    // within the cash: the confirmation question
    kNoCash,     // beyond the cash
};
// `level` is 1..3 for parts and 4..6 for packages; `installed` the installed level (-1: none).
// Cash equal to the price is enough.
Purchase Decide(int installed, int level, bool locked, int32_t price, int32_t cash);
// The flow state a decision enters (packages ask in state 9, parts in 4); -1 for none.
int32_t DecisionState(Purchase decision, bool package);

// The installed level of a category: parts give the level of the installed part when it is 1..3;
// packages the highest of 6, 5, 4 that is installed; -1 otherwise.
int InstalledPartLevel(int installedPartIndex);
int InstalledPackageLevel(const bool installed[3]); // installed[0] = level 4 .. [2] = level 6

// The package price of a car variant: variants 2, 3, 4 take the second, third and fourth price,
// any other the first; truncated to an integer.
int32_t PackagePrice(const float prices[4], int32_t variant);
// After the career reduction fraction r: trunc((1 - r) x price).
int32_t ReducedPrice(int32_t price, float reduction);

// Package entry part types 0..6 to categories (2, 5, 4, 3, 7, 6, 1; others 0) and entry levels
// 0..2 to part levels 1..3 (others 0).
int PackageCategory(int partType);
int PackagePartLevel(int entryLevel);
// The customisation slot of a category 1..7 (105, 109, 106, 110, 104, 103, 112); -1 for others.
int32_t CategorySlot(int category);

} // namespace PerformanceRules
