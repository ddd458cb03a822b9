#pragma once
// What the garage flows share: script calls on a screen of the stack (nothing when it is not up),
// the tree menu, the data values they read and change, the money texts, the screen sounds, and
// returning the garage menu to its root after a car was added, taken or bought.
#include <cstdint>

struct FECarRecord;
class FEStateManager;

namespace FE {
class MoxMenuScreen;
class MoxMenuTree;
} // namespace FE

namespace GarageScreens {

constexpr int32_t kTreeScreen = 40;
constexpr int32_t kPanelScreen = 63;
constexpr int32_t kCarSelectScreen = 62;
constexpr int32_t kMyCarsScreen = 65;
constexpr int32_t kCarLotScreen = 67;

constexpr int32_t kValueCash = 6006;
constexpr int32_t kValueCurrentCar = 6003;
constexpr int32_t kValueQuickRaceCar = 7000;
constexpr int32_t kValueWidescreen = 5060;
constexpr uint32_t kMoneyFormatKey = 0x1AC20237;
constexpr uint32_t kNotEnoughKey = 0x474BDA26;

FE::MoxMenuScreen* Find(int32_t screenId);
FE::MoxMenuTree* Tree();
// Calls the function with text arguments on the screen when it is up; false otherwise.
bool Call(int32_t screenId, const char* name);
bool Call(int32_t screenId, const char* name, const char* a);
bool Call(int32_t screenId, const char* name, const char* a, const char* b);
bool CallV(int32_t screenId, const char* name, int32_t count, const char* const* args);

int32_t GetInt(int32_t id, int32_t fallback = 0);
void SetInt(int32_t id, int32_t value);
void AddInt(int32_t id, int32_t delta);

// "^" followed by the localised money format filled with the amount.
void MoneyText(char* out, int32_t capacity, int32_t amount);
// "^" and the localised display name of a car list key.
void NameText(char* out, int32_t capacity, uint32_t nameKey);
// "^" and the tier-class name of a car's class bits.
void TierClassText(char* out, int32_t capacity, uint32_t carFlags);
uint32_t TierClassNameKey(uint32_t carFlags);

// Says on the console that a purchase of `what` at `price` was refused for want of cash (the
// player's cash, data value 6006, is said with it).
void SayNotEnoughCash(const char* what, int32_t price);

// The UI frame time the flows' delays count by (seconds; a fixed 1/60 unless set).
float FrameSeconds();
void SetFrameSeconds(float seconds);

// Whether a car can be had now: a special unlock, or the showroom has it available.
bool IsCarAvailable(const FECarRecord& car);

void PlayScreenSound(const char* name);
void PlayGlobalSound(const char* name);

// After a dialog answer: the dialog screen leaves by itself, so the flow only returns to the
// state (leaving its own screen as well would take the menu away with it).
void CloseDialogToState(FEStateManager& flow, int32_t state);

// The pause menu on the deepest active flow below `flow`.
void PushPauseFlow(FEStateManager& flow);
// The tree menu exists and is not busy (what the escape command needs).
bool TreeIdle();

// The garage menu back to its root level (breadcrumbs, tree, panel hidden, button A "select"),
// and the garage's car-changed flag set so that it saves when it closes.
void GarageMenuToRoot();
// The panel's car statistics hidden ("HideLockIcon", cost, level, bars, info).
void HidePanelCarStats();

} // namespace GarageScreens
