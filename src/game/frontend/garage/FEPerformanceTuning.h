#pragma once
// The tuning sliders' screen (screen 74, movie "PerformanceTuning"): up to five sliders, one per
// entry of the car's tuning set, each placed at its value's position with its title, end labels
// and shown value; sliding moves the current one in the movie, and committing reads every
// slider's position back into the tuning set and checks it out through the cart.
#include "game/frontend/framework/MoxMenuScreen.h"
#include "game/frontend/garage/PerformanceRules.h"
#include "game/frontend/garage/TuningSelectablePart.h"

#include <array>
#include <cstdint>
#include <memory>

namespace FE {

class FEPerformanceTuning final : public MoxMenuScreen {
public:
    static constexpr int32_t kScreenId = 74;
    static constexpr const char* kMovie = "PerformanceTuning";
    static constexpr const char* kCommandName = "cmdFEPerformanceTuning";
    static constexpr int32_t kNitrousSlot = 109;
    static constexpr int kTextLimit = 127;

    FEPerformanceTuning(int32_t screenId, const char* movieName);
    ~FEPerformanceTuning() override;
    static FEPerformanceTuning* Get();
    void RegisterScreenCommands() override;

    // Takes the tuning set (the screen owns it), previews it and fills the sliders; returns how
    // many were filled (never more than five).
    int Fill(TuningSelectablePart* part);
    // Moves the current slider by x (right when positive); a zero x only stops the slide sound.
    void Slide(float x);
    // Every slider's position back into the tuning set, which is then checked out; false without
    // a tuning set.
    bool Commit();
    // The description key of the movie's current slider (kNoDescriptionKey when it has none).
    uint32_t CurrentDescriptionKey();
    // The shown value of a movie position ("GetRealPos").
    static void RealPosText(float position, char* out, size_t size);

    bool Changed() const { return mChanged; }
    int Count() const { return mCount; }
    bool Slider5Enabled() const { return mSlider5; }
    const TuningEntry& Entry(int i) const { return mEntries[size_t(i)]; }
    const TuningSelectablePart* Part() const { return mPart.get(); }

private:
    std::unique_ptr<TuningSelectablePart> mPart;
    std::array<TuningEntry, PerformanceRules::kMaxSliders> mEntries{};
    int mCount = 0;
    bool mChanged = false;
    bool mSlider5 = false;
    bool mSliding = false;
};

void RegisterPerformanceTuningScreen();

} // namespace FE
