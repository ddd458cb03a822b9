#pragma once
// The demo content's screen movies that take the pad: the tree menus (main menu, options, pause
// menu, the garage's menu), the dialog and the plain screens (title, results, the garage's panels).
// Each is written with the movie writers at the path the game reads it from
// ("FRONTEND\\UI\\<movie>.BIG").
//
// Every one makes, on its first frame, the object "Screen" the front end calls, with:
// "SetClipText" (clip path, text) and "SetClipVisible" (clip path, "true"/"false") on its clips;
// "TakeInput" ("true"/"false"), which answers true (the movie takes the pad) and keeps the flag in
// "Screen.hasInput"; "GetCurSelection" (the highlighted row); "Reload" and "Refresh" (the rows stay
// as sent). A clip "padInput" hears the pad as the UI runtime hands it on (its onKeyDown handler,
// Key.getCode(): 38 up, 40 down, 37 left, 39 right, -1 accept, 8 back, 27 start) and, while the
// screen has the pad, calls "Screen.OnPad" (code), whose choice goes to the flows through the
// "FEScreen" natives:
// - a tree menu: up and down move the highlight (wrapping) and call "OptionHighlighted" (item,
//   row); accept calls "OptionSelected" (item, row); back, start, left and right call "PadBack",
//   "PadStart", "PadLeft" and "PadRight". Its rows come from the front end: "SetRow" (row, item,
//   text) fills row text "row<row>" and keeps the item in "Screen.id<row>", "ShowRows" (count,
//   selected) shows the first count rows and puts the highlight ("cursor") on the selected one,
//   "SelectRow" (row) moves the highlight, "SetRowValue" (row, text) shows a value beside the row
//   ("value<row>", cleared when the row is sent anew). Its button help ("rightMover.content.ConsoleHelp.
//   helpgroup_<a|b|x|y>.helptext_<a|b|x|y>") follows "ShowHelpButton" (button, "true"/"false") and
//   "SetButtonText" (button, text); "UpdatePauseMenuDesc" (text) sets "description"; "ShowPhotoMode" and
//   "HidePhotoMode" show and hide the right trigger's photo-mode help ("helpgroup_rt.helptext_rt").
//   Its breadcrumbs ("breadCrumbs.crumb<n>", at most kDemoBreadCrumbs) name the levels above the
//   one it shows: a new level shown after an accept adds the chosen row's text, one after a back
//   drops the last crumb, and "ResetBreadCrumbs" (count) keeps the first count.
// - the dialog: its message ("Message") and up to three buttons ("Button0".."Button2", hidden
//   when the dialog has fewer); left, right, up and down move the highlight among the shown
//   buttons, accept calls "DialogButton" (button), back and start call "PadBack" and "PadStart".
// - the results (post-race): a summary panel ("panel0") and a standings panel ("panel1"), each
//   with its title ("panel<p>.title") and kDemoResultLines lines of three texts ("l<i>" the label,
//   position or message, "v<i>" the value or name, "w<i>" the time); "PostTitle" (panel, key),
//   "AddDataPair", "AddDataPairAsNumber", "AddDataPairAsAward" (panel, label, value, colour),
//   "AddDataPairAsCash" (the value in whole units after "$"), "AddDataPairAsBounty" (whole
//   units), "AddStanding" (panel, position, name, time, colour), "AddMessage" and "AddSubTitle"
//   (panel, text) fill the next line, "AddSpace" leaves one empty; "AddBustedBar" and
//   "AddDominatedBar" put their banner ("banner") up; "ShowPanel" (panel) shows that panel only;
//   the others ("SetWon", "SetFlowState", "SetXpIcon", ...) keep their first argument in
//   "Screen.<name>Arg". Accept, back, start, left and right are the flows' pad buttons.
// - the quick-race set-up ("CustomizeQuickRace"): on its first frame it asks its natives
//   ("CmdFEWMQuickRaceCustomizeScreen") for the event's name ("eventName") and the option list,
//   and shows a row per option (its name in "row<i>", its value in "value<i>", the option's
//   default at first); up and down move the highlight and call "OptionHighlighted" (the option's
//   index); left and right step the highlighted option's value round its list, show it and call
//   "UpdateQuickRaceOption" (name, value, without their "~"); accept, back and start are the
//   flows' pad buttons.
// - the quick race's car choice ("CarSelectMenu"): it asks its natives ("CmdFECarSelectScreen")
//   for the cars of the current group (a row each with its name; "group" names the group) and
//   moves its highlight with up and down (calling "CarHighlighted", whose car the choice shows
//   with "UpdateCarInfo" (name, logo, tier) and "UpdatePerformanceBars" in "carInfo"); left and
//   right go round the six groups ("UpdateCarGroup", then the list again); accept chooses the
//   highlighted car ("CarSelected"); back and start are the flows' pad buttons.
// - the owned cars' and the dealer's car lists ("MyCarsMenu", "CarShopMenu"): on their first
//   frame they ask their natives ("cmdFEMyCars", "cmdFECarLot") for the lists' toggles
//   ("GetCurrentToggle", "GetRegions"; the current one's text in "group") and the current list
//   ("GetCarList": a row per car, its name in "row<i>" and its price in "value<i>"); up and down
//   move the highlight ("CarHighlighted"), left and right go round the toggles ("UpdateCarList"
//   with the toggle's "listEnum", "UpdateRegion" with its "regionEnum", then the list again),
//   accept chooses the highlighted car ("CarSelected"), "Setup" shows the list again; back and
//   start are the flows' pad buttons.
// - the garage's car panel ("CarsMenu"): the car's name, tier class and tier ("carInfo"), its price,
//   the cash and the balance after it with their captions ("cashCost"), the status ("status"), the
//   current level ("currentLevel"), three performance bars with their changes in hundredths
//   ("performanceBars.bar<n>", ".change<n>"), the heat and its change ("heatMeter"), the strikes,
//   the cash balance and the lock mark; "UpdateCarInfo" (name, tier class, tier, price, cash,
//   balance, status, affordable), "UpdateCostInfo" (price, cash, balance, status, affordable),
//   "UpdatePerformanceBars", "SetHeat", "SetDelta", "UpdateStrikes" and "SetCashBalance" fill
//   them, and each part's "Show<part>" and "Hide<part>" show it (all wait hidden at first). Every
//   frame it asks its natives (kDemoCarPanelCommand) where it stands ("where": the impound, the
//   dealer, the performance shop or the parts shop, from "EnteredFromImpound", "InCarLot",
//   "InPerformance" and "InAftermarket"; hidden beside none), whether the showroom still loads the
//   car ("loading", from "IsCarLoading") and which buttons work (above the car's name, with it:
//   "carInfo.buttonHelp.a", ".b", ".rt", each shown while "GetButtonInfo" says "true" for it).
// - the tuning sliders ("PerformanceTuning"): five sliders ("slider<n>"), each with its title,
//   shown value, end labels ("name", "value", "left", "right", all in the fields' common size), a
//   cursor at its position ("cursor", x = bar left + position) and the highlight mark ("sel"),
//   hidden until "SetCursor" (position, slider) places it; "SetTitle", "SetLeftLabel",
//   "SetRightLabel", "SetValue" (slider, text) fill it, "SetDesc" keeps its text, "DisableSlider"
//   hides it and keeps the highlight off it; "SelectSlider", "MoveUp" and "MoveDown" (up and down
//   on the pad) move the highlight;
//   "GetCurrentSlider" and "GetPosition" (slider) answer the numbers; "CanSlideRight" and
//   "CanSlideLeft" answer "true" or "false"; "SlideRight" and "SlideLeft" (distance) move the
//   current slider within -0.75..260 and show the value the program's "GetRealPos" gives;
//   "UpdateCarInfo" (name, tier, variant) fills "carInfo". Accept, back, start, left and right are
//   the flows' pad buttons.
// - the paint picker ("PaintMenu"): the group's text ("group"), the car ("carInfo.name", ".tier",
//   ".value"), the picker ("picker", shown and hidden by "TogglePicker") with its hue wheel
//   ("picker.wheel", the ring of DemoFrontEndArt.h's hue wheel, turned to the angle "SetRotation"
//   sets and "RotatePicker" adds to, kept in [0, 360)), the pointer over the wheel's top that
//   shows the hue the angle picks ("picker.pointer", it does not turn) and its square's selector ("picker.square.selector" at "SetSelector"'s (x, y) in
//   0..1 times kDemoPaintSquare; "MoveSelector" moves it by hundredths); "GetCurrentHue",
//   "GetCurrentSaturation" and "GetCurrentBrightness" answer the angle and the selector's x and
//   y; the sample callout, the heat ("SetHeat", "SetHeatDelta", to a tenth) and the purchase
//   option wait hidden until the flow shows them. Accept, back, start, left and right are the
//   flows' pad buttons.
// - the vinyl catalogue ("VinylSelectMenu"): the catalogue's groups ("GetGroups"; the one marked
//   selected, else the first, is told with "SelectGroup"), the group's name ("group"), its vinyls
//   a row each (their names, the first kDemoVinylRows; "GetVinyls" after "LoadThumbs" of the
//   first row) with the highlight on the one marked selected; the highlighted vinyl is told
//   ("HighlightVinyl"), previewed on the car ("PreviewVinyl") and its price, the cash, what is left
//   after it ("GetCashInfo") and its heat and the heat after it ("GetHeat", to a tenth) shown in
//   "cashInfo". Up and down move the highlight, left and right (and the flow's "HandleInput"
//   with 37 or 39) go round the groups, accept chooses the vinyl ("SelectVinyl"), back leaves
//   ("Back"); start is the flows' pad button.
// - photo mode ("PhotoMode"): the help of its controls ("help.rotate", "help.zoom", "help.take",
//   "help.back") and the camera-cycle callout ("cycleCamera.label"), which "HideCycleCameraCallout"
//   hides; back calls the screen's "ForceCameraStop" and then "PadBack"; accept, start, left and
//   right are the flows' pad buttons.
// - the loading screen ("LOADINGSCREEN"): on its first frame it asks its natives
//   (kDemoLoadingCommand) for the name of what loads ("event") and its tips, and shows the tip they
//   say to show first ("tip"); "FadeTip" is the end of a tip's fade: the natives move on to the
//   next tip, which it shows.
// - the boot loading screen ("BootLoadingScreen"): every frame it asks its natives
//   (kDemoLoadingCommand, "GetProgress") for the boot's progress and shows it as a percentage
//   ("percent", "40%") and as the length of a bar ("bar" over its track "barTrack").
// - a plain screen: accept, back, start, left and right call "PadAccept", "PadBack", "PadStart",
//   "PadLeft" and "PadRight".
// Then "ready" is set.
#include "demo/DemoFrontEnd.h"
#include "formats/mox/MovieImageWriter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace nrtools {

// Every screen is laid out on the UI host's 640 x 480 stage, which its movie header gives too.
inline constexpr float kDemoStageWidth = 640.0f, kDemoStageHeight = 480.0f;
// The pad buttons' help along the bottom: its groups (A, B, X, Y, then the trigger's) kDemoHelpStep
// apart from (kDemoHelpX, kDemoHelpY).
inline constexpr float kDemoHelpX = 20.0f, kDemoHelpY = 452.0f, kDemoHelpStep = 120.0f;
// The translucent panel of a screen shown over the race or another screen: its top-left corner
// and size on the stage.
inline constexpr float kDemoPanelX = 170.0f, kDemoPanelY = 20.0f, kDemoPanelWidth = 460.0f, kDemoPanelHeight = 300.0f;
// A tree menu on that panel (the pause menu over the race) has its button help along the panel's
// bottom, clear of the HUD's corners (the minimap bottom left, the speed bottom right): its groups
// kDemoPanelHelpStep apart from (kDemoPanelHelpX, kDemoPanelHelpY).
inline constexpr float kDemoPanelHelpX = kDemoPanelX + 20.0f, kDemoPanelHelpY = kDemoPanelY + kDemoPanelHeight - 26.0f,
                       kDemoPanelHelpStep = 100.0f;
// The dialog's buttons: button i at (kDemoDialogButtonX + i * kDemoDialogButtonStep, kDemoDialogButtonY).
inline constexpr float kDemoDialogButtonX = 150.0f, kDemoDialogButtonY = 340.0f, kDemoDialogButtonStep = 140.0f;
// The car's figures beside the car lists' rows start at this x.
inline constexpr float kDemoCarInfoX = 420.0f;
// The car panel's lock mark (its "Locked" text) at (kDemoCarInfoX, kDemoLockMarkY), shown while the
// status the garage's flows send is kDemoLockedStatus.
inline constexpr float kDemoLockMarkY = 438.0f;
inline constexpr const char* kDemoLockedStatus = "~CUST_STATUS_LOCKED";
// The car panel's top line: where it stands ("where" at (kDemoCarInfoX, kDemoCarPanelWhereY)) with
// the showroom's loading mark beside it ("loading", at kDemoCarPanelLoadingX); its buttons' help
// (kDemoCarPanelHelp ".<a|b|rt>", each kDemoCarPanelHelpX[i] right of the car's name and
// kDemoCarPanelHelpY below it, shown with the car's info). Its natives are on the command object
// kDemoCarPanelCommand.
inline constexpr float kDemoCarPanelWhereY = 34.0f, kDemoCarPanelLoadingX = 540.0f;
inline constexpr const char* kDemoCarPanelHelp = "carInfo.buttonHelp";
inline constexpr float kDemoCarPanelHelpY = -22.0f;
inline constexpr const char* kDemoCarPanelButtons[3] = {"a", "b", "rt"};
inline constexpr float kDemoCarPanelHelpX[3] = {0.0f, 84.0f, 146.0f};
inline constexpr const char* kDemoCarPanelCommand = "cmdFECars";
// Rows a tree movie shows (the front end sends at most as many).
inline constexpr int kDemoTreeRows = 10;
// The highlight's place: row r stands at y = kDemoTreeRowTop + r * kDemoTreeRowStep.
inline constexpr float kDemoTreeRowTop = 140.0f;
inline constexpr float kDemoTreeRowStep = 32.0f;

// Breadcrumbs a tree movie shows.
inline constexpr int kDemoBreadCrumbs = 4;

// Lines of each results panel.
inline constexpr int kDemoResultLines = 12;

// The tuning sliders: five, slider n's row at x = kDemoTuningLeft, y = kDemoTuningTop + (n - 1) *
// kDemoTuningStep, its title and shown value (kDemoTuningValueX along) on the row, its end labels
// and cursor kDemoTuningLabelDrop below it, the right label kDemoTuningRightX along; its cursor
// stands at x = kDemoTuningBarLeft + its position along the row, the positions running from kDemoTuningLow to
// kDemoTuningHigh over the track. The sliders stand above the screen's window onto the showroom
// (kDemoTuningWindowY down to the bottom of the showroom's window), through which the showroom's
// car shows.
inline constexpr int kDemoTuningSliders = 5;
inline constexpr float kDemoTuningTop = 104.0f;
inline constexpr float kDemoTuningStep = 38.0f;
inline constexpr float kDemoTuningLabelDrop = 17.0f;
inline constexpr float kDemoTuningWindowY = 292.0f;
inline constexpr float kDemoTuningLeft = 40.0f;
inline constexpr float kDemoTuningBarLeft = 120.0f;
inline constexpr float kDemoTuningTrack = 260.0f;
inline constexpr float kDemoTuningValueX = 300.0f;
inline constexpr float kDemoTuningRightX = kDemoTuningBarLeft + kDemoTuningTrack + 20.0f;
inline constexpr const char* kDemoTuningLow = "-0.75";
inline constexpr const char* kDemoTuningHigh = "260";

// The vinyl catalogue's rows (a longer group shows its first ones).
inline constexpr int kDemoVinylRows = 5;
// The paint picker on the stage ("picker") and its wheel's centre within it.
inline constexpr float kDemoPaintPickerX = 200.0f, kDemoPaintPickerY = 140.0f;
inline constexpr float kDemoPaintWheelX = 120.0f, kDemoPaintWheelY = 120.0f;
// The side of the paint picker's square: its selector at (x, y) stands at (x, y) times the side.
inline constexpr float kDemoPaintSquare = 150.0f;

// The command object the loading screen calls its natives on.
inline constexpr const char* kDemoLoadingCommand = "FELoadingScreenManager";

// What a screen draws below its clips (the art of DemoFrontEndArt.h): the backdrop over the whole
// stage, a translucent panel (a screen over the race or over another screen it leaves in view),
// nothing (photo mode shows the car), or the backdrop with the showroom's window left out of it
// (the garage's car panel, under every screen of the garage, and the tuning sliders, which cover
// the garage's screens below them: the showroom's car shows through).
enum class DemoScreenLook { kBackdrop, kPanel, kNone, kShowroom };
// The showroom's window on the stage: below the garage menu's rows and the customisation screens'
// panel, above the button help and the car panel's lock mark. The tuning sliders' window is its
// lower part, from kDemoTuningWindowY.
inline constexpr float kDemoShowroomWindowX = 16.0f, kDemoShowroomWindowY = 272.0f;
inline constexpr float kDemoShowroomWindowWidth = 608.0f, kDemoShowroomWindowHeight = 160.0f;

// A tree menu titled `title`; the highlight ("cursor.bar") runs under the highlighted row.
MovieDescription DemoTreeMovieDescription(const char* title, DemoScreenLook look = DemoScreenLook::kBackdrop);
// The title screen: the plain screen with the logo ("logo", the logo texture at kDemoTitleLogoX,
// kDemoTitleLogoY) over the backdrop.
inline constexpr float kDemoTitleLogoX = 192.0f, kDemoTitleLogoY = 150.0f;
// The colour of the title screen's line ("line", 0xRRGGBB): red.
inline constexpr uint32_t kDemoTitleLineColour = 0xFF3030;
MovieDescription DemoTitleMovieDescription(const char* title, const char* line);
// The dialog.
MovieDescription DemoDialogMovieDescription();
// The quick-race set-up ("CustomizeQuickRace").
MovieDescription DemoQuickRaceMovieDescription();
// The quick race's car choice ("CarSelectMenu").
MovieDescription DemoCarSelectMovieDescription();
// The owned cars' list ("MyCarsMenu") and the dealer's ("CarShopMenu").
MovieDescription DemoMyCarsMovieDescription();
MovieDescription DemoCarShopMovieDescription();
// The garage's car panel ("CarsMenu").
MovieDescription DemoCarPanelMovieDescription();
// The results of an event ("PostRace").
MovieDescription DemoResultsMovieDescription();
// The tuning sliders ("PerformanceTuning").
MovieDescription DemoTuningMovieDescription();
// The vinyl catalogue ("VinylSelectMenu").
MovieDescription DemoVinylSelectMovieDescription();
// The vinyl layer's transform screen ("VinylTransformMenu"), whose natives are kDemoVinylTransformCommand.
inline constexpr const char* kDemoVinylTransformCommand = "CmdVinylTransformScreen";
MovieDescription DemoVinylTransformMovieDescription();
// The vinyl layer's colour screen ("VinylPaintMenu"): its colour areas a row each (at most
// kDemoVinylAreaRows), the highlighted one's colour beside them; its natives are kDemoVinylPaintCommand.
inline constexpr int kDemoVinylAreaRows = 4;
inline constexpr const char* kDemoVinylPaintCommand = "CmdVinylPaintScreen";
MovieDescription DemoVinylPaintMovieDescription();
// The sculpt screen ("RadazevidiMenu"): the part's region on its first row, the region's sliders
// (at most kDemoSculptZoneRows) with their values on the next; its natives are kDemoSculptCommand.
inline constexpr int kDemoSculptZoneRows = 5;
inline constexpr const char* kDemoSculptCommand = "CmdRadazevidiScreen";
MovieDescription DemoSculptMovieDescription();
// The paint picker ("PaintMenu").
MovieDescription DemoPaintMovieDescription();
// The loading screen ("LOADINGSCREEN").
MovieDescription DemoLoadingScreenMovieDescription();
// The boot loading screen ("BootLoadingScreen"): its title, the percentage under it at
// (kDemoBootPercentX, kDemoBootPercentY), 24 units high, and the bar below, kDemoBootBarWidth long
// at 100 percent, from (kDemoBootBarX, kDemoBootBarY), kDemoBootBarHeight high.
inline constexpr float kDemoBootPercentX = 200.0f, kDemoBootPercentY = 100.0f;
inline constexpr float kDemoBootBarX = 200.0f, kDemoBootBarY = 150.0f;
inline constexpr float kDemoBootBarWidth = 240.0f, kDemoBootBarHeight = 12.0f;
inline constexpr uint32_t kDemoBootBarColour = 0xFFE07020u;
inline constexpr uint32_t kDemoBootBarTrackColour = 0xFF283040u;
MovieDescription DemoBootLoadingScreenMovieDescription();
// Photo mode ("PhotoMode").
MovieDescription DemoPhotoModeMovieDescription();
// A plain screen: its title, an optional line under it, and the first-frame actions `onEntry`
// (assembler text) run before "ready" is set.
MovieDescription DemoPlainScreenMovieDescription(const char* title, const char* line = "", const std::string& onEntry = "");

} // namespace nrtools
