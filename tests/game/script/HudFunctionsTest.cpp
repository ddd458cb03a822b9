// HUD flasher functions called from scripts: the looping message's text and bound, and which calls
// post an event.
#include "GameApiTestSupport.h"

#include "game/core/util/Timer.h"
#include "game/script/ScriptNatives.h"

#include <cstring>

namespace {

using namespace gameapitest;

struct Parts {
    int hours, minutes, seconds, hundredths, flags;
};
// The formatter is a bare function with no user pointer, so it leaves its arguments here; only the
// latest call is kept.
Parts gParts;

// Hours are captured but not printed, and the unnamed argument is ignored.
int CapturingFormatter(char* buffer, int hours, int minutes, int seconds, int hundredths, int, int flags)
{
    gParts = {hours, minutes, seconds, hundredths, flags};
    return std::snprintf(buffer, Timer::kTimeTextSize, "%d:%02d.%02d", minutes, seconds, hundredths);
}

TEST(HudLoopingMessage, TextAndRaceTimeOrTextAlone)
{
    SetTimeFormatter(&CapturingFormatter);
    char out[Natives::kLoopingMessageSize];
    Natives::FormatLoopingMessage("LAP", 65.5f, out);
    // 65.5 s splits into 1 minute, 5 seconds and 50 hundredths; at 262,000 ticks that makes 4,000
    // ticks per second.
    EXPECT_STREQ(out, "LAP\n1:05.50");
    EXPECT_EQ(gParts.minutes, 1);
    EXPECT_EQ(gParts.seconds, 5);
    EXPECT_EQ(gParts.hundredths, 50) << "262,000 ticks";
    // A negative time leaves out both the line break and the time.
    Natives::FormatLoopingMessage("LAP", -1.0f, out);
    EXPECT_STREQ(out, "LAP");
    Natives::FormatLoopingMessage("%s%n%s%n", -1.0f, out);
    EXPECT_STREQ(out, "%s%n%s%n") << "a script text is never a format";
    const std::string longText(80, 'x');
    // The text alone overruns the buffer, so even with a valid time the result stops at 31
    // characters.
    Natives::FormatLoopingMessage(longText.c_str(), 3.0f, out);
    EXPECT_EQ(std::strlen(out), 31u);
    // The formatter stays set beyond this test, so it is put back to null for later ones.
    SetTimeFormatter(nullptr);
}

using HudFunctions = GameApiTest;

TEST_F(HudFunctions, MessagesNeedATextAndALocalPlayer)
{
    Run("HUD.ShowMessage('LANGUAGE_KEY', 1) HUD.ShowLoopingMessage('KEY', 2) HUD.HideLoopingMessage()");
    EXPECT_EQ(EventSystem::Drain(), 0) << "no local player";
    // Must stay in scope for the rest of the test: from here on, only the missing text can explain
    // a count of zero.
    LocalPlayer local;
    Run("HUD.ShowMessage('', 1) HUD.ShowMessage(nil, 1) HUD.ShowLoopingMessage('', 2) HUD.ShowLoopingMessage(nil, 2)");
    EXPECT_EQ(EventSystem::Drain(), 0);
    Run("HUD.ShowMessage('LANGUAGE_KEY', 7) HUD.ShowLoopingMessage('LAP', 65.5)"
        " HUD.HideLoopingMessage() HUD.ShowTimeExtension(5)");
    // One event for each of the four calls, hiding the message included.
    EXPECT_EQ(EventSystem::Drain(), 4);
}

} // namespace

namespace {

using HudFromScripts = gameapitest::RaceWorld;

// From a script: the "LANGUAGE_" prefix goes, the text is looked up, 65.5 s becomes the race time of
// 262,000 ticks (formatted with the flags 32) and the message is cut to 31 characters.
TEST_F(HudFromScripts, LoopingMessageCarriesTheRaceTimeAndIsCut)
{
    SetTimeFormatter(&CapturingFormatter);
    // Cleared because the earlier test captures the same 1, 5 and 50, which could otherwise pass
    // for this call's values.
    gParts = {};
    Run("HUD.ShowLoopingMessage('LANGUAGE_LAP', 65.5)");
    EXPECT_EQ((std::vector<int>{gParts.minutes, gParts.seconds, gParts.hundredths, gParts.flags}),
              (std::vector<int>{1, 5, 50, 32}));
    // With time -1 only the text is sent, so the 40 characters are cut to 31 with no time after
    // them.
    Run("HUD.ShowLoopingMessage('" + std::string(40, 'x') + "', -1)");
    SetTimeFormatter(nullptr);
    // Both calls are taken together, in the order they were made; the first text contains a real
    // line break.
    EXPECT_EQ(Take(), (Lines{"event:EFlasherGeneric(0,LAP\n1:05.50,A6797F23,00000001,2,1,3)",
                             "event:EFlasherGeneric(0," + std::string(31, 'x') + ",A6797F23,00000001,2,1,3)"}));
}

} // namespace
