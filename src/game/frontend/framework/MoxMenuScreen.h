#pragma once
// FE::MoxMenuScreen: one screen of the front end's screen stack, shown by the movie pushed on its
// level. The screen talks to its movie through the script object "_level0.OVERLAY_<level>.Screen":
// function calls, and clip messages queued until the screen manager's next update.
// A screen's movie comes in some frames after its push. Until it is in, the calls that want no
// result (function and clip calls without a result buffer, clip messages) are kept, in order, at
// most kMaxKeptCalls of them, and sent once the movie is in, before the screen's next tick
// (SendKeptCalls); a kept call returns false. A call whose result is read cannot wait: it is made
// at once and, with no movie yet, gives false and an empty result (GetCurSelection -1). Nothing
// is kept while no root movie exists (no screen movie can come then), and a screen popped before
// its movie came in sends nothing.
// FE::MoxMenuTree: the tree-menu screen (screens 39 and 40), a stack of item levels.
#include <cstdint>
#include <string>
#include <vector>

namespace FE {

class MoxMenuScreen {
public:
    MoxMenuScreen(int32_t screenId, const char* movieName);
    virtual ~MoxMenuScreen();
    MoxMenuScreen(const MoxMenuScreen&) = delete;
    MoxMenuScreen& operator=(const MoxMenuScreen&) = delete;

    // The screen's script natives; called once when the screen is pushed.
    virtual void RegisterScreenCommands() {}
    // Per UI frame while on the stack.
    virtual void Tick() {}

    // Calls "<object>.<name>" of "_level0.OVERLAY_<level>.Screen" with text arguments; false when
    // the screen has no movie or the result is undefined. The result's text goes into `result`.
    bool CallScreenFunction(const char* name, char* result, uint32_t size, int32_t count, ...);
    bool CallScreenFunctionV(const char* name, char* result, uint32_t size, int32_t count,
                             const char* const* args);
    // The same with integer arguments (passed as their decimal text).
    bool CallScreenFunctionValues(const char* name, char* result, uint32_t size, int32_t count,
                                  const int32_t* values);
    // Calls a function of a clip below the screen object ("<screen>.<clip>.<name>").
    bool CallClipFunction(const char* clip, const char* name, int32_t count, const char* const* args);
    // Queued messages to the movie (sent at the screen manager's next update).
    void SetClipText(const char* clipPath, const char* text);
    void SetClipVisible(const char* clipPath, bool visible);
    void FlushClipMessages();
    // Sends the kept calls, in order, when the screen's movie has come in; true when it is in.
    bool SendKeptCalls();
    int32_t KeptCalls() const { return int32_t(mKept.size()); }
    // Calls dropped because kMaxKeptCalls were already waiting.
    int32_t DroppedCalls() const { return mDropped; }
    // The movie answered on the screen's object.
    bool MovieIn() const { return mMovieIn; }
    // MovieIn, after looking for the screen's object when nothing has answered yet.
    bool LookForMovie();
    static constexpr int32_t kMaxKeptCalls = 64;
    // "GetCurSelection" as an integer; -1 when undefined.
    int32_t GetCurSelection();
    // Tells the screen's movie whether it has the pad ("TakeInput" with "true" or "false", once
    // per change): a movie that takes the pad itself answers true, hears the presses through the
    // UI runtime while it has them and makes its choices through the "FEScreen" natives. False
    // while the movie is not in and for a movie that does not take the pad.
    bool TellInput(bool hasInput);

    // "_level0.OVERLAY_<level>.Screen" (empty before the screen is placed on a level).
    const char* GetScreenPath() const { return mPath.c_str(); }
    int32_t GetId() const { return mId; }
    const char* GetMovieName() const { return mMovie.c_str(); }
    int32_t GetLevel() const { return mLevel; }
    void SetLevel(int32_t level);
    int32_t GetFade() const { return mFade; }
    void SetFade(int32_t fade) { mFade = fade; }

    // The movie screen (58): the movie it plays and how often it was (re)started.
    void SetMovie(const char* name);
    const char* GetMovie() const { return mPlayMovie.c_str(); }
    void RestartMovie();
    int32_t GetMovieStarts() const { return mMovieStarts; }

    // Live screens (for tests and leak checks).
    static int32_t LiveCount();

protected:
    // A screen that sends its whole state again itself once its movie is in keeps nothing.
    void SetKeepCallsUntilMovieIn(bool keep) { mKeepCalls = keep; }

private:
    struct KeptCall {
        std::string clip; // empty: a function of the screen object itself
        std::string name;
        std::vector<std::string> args;
    };
    // Makes one call on the screen object (or a clip below it); keeps it when the movie is not in.
    bool MakeCall(const char* clip, const char* name, char* result, uint32_t size, int32_t count,
                  const char* const* args);
    bool Keep(const char* clip, const char* name, int32_t count, const char* const* args);
    bool CallNow(const char* clip, const char* name, char* result, uint32_t size, int32_t count,
                 const char* const* args);

    struct ClipMessage {
        std::string path;
        std::string text;
        bool visibility;
        bool visible;
    };
    int32_t mId;
    std::string mMovie;
    int32_t mLevel = 0;
    int32_t mFade = -1;
    std::string mPath;
    std::vector<ClipMessage> mClipMessages;
    std::string mPlayMovie;
    int32_t mMovieStarts = 0;
    std::vector<KeptCall> mKept;
    int32_t mDropped = 0;
    bool mMovieIn = false;
    bool mKeepCalls = true;
    int32_t mInputTold = -1; // what the movie was last told: -1 nothing, 0 no pad, 1 the pad
    bool mTakesPad = false;
};

// The movie screen (58): plays a full-screen movie; while it exists the sound system holds the
// movie's mix (audio game-state flag 11).
class MoxMovieScreen : public MoxMenuScreen {
public:
    MoxMovieScreen(int32_t screenId, const char* movieName);
    ~MoxMovieScreen() override;
};

// One node of a tree menu.
struct FETreeDataNode {
    int32_t id = 0;
    std::string text;
    int32_t linkIds[2] = {-1, -1};
    bool visible = true;
};

// The static rows that build the standard tree levels: {item id, parent id, text key, 0, 0}.
struct FETreeItemRow {
    int32_t item;
    int32_t parent;
    uint32_t textKey;
    int32_t reserved0;
    int32_t reserved1;
};
inline constexpr int32_t kTreeItemRows = 255;
// The table's rows (unused rows are all zero, parent 0 never matching a real parent).
const FETreeItemRow* FETreeItemTable();
// Appends one node for every row of the table whose parent id is `parent`; the number appended.
int32_t FEAddStandardTreeNodes(int32_t parent, std::vector<FETreeDataNode>& list);

// The tree sends its top level to its movie once the movie is in and again after every change:
// "SetRow" (row, item id, text) for each of its first kShownRows items, then "ShowRows" (rows
// sent, selected row); a highlight the flows move sends "SelectRow" (row). The movie shows the
// rows and moves its highlight itself when it has the pad.
class MoxMenuTree : public MoxMenuScreen {
public:
    static constexpr uint32_t kDefaultHelpKey = 0x495B3DFD;
    static constexpr int32_t kShownRows = 10;
    using MoxMenuScreen::MoxMenuScreen;

    // Sends the top level (or the highlight) when the movie has not seen it yet.
    void Tick() override;

    // Pushes a level (nothing for an empty list); the selected row is clamped to the list.
    bool AddTreeLevel(const std::vector<FETreeDataNode>& items, int32_t selected = 0);
    // Replaces the level `fromTop` (0 the top) with the items; false when there is none.
    bool ReplaceTreeLevel(int32_t fromTop, const std::vector<FETreeDataNode>& items, int32_t selected = 0);
    // Pops the top level; at least one level stays. True when a level was popped.
    bool PopTreeLevel();
    // One empty item and button A's help text of `helpKey` (kDefaultHelpKey when 0).
    void PushPlaceholderLevel(uint32_t helpKey);
    // Records the position of item `id` on the top level (0 when absent) and returns it.
    int32_t HighlightItem(int32_t id);
    // Removes item `id` from the top level; false when absent.
    bool RemoveItem(int32_t id);
    // Replaces item `oldId` of the top level by a new one and refreshes; false when absent.
    bool ReplaceItem(int32_t oldId, int32_t newId, const char* label, uint32_t helpKey);
    // Deletes all levels, adds one with the items and calls "Reload".
    void ResetTree(const std::vector<FETreeDataNode>& items);
    // Marks the tree for redraw and calls "Refresh".
    void Refresh();

    int32_t Depth() const { return int32_t(mLevels.size()); }
    const std::vector<FETreeDataNode>* TopLevel() const { return mLevels.empty() ? nullptr : &mLevels.back().items; }
    // How many levels are shown over each other (1: only the root level).
    int32_t LevelCount() const { return int32_t(mLevels.size()); }
    int32_t Selected() const { return mLevels.empty() ? 0 : mLevels.back().selected; }
    uint32_t HelpKey() const { return mHelpKey; }
    bool NeedsRedraw() const { return mRedraw; }
    bool busy = false;

private:
    struct Level {
        std::vector<FETreeDataNode> items;
        int32_t selected = 0;
    };
    void Changed()
    {
        mRedraw = true;
        mRowsSent = false;
    }
    std::vector<Level> mLevels;
    uint32_t mHelpKey = 0;
    bool mRedraw = false;
    bool mRowsSent = false;
    int32_t mSelectedSent = -1;
};

} // namespace FE
