/*
 * Supplies the fixed texts of the save flows and builds two files from them: the message table and
 * the save-select movie. The text functions only return tables; AppendDemoSaveFiles adds to the
 * caller's list and leaves what it already holds in place.
 */
#include "demo/DemoSaveScreens.h"

#include "demo/DemoScreenMovies.h"
#include "formats/SaveFileWriter.h"
#include "formats/frontend/FrontEndContentWriter.h"

namespace nrtools {

std::vector<std::pair<uint32_t, std::string>> DemoSaveDialogTexts()
{
    // Each text is paired with its dialog key as a number, since these keys have no names to hash.
    return {
        {0x2FA2E96C, "Load this save? What is not saved is lost."},
        {0xB4A75537, "Play the career from this save?"},
        {0xDB7B9C80, "No saved games were found."},
        {0x0BFD3E44, "The save cannot be loaded. Make a new one?"},
        {0xB04DA4AD, "The game could not be saved."},
        {0xEEE7CF4E, "Start a new game? What is not saved is lost."},
        {0x63649F0B, "A new save is made; autosave keeps it up to date."},
        {0x2277B4ED, "Play without saving? Progress is not kept."},
        {0x2D466774, "There are too many saves to make another."},
        {0xBBAD2C12, "A profile's name is 1 to 16 letters or digits."},
        {0xAB197EC5, "Make a new profile of this name?"},
    };
}

std::vector<std::pair<std::string, std::string>> DemoSaveScreenTexts()
{
    // FE_SAVE_SELECT also appears, behind a ~, in the movie description below, so the two
    // spellings change together.
    return {{"FE_SAVE_SELECT", "Choose a profile"}, {"FE_SAVE_NEW_PROFILE", "New profile"}};
}

// An entry's position is its number, so the empty strings at 0, 1, 2 and 6 must stay: dropping the
// one at 6 would move the overwrite question from 7 to 6.
std::vector<std::u16string> DemoSaveMessageTexts()
{
    // By text number: the package's buttons (3 yes, 4 no, 5 OK) and its messages (7 the
    // overwrite question, 8 and 9 a save done or failed, 10 and 11 a load, 12 the delete
    // question, 13 and 14 a delete); %0 is the save's name.
    return {u"",
            u"",
            u"",
            u"Yes",
            u"No",
            u"OK",
            u"",
            u"A save of this profile exists. Overwrite it?",
            u"The game was saved.",
            u"%0 could not be saved.",
            u"The game was loaded.",
            u"%0 could not be loaded.",
            u"Delete %0?",
            u"The save was deleted.",
            u"%0 could not be deleted."};
}

void AppendDemoSaveFiles(std::vector<DemoFile>& files)
{
    files.push_back({"memcard\\LOCALE_ENGLISH.loc", WriteLocTable({DemoSaveMessageTexts()})});
    files.push_back({"FRONTEND\\UI\\PCSaveSelectMenu2.BIG",
                     WriteMoviePackage(DemoTreeMovieDescription("~FE_SAVE_SELECT"))});
}

} // namespace nrtools
