// The tuning sliders' screen: a tuning list longer than five fills five sliders, each placed at
// its value's position (-1 at -0.75) with the shown value, slider 5 disabled without nitrous, the
// movie's positions read back into the tuning set on commit, and the description of the current
// slider.
#include "game/engine/Seam.h"
#include "game/frontend/garage/FEPerformanceTuning.h"
#include "game/frontend/garage/PerformanceRules.h"
#include "tests/game/frontend/FrameworkTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Offers two entries more than the screen has sliders, whatever level is asked for. Each index
// gets its own class and collection keys, so values set on one entry cannot show up on another.
class SevenEntryTuning : public ITuningServices {
public:
    void GetEntries(uint32_t, std::vector<TuningEntry>* out) override
    {
        out->clear();
        for (uint32_t i = 0; i < 7; ++i) {
            TuningEntry e;
            e.classKey = 0x100 + i;
            e.collectionKey = 0x200 + i;
            e.titleKey = 0x300 + i;
            // Only the second entry has a description; the zero keys exercise the fallback.
            e.descriptionKey = i == 1 ? 0xDE5C0001u : 0u;
            out->push_back(e);
        }
    }
};

class GaragePerformanceTuning : public FrameworkFixture {
protected:
    void SetUp() override
    {
        FrameworkFixture::SetUp();
        previous = Seam<ITuningServices>::Install(&services);
    }
    void TearDown() override
    {
        // The seam holds a pointer to a member of this fixture, so the earlier service must go
        // back before the fixture is destroyed.
        Seam<ITuningServices>::Install(previous);
        FrameworkFixture::TearDown();
    }
    size_t CallsOf(const std::string& what) const
    {
        size_t n = 0;
        for (const std::string& call : movie.calls)
            n += call.find(what) != std::string::npos ? 1 : 0;
        return n;
    }
    // Returns what precedes the function name in the first recorded call to it, separator
    // included, so another function's name can be appended directly. It is empty until such a call
    // has been made.
    std::string PathOf(const char* function) const
    {
        for (const std::string& call : movie.calls) {
            const size_t at = call.find(std::string(function) + "(");
            if (at != std::string::npos)
                return call.substr(0, at);
        }
        return "";
    }
    SevenEntryTuning services;
    ITuningServices* previous = nullptr;
};

} // namespace

TEST_F(GaragePerformanceTuning, FiveSlidersAtMostEachAtItsValuesPosition)
{
    FE::FEPerformanceTuning screen(FE::FEPerformanceTuning::kScreenId, FE::FEPerformanceTuning::kMovie);
    screen.SetLevel(1);
    auto* part = new TuningSelectablePart(nullptr);
    TuningEntry first;
    first.classKey = 0x100;
    first.collectionKey = 0x200;
    // The value is found again by class and collection key alone, as this entry has no title key.
    // The other entries are never set and stay at 0, hence 129.625 for slider 2.
    part->SetValue(first, -1.0f);
    EXPECT_EQ(screen.Fill(part), 5);
    EXPECT_EQ(CallsOf("SetCursor("), 5u);
    EXPECT_EQ(CallsOf("SetCursor(-0.750000,1)"), 1u);
    EXPECT_EQ(CallsOf("SetCursor(129.625000,2)"), 1u);
    EXPECT_EQ(CallsOf(",6)"), 0u);
    EXPECT_EQ(CallsOf("SetValue(2,0.0)"), 1u);
    EXPECT_EQ(CallsOf("SetDesc(1,MISSING)"), 1u);
    EXPECT_EQ(CallsOf("DisableSlider(5)"), 1u); // no nitrous fitted

    char shown[64], expected[64];
    // The text is built from a movie position: -0.75 turns back into -1 before it is formatted,
    // and 260 into 1, shown as 10.0.
    FE::FEPerformanceTuning::RealPosText(-0.75f, shown, sizeof shown);
    PerformanceRules::SliderValueText(expected, sizeof expected, -1.0f);
    EXPECT_STREQ(shown, expected);
    FE::FEPerformanceTuning::RealPosText(260.0f, shown, sizeof shown);
    EXPECT_STREQ(shown, "10.0");
}

TEST_F(GaragePerformanceTuning, CommitReadsThePositionsBackAndSlidingMarksAChange)
{
    FE::FEPerformanceTuning screen(FE::FEPerformanceTuning::kScreenId, FE::FEPerformanceTuning::kMovie);
    screen.SetLevel(1);
    EXPECT_FALSE(screen.Commit()); // nothing filled
    // Filling also records the SetCursor calls from which the movie path is taken below.
    screen.Fill(new TuningSelectablePart(nullptr));
    const std::string at = PathOf("SetCursor");
    ASSERT_FALSE(at.empty());
    // One scripted answer serves all the sliders, so each must commit as 1.0, the value at
    // position 260.
    movie.results[at + "GetPosition"] = "260";
    movie.results[at + "CanSlideRight"] = "TRUE";
    EXPECT_FALSE(screen.Changed());
    screen.Slide(0.0f);
    EXPECT_FALSE(screen.Changed());
    screen.Slide(2.5f);
    EXPECT_TRUE(screen.Changed());
    EXPECT_EQ(CallsOf("SlideRight(2.500000)"), 1u);
    // The sign picks the function and the movie receives the magnitude.
    screen.Slide(-1.5f);
    EXPECT_EQ(CallsOf("SlideLeft(1.500000)"), 1u);

    ASSERT_TRUE(screen.Commit());
    // The count covers the whole test, so filling and sliding have read no positions: commit alone
    // does, once per slider.
    EXPECT_EQ(CallsOf("GetPosition("), 5u);
    for (int i = 0; i < screen.Count(); ++i)
        EXPECT_FLOAT_EQ(screen.Part()->GetValue(screen.Entry(i)), 1.0f) << i;

    // The movie numbers sliders from 1, so "2" is entry 1, the one with a description.
    movie.results[at + "GetCurrentSlider"] = "2";
    EXPECT_EQ(screen.CurrentDescriptionKey(), 0xDE5C0001u);
    movie.results[at + "GetCurrentSlider"] = "1";
    EXPECT_EQ(screen.CurrentDescriptionKey(), PerformanceRules::kNoDescriptionKey);
    // A slider number beyond the filled ones gets the fallback key too, rather than indexing past
    // the entries.
    movie.results[at + "GetCurrentSlider"] = "9";
    EXPECT_EQ(screen.CurrentDescriptionKey(), PerformanceRules::kNoDescriptionKey);
}
