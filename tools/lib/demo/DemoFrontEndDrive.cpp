#include "demo/DemoFrontEndDrive.h"

#include <iterator>

namespace nrtools {
namespace {
constexpr int kPhotoModeStep = 8060;
} // namespace

std::vector<DemoKeyTap> DemoFrontEndTaps()
{
    return {
        {20, kDemoAcceptKey},  // the title
        {60, kDemoDownKey},    // main menu: quick race -> career
        {66, kDemoDownKey},    // -> options
        {72, kDemoAcceptKey},  // the options menu
        {90, kDemoDownKey},    // load -> save
        {96, kDemoAcceptKey},  // save: the save of the profile exists, overwrite it?
        {112, kDemoRightKey},  // no -> yes
        {118, kDemoAcceptKey}, // yes: written
        {138, kDemoAcceptKey}, // the saved message's OK
        {150, kDemoUpKey},     // save -> load
        {156, kDemoUpKey},     // -> brightness (the last row)
        {162, kDemoRightKey},  // brightness up a step
        {168, kDemoRightKey},  // and another
        {174, kDemoAcceptKey}, // applied: stored in the registry
        {200, kDemoBackKey},   // back to the main menu
        {220, kDemoUpKey},     // options -> career
        {226, kDemoAcceptKey}, // the career
        {500, kDemoStartKey},  // in play: the pause menu
        {520, kDemoDownKey},   // resume -> map
        {526, kDemoAcceptKey}, // the world map
        {600, kDemoAcceptKey}, // the world view: the district under the cursor
        {640, kDemoRightKey},  // the district view: the cursor onto the event beside the car
        {680, kDemoAcceptKey},  // the event: its quick-race set-up
        {720, kDemoAcceptKey},  // the set-up: on to the car choice
        {760, kDemoAcceptKey},  // the car: the race starts (the pause ends), the player's AI drives it
        // The results come up once the race and its finish scene are over: the way on counts its
        // steps from that moment, however long the race and the scene ran.
        DemoWaitFor(2974, "PostRace"),
        {5800, kDemoAcceptKey}, // the results: resume, back to free roam
        {6000, kDemoStartKey},  // in play again: the pause menu
        {6040, kDemoStartKey},  // resume
        {6100, kDemoWorldMapKey}, // in play: the career's world map
        DemoWaitFor(6106, "WorldView"), // the map is up (its world view over the district view)
        // The district view: the cursor onto the shop beside the events, by way of what the map
        // shows. The map opens fitted on the career's new events, E101 above and E102 below the
        // shop's row, with the cursor between them, a little left of the shop: at the middle of
        // the events, or on the player's car when its icon lies within the snap distance of that
        // middle (the car stands wherever the race's end and the free roam after it left it, a few
        // metres either way, so its icon may lie anywhere near the events and the shop). A held key
        // moves the cursor 8 pixels a frame; it snaps onto an icon within 25 pixels and stands
        // there for the hover's 0.2 s, and the map glides to bring the icon under the cursor to
        // the middle of the screen. So the cursor goes up and left onto E101, which it meets within
        // five frames from either start, and stays there while the map glides E101 to the middle;
        // from there the icons stand where the events put them, whatever the car did: the cursor
        // goes up off E101, right beyond the shop, down to the shop's row (far above and right of
        // the car's icon, wherever the race left it) and left onto the shop, the first icon that
        // way. The accept waits long enough after the shop's snap that the cursor's sound on
        // reaching it has ended before the accept's own starts.
        {6148, kDemoUpKey, 7},
        {6148, kDemoLeftKey, 7},
        {6212, kDemoUpKey, 5},
        {6220, kDemoRightKey, 14},
        {6237, kDemoDownKey, 10},
        {6250, kDemoLeftKey, 7},
        {kDemoShopAcceptStep, kDemoAcceptKey}, // the shop: the garage
        DemoWaitFor(kDemoGarageUpStep, "TreeMenu_Customize"), // the garage's menu is up
        {6320, kDemoDownKey},   // garage menu: my cars -> car lot
        {6340, kDemoDownKey},   // -> customise
        {6360, kDemoAcceptKey}, // the customise level
        {6420, kDemoAcceptKey}, // paint
        {6500, kDemoAcceptKey}, // the colour under the picker on the whole car
        {6540, kDemoBuyKey},    // buy it
        {6580, kDemoRightKey},  // the purchase dialog: cancel -> OK
        {6620, kDemoAcceptKey}, // bought; back to the customise level
        {6660, kDemoDownKey},   // paint -> vinyls
        {6680, kDemoAcceptKey}, // the vinyl menu
        // The online warning shows only on the career's first new layer. Back does nothing while
        // it is up, and leaves the catalogue when the warning was seen before, so both runs meet
        // in the catalogue the next accept opens.
        {6720, kDemoAcceptKey}, // add a layer: the online warning (a later run: the catalogue)
        {6750, kDemoBackKey},   // ignored by the warning (a later run: the catalogue left unchosen)
        {6780, kDemoAcceptKey}, // the warning's OK (a later run: add a layer): the catalogue
        {6820, kDemoAcceptKey}, // the highlighted vinyl chosen: its price is asked
        {6850, kDemoAcceptKey}, // buy (the question's first button): paid, applied on the new layer
        {6890, kDemoBackKey},   // the vinyl menu closes
        {6920, kDemoDownKey},   // vinyls -> aftermarket
        {6940, kDemoAcceptKey}, // the aftermarket's categories
        {6980, kDemoAcceptKey}, // body kits
        {7020, kDemoAcceptKey}, // the kit: its price is asked (a later run: worn already, nothing)
        {7050, kDemoAcceptKey}, // buy (the question's first button): paid (a later run: nothing)
        {7120, kDemoDownKey},   // the kit highlighted
        {7180, kDemoBackKey},   // back to the categories
        {7220, kDemoDownKey},   // a category highlighted
        {7260, kDemoBackKey},   // the aftermarket closes
        {7300, kDemoBackKey},   // the customise level closes
        {7340, kDemoDownKey},   // garage menu: customise -> performance
        {7380, kDemoAcceptKey}, // the performance shop
        {7420, kDemoDownKey},   // packages -> parts
        {7460, kDemoAcceptKey}, // the part categories
        {7500, kDemoAcceptKey}, // the engine: its levels
        {7540, kDemoAcceptKey}, // the first level offered: its price is asked (a later run: installed)
        {7570, kDemoRightKey},  // the question: cancel -> OK
        {7600, kDemoAcceptKey}, // paid, bought and installed: the figures change
        {7640, kDemoDownKey},   // the next level
        {7680, kDemoAcceptKey}, // it costs more than the cash left: refused, "not enough cash"
        {7720, kDemoAcceptKey}, // the message's OK
        {7780, kDemoBackKey},   // back to the categories
        {7820, kDemoBackKey},   // back to the shop's root
        {7840, kDemoDownKey},   // parts -> tuning
        {7860, kDemoAcceptKey}, // the tuning sliders, the showroom's car below them
        {7920, kDemoBackKey},   // no slider moved: the sliders close
        {7960, kDemoBackKey},   // the performance shop closes: the garage menu's level
        {kPhotoModeStep, 13},   // =, the right trigger: photo mode
        {8200, kDemoBackKey},   // photo mode closes: the garage menu again
        {8320, kDemoBackKey},   // the garage closes: back to play
        {8480, kDemoWorldMapKey}, // the map once more
        {8580, kDemoBackKey},   // and closed
        {8680, kDemoStartKey},  // the pause menu
        {8720, kDemoUpKey},     // resume -> quit (the last row)
        {8760, kDemoAcceptKey}, // quit: the confirmation
        {8800, kDemoRightKey},  // no -> yes
        {8840, kDemoAcceptKey}, // yes: the program ends
    };
}

std::vector<DemoKeyTap> DemoCareerTaps()
{
    std::vector<DemoKeyTap> taps;
    for (const DemoKeyTap& tap : DemoFrontEndTaps())
        if (tap.step <= 226) // up to the career chosen at the main menu
            taps.push_back(tap);
    const DemoKeyTap career[] = {
        {500, kDemoWorldMapKey}, // in play: the career's world map (its cursor between the new events)
        {600, kDemoUpKey},       // the cursor up
        {610, kDemoUpKey},       // and onto the event E101
        {700, kDemoAcceptKey},   // E101 chosen: the career hub starts it, the player's AI drives it
        DemoWaitFor(3146, "PostRace"), // the results are up: the rest counts from them
        {3600, kDemoAcceptKey},  // the results: resume, back to free roam (the career saved)
        {4160, kDemoStartKey},   // the pause menu
        {4200, kDemoUpKey},      // resume -> quit (the last row)
        {4240, kDemoAcceptKey},  // quit: the confirmation
        {4280, kDemoRightKey},   // no -> yes
        {4320, kDemoAcceptKey},  // yes: the program ends
    };
    taps.insert(taps.end(), std::begin(career), std::end(career));
    return taps;
}

std::vector<DemoKeyTap> DemoCareerNextTaps()
{
    // The career script's way without the cursor's moves onto E101: the map opens on E102.
    std::vector<DemoKeyTap> taps;
    for (const DemoKeyTap& tap : DemoCareerTaps())
        if (tap.waitFor != nullptr || tap.key != kDemoUpKey || tap.step < 500 || tap.step >= 700)
            taps.push_back(tap);
    return taps;
}

std::vector<DemoKeyTap> DemoFrontEndOnlineTaps()
{
    std::vector<DemoKeyTap> taps;
    for (const DemoKeyTap& tap : DemoFrontEndTaps()) {
        if (tap.step > kPhotoModeStep) {
            taps.push_back({tap.step + kDemoPhotoFrames, tap.key, tap.hold, tap.waitFor});
            continue;
        }
        taps.push_back(tap);
        if (tap.step == kPhotoModeStep) {
            taps.push_back({kPhotoModeStep + 60, kDemoAcceptKey});  // take the photo: the upload question
            taps.push_back({kPhotoModeStep + 100, kDemoRightKey});  // no -> yes
            taps.push_back({kPhotoModeStep + 120, kDemoAcceptKey}); // yes: the upload
            taps.push_back({kPhotoModeStep + kDemoPhotoFrames + 60, kDemoAcceptKey}); // the uploaded message's OK
        }
    }
    return taps;
}

std::string DemoFrontEndScript(const std::vector<DemoKeyTap>& taps)
{
    std::string text = "# The demo's way through the front end: title, options and a save, the career, the map's event, the garage, quit.\n"
                       "keyboard demo keyboard\n"
                       "mouse demo mouse\n";
    for (const DemoKeyTap& tap : taps) {
        if (tap.waitFor != nullptr) {
            text += "at " + std::to_string(tap.step) + " wait " + tap.waitFor + "\n";
            continue;
        }
        text += "at " + std::to_string(tap.step) + " key " + std::to_string(tap.key) + " down\n";
        text += "at " + std::to_string(tap.step + tap.hold) + " key " + std::to_string(tap.key) + " up\n";
    }
    return text;
}

} // namespace nrtools
