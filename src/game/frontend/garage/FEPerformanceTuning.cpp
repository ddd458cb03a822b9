/*
 * Runs the tuning slider screen by passing text back and forth with its movie. Fill takes a tuning
 * part, copies its entries and sends positions, labels and values to the movie, which then holds
 * the live slider positions. Slide only forwards stick movement, so Commit has to ask the movie
 * for each position before it writes the part and checks out the cart. Slider numbers count from 1
 * in the movie and from 0 in the entry array, and nothing can be committed before Fill has
 * received a part.
 */
#include "game/frontend/garage/FEPerformanceTuning.h"

#include "game/core/string/bStringHash.h"
#include "game/frontend/FEUISoundTable.h"
#include "game/frontend/framework/FELocalizer.h"
#include "game/frontend/framework/FEScreenManager.h"
#include "game/frontend/framework/MoxManager.h"
#include "game/frontend/framework/ScreenCommandObject.h"
#include "game/frontend/garage/CustomizationSession.h"
#include "game/frontend/garage/FECarHeaven.h"
#include "game/render/cars/CarPart.h"
#include "game/render/cars/RideInfo.h"
#include "packages/mox/player/MoxScriptAccess.h"
#include "packages/mox/script/MoxExtObject.h"
#include "packages/mox/script/MoxObject.h"
#include "packages/mox/script/MoxValueHelper.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace FE {

namespace {

FEPerformanceTuning* gTuningScreen = nullptr;
// Stick values of this size or smaller count as no movement and end a slide.
constexpr float kZero = 1.1920929e-7f;

// "^" and the localised text of the key, cut to 127 characters.
void LabelText(char* out, size_t size, uint32_t key)
{
    char text[FEPerformanceTuning::kTextLimit + 1];
    std::snprintf(text, sizeof text, "%s", FELocalizer::GetString(key));
    std::snprintf(out, size, "^%s", text);
}

// Only these two spellings count as true; an empty reply, left when the movie writes nothing,
// reads as false.
bool Yes(const char* text) { return std::strcmp(text, "true") == 0 || std::strcmp(text, "TRUE") == 0; }

} // namespace

FEPerformanceTuning::FEPerformanceTuning(int32_t screenId, const char* movieName) : MoxMenuScreen(screenId, movieName)
{
    // The latest screen built becomes the one Get returns. The sound context pushed here is popped
    // in the destructor, so the two calls must stay paired.
    gTuningScreen = this;
    FEUISoundTable::PushContext(bStringHash("perf_tuning"));
}

FEPerformanceTuning::~FEPerformanceTuning()
{
    FEUISoundTable::PopContext();
    // If a newer screen has already registered itself, its pointer must survive the destruction of
    // this one.
    if (gTuningScreen == this)
        gTuningScreen = nullptr;
}

FEPerformanceTuning* FEPerformanceTuning::Get() { return gTuningScreen; }

// Uses the same position-to-value conversion as Commit, so the text shown for a position matches
// the value that gets stored.
void FEPerformanceTuning::RealPosText(float position, char* out, size_t size)
{
    PerformanceRules::SliderValueText(out, size, PerformanceRules::SliderValue(position));
}

// Takes ownership of the part and releases the one held before. A null part leaves the count at 0,
// which makes Commit refuse and descriptions fall back to the default key.
int FEPerformanceTuning::Fill(TuningSelectablePart* part)
{
    mPart.reset(part);
    mCount = 0;
    if (mPart == nullptr)
        return 0;
    mPart->Preview(true);
    // The screen has five sliders: a longer tuning list fills the first five.
    const int count = PerformanceRules::SliderCount(TuningSelectablePart::GetEntryCount(0));
    for (int i = 0; i < count; ++i) {
        float value = 0.0f;
        // The call returns the entry and writes its current value through the first argument; the
        // entry is kept because Commit needs it to address the same setting.
        mEntries[size_t(i)] = mPart->GetEntry(&value, nullptr, nullptr, 0, i);
        const TuningEntry& entry = mEntries[size_t(i)];
        char number[16], position[32], title[160], left[160], right[160], shown[64];
        std::snprintf(number, sizeof number, "%d", i + 1);
        std::snprintf(position, sizeof position, "%f", static_cast<double>(PerformanceRules::SliderPosition(value)));
        LabelText(title, sizeof title, entry.titleKey);
        LabelText(left, sizeof left, entry.leftKey);
        LabelText(right, sizeof right, entry.rightKey);
        PerformanceRules::SliderValueText(shown, sizeof shown, value);
        // SetCursor takes the position first and the slider number second, the reverse of the
        // calls below.
        CallScreenFunction("SetCursor", nullptr, 0, 2, position, number);
        CallScreenFunction("SetTitle", nullptr, 0, 2, number, title);
        CallScreenFunction("SetDesc", nullptr, 0, 2, number, "MISSING");
        CallScreenFunction("SetLeftLabel", nullptr, 0, 2, number, left);
        CallScreenFunction("SetRightLabel", nullptr, 0, 2, number, right);
        CallScreenFunction("SetValue", nullptr, 0, 2, number, shown);
    }
    mCount = count;
    const FECarHeaven* scene = FECarHeaven::Get();
    const RideInfo* ride = scene != nullptr ? scene->GetShownRide() : nullptr;
    const CarPart* nitrous = ride != nullptr ? ride->GetInstalledPart(kNitrousSlot) : nullptr;
    // The fifth slider stays enabled only with a valid part in the nitrous slot of the shown car;
    // without a scene or a ride it is disabled too.
    mSlider5 = nitrous != nullptr && nitrous->valid != 0;
    if (!mSlider5)
        CallScreenFunction("DisableSlider", nullptr, 0, 1, "5");
    return mCount;
}

// Call it with zero as well when the stick is released, since that is what ends the slide. The
// start sounds play only while no slide is running, so holding the stick does not repeat them.
void FEPerformanceTuning::Slide(float x)
{
    char right[16] = {}, left[16] = {};
    CallScreenFunction("CanSlideRight", right, sizeof right, 0);
    CallScreenFunction("CanSlideLeft", left, sizeof left, 0);
    const bool canRight = Yes(right), canLeft = Yes(left);
    if (x > 0.0f && !mSliding)
        FEUISoundTable::PlaySoundByName(canRight ? "SOUND_RIGHT" : "SOUND_RIGHT_DISABLED");
    else if (x < 0.0f && !mSliding)
        FEUISoundTable::PlaySoundByName(canLeft ? "SOUND_LEFT" : "SOUND_LEFT_DISABLED");
    if (std::fabs(x) <= kZero) {
        if (mSliding)
            FEUISoundTable::PlaySoundByName("SOUND_ROTATE_STOP");
        mSliding = false;
        return;
    }
    mSliding = true;
    char distance[32];
    std::snprintf(distance, sizeof distance, "%f", static_cast<double>(std::fabs(x)));
    // Direction is carried by the function name and distance by the magnitude: x = -0.25 calls
    // SlideLeft with "0.250000".
    CallScreenFunction(x > 0.0f ? "SlideRight" : "SlideLeft", nullptr, 0, 1, distance);
    mChanged = true;
    if (FECarHeaven* scene = FECarHeaven::Get())
        scene->SetCustomizing(true);
}

bool FEPerformanceTuning::Commit()
{
    if (mPart == nullptr)
        return false;
    std::string report;
    for (int i = 1; i <= mCount; ++i) {
        char number[16], text[64] = {};
        std::snprintf(number, sizeof number, "%d", i);
        CallScreenFunction("GetPosition", text, sizeof text, 1, number);
        // The buffer starts zeroed, so a movie that returns no text yields position 0.
        const float position = std::strtof(text, nullptr);
        const float value = PerformanceRules::SliderValue(position);
        mPart->SetValue(mEntries[size_t(i - 1)], value);
        char shown[64];
        PerformanceRules::SliderValueText(shown, sizeof shown, value);
        report += std::string(i > 1 ? ", " : "") + number + " at " + shown;
    }
    // What the player set, as the sliders showed it.
    std::printf("garage: tuning sliders set: %s\n", report.c_str());
    // The order matters: the values must be in the part before it is previewed, and the preview
    // must be committed to the cart before checkout.
    mPart->Preview(true);
    ShoppingCart::Get().CommitPreview();
    ShoppingCart::Get().Checkout();
    return true;
}

uint32_t FEPerformanceTuning::CurrentDescriptionKey()
{
    char text[16] = {};
    CallScreenFunction("GetCurrentSlider", text, sizeof text, 0);
    // Empty or non-numeric text becomes 0 and falls under the range check. With five sliders
    // filled, "3" reads entry 2 and "6" gives the default key.
    const int n = std::atoi(text);
    if (n < 1 || n > mCount || mEntries[size_t(n - 1)].descriptionKey == 0)
        return PerformanceRules::kNoDescriptionKey;
    return mEntries[size_t(n - 1)].descriptionKey;
}

// ---- the natives ----

namespace {

// Called by the movie's script with a slider position; returns an object whose "val" member is the
// display text, or undefined when the first argument cannot be read as a float.
MoxValue* TuningGetRealPos(MoxValue*, int32_t)
{
    float position = 0.0f;
    if (!MoxGetArgFloat(0, &position))
        return MoxValue::GetUndefined();
    char text[64];
    FEPerformanceTuning::RealPosText(position, text, sizeof text);
    MoxObject* out = new MoxObject(MoxVFT_Object, 2);
    MoxSetMemberText(out, "val", text);
    return out;
}

class TuningCommands final : public MoxExtObject {
public:
    const char* GetCommandName() override { return FEPerformanceTuning::kCommandName; }
    void RegisterCommands() override { SetMember("GetRealPos", MoxNativeFunction::Create(&TuningGetRealPos)); }
};

MoxMenuScreen* MakeTuningScreen(int32_t screenId, const char* movieName)
{
    return new FEPerformanceTuning(screenId, movieName);
}

} // namespace

void FEPerformanceTuning::RegisterScreenCommands()
{
    FE::RegisterScreenCommands<TuningCommands>(FEPerformanceTuning::kCommandName);
}

void RegisterPerformanceTuningScreen()
{
    // Ties the screen id and movie name to the factory, through which the screen table can create
    // the screen.
    FEScreenTable::Register(FEPerformanceTuning::kScreenId, FEPerformanceTuning::kMovie, &MakeTuningScreen);
}

} // namespace FE
