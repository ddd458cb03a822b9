#pragma once
// The save back end on a disk: every save is a folder under one root holding one file of the
// same name (root/N/N) in the "20CM" format (SaveHeader.h). Requests start operations that run
// one step per Update; confirmation and result messages wait for Answer; every result reaches
// the game through its interface (GameInterface.h).
//
// A request made while no chain runs starts a chain of up to three steps at once; a request
// made while a chain runs replaces the chain's second step (and runs next when the chain is
// between steps). One made while the second or third step runs would never run: it is refused.
// A boot check's chain reports once, at its end (its find reports neither entries nor its end).
//
// Safety rules of this back end:
// - save, folder and file names are plain names: empty names, names over 31 characters and
//   names holding "/", "\" or ".." are refused (the request returns false and nothing starts);
// - a save is written to a temporary file beside the old one and renamed over it only once it
//   is complete and flushed, so a failed or interrupted write leaves the previous save intact;
// - a load never writes past the buffers: blocks larger than the buffers the request brought
//   fail as damaged.
#include "packages/savestorage/GameInterface.h"
#include "packages/savestorage/OstmcTypes.h"
#include "packages/savestorage/SaveHeader.h"

#include <atomic>
#include <ctime>
#include <string>
#include <vector>

namespace Ostmc {

// A plain save name: 1-31 characters, no "/", "\" or "..".
bool IsPlainName(const char* name);

// Seconds since 1 January 2000 of local time t (0 for negative times and times before 2000).
uint32_t SaveTimeFromLocal(time_t t);

// Suffix of the temporary file a save is written to before it replaces the old one.
inline constexpr const char* kTempSuffix = ".tmp";

class PCBackEnd {
public:
    explicit PCBackEnd(OstmcIface::IGameInterface* game);

    // Makes the path absolute; false (root unchanged) when it is empty or longer than 260.
    bool SetRoot(const char* path);
    const char* Root() const { return mRoot.c_str(); }

    bool BootCheck(const char* const* names, int count);
    void RequestSpaceInfo();
    // The blocks must stay valid until the save reports (the header is built now).
    bool Save(const char* name, const void* block1, const void* block2, BlockSizes sizes, const char16_t* displayName);
    // Buffers brought by the request (either may be null) are filled up to their sizes.
    bool Load(const char* name, void* block1, void* block2, BlockSizes sizes, LoadOptions options,
              const char16_t* displayName);
    bool Delete(const char* name);
    // pattern: '*' and '?' wildcards, case-insensitive; in path mode "pattern/file".
    bool Find(const char* pattern, LoadOptions options);
    bool SetAutosave(bool on);
    // mode 1 suppresses the bits, 2 forces them, anything else clears them from both.
    void SetMessageMask(int mode, uint32_t bits);
    void Answer(int answer) { mAnswer = answer; }
    // Runs one step; returns the operation that ran (0 when none).
    int Update();
    // False while a save file is written or a save folder deleted.
    bool IsIdle() const { return mIdle.load(std::memory_order_acquire); }

    int RunningOperation() const { return mOp; }
    bool ChainActive() const { return mChainActive; }
    bool WaitingForAnswer() const { return mWaiting; }
    bool Autosave() const { return mAutosave; }
    const SpaceInfo& LastSpaceInfo() const { return mSpace; }

private:
    struct Request {
        int op = kOpNone;
        std::string folder;
        std::string file;
        std::string pattern;
        const void* saveBlock1 = nullptr;
        const void* saveBlock2 = nullptr;
        void* loadBlock1 = nullptr;
        void* loadBlock2 = nullptr;
        BlockSizes sizes;
        LoadOptions options;
        SaveHeader header;
        std::u16string displayName;
        bool autosaveOn = false;
        bool bootLoads = false; // the boot check's loads of every requested name
        std::string gameName;   // the name the game asked for, when it differs from the folder's
    };

    // False when the request is refused (see above).
    bool Submit(Request request);
    void StartStep(int index);
    void RunStep();
    void Finish(int outcome, int code);
    void EndChain();
    void Message(int kind, bool withName);
    uint32_t SuppressWord() const;

    // Steps shared by the operations: ask the player first (the step is run again at once when no
    // answer is awaited), stop when the answer declines, run the operation's action and report.
    using Operation = void (PCBackEnd::*)();
    void AskFirst(int messageKind, bool withName, Operation again);
    bool Declined();
    void Act(int (PCBackEnd::*action)(), int doneMessage, int failedMessage);

    void StepSave();
    void StepLoad();
    void StepDelete();
    void StepFind();
    void StepSpace();

    int WriteSaveFile();
    int ReadSaveFile();
    int DeleteFolders();
    bool StartNextBootLoad();

    std::string Path(const std::string& a) const;
    std::string Path(const std::string& a, const std::string& b) const;

    OstmcIface::IGameInterface* mGame;
    std::string mRoot;

    Request mSteps[3];
    int mStepCount = 0;
    int mStepIndex = 0;
    bool mChainActive = false;
    bool mBootCheck = false;
    uint32_t mChainExtraBits = 0;
    int mLastError = 0;
    std::vector<std::string> mBootNames; // names the boot check asked for
    std::vector<std::string> mBootSeen;  // the folder the boot find saw for each (empty: none)
    size_t mBootNext = 0;

    Request mCur;
    int mOp = kOpNone;
    int mStep = 0;
    int mOutcome = kOutcomeDone;
    int mCode = kErrNone;
    int mAnswer = 0;
    bool mWaiting = false;
    bool mMessageShown = false;
    uint32_t mSuppressMask = 0;
    uint32_t mForceMask = 0;
    bool mAutosave = false;
    std::atomic<bool> mIdle{true};
    SpaceInfo mSpace;
};

} // namespace Ostmc
