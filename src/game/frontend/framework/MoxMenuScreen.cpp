/*
 * Turns a screen's calls into text-argument calls on its movie through one shared IScreenMovie.
 * SetLevel gives a screen its object path; from then on function calls pass through MakeCall,
 * which makes them at once or keeps copies until SendKeptCalls finds the object. Clip messages
 * wait in their own queue and join that path when flushed. The tree menu holds its levels here and
 * lets Tick send the top one, so its changes mostly just clear a sent flag. The standard rows feed
 * such levels as nodes whose text is a localisation key.
 */
#include "game/frontend/framework/MoxMenuScreen.h"

#include "game/frontend/framework/FESoundHooks.h"
#include "game/frontend/framework/IScreenMovie.h"
#include "game/core/string/bStringHash.h"
#include "host/DebugOutput.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace FE {

namespace {

// Until the UI host installs its calls, no movie exists.
IScreenMovie gNoMovie;
// Never null, so ScreenMovie can hand out a reference without a check.
IScreenMovie* gMovie = &gNoMovie;
int32_t gLiveScreens = 0;

// Sizes the argument arrays below. The public call functions refuse a larger count, and
// SendKeptCalls relies on that: it copies kept arguments into an array of this size without
// checking again.
constexpr int32_t kMaxTextArguments = 16;

} // namespace

// Stores the pointer without taking ownership, so the object must outlive its use here. Null puts
// the empty stand-by back.
void SetScreenMovie(IScreenMovie* movie)
{
    gMovie = movie != nullptr ? movie : &gNoMovie;
}

IScreenMovie& ScreenMovie()
{
    return *gMovie;
}

// ---- MoxMenuScreen ----

MoxMenuScreen::MoxMenuScreen(int32_t screenId, const char* movieName)
    : mId(screenId), mMovie(movieName != nullptr ? movieName : "")
{
    ++gLiveScreens;
}

MoxMenuScreen::~MoxMenuScreen()
{
    --gLiveScreens;
}

int32_t MoxMenuScreen::LiveCount()
{
    return gLiveScreens;
}

// Level 602 gives "_level0.OVERLAY_602.Screen". Until this has run the path is empty and no call
// can reach a movie.
void MoxMenuScreen::SetLevel(int32_t level)
{
    mLevel = level;
    char path[64];
    std::snprintf(path, sizeof path, "_level0.OVERLAY_%d.Screen", int(level));
    mPath = path;
}

bool MoxMenuScreen::CallNow(const char* clip, const char* name, char* result, uint32_t size, int32_t count,
                            const char* const* args)
{
    // A null and an empty clip both mean the screen object itself. Keep stores null as an empty
    // string, so a kept call finds the same object later.
    const std::string object = clip != nullptr && clip[0] != '\0' ? mPath + "." + clip : mPath;
    // Starts true, so a result counts as undefined unless the call says otherwise.
    bool undefined = true;
    const bool called = ScreenMovie().Call(object.c_str(), name, count, args, result, size, &undefined);
    if (called)
        mMovieIn = true; // the screen object (or a clip below it) answered
    // False covers two cases: the call was refused, or it was made and gave no defined result.
    // MakeCall tells them apart through mMovieIn.
    return called && !undefined;
}

// Returns false on both paths, so MakeCall can pass the value straight on: a kept call has not
// been made yet.
bool MoxMenuScreen::Keep(const char* clip, const char* name, int32_t count, const char* const* args)
{
    // With 64 calls waiting the 65th is dropped, not the oldest, so what is sent later is still an
    // unbroken start of the sequence. Only the first drop is reported; mDropped counts them all.
    if (int32_t(mKept.size()) >= kMaxKeptCalls) {
        if (mDropped++ == 0) {
            char line[160];
            std::snprintf(line, sizeof line,
                          "front end: screen %d's movie is not in and %d call(s) wait for it; later calls are dropped\n",
                          int(mId), int(kMaxKeptCalls));
            host::DebugOutput(line);
        }
        return false;
    }
    // The texts are copied because the caller's pointers may be gone by the time of sending;
    // CallScreenFunctionValues, for one, passes buffers on its own stack.
    KeptCall kept;
    kept.clip = clip != nullptr ? clip : "";
    kept.name = name;
    for (int32_t i = 0; i < count; ++i)
        kept.args.emplace_back(args[i] != nullptr ? args[i] : "");
    mKept.push_back(std::move(kept));
    return false;
}

// A call that reads a result is never kept and does not wait for kept ones, so it can reach the
// movie ahead of them.
bool MoxMenuScreen::MakeCall(const char* clip, const char* name, char* result, uint32_t size, int32_t count,
                             const char* const* args)
{
    const bool wantsResult = result != nullptr && size > 0;
    // Taken before SendKeptCalls runs, which may set mMovieIn; the later test therefore looks at
    // mMovieIn again.
    const bool mayKeep = mKeepCalls && !mMovieIn && !wantsResult && ScreenMovie().HasRootMovie();
    // Calls kept earlier go first; while they still wait, so does this one.
    if (mayKeep && !mKept.empty() && !SendKeptCalls())
        return Keep(clip, name, count, args);
    if (mPath.empty())
        return mayKeep ? Keep(clip, name, count, args) : false;
    const bool made = CallNow(clip, name, result, size, count, args);
    // The attempt above doubles as the probe. An answered call has set mMovieIn and is not kept,
    // so it cannot run twice. If the object exists but refused the call, waiting would not help,
    // and the refusal is returned.
    if (!mMovieIn && mayKeep && !ScreenMovie().HasObject(mPath.c_str()))
        return Keep(clip, name, count, args);
    return made;
}

bool MoxMenuScreen::SendKeptCalls()
{
    // With nothing kept this only reports what is known; LookForMovie does the looking in that
    // case.
    if (mKept.empty())
        return mMovieIn;
    if (mPath.empty() || !ScreenMovie().HasObject(mPath.c_str()))
        return false;
    // Set before sending, and the list is swapped out, so a call made while these go out is
    // neither kept nor able to send the list a second time.
    mMovieIn = true;
    std::vector<KeptCall> kept;
    kept.swap(mKept);
    for (const KeptCall& call : kept) {
        const char* args[kMaxTextArguments] = {};
        for (size_t i = 0; i < call.args.size(); ++i)
            args[i] = call.args[i].c_str();
        // Goes to CallNow rather than MakeCall, so a kept call gets one attempt; a refusal is not
        // kept again.
        CallNow(call.clip.c_str(), call.name.c_str(), nullptr, 0, int32_t(call.args.size()), args);
    }
    // Shared by all screens: the line is printed once per run, for the first screen whose kept
    // calls are sent.
    static bool told = false;
    if (!told) {
        told = true;
        std::printf("front end: screen %d's movie came in after its push: %d call(s) made before it sent in order\n",
                    int(mId), int(kept.size()));
        std::fflush(stdout);
    }
    return true;
}

bool MoxMenuScreen::CallScreenFunctionV(const char* name, char* result, uint32_t size, int32_t count,
                                        const char* const* args)
{
    // Emptied before the checks, so a call refused here or further on still leaves a readable,
    // empty text.
    if (result != nullptr && size > 0)
        result[0] = '\0';
    if (name == nullptr || count < 0 || count > kMaxTextArguments || (count > 0 && args == nullptr))
        return false;
    return MakeCall(nullptr, name, result, size, count, args);
}

// Every extra argument must be a const char*, and at least `count` of them must be passed, since
// va_arg cannot check either.
bool MoxMenuScreen::CallScreenFunction(const char* name, char* result, uint32_t size, int32_t count, ...)
{
    if (count < 0 || count > kMaxTextArguments)
        return false;
    const char* args[kMaxTextArguments] = {};
    va_list list;
    va_start(list, count);
    for (int32_t i = 0; i < count; ++i)
        args[i] = va_arg(list, const char*);
    va_end(list);
    return CallScreenFunctionV(name, result, size, count, args);
}

bool MoxMenuScreen::CallScreenFunctionValues(const char* name, char* result, uint32_t size, int32_t count,
                                             const int32_t* values)
{
    if (count < 0 || count > kMaxTextArguments)
        return false;
    // The longest value, "-2147483648", takes 12 characters with its terminator, so 16 are enough.
    char texts[kMaxTextArguments][16];
    const char* args[kMaxTextArguments] = {};
    for (int32_t i = 0; i < count; ++i) {
        std::snprintf(texts[i], sizeof texts[i], "%d", int(values[i]));
        args[i] = texts[i];
    }
    return CallScreenFunctionV(name, result, size, count, args);
}

bool MoxMenuScreen::CallClipFunction(const char* clip, const char* name, int32_t count, const char* const* args)
{
    if (clip == nullptr || name == nullptr || count < 0 || count > kMaxTextArguments || (count > 0 && args == nullptr))
        return false;
    return MakeCall(clip, name, nullptr, 0, count, args);
}

void MoxMenuScreen::SetClipText(const char* clipPath, const char* text)
{
    if (clipPath == nullptr)
        return;
    // Text and visibility messages share one queue, told apart by the third field, so they reach
    // the movie in the order they were set.
    mClipMessages.push_back({clipPath, text != nullptr ? text : "", false, false});
}

void MoxMenuScreen::SetClipVisible(const char* clipPath, bool visible)
{
    if (clipPath == nullptr)
        return;
    mClipMessages.push_back({clipPath, std::string(), true, visible});
}

// Each message becomes a call on the screen object with the clip's path as first argument. While
// the movie is not in, each one therefore takes a place among the kept calls.
void MoxMenuScreen::FlushClipMessages()
{
    std::vector<ClipMessage> messages;
    messages.swap(mClipMessages);
    for (const ClipMessage& m : messages) {
        if (m.visibility)
            CallScreenFunction("SetClipVisible", nullptr, 0, 2, m.path.c_str(), m.visible ? "true" : "false");
        else
            CallScreenFunction("SetClipText", nullptr, 0, 2, m.path.c_str(), m.text.c_str());
    }
}

// Reads a result, so it is made at once. strtol stops at the first character that is no digit:
// "2.0" gives 2, and a text without a leading number gives -1.
int32_t MoxMenuScreen::GetCurSelection()
{
    char text[32];
    if (!CallScreenFunction("GetCurSelection", text, sizeof text, 0))
        return -1;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    return end != text ? int32_t(value) : -1;
}

// Once mMovieIn is set it stays set, so the object is looked up only until it is first found.
bool MoxMenuScreen::LookForMovie()
{
    if (!mKept.empty())
        return SendKeptCalls(); // what waited for the movie goes first
    if (!mMovieIn && !mPath.empty() && ScreenMovie().HasObject(mPath.c_str()))
        mMovieIn = true;
    return mMovieIn;
}

bool MoxMenuScreen::TellInput(bool hasInput)
{
    if (!LookForMovie()) {
        // Forgets what was told, so the first call after the movie comes in sends the state even
        // if it has not changed.
        mInputTold = -1;
        return false;
    }
    // Nothing new to tell: the movie's last answer is returned without a call, which makes this
    // cheap to ask every frame.
    if (mInputTold == (hasInput ? 1 : 0))
        return mTakesPad;
    char answer[16];
    mTakesPad = CallScreenFunction("TakeInput", answer, sizeof answer, 1, hasInput ? "true" : "false") &&
                std::strcmp(answer, "true") == 0;
    mInputTold = hasInput ? 1 : 0;
    return mTakesPad;
}

void MoxMenuScreen::SetMovie(const char* name)
{
    mPlayMovie = name != nullptr ? name : "";
    // Before the screen has a level only the name is recorded; the call is neither made nor kept.
    if (!mPath.empty())
        CallScreenFunction("SetMovie", nullptr, 0, 1, mPlayMovie.c_str());
}

void MoxMenuScreen::RestartMovie()
{
    // Counts requests, including those whose call is kept or refused.
    ++mMovieStarts;
    CallScreenFunction("RestartMovie", nullptr, 0, 0);
}

// ---- the movie screen ----

MoxMovieScreen::MoxMovieScreen(int32_t screenId, const char* movieName) : MoxMenuScreen(screenId, movieName)
{
    FESound::SetGameStateFlag(11, true, "MoxMovieScreen()");
}

MoxMovieScreen::~MoxMovieScreen()
{
    // The base destructor is virtual, so this also runs when the screen is deleted through a
    // MoxMenuScreen pointer.
    FESound::SetGameStateFlag(11, false, "~MoxMovieScreen()");
}

// ---- tree items ----

namespace {

// The standard rows: the main menu (parent 1; its online row starts the online options), the options menu (parent 2) and the pause menu
// (parent 3, whose items are the pause flow's) of this front end, each text key the string hash of
// the text's name; then the garage's root level (138), its customise level (141), the
// aftermarket's part categories (145), the car dealer's three tiers (204) and the owned cars'
// three lists (208), with the game's own text keys.
struct StandardRow {
    int32_t item;
    int32_t parent;
    const char* textName; // null: `textKey` as given
    uint32_t textKey = 0;
};
// Row order is menu order, as FEAddStandardTreeNodes scans from the front: parent 3 lists items 1,
// 2, 5, 3. An item id may stand under several parents, as 38 does under 25 and 27.
constexpr StandardRow kStandardRows[] = {
    {10, 1, "FE_MENU_QUICK_RACE"}, {11, 1, "FE_MENU_CAREER"}, {12, 1, "FE_MENU_OPTIONS"}, {13, 1, "FE_MENU_ONLINE"},
    {14, 1, "FE_MENU_QUIT"},
    {72, 2, "FE_OPTIONS_LOAD"},    {73, 2, "FE_OPTIONS_SAVE"}, {74, 2, "FE_OPTIONS_NEW_GAME"},
    {90, 2, "FE_OPTIONS_CONTROLS"}, {76, 2, "FE_OPTIONS_BRIGHTNESS"},
    {1, 3, "FE_PAUSE_RESUME"},     {2, 3, "FE_PAUSE_MAP"},     {5, 3, "FE_PAUSE_PHOTO"},
    {3, 3, "FE_PAUSE_QUIT"},
    {139, 138, nullptr, 0xE174414E}, {140, 138, nullptr, 0xDC1D5CB7}, {141, 138, nullptr, 0xA56C372E},
    {142, 138, nullptr, 0x28A85C99}, {144, 141, nullptr, 0xF711C051}, {143, 141, nullptr, 0xE7DC6E3A},
    {145, 141, nullptr, 0x5DCCC60B}, {146, 145, nullptr, 0xCE3EF6CC}, {147, 145, nullptr, 0xCE424268},
    {148, 145, nullptr, 0x7122C7FE}, {149, 145, nullptr, 0xF9A317AE}, {150, 145, nullptr, 0xDEAEA14F},
    {151, 145, nullptr, 0xB485D8BC}, {152, 145, nullptr, 0x90FCE4C0},
    {205, 204, nullptr, 0x27FC0937}, {206, 204, nullptr, 0x5EF5E896}, {207, 204, nullptr, 0xF309931E},
    {209, 208, nullptr, 0xCBDF3801}, {210, 208, nullptr, 0x6AC425D6}, {211, 208, nullptr, 0xF11D48F6},
    // The online game room's menus: 25 for a player of the room, 27 for the host of a private room
    // (who may change its settings too).
    {38, 25, "ONLINE_GAMEROOM_PLAYERS"}, {39, 25, "ONLINE_GAMEROOM_CAR"}, {41, 25, "ONLINE_GAMEROOM_MESSENGER"},
    {44, 25, "ONLINE_GAMEROOM_LEAVE"},
    {38, 27, "ONLINE_GAMEROOM_PLAYERS"}, {39, 27, "ONLINE_GAMEROOM_CAR"}, {41, 27, "ONLINE_GAMEROOM_MESSENGER"},
    {42, 27, "ONLINE_GAMEROOM_SETTINGS"}, {44, 27, "ONLINE_GAMEROOM_LEAVE"},
};

struct ItemTable {
    FETreeItemRow rows[kTreeItemRows] = {};
    ItemTable()
    {
        int32_t i = 0;
        // Rows after the standard ones stay zero. The loop has no bound of its own, so
        // kStandardRows must not outgrow kTreeItemRows.
        for (const StandardRow& row : kStandardRows)
            rows[i++] = FETreeItemRow{row.item, row.parent, row.textName != nullptr ? bStringHash(row.textName) : row.textKey, 0, 0};
    }
};

} // namespace

const FETreeItemRow* FETreeItemTable()
{
    // Built at the first call and kept until the program ends, so the returned pointer stays
    // valid.
    static const ItemTable table;
    return table.rows;
}

int32_t FEAddStandardTreeNodes(int32_t parent, std::vector<FETreeDataNode>& list)
{
    // Unused rows carry parent 0, so a request for it would match them.
    if (parent == 0)
        return 0;
    const FETreeItemRow* rows = FETreeItemTable();
    int32_t added = 0;
    for (int32_t i = 0; i < kTreeItemRows; ++i) {
        if (rows[i].parent != parent || rows[i].item == 0)
            continue;
        FETreeDataNode node;
        node.id = rows[i].item;
        char key[16];
        // Eight padded digits after the tilde: 0x1A2B would give "~00001A2B".
        std::snprintf(key, sizeof key, "~%08X", unsigned(rows[i].textKey));
        node.text = key; // names the localisation entry the movie looks up
        list.push_back(node);
        ++added;
    }
    return added;
}

// ---- MoxMenuTree ----

void MoxMenuTree::Tick()
{
    // LookForMovie also sends any kept calls, so they arrive before the rows.
    if (mLevels.empty() || !LookForMovie())
        return;
    const Level& top = mLevels.back();
    const int32_t shown = int32_t(top.items.size()) < kShownRows ? int32_t(top.items.size()) : kShownRows;
    // Clamped for the movie only; the level keeps its own value. With 14 items and 12 selected,
    // ten rows are sent and row 9 is highlighted. An empty level sends 0 rows and selection -1.
    const int32_t selected = top.selected < shown ? top.selected : shown - 1;
    if (!mRowsSent) {
        mRowsSent = true;
        for (int32_t row = 0; row < shown; ++row) {
            char index[16], id[16];
            std::snprintf(index, sizeof index, "%d", int(row));
            std::snprintf(id, sizeof id, "%d", int(top.items[size_t(row)].id));
            CallScreenFunction("SetRow", nullptr, 0, 3, index, id, top.items[size_t(row)].text.c_str());
        }
        const int32_t values[2] = {shown, selected};
        CallScreenFunctionValues("ShowRows", nullptr, 0, 2, values);
        mSelectedSent = selected;
        // ShowRows already carried the selection, so no SelectRow is needed.
        return;
    }
    if (selected != mSelectedSent) {
        mSelectedSent = selected;
        CallScreenFunctionValues("SelectRow", nullptr, 0, 1, &selected);
    }
}

bool MoxMenuTree::AddTreeLevel(const std::vector<FETreeDataNode>& items, int32_t selected)
{
    if (items.empty())
        return false;
    Level level;
    level.items = items;
    // For four items, -1 becomes 0 and 9 becomes 3.
    level.selected = selected < 0 ? 0 : (selected >= int32_t(items.size()) ? int32_t(items.size()) - 1 : selected);
    mLevels.push_back(std::move(level));
    Changed();
    return true;
}

bool MoxMenuTree::ReplaceTreeLevel(int32_t fromTop, const std::vector<FETreeDataNode>& items, int32_t selected)
{
    if (fromTop < 0 || fromTop >= int32_t(mLevels.size()) || items.empty())
        return false;
    // With three levels, `fromTop` 1 gives index 1, the middle one. Replacing a lower level also
    // makes Tick send the top rows again.
    Level& level = mLevels[mLevels.size() - 1 - size_t(fromTop)];
    level.items = items;
    level.selected = selected < 0 ? 0 : (selected >= int32_t(items.size()) ? int32_t(items.size()) - 1 : selected);
    Changed();
    return true;
}

bool MoxMenuTree::PopTreeLevel()
{
    if (mLevels.size() <= 1)
        return false;
    mLevels.pop_back();
    Changed();
    return true;
}

void MoxMenuTree::PushPlaceholderLevel(uint32_t helpKey)
{
    mHelpKey = helpKey != 0 ? helpKey : kDefaultHelpKey;
    Level level;
    // A default node, with id 0 and no text, so the level is not empty and shows one blank row.
    level.items.push_back(FETreeDataNode{});
    mLevels.push_back(std::move(level));
    char key[16];
    std::snprintf(key, sizeof key, "~%08X", unsigned(mHelpKey));
    SetClipText("rightMover.content.ConsoleHelp.helpgroup_a.helptext_a", key);
    SetClipText("rightMover.content.ConsoleHelp.helpgroup_a.helptext_aDrop", key);
    Changed();
}

int32_t MoxMenuTree::HighlightItem(int32_t id)
{
    if (mLevels.empty())
        return 0;
    Level& top = mLevels.back();
    // Changed is not called: Tick notices the new selection and sends SelectRow alone instead of
    // all rows. A return of 0 means either the first item or no match.
    top.selected = 0;
    for (size_t i = 0; i < top.items.size(); ++i) {
        if (top.items[i].id == id) {
            top.selected = int32_t(i);
            break;
        }
    }
    return top.selected;
}

bool MoxMenuTree::RemoveItem(int32_t id)
{
    if (mLevels.empty())
        return false;
    std::vector<FETreeDataNode>& items = mLevels.back().items;
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].id == id) {
            items.erase(items.begin() + std::ptrdiff_t(i));
            int32_t& selected = mLevels.back().selected;
            // The selection is a position. If row 4 of five is selected and one item goes, it
            // moves to 3; an emptied level gets 0.
            if (selected >= int32_t(items.size()))
                selected = items.empty() ? 0 : int32_t(items.size()) - 1;
            Changed();
            return true;
        }
    }
    return false;
}

bool MoxMenuTree::ReplaceItem(int32_t oldId, int32_t newId, const char* label, uint32_t helpKey)
{
    if (mLevels.empty())
        return false;
    for (FETreeDataNode& item : mLevels.back().items) {
        if (item.id == oldId) {
            // Changed in place, so the item's position, links and the level's selection stay. The
            // help key is only stored here, and 0 is not turned into the default.
            item.id = newId;
            item.text = label != nullptr ? label : "";
            mHelpKey = helpKey;
            Refresh();
            return true;
        }
    }
    return false;
}

void MoxMenuTree::ResetTree(const std::vector<FETreeDataNode>& items)
{
    // `items` must not refer to one of this tree's own levels, such as the list TopLevel returns,
    // because they are destroyed before the copy is made. Unlike AddTreeLevel, an empty list is
    // accepted.
    mLevels.clear();
    Level level;
    level.items = items;
    mLevels.push_back(std::move(level));
    Changed();
    CallScreenFunction("Reload", nullptr, 0, 0);
}

void MoxMenuTree::Refresh()
{
    Changed();
    // Goes out, or is kept, before the rows, which follow at the next Tick.
    CallScreenFunction("Refresh", nullptr, 0, 0);
}

} // namespace FE
