#pragma once
// Movie subtitles: "SUBTITLES\<movie>.sub" holds timed entries (8 bytes each, little-endian: the
// start in tenths of a second from the movie's start, an unused half-word, the language key of the
// text), ended by an entry whose start is 0xFFFF. A subtitler follows the movie's time and, as
// each entry falls due, shows its text; the generic subtitler writes it into a text clip of a
// screen (screen 36 is the cinematic overlay, any other is found on the screen stack).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace FE {

struct SubtitleEntry {
    uint16_t start = 0; // tenths of a second
    uint32_t key = 0;   // language key of the text
};

// The entries of a subtitle file up to its terminator; the walk stops at the end of the data (a
// file without a terminator keeps the whole entries it has; a trailing partial entry is ignored).
std::vector<SubtitleEntry> ReadSubtitleEntries(const void* data, size_t size);

class SubTitler {
public:
    static constexpr size_t kMovieNameLength = 127;
    // The key whose entry clears the text instead of showing one.
    static constexpr uint32_t kClearKey = 0x001A20BAu;

    SubTitler(int32_t kind, const char* name);
    virtual ~SubTitler();
    SubTitler(const SubTitler&) = delete;
    SubTitler& operator=(const SubTitler&) = delete;
    // The live subtitler (the last made), or null.
    static SubTitler* Current();

    // False for the language indexes 0..4 and 15; true for every other language and when no
    // language is set.
    static bool SubtitlesWanted();
    // Keeps the movie name (at most 127 characters) and, when subtitles are wanted, loads them.
    void SetMovie(const char* name);
    // Reads "SUBTITLES\<name>.sub"; false when it is missing (nothing is then loaded).
    bool Load(const char* name);
    // Takes the entries of a subtitle file's bytes (what Load does once the file is read).
    void LoadEntries(const void* data, size_t size);
    void Unload();
    // The movie starts: the time counts from now.
    void Start();
    // Marks the next frame's time as a restart (the accumulated time is kept and the clock reset).
    void Restart() { mRestart = true; }
    // Each frame: adds the time since the last frame and shows every entry that has fallen due.
    void Update();

    // The clock the time is read from (milliseconds; the front end's ticker by default).
    using Clock = float (*)();
    static void SetClock(Clock clock);

    const std::vector<SubtitleEntry>& Entries() const { return mEntries; }
    size_t NextIndex() const { return mNext; }
    float Time() const { return mTime; }
    bool IsLoaded() const { return mLoaded; }
    const char* MovieName() const { return mMovie.c_str(); }
    int32_t Kind() const { return mKind; }

protected:
    // Shows the entry's text (the clear key clears it).
    virtual void ShowEntry(const SubtitleEntry& entry) { (void)entry; }

private:
    int32_t mKind;
    std::string mName;
    std::string mMovie;
    std::vector<SubtitleEntry> mEntries;
    bool mHasData = false;
    bool mLoaded = false;
    bool mRestart = false;
    bool mStarted = false;
    float mTime = 0.0f;
    float mBase = 0.0f;
    size_t mNext = 0;
};

class GenericSubTitler : public SubTitler {
public:
    static constexpr int32_t kCinematicOverlay = 36;
    GenericSubTitler(int32_t kind, const char* name, int32_t screenId, const char* clip);
    int32_t ScreenId() const { return mScreen; }
    const char* Clip() const { return mClip.c_str(); }
    // The text last written (for the run's report and tests).
    const std::string& LastText() const { return mLastText; }

protected:
    void ShowEntry(const SubtitleEntry& entry) override;

private:
    int32_t mScreen;
    std::string mClip;
    std::string mLastText;
};

// Makes the generic subtitler of the cinematic overlay (its text clip "subtitle").
GenericSubTitler* CreateGenericSubTitler(int32_t kind, const char* name);

} // namespace FE
