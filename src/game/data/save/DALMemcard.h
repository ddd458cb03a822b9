#pragma once
// The save system's two data-access interfaces:
// - DALMemcard (12000-12017): the save manager's and the active save game's state as values,
//   answered only while the save system is ready (enabled through 12014, a manager exists and its
//   storage is not busy) and the game-side interface exists. The settable word 12010 answers at
//   any time: the player car database stores its reference checksum there at its first build,
//   before the save system is enabled. Reads of 12011 and 12012 each draw bRandom(25), so that
//   journal replays stay in step.
// - DALMemcardTaskInterface (13000): a queue of save-system commands run one at a time while the
//   save system is ready; it owns the commands it holds.
#include "game/data/dal/DALInterface.h"
#include "game/data/dal/DLCommandObject.h"

#include <cstdint>
#include <cstddef>
#include <deque>

class DALMemcard final : public DALInterface {
public:
    DALMemcard() : DALInterface(12) {}
    const char* GetName() const override { return "DALMemcard"; }

    bool IsAvailable(int32_t id, int32_t a = -1, int32_t b = -1, int32_t c = -1) override;
    bool GetInt(int32_t id, int32_t* out, int32_t a = -1, int32_t b = -1, int32_t c = -1) override;
    bool SetInt(int32_t id, int32_t value, int32_t a = -1, int32_t b = -1, int32_t c = -1) override;
    bool GetFloat(int32_t id, float* out, int32_t a = -1, int32_t b = -1, int32_t c = -1) override;
    bool SetFloat(int32_t id, float value, int32_t a = -1, int32_t b = -1, int32_t c = -1) override;
    bool GetString(int32_t id, char* out, int32_t capacity, int32_t a = -1, int32_t b = -1, int32_t c = -1) override;
    bool SetString(int32_t id, const char* text, int32_t a = -1, int32_t b = -1, int32_t c = -1,
                   int32_t d = -1) override;

private:
    int32_t mStored = 0;
    // The settable word, kept here so that it exists before the save manager does.
    int32_t mSettableWord = 0;
};

class DALMemcardTaskInterface final : public DALInterface {
public:
    DALMemcardTaskInterface() : DALInterface(13) {}
    ~DALMemcardTaskInterface() override;
    const char* GetName() const override { return "DALMemcardTaskInterface"; }

    // Queues the command (not while the save system is not ready: the caller keeps it then) and
    // runs the front one unless it is already running (status 1).
    bool Execute(DLCommandObject* command) override;
    // The front command finished: deletes it and runs the next.
    void Notify(int32_t arg) override;
    size_t QueuedCount() const { return mQueue.size(); }

private:
    void RunFront();
    std::deque<DLCommandObject*> mQueue;
};

// Runs the save manager's Init with its language word.
class LoadMemcardLanguage final : public DLCommandObject {
public:
    explicit LoadMemcardLanguage(int32_t language) : mLanguage(language) {}
    void Execute() override;

private:
    int32_t mLanguage;
};
