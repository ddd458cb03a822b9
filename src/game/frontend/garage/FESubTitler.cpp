/*
 * Loads the timed subtitles of a movie and shows each text when its time comes. SetMovie or Load
 * reads the file into a list of entries, Start begins the count, and Update then walks the list
 * once, from front to back. Loading clears the started flag, so Start has to follow each load. The
 * base class keeps the time and calls ShowEntry, which the generic subtitler overrides to write
 * into a clip on a screen.
 */
#include "game/frontend/garage/FESubTitler.h"

#include "game/core/debug/bTicker.h"
#include "game/core/file/bFile.h"
#include "game/core/memory/bMalloc.h"
#include "game/frontend/framework/FELanguage.h"
#include "game/frontend/framework/FELocalizer.h"
#include "game/frontend/framework/FEScreenManager.h"
#include "game/frontend/framework/MoxMenuScreen.h"

#include <cstdio>
#include <cstring>

namespace FE {

namespace {

constexpr size_t kEntryBytes = 8;
constexpr uint16_t kTerminator = 0xFFFF;
constexpr const char* kDefaultClip = "subtitle";

SubTitler* gSubTitler = nullptr;

// Measures from the first call. The origin does not matter, as the subtitler uses only differences
// between readings.
float TickerMilliseconds()
{
    static const uint32_t start = bGetTicker();
    return bGetTickerElapsed(start);
}

SubTitler::Clock gClock = &TickerMilliseconds;

// Building the numbers byte by byte reads little-endian data correctly on any host and at any
// alignment.
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

} // namespace

std::vector<SubtitleEntry> ReadSubtitleEntries(const void* data, size_t size)
{
    std::vector<SubtitleEntry> entries;
    const auto* bytes = static_cast<const uint8_t*>(data);
    // The whole entry must fit: with 20 bytes, entries are read at 0 and 8, and the one at 16
    // would end at 24, so the loop stops.
    for (size_t at = 0; bytes != nullptr && at + kEntryBytes <= size; at += kEntryBytes) {
        const uint16_t start = U16(bytes + at);
        if (start == kTerminator)
            break;
        entries.push_back(SubtitleEntry{start, U32(bytes + at + 4)});
    }
    return entries;
}

SubTitler::SubTitler(int32_t kind, const char* name) : mKind(kind), mName(name != nullptr ? name : "")
{
    gSubTitler = this;
}

SubTitler::~SubTitler()
{
    if (gSubTitler == this)
        gSubTitler = nullptr;
}

SubTitler* SubTitler::Current() { return gSubTitler; }

void SubTitler::SetClock(Clock clock) { gClock = clock != nullptr ? clock : &TickerMilliseconds; }

bool SubTitler::SubtitlesWanted()
{
    const int32_t language = FEGetCurrentLanguage();
    return !((language >= 0 && language <= 4) || language == 15);
}

void SubTitler::SetMovie(const char* name)
{
    mMovie = name != nullptr ? std::string(name).substr(0, kMovieNameLength) : std::string();
    if (SubtitlesWanted())
        Load(mMovie.c_str());
}

bool SubTitler::Load(const char* name)
{
    // Unloading first means that a missing file leaves no entries of the previous movie behind.
    Unload();
    char path[160];
    std::snprintf(path, sizeof path, "SUBTITLES\\%s.sub", name != nullptr ? name : "");
    if (!bFileExists(path))
        return false;
    int size = 0;
    void* data = bGetFile(path, &size, 0);
    if (data == nullptr)
        return false;
    LoadEntries(data, size_t(size > 0 ? size : 0));
    // The entries were copied out of the buffer, so it can be freed at once.
    bFree(data);
    return true;
}

void SubTitler::LoadEntries(const void* data, size_t size)
{
    Unload();
    mEntries = ReadSubtitleEntries(data, size);
    mHasData = true;
    mNext = 0;
    mTime = 0.0f;
    mStarted = false;
    // The cinematic text overlay needs nothing loaded for these texts: it is ready at once.
    mLoaded = true;
}

void SubTitler::Unload()
{
    mEntries.clear();
    mHasData = false;
    mLoaded = false;
    mNext = 0;
}

void SubTitler::Start()
{
    mBase = gClock();
    mStarted = true;
}

void SubTitler::Update()
{
    // The flag lasts for one call. On that frame the elapsed time is not added, but mBase is still
    // renewed, so the gap is skipped.
    const bool restart = mRestart;
    mRestart = false;
    if (!mHasData || !mStarted)
        return;
    const float now = gClock();
    if (!restart)
        mTime += (now - mBase) * 0.001f;
    mBase = now;
    // Fractions are cut off: at 2.35 seconds this is 23, so an entry with start 23 is due and one
    // with 24 waits. The loop catches up on several entries after a long frame, which relies on
    // them being sorted by start.
    const uint16_t tenths = uint16_t(uint32_t(mTime * 10.0f));
    while (mNext < mEntries.size() && tenths >= mEntries[mNext].start) {
        if (mLoaded)
            ShowEntry(mEntries[mNext]);
        ++mNext;
    }
}

GenericSubTitler::GenericSubTitler(int32_t kind, const char* name, int32_t screenId, const char* clip)
    : SubTitler(kind, name), mScreen(screenId), mClip(clip != nullptr ? clip : kDefaultClip)
{
}

// The text is recorded before the screen is looked up, so LastText is right even when no screen is
// found.
void GenericSubTitler::ShowEntry(const SubtitleEntry& entry)
{
    mLastText = entry.key == kClearKey ? std::string() : std::string(FELocalizer::GetString(entry.key));
    MoxMenuScreen* screen = FEScreenManager::Get().FindScreen(mScreen);
    if (screen == nullptr)
        return;
    screen->SetClipText(mClip.c_str(), mLastText.c_str());
    if (entry.key == kClearKey)
        screen->SetClipVisible(mClip.c_str(), true);
}

GenericSubTitler* CreateGenericSubTitler(int32_t kind, const char* name)
{
    return new GenericSubTitler(kind, name, GenericSubTitler::kCinematicOverlay, kDefaultClip);
}

} // namespace FE
