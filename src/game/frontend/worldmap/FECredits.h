#pragma once
// The credits: the text "CREDITS\<region><language>.TXT" (UTF-16, one credit a line) turned into
// the lines the credits movie scrolls, the credits flow that shows them (screen 91, "Credits")
// with the credits music, and the movie's natives: it asks for a line whenever it can spawn one,
// says when a line has scrolled off, and the shift buttons change the scroll speed.
#include "game/frontend/public/FEStateManager.h"
#include "game/frontend/framework/MoxMenuScreen.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace FE {

// The credits lines of a UTF-16 text (little-endian; a leading byte-order mark is skipped, a
// reversed one only warned about): carriage returns and line feeds end lines; a line that starts
// with "$" is replaced by the localised text of the key named after it; each line is split at
// "^" and every piece of at most 79 characters becomes a line; a longer piece is cut at the last
// space before its 80th character, again while the rest is longer than 79 (a piece with no such
// space gives an empty line and then the rest whole), and a rest longer than one character is its
// last line. Every line is "^" and at most 126 characters, in UTF-8. An odd last byte is ignored.
std::vector<std::string> BuildCreditsLines(const void* data, size_t size);

// The lines of one showing of the credits and how far the movie has taken them: each line is given
// once, in order; the movie says when a spawned line has scrolled off; the scroll speed is normal
// (0) or fast (1).
class CreditsRoll {
public:
    static constexpr int32_t kNormalSpeed = 0;
    static constexpr int32_t kFastSpeed = 1;
    // Reads the credits file of the current region and language; false when it is missing.
    bool Load();
    void SetLines(std::vector<std::string> lines);
    const std::vector<std::string>& Lines() const { return mLines; }
    // The next line for the movie to spawn, null once every line has been given.
    const char* NextLine();
    // A spawned line has scrolled off; true when it was the last.
    bool LineDeleted();
    int32_t LinesGiven() const { return mGiven; }
    int32_t LinesDeleted() const { return mDeleted; }
    // Up slows to normal, down speeds to fast (never past either end).
    void ShiftUp();
    void ShiftDown();
    int32_t Speed() const { return mSpeed; }

private:
    std::vector<std::string> mLines;
    int32_t mGiven = 0;
    int32_t mDeleted = 0;
    int32_t mSpeed = kNormalSpeed;
};

// The credits screen. Its natives feed the credits flow's lines; a screen pushed by another flow
// (the story's end) reads the credits itself and rolls them on its own.
class FECreditsScreen : public MoxMenuScreen {
public:
    static constexpr int32_t kScreenId = 91;
    static constexpr const char* kMovie = "Credits";
    static constexpr const char* kCommandName = "cmdFECreditsScreen";
    FECreditsScreen(int32_t screenId, const char* movieName);
    ~FECreditsScreen() override;
    static FECreditsScreen* Get();
    static void RegisterScreen();
    // "NotifySpawnLinePossible", "CallBackLineDeleted", "OnShiftUp", "OnShiftDown".
    void RegisterScreenCommands() override;
    // The roll the natives work on: the credits flow's while it exists, else the screen's own
    // (read when first asked for).
    CreditsRoll& ActiveRoll();
    // Tells the movie the roll's speed ("SetScrollSpeed").
    void ChangeScrollSpeed(int32_t speed);

private:
    CreditsRoll mOwnRoll;
    bool mOwnRollRead = false;
};

class FECreditsStateManager : public FEStateManager {
public:
    // The flow ends when the movie has scrolled the last line off (a command the movie's natives
    // queue on the screen input).
    static constexpr int32_t kDoneCommand = 91;

    FECreditsStateManager();
    ~FECreditsStateManager() override;
    static FECreditsStateManager* Current();

    // Pushes the credits screen, loads the credits text and starts the credits music.
    void Start() override;
    void OnCommand(int32_t code) override;
    CreditsRoll& Roll() { return mRoll; }

private:
    CreditsRoll mRoll;
};

} // namespace FE
