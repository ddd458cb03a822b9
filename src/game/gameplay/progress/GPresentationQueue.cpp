/*
 * Hands waiting career presentations to the game one at a time: movies, voice-overs, the pink-slip
 * screen and a deferred autosave. A request raises a pending flag and either fills a member buffer
 * or writes a queued status to the table; Update then walks the flags in a fixed order and passes
 * the first eligible one to the services. For table rows the flags act as a cache: Update does not
 * scan for a type whose flag is down, so rows queued elsewhere need a setter or ReloadFlags. The
 * same flags feed IsBusy, through which CanSaveNow can refuse a save.
 */
#include "game/gameplay/progress/GPresentationQueue.h"

#include "game/core/attrib/AttribKey.h"
#include "game/core/string/bString.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/catalogue/GameFlowEvents.h"
#include "game/engine/events/catalogue/MusicMovieEvents.h"
#include "game/frontend/public/IFrontEnd.h"
#include "game/gameplay/career/GCareer.h"
#include "game/gameplay/career/GCareerQuery.h"
#include "game/gameplay/public/GHub.h"
#include "game/gameplay/logic/GLogic.h"
#include "game/gameplay/manager/GManager.h"
#include "game/gameplay/progress/GRaceNow.h"
#include "game/gameplay/race/GRaceDatabase.h"

#include <cstring>

namespace {

// Not owned: Install only stores the pointer, so an installed set must outlive its use here.
GPresentationServices* gInstalledPresentationServices = nullptr;

// Statement numbers handed to GCareerQuery. Query 45 returns the rows that the column constants
// below index, so a change to its column order must be matched there.
constexpr int kPresentationQueueRead = 45;
constexpr int kPresentationLocationTag = 46;
constexpr int kPresentationSubtitleTag = 47;
constexpr int kPresentationStatusWrite = 48;
constexpr int kPresentationReset = 49;
// Columns of query 45.
constexpr int kPresentationKeyColumn = 0;
constexpr int kPresentationTypeColumn = 1;
constexpr int kPresentationTextColumn = 2;
constexpr int kPresentationStatusColumn = 4;

GPresentationServices& PresentationServices() { return GPresentationServices::Get(); }

// Rows are addressed by the hash of their text, so a reader and a writer must hash exactly the
// same characters. Null is hashed like an empty text.
uint32_t PresentationKey(const char* text) { return Attrib::StringToKey(text != nullptr ? text : ""); }

} // namespace

// ---------------------------------------------------------------- default services

GPresentationServices& GPresentationServices::Get()
{
    // Built on first use and kept while another set is installed, so Install(nullptr) goes back to
    // this same object.
    static GPresentationServices defaults;
    return gInstalledPresentationServices != nullptr ? *gInstalledPresentationServices : defaults;
}
void GPresentationServices::Install(GPresentationServices* services) { gInstalledPresentationServices = services; }

// With no current hub the answer is false, which makes the queue refuse new entries and makes
// Update do nothing; requests already held stay pending.
bool GPresentationServices::HubAcceptsPresentations()
{
    GHub* hub = GHub::Current();
    return hub != nullptr && hub->AcceptsPresentations();
}
bool GPresentationServices::IsPresentable()
{
    GManager* manager = GManager::Get();
    return manager != nullptr && manager->IsPresentationAllowed();
}
bool GPresentationServices::IsAnnouncing()
{
    GRK3Game* game = GRK3Game::Get();
    return game != nullptr && game->IsAnnouncing();
}
int GPresentationServices::CurrentGameMode() { return int(GHub::GetCurrentGameMode()); }
// Needs both a database and parameters for the key, so an unknown event key simply gives false.
bool GPresentationServices::RaceDatabaseHolds(uint32_t eventKey)
{
    GRaceDatabase* races = GRaceDatabase::Get();
    return races != nullptr && races->GetEventParameters(eventKey) != nullptr;
}
void GPresentationServices::RemindRace(float delay, uint32_t eventKey)
{
    if (IRaceNowManager* manager = IRaceNowManager::Get())
        manager->RemindRace(delay, eventKey);
}
void GPresentationServices::SetCareerPhoneCall(uint32_t locationTag, uint32_t subtitleTag)
{
    if (GRK3Game* game = GRK3Game::Get())
        game->SetPhoneCall(locationTag, subtitleTag);
}
void GPresentationServices::PlayMovie(const char* name) { EventSys::Post<EPlayRaceMovie>(0, name); }
void GPresentationServices::ShowPostMission(const char* text) { EventSys::Post<EShowPostMission>(0, text); }
void GPresentationServices::VoiceOverMoment(uint32_t momentKey, uint32_t line, uint8_t flag)
{
    EventSys::Post<EVoiceOverMoment>(0, momentKey, line, flag);
}
void GPresentationServices::AutoSave() { EventSys::Post<EAutoSave>(0); }
bool GPresentationServices::MemcardBusy() { return Seam<IFrontEnd>::Get().IsMemcardBusy(); }

// ---------------------------------------------------------------- the career object's questions

bool GRK3Game::IsAnnouncing() const
{
    return mAnnouncementTimer > 0.0f || mDoFlasher || mLeveledUp || mSaving;
}

// The announcement and queue checks block a save only when a hub exists, is ready and runs in one
// of the two listed modes. In other modes a busy queue does not matter. The teleport, memory card
// and serialization checks apply in every case, even without a hub.
bool GRK3Game::CanSaveNow()
{
    GPresentationServices& services = PresentationServices();
    GHub* hub = GHub::Current();
    if (hub != nullptr) {
        const int32_t mode = hub->GetGameMode();
        const GCareerPresentationQ* queue = GCareerPresentationQ::Get();
        const bool busy = IsAnnouncing() || (queue != nullptr && queue->IsBusy());
        if ((mode == kGameModeCareer || mode == kGameModeSkipFE) && hub->IsReady() && busy)
            return false;
    }
    if (mTeleportPending || services.MemcardBusy() || GLogic::IsSerializing())
        return false;
    return true;
}

// ---------------------------------------------------------------- the queue

GCareerPresentationQ* GCareerPresentationQ::Create()
{
    // Any earlier queue is deleted first, so at most one made here exists and pointers taken from
    // Get before this call are no longer valid.
    Destroy();
    sInstance = new GCareerPresentationQ();
    return sInstance;
}

void GCareerPresentationQ::Destroy()
{
    // Deleting null does nothing, so Destroy may be called with no queue or twice in a row.
    delete sInstance;
    sInstance = nullptr;
}

GCareerPresentationQ::GCareerPresentationQ() = default;

// Cuts the text to fit and terminates it whenever size is above 0. With size 32 and a 40-character
// text, n stops at 31, 31 characters are copied and buffer[31] gets the terminator. Null gives an
// empty text. The source must not overlap the buffer, because memcpy is used.
void GCareerPresentationQ::CopyText(char* buffer, size_t size, const char* text)
{
    if (size == 0)
        return;
    size_t n = 0;
    if (text != nullptr)
        while (n + 1 < size && text[n] != '\0')
            ++n;
    if (n > 0)
        std::memcpy(buffer, text, n);
    buffer[n] = '\0';
}

// Scans the table afresh on each call and stops at the first match, so it sees status writes that
// the flags do not reflect yet.
bool GCareerPresentationQ::AnyRow(int type, int status)
{
    GCareerQuery query(kPresentationQueueRead, {});
    while (query.Step() == GCareerQuery::kRow)
        if (query.GetInt(kPresentationTypeColumn) == type && query.GetInt(kPresentationStatusColumn) == status)
            return true;
    return false;
}

// The values are bound by position: status, type, key. Changing their order here means changing
// the statement too.
bool GCareerPresentationQ::WriteStatus(int status, int type, uint32_t key)
{
    GCareerQuery query;
    return query.Exec(kPresentationStatusWrite,
                      {GCareerValue::Int(status), GCareerValue::Int(type), GCareerValue::Key(key)});
}

bool GCareerPresentationQ::ResetTable()
{
    GCareerQuery query;
    return query.Exec(kPresentationReset, {});
}

// A direct movie has a single slot: a second request before the first is shown replaces it. Movies
// and voice-overs only change a row's status, so the text must be that of an existing row. If none
// matches, the flag still goes up and Update lowers it again without playing anything.
void GCareerPresentationQ::QueueEntry(const char* text, int type)
{
    if (text == nullptr || text[0] == '\0' || !PresentationServices().HubAcceptsPresentations())
        return;
    switch (type) {
    case kDirectMovie:
        mDirectMoviePending = true;
        CopyText(mDirectMovie, sizeof(mDirectMovie), text);
        return;
    // A moment needs a line, event key, delay and tags that this call does not carry; SetMoment
    // takes them.
    case kMoment: return;
    case kMovie:
    case kVoiceOver:
        WriteStatus(kQueued, type, PresentationKey(text));
        if (type == kMovie)
            mQueuedMoviesPending = true;
        else
            mQueuedVoiceOversPending = true;
        return;
    default: return;
    }
}

void GCareerPresentationQ::SetMoment(const char* voiceOver, int line, uint32_t eventKey, float delay, int priority,
                                     int type, int locationTag, int subtitleTag)
{
    (void)priority, (void)type;
    // The checks come before any member is touched, so a refused request leaves a waiting moment
    // intact. An accepted one overwrites it, since there is only one slot.
    if (voiceOver == nullptr || voiceOver[0] == '\0' || !PresentationServices().HubAcceptsPresentations())
        return;
    mMomentPending = true;
    CopyText(mMomentVoiceOver, sizeof(mMomentVoiceOver), voiceOver);
    mMomentLine = line;
    mMomentEventKey = eventKey;
    mMomentDelay = delay;
    mMomentLocationTag = locationTag;
    mMomentSubtitleTag = subtitleTag;
}

// Makes no hub check and accepts an empty or null text, so the flag always goes up; Update holds
// the screen until a hub accepts presentations.
void GCareerPresentationQ::SetPinkSlip(const char* carText)
{
    CopyText(mPinkSlipCar, sizeof(mPinkSlipCar), carText);
    mPinkSlipPending = true;
}

// A waiting direct movie also answers for kMovie, matching GetNext, which hands it out for either
// type.
bool GCareerPresentationQ::HasPending(int type)
{
    if (mDirectMoviePending && (type == kMovie || type == kDirectMovie))
        return true;
    if (mMomentPending && type == kMoment)
        return true;
    return AnyRow(type, kQueued);
}

// Counts table rows only. With a direct movie waiting and no queued rows, HasPending(kMovie) is
// true while this returns 0.
int GCareerPresentationQ::CountPending(int type)
{
    GCareerQuery query(kPresentationQueueRead, {});
    int count = 0;
    while (query.Step() == GCareerQuery::kRow)
        if (query.GetInt(kPresentationTypeColumn) == type && query.GetInt(kPresentationStatusColumn) == kQueued)
            ++count;
    return count;
}

bool GCareerPresentationQ::IsPresented(uint32_t entryKey, int type)
{
    // The two in-memory types ignore the key: not pending counts as presented, which is also the
    // answer when nothing was ever requested.
    if (type == kDirectMovie)
        return !mDirectMoviePending;
    if (type == kMoment)
        return !mMomentPending;
    GCareerQuery query(kPresentationQueueRead, {});
    while (query.Step() == GCareerQuery::kRow)
        if (query.GetKey(kPresentationKeyColumn) == entryKey && query.GetInt(kPresentationStatusColumn) == kPresented)
            return true;
    return false;
}

const char* GCareerPresentationQ::GetNext(int type)
{
    // The direct movie goes ahead of queued rows and has no row to mark, so lowering its flag is
    // all that is needed.
    if ((type == kMovie || type == kDirectMovie) && mDirectMoviePending) {
        mDirectMoviePending = false;
        return mDirectMovie;
    }
    if (type == kMoment)
        return nullptr;
    // Cleared first so that a scan without a match returns an empty text and not the previous
    // entry.
    mNextEntry[0] = '\0';
    {
        // The inner scope destroys the read query before MarkPresented writes to the same table.
        GCareerQuery query(kPresentationQueueRead, {});
        while (query.Step() == GCareerQuery::kRow) {
            if (query.GetInt(kPresentationTypeColumn) == type && query.GetInt(kPresentationStatusColumn) == kQueued) {
                const std::string text = query.GetText(kPresentationTextColumn);
                CopyText(mNextEntry, sizeof(mNextEntry), text.c_str());
                break;
            }
        }
    }
    // The key is hashed from the copied text, so the buffer must hold the whole row text for the
    // write to reach the row just read.
    MarkPresented(PresentationKey(mNextEntry), type);
    return mNextEntry;
}

int GCareerPresentationQ::MarkPresented(uint32_t entryKey, int type)
{
    if (type == kDirectMovie) {
        mDirectMoviePending = false;
        return 1;
    }
    // The status is written under the voice-over type with the caller's key; Update passes the
    // moment's event key.
    if (type == kMoment) {
        mMomentPending = false;
        return WriteStatus(kPresented, kVoiceOver, entryKey) ? 1 : 0;
    }
    const bool ok = WriteStatus(kPresented, type, entryKey);
    // The flag is lowered only after the table has been asked again, so other queued rows of the
    // type keep it up. For kMovie a waiting direct movie keeps it up as well.
    if (!HasPending(type)) {
        if (type == kMovie)
            mQueuedMoviesPending = false;
        else
            mQueuedVoiceOversPending = false;
    }
    return ok ? 1 : 0;
}

// Takes the full row text, including any ",line" part, because that is what the key was made from.
// Other types and texts without a row give 0.
int GCareerPresentationQ::GetLocationTag(const char* text, int type)
{
    if (type != kMovie && type != kVoiceOver)
        return 0;
    GCareerQuery query(kPresentationLocationTag, {GCareerValue::Key(PresentationKey(text))});
    return query.Step() == GCareerQuery::kRow ? query.GetInt(0) : 0;
}

int GCareerPresentationQ::GetSubtitleTag(const char* text, int type)
{
    if (type != kMovie && type != kVoiceOver)
        return 0;
    GCareerQuery query(kPresentationSubtitleTag, {GCareerValue::Key(PresentationKey(text))});
    return query.Step() == GCareerQuery::kRow ? query.GetInt(0) : 0;
}

void GCareerPresentationQ::ReloadFlags()
{
    // Everything is lowered before the table is read. Requests held only in memory have no rows to
    // rebuild from, so they are dropped here; only the two queued flags can come back up.
    mDirectMoviePending = mMomentPending = mQueuedMoviesPending = mPinkSlipPending = false;
    mQueuedVoiceOversPending = mAutoSavePending = mCareerCompletePending = false;
    mQueuedMoviesPending = AnyRow(kMovie, kQueued);
    mQueuedVoiceOversPending = HasPending(kVoiceOver);
}

bool GCareerPresentationQ::IsBusy() const
{
    return mDirectMoviePending || mMomentPending || mQueuedMoviesPending || mPinkSlipPending ||
           mQueuedVoiceOversPending || mAutoSavePending || mCareerCompletePending;
}

bool GCareerPresentationQ::GetFlag(int flag) const
{
    switch (flag) {
    case kFlagDirectMovie: return mDirectMoviePending;
    case kFlagMoment: return mMomentPending;
    case kFlagQueuedMovies: return mQueuedMoviesPending;
    case kFlagPinkSlip: return mPinkSlipPending;
    case kFlagQueuedVoiceOvers: return mQueuedVoiceOversPending;
    case kFlagAutoSave: return mAutoSavePending;
    case kFlagCareerComplete: return mCareerCompletePending;
    default: return false;
    }
}

// Every step that is reached ends the update, even when it is merely not presentable yet. A
// waiting entry therefore holds back everything below it, and the order of the steps is the
// priority.
void GCareerPresentationQ::Update()
{
    GPresentationServices& services = PresentationServices();
    if (!services.HubAcceptsPresentations())
        return;

    // 1. A direct movie.
    if (mDirectMoviePending) {
        if (!services.IsPresentable())
            return;
        mDirectMoviePending = false;
        if (mDirectMovie[0] != '\0')
            services.PlayMovie(mDirectMovie);
        return;
    }
    // 2. The first queued movie row.
    if (mQueuedMoviesPending) {
        if (!services.IsPresentable())
            return;
        mNextEntry[0] = '\0';
        {
            GCareerQuery query(kPresentationQueueRead, {});
            while (query.Step() == GCareerQuery::kRow) {
                if (query.GetInt(kPresentationTypeColumn) == kMovie &&
                    query.GetInt(kPresentationStatusColumn) == kQueued) {
                    const std::string text = query.GetText(kPresentationTextColumn);
                    CopyText(mNextEntry, sizeof(mNextEntry), text.c_str());
                    break;
                }
            }
        }
        // Marked before playing, so the next update moves on to another row. When no row was
        // found, nothing plays and the flag goes down, which clears a flag raised without a
        // matching row.
        WriteStatus(kPresented, kMovie, PresentationKey(mNextEntry));
        if (!AnyRow(kMovie, kQueued))
            mQueuedMoviesPending = false;
        if (mNextEntry[0] != '\0')
            services.PlayMovie(mNextEntry);
        return;
    }
    // 3. The pink-slip screen.
    if (mPinkSlipPending) {
        if (!services.IsPresentable())
            return;
        // Only the screen name travels with the event; the car text stays in mPinkSlipCar, where
        // GetPinkSlipCar returns it.
        services.ShowPostMission(kPinkSlipScreen);
        mPinkSlipPending = false;
        return;
    }
    // Read after the first three steps, so movies and the pink-slip screen do not wait for an
    // announcement, while all the steps below do.
    const bool announcing = services.IsAnnouncing();
    // 4. A voice-over moment.
    if (mMomentPending && !announcing) {
        if (!services.IsPresentable())
            return;
        services.VoiceOverMoment(PresentationKey(mMomentVoiceOver), uint32_t(mMomentLine), 0);
        // A moment need not belong to a race: with a key the database does not hold, the reminder
        // is skipped and the voice-over and phone call still go out.
        if (services.RaceDatabaseHolds(mMomentEventKey))
            services.RemindRace(mMomentDelay, mMomentEventKey);
        services.SetCareerPhoneCall(uint32_t(mMomentLocationTag), uint32_t(mMomentSubtitleTag));
        MarkPresented(mMomentEventKey, kMoment);
        mMomentPending = false;
        return;
    }
    // 5. The next queued voice-over row: "name,line".
    if (mQueuedVoiceOversPending && !announcing) {
        if (!services.IsPresentable())
            return;
        char text[kTextChars];
        // GetNext has already marked the row presented and returns the shared mNextEntry buffer,
        // so the text is copied to a local before further queue calls.
        CopyText(text, sizeof(text), GetNext(kVoiceOver));
        if (text[0] != '\0') {
            char name[kTextChars];
            CopyText(name, sizeof(name), text);
            int line = 0;
            if (char* comma = std::strchr(name, ',')) {
                *comma = '\0';
                line = bAtoI(comma + 1);
            }
            services.VoiceOverMoment(PresentationKey(name), uint32_t(line), 0);
            services.SetCareerPhoneCall(uint32_t(GetLocationTag(text, kVoiceOver)),
                                        uint32_t(GetSubtitleTag(text, kVoiceOver)));
        }
        if (!HasPending(kVoiceOver))
            mQueuedVoiceOversPending = false;
        return;
    }
    // 6. The career-complete moment only holds the autosave back until a presentable moment.
    if (mCareerCompletePending && !announcing) {
        // Returns even after lowering the flag, so a pending autosave goes out on a later update
        // at the earliest.
        if (services.IsPresentable())
            mCareerCompletePending = false;
        return;
    }
    // 7. A deferred autosave, taken only in game mode 0.
    if (mAutoSavePending && !announcing) {
        if (!services.IsPresentable())
            return;
        // In any other mode the request is dropped, not postponed: the flag goes down whether or
        // not the save was posted.
        if (services.CurrentGameMode() == kGameModeCareer)
            services.AutoSave();
        mAutoSavePending = false;
    }
}
