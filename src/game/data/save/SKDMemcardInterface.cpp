#include "game/data/save/SKDMemcardInterface.h"

#include "game/data/IData.h"
#include "game/data/dal/DALManager.h"
#include "game/data/dal/DLCommandObject.h"
#include "game/data/save/IMemcardFlow.h"
#include "game/data/save/MemcardManager.h"
#include "game/engine/joylog/Joylog.h"
#include "packages/savestorage/OstmcTypes.h"

#include <cctype>
#include <new>

namespace Qv::Memcard {

SKDMemcardInterface* SKDMemcardInterface::sInstance = nullptr;

namespace {

SKDMemcardInterface::SaveUITest gSaveUITest = nullptr;
SKDMemcardInterface::SaveUIRequest gSaveUIRequest = nullptr;

// Save events on the journal's memory-card channel: the event number, then each argument, which
// a replay substitutes with its recorded value.
void JournalEvent(int event)
{
    if (Joylog::IsCapturing())
        Joylog::WriteValue(uint32_t(event), 8, Joylog::JOYLOG_CHANNEL_MEMORY_CARD);
}

int JournalInt(int value, int bits)
{
    return int(Joylog::Channel(uint32_t(value), bits, Joylog::JOYLOG_CHANNEL_MEMORY_CARD));
}

// Tells the active flow that the storage was removed, from the save task queue; without a flow
// it lets the queue go on (which deletes it).
class OnCardRemovedTask final : public DLCommandObject {
public:
    void Execute() override
    {
        status = kDLCommandStarted;
        SKDMemcardInterface* game = SKDMemcardInterface::Peek();
        if (game != nullptr && game->GetActiveFlow() != nullptr)
            game->GetActiveFlow()->OnCardRemoved();
        else if (game != nullptr)
            game->RunMemcardTasks(); // deletes this task: nothing may follow
    }
};

constexpr int32_t kTaskQueueId = 13000;

} // namespace

void SKDMemcardInterface::RunMemcardTasks() { DALManager::Get().NotifyInterface(0, kTaskQueueId); }

void SKDMemcardInterface::SetSaveUIHooks(SaveUITest test, SaveUIRequest request)
{
    gSaveUITest = test;
    gSaveUIRequest = request;
}

SKDMemcardInterface* SKDMemcardInterface::Get()
{
    if (sInstance == nullptr)
        sInstance = new (std::nothrow) SKDMemcardInterface;
    return sInstance;
}

void SKDMemcardInterface::Destroy()
{
    delete sInstance;
    sInstance = nullptr;
}

SKDMemcardInterface::SKDMemcardInterface()
{
    mDatabase.Register(DatabaseBinarySavableHelper::kName);
    mVehicles.Register(VehicleBinarySavableHelper::kName);
    mGameplay.Register(GameplayStateSavableHelper::kName);
}

SKDMemcardInterface::~SKDMemcardInterface()
{
    if (sInstance == this)
        sInstance = nullptr;
}

const char16_t* SKDMemcardInterface::GetGameTitle()
{
    if (mGameTitle.empty())
        mGameTitle = u"Skarda Nightrun";
    return mGameTitle.c_str();
}

bool SKDMemcardInterface::CanShowSaveUI() { return gSaveUITest != nullptr && gSaveUITest(); }

void SKDMemcardInterface::RequestSaveUI()
{
    if (gSaveUIRequest != nullptr)
        gSaveUIRequest();
}

void SKDMemcardInterface::Reset() { mActiveFlow = nullptr; }

void SKDMemcardInterface::OnShowMessage(const char16_t* text, int buttonCount, const char16_t* const* buttonTexts)
{
    JournalEvent(1);
    buttonCount = JournalInt(buttonCount, 32);
    if (mActiveFlow)
        mActiveFlow->OnShowMessage(text, buttonCount, buttonTexts);
}

void SKDMemcardInterface::OnClearMessage()
{
    JournalEvent(2);
    if (mActiveFlow)
        mActiveFlow->OnClearMessage();
}

void SKDMemcardInterface::OnBootupCheckDone(int result)
{
    JournalEvent(3);
    result = JournalInt(result, 16);
    if (mActiveFlow)
        mActiveFlow->OnBootupCheckDone(result);
}

void SKDMemcardInterface::OnSaveCheckDone(int a, int code)
{
    JournalEvent(4);
    // Its arguments are not journalled: a replay hands the flow zeros.
    if (IsReplaying())
        a = code = 0;
    if (mActiveFlow)
        mActiveFlow->OnSaveCheckDone(a, code);
}

void SKDMemcardInterface::OnSaveDone(const char* entryName)
{
    JournalEvent(5);
    if (mActiveFlow)
        mActiveFlow->OnSaveDone(entryName);
}

void SKDMemcardInterface::OnLoadReady(const char*, uint32_t headerSize, uint32_t dataSize)
{
    JournalEvent(6);
    JournalInt(int(headerSize), 32);
    JournalInt(int(dataSize), 32);
}

void SKDMemcardInterface::OnCheckLoadedData() { JournalEvent(7); }

void SKDMemcardInterface::OnLoadDone(const char* entryName)
{
    JournalEvent(8);
    if (mActiveFlow)
        mActiveFlow->OnLoadDone(entryName);
}

void SKDMemcardInterface::OnDeleteDone(const char* entryName)
{
    JournalEvent(9);
    if (mActiveFlow)
        mActiveFlow->OnDeleteDone(entryName);
}

void SKDMemcardInterface::OnClearEntries() { JournalEvent(10); }

void SKDMemcardInterface::OnFoundEntry(const Ostmc::EntryInfo&) { JournalEvent(11); }

void SKDMemcardInterface::OnFindEntriesDone(int result)
{
    JournalEvent(12);
    result = JournalInt(result, 16);
    if (mActiveFlow)
        mActiveFlow->OnFindEntriesDone(result);
}

void SKDMemcardInterface::OnRetry(int result)
{
    JournalEvent(13);
    result = JournalInt(result, 16);
    if (mActiveFlow)
        mActiveFlow->OnRetry(result);
}

void SKDMemcardInterface::OnOperationError(int kind, int code)
{
    JournalEvent(14);
    code = JournalInt(code, 16);
    kind = JournalInt(kind, 8);
    if (mActiveFlow)
        mActiveFlow->OnOperationError(kind, code);
}

void SKDMemcardInterface::OnCardChanged(int a, int b)
{
    JournalEvent(15);
    a = JournalInt(a, 8);
    b = JournalInt(b, 16);
    if (mActiveFlow)
        mActiveFlow->OnCardChanged(a, b);
}

void SKDMemcardInterface::OnCardChecked(const Ostmc::SpaceInfo& card)
{
    JournalEvent(16);
    if (mActiveFlow)
        mActiveFlow->OnCardChecked(card);
}

void SKDMemcardInterface::OnCardRemoved()
{
    JournalEvent(17);
    auto* task = new (std::nothrow) OnCardRemovedTask;
    if (task != nullptr && DALManager::Get().ExecuteCommand(task, kTaskQueueId))
        return;
    // The queue is not there or not ready: the flow hears of it at once.
    delete task;
    if (mActiveFlow)
        mActiveFlow->OnCardRemoved();
}

void SKDMemcardInterface::OnSetAutosaveDone(int x, int code, int state)
{
    JournalEvent(18);
    x = JournalInt(x, 8);
    code = JournalInt(code, 16);
    state = JournalInt(state, 32);
    if (mActiveFlow)
        mActiveFlow->OnSetAutosaveDone(x, code, state);
}

void SKDMemcardInterface::OnSetActiveCardDone(int a, int code)
{
    JournalEvent(19);
    a = JournalInt(a, 8);
    code = JournalInt(code, 16);
    if (mActiveFlow)
        mActiveFlow->OnSetActiveCardDone(a, code);
}

void SKDMemcardInterface::OnSetMonitorDone(int result, int b)
{
    JournalEvent(20);
    result = JournalInt(result, 16);
    b = JournalInt(b, 16);
    if (mActiveFlow)
        mActiveFlow->OnSetMonitorDone(result, b);
}

int SKDMemcardInterface::FindSaveGame(const char* entryName)
{
    // The save file's name prefix is empty: every entry name begins with it.
    return entryName != nullptr ? 0 : -2;
}

bool SKDMemcardInterface::IsAutosaveEnabled() { return DataInt(kValueBenchmarkRace, 0) != 0; }

bool SKDMemcardInterface::IsSaveSystemEnabled() { return MemcardManager::IsSaveSystemEnabled(); }

int SKDMemcardInterface::GetGameVersion()
{
    int32_t version = kGameVersion;
    return DALManager::Get().GetInt(12011, &version) ? version : kGameVersion;
}

bool SKDMemcardInterface::IsGameVersionAccepted(int version)
{
    int32_t accepted = (version & 4) == 0 ? 1 : 0;
    DALManager::Get().GetInt(12012, &accepted, version);
    return accepted != 0;
}

bool SKDMemcardInterface::IsReplaying() { return Joylog::IsReplaying(); }

bool SKDMemcardInterface::IsCapturing() { return Joylog::IsCapturing(); }

} // namespace Qv::Memcard
