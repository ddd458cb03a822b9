#include "game/data/save/MemcardFlowBoot.h"

#include "game/data/dal/DALManager.h"
#include "game/data/save/MemcardFlow.h"
#include "game/data/save/MemcardManager.h"
#include "game/data/save/MemcardSaveGame.h"
#include "game/data/save/SKDMemcardInterface.h"
#include "game/engine/joylog/Joylog.h"
#include "host/DebugOutput.h"

#include <cstdio>
#include <memory>

namespace Qv::Memcard {

namespace {

MemcardManagerFactory gFactory = nullptr;
std::unique_ptr<MemcardManager> gOwned;

void Say(const std::string& text) { host::DebugOutput(("save system: " + text + "\n").c_str()); }

} // namespace

void SetMemcardManagerFactory(MemcardManagerFactory factory) { gFactory = factory; }

namespace {

// The operation runs without a front end: the stand-in answers its questions for as long as it
// runs, whichever front end a player's operation has installed.
class StandInScope {
public:
    // The installed front end is read in the initializer, before the body replaces it with null;
    // in the other order the destructor would put back null.
    StandInScope() : mInstalled(InstalledMemcardFlowFrontEnd()) { SetMemcardFlowFrontEnd(nullptr); }
    ~StandInScope() { SetMemcardFlowFrontEnd(mInstalled); }
    StandInScope(const StandInScope&) = delete;
    StandInScope& operator=(const StandInScope&) = delete;

private:
    IMemcardFlowFrontEnd* mInstalled;
};

} // namespace

int RunMemcardOperation(int operation, int maxFrames)
{
    const StandInScope standInAnswers;
    MemcardManager* manager = MemcardManager::Get();
    auto root = std::make_unique<FEMemcardStateManager>(operation);
    root->Begin();
    MemcardFlowStandIn& standIn = MemcardFlowStandInFrontEnd();
    for (int frame = 0; frame < maxFrames && !root->IsFinished(); ++frame) {
        standIn.PumpAnswers();
        // The answers just pumped may have finished the flow, so it is asked again before the
        // manager gets another update.
        if (manager != nullptr && !root->IsFinished())
            manager->Update(16);
        if (root->IsFinished())
            break;
        // Nothing left that could move the flow on: the operation stops. The decision joins the
        // journal, so a replay (whose callbacks come from the journal) stops where the capture did.
        const bool stuck = !standIn.HasPendingAnswers() && manager != nullptr && !manager->Package().ChainActive() &&
                           !manager->Package().WaitingForAnswer();
        // The value that comes back from the channel decides, not `stuck` itself. Without a
        // manager `stuck` stays false, so a flow that never finishes then uses up all maxFrames
        // passes and gives -1.
        if (Joylog::Channel(stuck ? 1u : 0u, 8, Joylog::JOYLOG_CHANNEL_MEMORY_CARD) != 0)
            break;
    }
    return root->IsFinished() ? root->GetResult() : -1;
}

int SaveCareerNow()
{
    if (MemcardManager::Get() == nullptr || !MemcardManager::IsSaveSystemEnabled()) {
        Say("no save system: the career is not saved");
        return -1;
    }
    MemcardFlowStandIn& standIn = MemcardFlowStandInFrontEnd();
    const int wasAnswer = standIn.autoAnswer;
    standIn.autoAnswer = 0;
    standIn.messageAnswer = 1;
    const int result = RunMemcardOperation(FEMemcardStateManager::kAutosave);
    standIn.autoAnswer = wasAnswer;
    SKDMemcardInterface* game = SKDMemcardInterface::Peek();
    // Peek may give null, in which case the line is printed with an empty profile name.
    const std::string profile = game != nullptr ? game->SaveGame().GetName() : std::string();
    char line[160];
    // snprintf cuts the text to the 160 bytes of the buffer, so a very long name shortens the
    // printed line but can't overrun it.
    std::snprintf(line, sizeof line, "career of profile \"%s\" saved (result %d)", profile.c_str(), result);
    Say(line);
    return result;
}

SaveBootReport StartSaveSystem()
{
    SaveBootReport report;
    // The factory is used only when no manager exists. One that was already there is started as it
    // is, and gOwned doesn't take it over, so StopSaveSystem won't delete it.
    if (MemcardManager::Get() == nullptr) {
        if (gFactory == nullptr)
            return report;
        gOwned.reset(gFactory());
        if (gOwned == nullptr) {
            Say("no memory for the save manager");
            return report;
        }
    }
    MemcardManager* manager = MemcardManager::Get();
    manager->Start();
    // The package's message texts (the front end's language when it has a table of its own,
    // else English).
    manager->Init(kBootLanguage);
    manager->PrepareSavePath();
    // Data value 12014; the flag itself when the data-access interfaces are not made yet.
    if (!DALManager::Get().SetInt(12014, 1))
        MemcardManager::SetSaveSystemEnabled(true);
    // Read back instead of assumed, as either the data value or the direct flag may have done the
    // switching.
    report.started = MemcardManager::IsSaveSystemEnabled();
    report.saveFolder = manager->Package().Root();
    Say("save folder " + (report.saveFolder.empty() ? std::string("(none)") : report.saveFolder));

    // No front end: the stand-in answers every question of the boot flow, accepting the package's.
    MemcardFlowStandIn& standIn = MemcardFlowStandInFrontEnd();
    const bool wasBoot = standIn.bootFlow;
    const int wasAnswer = standIn.autoAnswer;
    const std::string wasName = standIn.defaultName;
    standIn.bootFlow = true;
    standIn.defaultName = kDefaultProfileName;
    // Reset so that a choice left from an earlier run can't be reported as this boot's load or
    // creation.
    standIn.lastChoice = SaveSelectChoice::kCancel;
    standIn.autoAnswer = 0;
    standIn.messageAnswer = 1;

    SKDMemcardInterface* game = SKDMemcardInterface::Peek();
    report.autoLoadResult = RunMemcardOperation(FEMemcardStateManager::kAutoLoad);
    if (game != nullptr && report.autoLoadResult == 1) {
        report.loaded = standIn.lastChoice == SaveSelectChoice::kPickEntry && !g_memcardLoadFailed;
        report.created = standIn.lastChoice == SaveSelectChoice::kNewName;
        report.saved = report.created && game->SaveGame().loadedMark2;
        report.profile = game->SaveGame().GetName();
    }
    report.bootCheckResult = RunMemcardOperation(FEMemcardStateManager::kBootupCheck);
    standIn.bootFlow = wasBoot;
    standIn.autoAnswer = wasAnswer;
    standIn.defaultName = wasName;

    char line[160];
    if (report.loaded)
        std::snprintf(line, sizeof line, "auto-load of profile \"%s\" done (result %d)", report.profile.c_str(),
                      report.autoLoadResult);
    else if (report.created)
        std::snprintf(line, sizeof line, "no save found: profile \"%s\" created, %s (result %d)",
                      report.profile.c_str(), report.saved ? "saved" : "not saved (autosave is off)",
                      report.autoLoadResult);
    else
        std::snprintf(line, sizeof line, "no profile loaded (auto-load result %d)", report.autoLoadResult);
    Say(line);
    std::snprintf(line, sizeof line, "start-up check done (result %d)", report.bootCheckResult);
    Say(line);
    return report;
}

void StopSaveSystem()
{
    // Does nothing when gOwned is empty, so stopping without an owned manager is allowed.
    gOwned.reset();
    if (!DALManager::Get().SetInt(12014, 0))
        MemcardManager::SetSaveSystemEnabled(false);
}

} // namespace Qv::Memcard
