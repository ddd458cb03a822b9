/*
 * Carries save callbacks to the active flow and keeps them in step with the Joylog journal, so
 * that a captured session can be replayed. A handler writes its event number while capturing,
 * passes its logged arguments through the journal and, for most events, ends in a call to the
 * active flow; events 6, 7, 10 and 11 stop at the journal. EndEvents closes one update's events,
 * and ReplayEvents reads them back up to that marker, through the save manager or straight into
 * the handlers here. The order and bit widths a handler logs must therefore match what
 * ReplayEvents reads.
 */
#include "game/data/save/SKDMemcardInterface.h"

#include "game/data/public/IData.h"
#include "game/data/dal/DALManager.h"
#include "game/data/dal/DLCommandObject.h"
#include "game/data/save/IMemcardFlow.h"
#include "game/data/save/MemcardManager.h"
#include "game/engine/joylog/Joylog.h"
#include "packages/savestorage/OstmcTypes.h"

#include <cctype>
#include <cstdio>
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
    // Nothing is read here during a replay: ReplayEvents has already taken the event number, so
    // another read would swallow the first argument.
    if (Joylog::IsCapturing())
        Joylog::WriteValue(uint32_t(event), 8, Joylog::JOYLOG_CHANNEL_MEMORY_CARD);
}

// While a replay dispatches an event whose integers it has already read for the save manager,
// the handlers take their arguments as given.
bool gArgumentsReplayed = false;

int JournalInt(int value, int bits)
{
    // The value has already left the log; going through the channel again would consume the next
    // one and put the rest of the replay out of step.
    if (gArgumentsReplayed)
        return value;
    return int(Joylog::Channel(uint32_t(value), bits, Joylog::JOYLOG_CHANNEL_MEMORY_CARD));
}

// Reads an argument ahead of its handler. Use it together with ArgumentsReplayed, and with the
// width the handler gives JournalInt.
int ReplayedInt(int bits) { return int(Joylog::ReadValue(bits, Joylog::JOYLOG_CHANNEL_MEMORY_CARD)); }

// Scope guard around a call into the save manager. The destructor sets the flag to false instead
// of restoring it, so guards must not be nested.
struct ArgumentsReplayed {
    ArgumentsReplayed() { gArgumentsReplayed = true; }
    ~ArgumentsReplayed() { gArgumentsReplayed = false; }
    ArgumentsReplayed(const ArgumentsReplayed&) = delete;
    ArgumentsReplayed& operator=(const ArgumentsReplayed&) = delete;
};

// An entry name: logged while capturing, the logged one while replaying.
struct JournalName {
    explicit JournalName(const char* name)
    {
        // Names are cut to 63 characters plus the terminator, and null becomes an empty name, so
        // the journal is always given a terminated buffer.
        std::snprintf(text, sizeof text, "%s", name != nullptr ? name : "");
        Joylog::String(text, sizeof text, Joylog::JOYLOG_CHANNEL_MEMORY_CARD);
    }
    char text[64];
};

// A 16-bit message text, the same way (cut to its buffer).
struct JournalText16 {
    JournalText16() = default;
    void Take(const char16_t* source)
    {
        size_t n = 0;
        // Stops at 511 units to leave room for the terminator. A null source gives an empty text,
        // which is what a replay starts from.
        for (; source != nullptr && n + 1 < kCapacity && source[n] != 0; ++n)
            units[n] = uint16_t(source[n]);
        units[n] = 0;
        Joylog::String16(units, kCapacity, Joylog::JOYLOG_CHANNEL_MEMORY_CARD);
        // The text is built from units and not from source, because a replay may have just
        // replaced the units with the logged ones.
        size_t i = 0;
        for (; i + 1 < kCapacity && units[i] != 0; ++i)
            text[i] = char16_t(units[i]);
        text[i] = 0;
    }
    static constexpr size_t kCapacity = 512;
    uint16_t units[kCapacity] = {};
    char16_t text[kCapacity] = {};
};

// Ends one update's events on the journal.
constexpr uint32_t kEndOfEvents = 0xFF;

// Tells the active flow that the storage was removed, from the save task queue; without a flow
// it lets the queue go on (which deletes it).
class OnCardRemovedTask final : public DLCommandObject {
public:
    void Execute() override
    {
        // Set before anything else, since RunMemcardTasks may delete this object and no member can
        // be written after it.
        status = kDLCommandStarted;
        SKDMemcardInterface* game = SKDMemcardInterface::Peek();
        if (game != nullptr && game->GetActiveFlow() != nullptr)
            game->GetActiveFlow()->OnCardRemoved();
        else if (game != nullptr)
            game->RunMemcardTasks(); // deletes this task: nothing may follow
    }
};

// OnCardRemoved queues its task under this id and RunMemcardTasks advances the queue by it, so
// both must use the same one.
constexpr int32_t kTaskQueueId = 13000;

} // namespace

void SKDMemcardInterface::RunMemcardTasks() { DALManager::Get().NotifyInterface(0, kTaskQueueId); }

// The hooks are file-level state: they can be set before the instance exists and they outlive
// Destroy. With a null hook, CanShowSaveUI answers false and RequestSaveUI does nothing.
void SKDMemcardInterface::SetSaveUIHooks(SaveUITest test, SaveUIRequest request)
{
    gSaveUITest = test;
    gSaveUIRequest = request;
}

SKDMemcardInterface* SKDMemcardInterface::Get()
{
    // The pointer is assigned only once the constructor has returned, so Peek still gives null
    // while the object is being built. A failed allocation leaves it null, and the next call tries
    // again.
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
    // The save events and their arguments join the journal.
    Joylog::SetMemoryCardChannelLogged(true);
    mDatabase.Register(DatabaseBinarySavableHelper::kName);
    mVehicles.Register(VehicleBinarySavableHelper::kName);
    mGameplay.Register(GameplayStateSavableHelper::kName);
}

SKDMemcardInterface::~SKDMemcardInterface()
{
    // The constructor is public, so an object other than the shared one may end here; it must not
    // clear the shared pointer.
    if (sInstance == this)
        sInstance = nullptr;
}

const char16_t* SKDMemcardInterface::GetGameTitle()
{
    // Filled on the first call. The returned pointer refers to the member's own storage and lasts
    // no longer than this object.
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

// Drops the pointer only: the flow is not deleted, and the save game, the flags and the UI hooks
// keep their state.
void SKDMemcardInterface::Reset() { mActiveFlow = nullptr; }

void SKDMemcardInterface::OnShowMessage(const char16_t* text, int buttonCount, const char16_t* const* buttonTexts)
{
    JournalEvent(1);
    // The count goes first because it decides how many texts follow: a count of 2 logs the message
    // and two button texts, and a replay must know that before it reads them.
    buttonCount = JournalInt(buttonCount, 32);
    JournalText16 message;
    message.Take(text);
    JournalText16 buttons[3];
    // These point into the local buttons array, so the flow may use the texts only during the
    // call.
    const char16_t* texts[3] = {};
    for (int i = 0; i < 3 && i < buttonCount; ++i) {
        buttons[i].Take(buttonTexts != nullptr ? buttonTexts[i] : nullptr);
        texts[i] = buttons[i].text;
    }
    if (mActiveFlow)
        mActiveFlow->OnShowMessage(message.text, buttonCount, texts);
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
    const JournalName name(entryName);
    if (mActiveFlow)
        mActiveFlow->OnSaveDone(name.text);
}

void SKDMemcardInterface::OnLoadReady(const char*, uint32_t headerSize, uint32_t dataSize)
{
    JournalEvent(6);
    // The results are dropped, but the calls must stay: in a replay they consume the two logged
    // sizes, which would otherwise be read as the next event.
    JournalInt(int(headerSize), 32);
    JournalInt(int(dataSize), 32);
}

void SKDMemcardInterface::OnCheckLoadedData() { JournalEvent(7); }

void SKDMemcardInterface::OnLoadDone(const char* entryName)
{
    JournalEvent(8);
    const JournalName name(entryName);
    if (mActiveFlow)
        mActiveFlow->OnLoadDone(name.text);
}

void SKDMemcardInterface::OnDeleteDone(const char* entryName)
{
    JournalEvent(9);
    const JournalName name(entryName);
    if (mActiveFlow)
        mActiveFlow->OnDeleteDone(name.text);
}

void SKDMemcardInterface::OnClearEntries() { JournalEvent(10); }

void SKDMemcardInterface::OnFoundEntry(const Ostmc::EntryInfo& entry)
{
    JournalEvent(11);
    // The entry itself, which a replay hands the save manager before this call.
    if (Joylog::IsCapturing()) {
        const JournalName name(entry.name);
        Joylog::WriteValue(entry.lastWrite, 32, Joylog::JOYLOG_CHANNEL_MEMORY_CARD);
    }
}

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
    // The code is logged before the kind, the reverse of the parameter order; case 14 of
    // ReplayEvents reads them in this same order.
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

// Only the event number is logged, not the space figures; a replay gives the save manager a
// default SpaceInfo instead.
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
    // Once the queue accepts the task it is no longer ours to delete; if it is refused, it is
    // freed here. Deleting null after a failed allocation does nothing.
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

// 0 is the one index for which GetSaveGame returns a save game; a null name gives -2.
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
    // If the query fails, whatever it left in version is ignored and the built-in 3 is returned.
    return DALManager::Get().GetInt(12011, &version) ? version : kGameVersion;
}

bool SKDMemcardInterface::IsGameVersionAccepted(int version)
{
    // The default answer if the query leaves the value untouched: version 3 has the bit of value 4
    // clear and is accepted, while 4 to 7 have it set and are refused.
    int32_t accepted = (version & 4) == 0 ? 1 : 0;
    DALManager::Get().GetInt(12012, &accepted, version);
    return accepted != 0;
}

bool SKDMemcardInterface::IsReplaying() { return Joylog::IsReplaying(); }

void SKDMemcardInterface::EndEvents()
{
    if (Joylog::IsCapturing())
        Joylog::WriteValue(kEndOfEvents, 8, Joylog::JOYLOG_CHANNEL_MEMORY_CARD);
}

void SKDMemcardInterface::ReplayEvents()
{
    // One update's events up to the end marker, each through the save manager's own handling (so
    // that the save game's marks, the found entries and the results are those of the capture) with
    // its logged arguments; a log that ends or disagrees ends the replay and the run goes on live.
    MemcardManager* manager = MemcardManager::Get();
    // Leaves before reading, so the update's events stay in the log.
    if (manager == nullptr)
        return;
    // At most 256 events are taken per call, so the loop ends even if no marker turns up. The
    // replay state is tested again each round because handling an event may end the replay.
    for (int guard = 0; guard < 256 && Joylog::IsReplaying(); ++guard) {
        uint32_t event = 0;
        if (!Joylog::TryReadValue(Joylog::JOYLOG_CHANNEL_MEMORY_CARD, &event) || event == kEndOfEvents)
            return;
        switch (event) {
        case 1: manager->ShowMessage(nullptr, 0, nullptr); break;
        case 2: manager->HideMessage(); break;
        case 3: {
            // The logged result travels in the first word; the other three are zero.
            const uint32_t words[4] = {uint32_t(ReplayedInt(16)), 0, 0, 0};
            const ArgumentsReplayed replayed;
            manager->OnBootCheckDone(words);
            break;
        }
        case 4: OnSaveCheckDone(0, 0); break;
        case 5: manager->OnSaveDone(0); break;
        case 6: OnLoadReady(nullptr, 0, 0); break;
        case 7: OnCheckLoadedData(); break;
        case 8: manager->OnLoadDone(0); break;
        case 9: manager->OnDeleteDone(0); break;
        case 10: manager->OnFindStart(); break;
        case 11: {
            char name[64] = {};
            // Name, then time, as OnFoundEntry wrote them. That handler touches the journal only
            // while capturing, so both must be consumed here.
            Joylog::String(name, sizeof name, Joylog::JOYLOG_CHANNEL_MEMORY_CARD);
            Ostmc::EntryInfo entry;
            entry.name = name;
            entry.lastWrite = Joylog::ReadValue(32, Joylog::JOYLOG_CHANNEL_MEMORY_CARD);
            manager->OnEntryFound(entry);
            break;
        }
        case 12: {
            const int code = ReplayedInt(16);
            const ArgumentsReplayed replayed;
            manager->OnFindDone(code);
            break;
        }
        // The handler is called directly without the guard, so its JournalInt replaces this 0 with
        // the logged result. Cases 19 and 20 work the same way.
        case 13: OnRetry(0); break;
        case 14: {
            const int code = ReplayedInt(16);
            const int kind = ReplayedInt(8);
            const ArgumentsReplayed replayed;
            manager->OnStepFailed(kind, code);
            break;
        }
        case 15: {
            const int a = ReplayedInt(8);
            const int b = ReplayedInt(16);
            const ArgumentsReplayed replayed;
            manager->OnCardChanged(a, b);
            break;
        }
        case 16: manager->OnSpaceInfo(Ostmc::SpaceInfo{}); break;
        case 17: manager->OnCardRemoved(); break;
        case 18: {
            // Widths of 8, 16 and 32 bits, in the order OnSetAutosaveDone logs them.
            const int x = ReplayedInt(8);
            const int code = ReplayedInt(16);
            const int state = ReplayedInt(32);
            const ArgumentsReplayed replayed;
            manager->OnAutosaveResult(x, code, state);
            break;
        }
        case 19: OnSetActiveCardDone(0, 0); break;
        case 20: OnSetMonitorDone(0, 0); break;
        // The size of an unknown event's arguments cannot be told, so nothing after it could be
        // read in step.
        default: return; // not an event of this journal
        }
    }
}

bool SKDMemcardInterface::IsCapturing() { return Joylog::IsCapturing(); }

} // namespace Qv::Memcard
