#include "demo/DemoGameDb.h"

#include "demo/DemoAdaptiveDifficulty.h"

#include "demo/DemoFrontEndDriveShop.h"

#include "demo/DemoRaces.h"
#include "formats/GameDbImageWriter.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/string/bStringHash.h"

#include <string>

namespace nrtools {

std::vector<uint8_t> WriteDemoGameDbImage()
{
    GameDbImageWriter writer;
    writer.UserReal(bStringHash("TOTAL_GAME_TIME"), 0.0);
    // The autosave option (data value 5044): on, so the boot flow saves a new profile.
    writer.UserInt(3074117987u, 1);
    // The damage option (data value 5047): on, so the racers' cars show their damage (dents,
    // cracked glass, engine smoke, parts that come off) as the other cars' do.
    writer.UserInt(2915719098u, 1);
    // The camera view (data value 5040): the close chase view ("POV_OUTSIDE_CLOSE"), so a new
    // player sees the car.
    writer.UserInt(1410533288u, 2);
    // The sound levels a new profile starts with (data values 5006 the master level, 5008, 5010 and
    // 5012 the front-end and in-game music, 5014, 5018): 0.8 each. A profile that stores its own
    // level (0 included) keeps it.
    // The adaptive difficulty (data value 6000): a new profile starts even (0). The race bonus of a
    // career race updates this row, and the save keeps it with the career.
    writer.UserReal(kDemoAdaptiveValueUserKey, 0.0);
    for (const uint32_t level : {3352491067u, 466670171u, 3752776334u, 2101499187u, 903471019u, 805645017u})
        writer.UserReal(level, 0.8);
    // The career rows of the demo's two races (keyed by their EventIDs): tracked, locked, not yet
    // offered in quick race, no best time.
    for (const char* eventId : {"demo_sprint", "demo_circuit"}) {
        const std::string key = std::to_string(Attrib::StringToKey(eventId));
        writer.Exec("INSERT INTO CareerEventTracking (Key, Rank, Flags) VALUES (" + key + ", 0, 0)");
        writer.Exec("INSERT INTO CareerUnlocks (Key, Type, State) VALUES (" + key + ", 0, 0)");
        writer.Exec("INSERT INTO UserUnlocks (Key, Type, State) VALUES (" + key + ", 0, 0)");
        writer.Exec("INSERT INTO HighScores (Key, Type, Time) VALUES (" + key + ", 0, 0)");
    }
    // The world map's events: open in quick race and in the career from the start (state 1), so
    // the quick-race hub and the career hub list them and the map shows them.
    for (const DemoMapEvent& e : kDemoMapEvents) {
        const std::string key = std::to_string(Attrib::StringToKey(e.eventId));
        writer.Exec("INSERT INTO CareerEventTracking (Key, Rank, Flags) VALUES (" + key + ", 0, 0)");
        writer.Exec("INSERT INTO CareerUnlocks (Key, Type, State) VALUES (" + key + ", 0, 1)");
        writer.Exec("INSERT INTO UserUnlocks (Key, Type, State) VALUES (" + key + ", 0, 1)");
        writer.Exec("INSERT INTO HighScores (Key, Type, Time) VALUES (" + key + ", 0, 0)");
    }
    // The career's opening event ("E002", which the career start hub runs first): the demo has
    // none, so its row says completed (flags 2) and a new career goes straight to the career hub.
    writer.Exec("INSERT INTO CareerEventTracking (Key, Rank, Flags) VALUES (" +
                std::to_string(Attrib::StringToKey("E002")) + ", 1, 2)");
    AddDemoShowroomUnlocks(writer);
    // The vinyl editor's online warning: not shown yet. The editor only updates this row, so
    // without it the warning would show on every visit.
    writer.UserInt(bStringHash("ONLINE_VINYL_WARNING_SHOWN"), 0);
    // The six pink-slip slots: empty (-1). A won pink slip takes the first empty slot, and the
    // dealer lists the cars the slots hold; a slot without its row would read as car 0.
    for (int slot = 1; slot <= 6; ++slot)
        writer.UserInt(bStringHash(("PINK_SLIP_CAR_" + std::to_string(slot)).c_str()), -1);
    static const uint8_t kDemoIv[16] = {'n', 'i', 'g', 'h', 't', 'r', 'u', 'n', '-', 'd', 'e', 'm', 'o', '-', 'd', 'b'};
    return writer.Image(kDemoIv);
}

} // namespace nrtools
