// HUD message (flasher) events: records and posted flashers in, calls on the players' generic
// message elements out.
#include "SceneWorldFixture.h"

#include "game/core/string/bStringHash.h"
#include "game/engine/events/catalogue/FlasherEvents.h"

using namespace sw;

namespace {

// Adds a second local player to the shared scene, for telling events that serve one matching
// player from those that serve them all.
class FlasherEvents : public SceneWorld {
protected:
    // A second local player with the same index as the first, with its own HUD.
    void AddSecondLocalPlayer(int index)
    {
        // The HUD comes first because the player takes a plain pointer to it. Its name, hud1, is
        // what marks its calls in the log.
        extraHud = std::make_unique<sw::Hud>("hud1");
        extra = std::make_unique<sw::Player>(index, nullptr, true, extraHud.get());
    }
};

// Builds the log line expected from a message element. The defaults describe a one-shot message
// without sound; a timed one passes 1 and its duration. The 0 before the sound is the same in
// every expected call.
std::string Show(const char* hud, const char* text, uint32_t style, uint32_t icon, uint32_t mode, uint32_t list,
                 uint32_t priority, uint32_t timed = 0, uint32_t timer = 0, uint32_t sound = 0)
{
    // Ample for the texts used here, the longest being 63 characters. A longer line would be cut
    // by snprintf and then fail the comparison.
    char line[512];
    std::snprintf(line, sizeof line, "IGenericMessage::Show(%s,\"%s\",%u,%s,%u,%u,%u,%u,%u,0,%u)", hud, text, style,
                  Hex(icon).c_str(), mode, list, priority, timed, timer, sound);
    return line;
}

} // namespace

TEST_F(FlasherEvents, MissionFlasherAndPushButtonRecords)
{
    // Mission flasher fields in order: text, duration, placement, kind, priority. So
    // "wait",5,2,1,1 becomes mode 2, list 2, priority 1, timed for 5, while a duration of 0 gives
    // style 1 and mode 1. The icon depends on the duration as well as the kind: kind 1 has one
    // icon when timed and another when not. Out-of-range values are replaced, as placement 5
    // becoming 1 and priority 0 becoming 3 show.
    const std::vector<Row> rows = {
        {"one-shot flasher, script kind 2", [] { return Record("EMissionFlasher").Text("hello").I32(0).I32(1).I32(2).I32(2).Build(); },
         {Show("hud0", "hello", 1, 0x775E35E4, 1, 1, 2)}},
        {"script kinds 1, 3, 4 and 5 have their icons",
         [] { return Record("EMissionFlasher").Text("a").I32(0).I32(1).I32(5).I32(1).Build(); },
         {Show("hud0", "a", 1, 0x7E41A373, 1, 1, 1)}},
        {"placement 5 is type 1 and priority 0 is 3",
         [] { return Record("EMissionFlasher").Text("hello").I32(0).I32(5).I32(9).I32(0).Build(); },
         {Show("hud0", "hello", 1, 0x2F22397A, 1, 1, 3)}},
        {"a duration makes a timed looping flasher",
         [] { return Record("EMissionFlasher").Text("wait").I32(5).I32(2).I32(1).I32(1).Build(); },
         {Show("hud0", "wait", 0, 0x9847B3E3, 2, 2, 1, 1, 5)}},
        {"a string-table key shows the localised string",
         [] { return Record("EMissionFlasher").Text("MSG_KEY").I32(0).I32(1).I32(1).I32(3).Build(); },
         {Show("hud0", "Localised!", 1, 0x026DED57, 1, 1, 3)},
         [this](EventSys::DynamicData&) { frontEnd.strings[bStringHash("MSG_KEY")] = "Localised!"; }},
        {"no local player", [] { return Record("EMissionFlasher").Text("x").I32(0).I32(1).I32(1).I32(1).Build(); }, {},
         [this](EventSys::DynamicData&) { player.reset(); }},
        {"push-button prompt with the crew glyph",
         [] { return Record("ETogglePushButtonOverlay").Text("PRESS").I32(1).Build(); },
         {"FEButtonGlyphFor(4," + Key("GAMEACTION_CREWDEFENSIVE") + ",2)",
          Show("hud0", "PRESS", 0x61, bStringHashConst("PULSETUTORIAL"), 2, 1, 3)}},
        {"push-button prompt when the data layer does not answer",
         [] { return Record("ETogglePushButtonOverlay").Text("PRESS").I32(1).Build(); },
         {Show("hud0", "PRESS", 0, bStringHashConst("PULSETUTORIAL"), 2, 1, 3)},
         [this](EventSys::DynamicData&) { data.answers = false; }},
        {"push-button off hides list 1 priority 3 only",
         [] { return Record("ETogglePushButtonOverlay").Text("PRESS").I32(0).Build(); },
         {"IGenericMessage::HideLooping(hud0,1,3)"}},
    };
    RUN_ROWS(rows);
}

// Both players have index 0, yet each post may reach hud0 only.
TEST_F(FlasherEvents, SinglePlayerFlashersServeTheFirstMatchingPlayerOnly)
{
    AddSecondLocalPlayer(0);
    EventSys::Post<EFlasherGeneric>(0, 0, "one", 1u, 0xABu, 1u, 2u, 3u);
    EventSys::Post<EFlasherGenericWithSound>(0, 0, "two", 1u, 0xABu, 1u, 2u, 3u, 0x50u);
    // Mode 2 with a timer of 9 must set both the timed flag and the value, the 1 and 9 that end
    // the expected line.
    EventSys::Post<EFlasherGenericWithTimer>(0, 0, "three", 1u, 0xABu, 2u, 2u, 3u, 9u);
    // No player has index 7, so this post must leave nothing in the log.
    EventSys::Post<EFlasherGeneric>(0, 7, "nobody", 1u, 0xABu, 1u, 2u, 3u);
    Drain();
    EXPECT_EQ(Calls(), (std::vector<std::string>{Show("hud0", "one", 1, 0xAB, 1, 2, 3),
                                                 Show("hud0", "two", 1, 0xAB, 1, 2, 3, 0, 0, 0x50),
                                                 Show("hud0", "three", 1, 0xAB, 2, 2, 3, 1, 9)}));
}

TEST_F(FlasherEvents, ExtendedAndHideServeEveryMatchingPlayer)
{
    AddSecondLocalPlayer(0);
    frontEnd.strings[bStringHash("FMT_GO")] = "Go %s";
    EventSys::Post<EFlasherGenericExtended>(0, 0, "FMT_GO", "abc", 1u, 0xABu, 1u, 2u, 3u);
    // This format has no entry in the string table, so neither player gets a message, not even the
    // bare argument.
    EventSys::Post<EFlasherGenericExtended>(0, 0, "FMT_MISSING", "abc", 1u, 0xABu, 1u, 2u, 3u);
    Drain();
    // The argument is put in upper case and a line break is added: "Go %s" with "abc" gives "Go
    // ABC\n", once for each HUD in player order.
    EXPECT_EQ(Calls(), (std::vector<std::string>{Show("hud0", "Go ABC\n", 1, 0xAB, 1, 2, 3),
                                                 Show("hud1", "Go ABC\n", 1, 0xAB, 1, 2, 3)}));

    Calls().clear();
    EventSys::Post<EHideLoopingFlasherGeneric>(0, 0, 2u, 1u); // acts at once
    EXPECT_EQ(Calls(), (std::vector<std::string>{"IGenericMessage::HideLooping(hud0,2,1)",
                                                 "IGenericMessage::HideLooping(hud1,2,1)"}));
    // Empties the log of the two calls above, so the check after Drain sees only what firing adds.
    Calls().clear();
    Drain();
    EXPECT_TRUE(Calls().empty()) << "firing the hide event does nothing";
}

TEST_F(FlasherEvents, LocalisedTextIsNeverUsedAsAFormatOfItsOwn)
{
    // Formats that would read arguments the code never gave, or write through one.
    frontEnd.strings[bStringHash("FMT_N")] = "%n%n%n%s";
    frontEnd.strings[bStringHash("FMT_D")] = "%d %d %s %s";
    frontEnd.strings[bStringHash("FMT_NONE")] = "Static";
    EventSys::Post<EFlasherGenericExtended>(0, 0, "FMT_N", "abc", 1u, 1u, 1u, 1u, 1u);
    EventSys::Post<EFlasherGenericExtended>(0, 0, "FMT_D", "abc", 1u, 1u, 1u, 1u, 1u);
    // A null argument is allowed when the format has no place for it.
    EventSys::Post<EFlasherGenericExtended>(0, 0, "FMT_NONE", nullptr, 1u, 1u, 1u, 1u, 1u);
    Drain();
    // Both unusable formats are dropped and the argument is shown by itself, in upper case with
    // its line break. The text without a conversion is shown as it stands, with no line break
    // added.
    EXPECT_EQ(Calls(), (std::vector<std::string>{Show("hud0", "ABC\n", 1, 1, 1, 1, 1), Show("hud0", "ABC\n", 1, 1, 1, 1, 1),
                                                 Show("hud0", "Static", 1, 1, 1, 1, 1)}));
}

TEST_F(FlasherEvents, ExtendedMessageStaysWithin64Characters)
{
    frontEnd.strings[bStringHash("FMT_LONG")] = "%s";
    // Far longer than the limit, so the cut has to happen while the text is being built.
    const std::string argument(300, 'q');
    EventSys::Post<EFlasherGenericExtended>(0, 0, "FMT_LONG", argument.c_str(), 1u, 1u, 1u, 1u, 1u);
    Drain();
    // Stops the test if there is no call, since the next line reads the first entry.
    ASSERT_EQ(Calls().size(), 1u);
    // 63 letters and the terminating zero make up the 64. The line break seen with shorter
    // arguments no longer fits.
    EXPECT_EQ(Calls()[0], Show("hud0", std::string(63, 'Q').c_str(), 1, 1, 1, 1, 1));
}

TEST_F(FlasherEvents, PlayerFlashersPostTheGenericFlasherForALocalPlayerWithAHud)
{
    // Stored under the number itself, because ShowPlayerFlasher takes a string-table key and not a
    // text. Icon 0xAB and priority 3 are passed through; style, mode and list are 1 in the
    // expected call without being given here.
    frontEnd.strings[0x42] = "text";
    ShowPlayerFlasher(0x42, 0xAB, 3, &player->player, 0);
    Drain();
    EXPECT_EQ(Calls(), (std::vector<std::string>{Show("hud0", "text", 1, 0xAB, 1, 1, 3)}));

    // A remote player gets none.
    Calls().clear();
    // The player keeps its HUD, so the local flag alone must hold the message back.
    player->player.local = false;
    ShowPlayerFlasher(0x42, 0xAB, 3, &player->player, 0);
    Drain();
    EXPECT_TRUE(Calls().empty());
}
