/*
 * Exposes save-system state as numbered values and runs save-system commands one after another.
 * Value requests pass a range and readiness check before reaching the manager or the active save
 * game, except the settable word and the enabling switch, which work earlier. The task queue
 * starts its front command and waits for Notify, which deletes that command and starts the next.
 */
#include "game/data/save/DALMemcard.h"

#include "game/core/math/bRandom.h"
#include "game/data/dal/DLCommandObject.h"
#include "game/data/save/MemcardManager.h"
#include "game/data/save/SKDMemcardInterface.h"

using Qv::Memcard::MemcardManager;
using Qv::Memcard::SKDMemcardInterface;

namespace {

constexpr int32_t kFirstMemcardId = 12000;
constexpr int32_t kLastMemcardId = 12017;
constexpr int32_t kSettableWordId = 12010;

bool InRange(int32_t id) { return id >= kFirstMemcardId && id <= kLastMemcardId; }

} // namespace

bool DALMemcard::IsAvailable(int32_t, int32_t, int32_t, int32_t)
{
    // GetInt and SetInt use the manager and the interface without further null checks, so they
    // depend on this test having passed.
    return MemcardManager::IsSaveSystemReady() && SKDMemcardInterface::Peek() != nullptr;
}

bool DALMemcard::GetInt(int32_t id, int32_t* out, int32_t a, int32_t, int32_t)
{
    if (out == nullptr)
        return false;
    // Handled before the readiness test, since this word must be readable before the save system
    // is up.
    if (id == kSettableWordId) {
        *out = mSettableWord;
        return true;
    }
    if (!InRange(id) || !IsAvailable(id))
        return false;
    SKDMemcardInterface* game = SKDMemcardInterface::Peek();
    Qv::Memcard::MemcardSaveGame& file = game->SaveGame();
    MemcardManager* manager = MemcardManager::Get();
    switch (id) {
    case 12001:
        *out = file.GetImage() != nullptr ? 1 : 0;
        return true;
    case 12002:
        *out = file.loadedMark2 ? 1 : 0;
        return true;
    case 12008:
        // Without save information there is no size to report, so the id counts as unanswered and
        // the output stays unchanged.
        if (file.GetSaveInfo() == nullptr)
            return false;
        *out = int32_t(file.GetSaveInfo()->dataSize);
        return true;
    case 12009:
        *out = file.GetCount();
        return true;
    case 12011:
        bRandom(25);
        *out = SKDMemcardInterface::kGameVersion;
        return true;
    // The answer depends on bit 2 of the first index: 3 gives 1 and 4 gives 0. The default index
    // -1 has every bit set and also gives 0.
    case 12012:
        bRandom(25);
        *out = (a & 4) == 0 ? 1 : 0;
        return true;
    case 12013:
        *out = manager->Package().IsIdle() ? 1 : 0;
        return true;
    case 12014:
        *out = 1;
        return true;
    case 12015:
        *out = manager->reportedByte;
        return true;
    case 12017:
        *out = mStored;
        return true;
    // Ids inside the range but without a case, such as 12016, which can only be written, end here.
    default:
        return false;
    }
}

bool DALMemcard::SetInt(int32_t id, int32_t value, int32_t, int32_t, int32_t)
{
    if (id == kSettableWordId) {
        mSettableWord = value;
        return true;
    }
    // Enabling is what makes the save system ready, so 12014 is taken at any time.
    if (id == 12014) {
        MemcardManager::SetSaveSystemEnabled(value != 0);
        return true;
    }
    if (!InRange(id) || !IsAvailable(id))
        return false;
    switch (id) {
    // Writing this id is an action: it runs the manager's Update with the value and stores nothing
    // here.
    case 12016:
        MemcardManager::Get()->Update(value);
        return true;
    case 12017:
        mStored = value;
        return true;
    default:
        return false;
    }
}

bool DALMemcard::GetFloat(int32_t id, float*, int32_t, int32_t, int32_t)
{
    (void)IsAvailable(id);
    // No id has a float value here, so the output is never written.
    return false;
}

bool DALMemcard::SetFloat(int32_t id, float, int32_t, int32_t, int32_t)
{
    (void)IsAvailable(id);
    return false;
}

bool DALMemcard::GetString(int32_t id, char* out, int32_t capacity, int32_t, int32_t, int32_t)
{
    // 12007: the save information's localised text; this save information holds no text key.
    (void)out, (void)capacity;
    (void)IsAvailable(id);
    return false;
}

bool DALMemcard::SetString(int32_t id, const char*, int32_t, int32_t, int32_t, int32_t)
{
    (void)IsAvailable(id);
    return false;
}

// ---- the task queue ----

DALMemcardTaskInterface::~DALMemcardTaskInterface()
{
    // Commands still waiting are deleted without being run.
    for (DLCommandObject* command : mQueue)
        delete command;
}

void DALMemcardTaskInterface::RunFront()
{
    // A started command stays at the front until Notify removes it, so this check keeps a second
    // call from executing it again.
    if (!mQueue.empty() && MemcardManager::IsSaveSystemReady() && mQueue.front()->status != kDLCommandStarted)
        mQueue.front()->Execute();
}

bool DALMemcardTaskInterface::Execute(DLCommandObject* command)
{
    // False means the command was not taken and still belongs to the caller. The front command
    // gets a chance to run either way, so a null command merely prods the queue.
    const bool queued = command != nullptr && MemcardManager::IsSaveSystemReady();
    if (queued)
        mQueue.push_back(command);
    RunFront();
    return queued;
}

void DALMemcardTaskInterface::Notify(int32_t)
{
    // With an empty queue there is nothing to delete, and RunFront does nothing either.
    if (!mQueue.empty()) {
        delete mQueue.front();
        mQueue.pop_front();
    }
    RunFront();
}

void LoadMemcardLanguage::Execute()
{
    if (MemcardManager* manager = MemcardManager::Get())
        manager->Init(mLanguage);
}
