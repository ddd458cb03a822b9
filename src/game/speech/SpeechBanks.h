#pragma once
// The speech banks of the game-speech module: the four speech files and the bank archive, read
// asynchronously and registered once all four have arrived.
//   events: the speech bank of request definitions, registered on the load value's channel;
//   DRESK:  the sound-event block of the lines' messages, registered with the sound-event
//           interface before the events bank binds its messages to it;
//   hdr:    a BIG archive held in memory, entry i the phrase set of bank i (added to the
//           scheduler's phrase-set table; its handle names the bank);
//   sth:    a BIG archive held in memory, entry i the sample table of bank i (u32 count, then
//           count u32 sample keys);
//   archive: the BIG archive of the banks' sample data; bank i's data is the entry named like hdr
//           entry i with the extension "dat".
// A file that is missing or empty leaves its bit clear, so nothing is registered. Every entry,
// table and offset is checked against the bytes read. Main thread only (completions arrive when
// the file layer is pumped).
#include "game/speech/SpeechSentenceBuilder.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Speech {

class SpeechEventQueues;

struct SpeechFileNames {
    std::string events, dresk, hdr, sth, archive;
    // The names the speech settings give (content-relative).
    static SpeechFileNames Defaults();
};

class SpeechBanks {
public:
    enum Bit : uint32_t { kDreskLoaded = 0x40, kEventsLoaded = 0x80, kHdrLoaded = 0x100, kSthLoaded = 0x200 };
    static constexpr uint32_t kAllFiles = kDreskLoaded | kEventsLoaded | kHdrLoaded | kSthLoaded;

    struct Bank {
        uint32_t hdrOffset = 0, hdrSize = 0; // the phrase set in the hdr data
        uint32_t sthOffset = 0, sthSize = 0; // the sample table in the sth data
        std::string dataName;                // the sample data's entry in the bank archive
        uint64_t dataOffset = 0, dataSize = 0; // that entry in the archive (0, 0 when missing)
        int32_t handle = -1;                 // the scheduler's handle of the phrase set
    };

    explicit SpeechBanks(SpeechEventQueues& queues);
    ~SpeechBanks();
    SpeechBanks(const SpeechBanks&) = delete;
    SpeechBanks& operator=(const SpeechBanks&) = delete;

    // Starts reading the files (once; a second call does nothing). `channel` is the scheduler
    // channel of the events bank. The bank archive is read at once.
    void Load(const SpeechFileNames& names, int channel);
    // Runs the registration when all four files are in (the completions call it too); while the
    // sound-event interface is not running it waits, and a refused file is not tried again.
    bool Register();

    uint32_t Bits() const { return mBits; }
    bool Loaded() const { return (mBits & kAllFiles) == kAllFiles; }
    bool Registered() const { return mRegistered; }
    bool Failed() const { return mFailed; }
    int BankCount() const { return int(mBanks.size()); }
    const Bank* BankAt(int i) const { return i >= 0 && i < BankCount() ? &mBanks[size_t(i)] : nullptr; }
    // The bank whose phrase set has this scheduler handle, or -1.
    int BankByHandle(int32_t handle) const;
    // The sample index of a key in a bank's sample table, -1 when absent.
    int SampleIndex(int bank, uint32_t key) const;
    // The archive position of the sample data of the bank with this handle; false without one.
    bool FindSampleData(uint32_t handle, uint64_t* position) const;
    // The bank archive as read (the voice plays its sample bytes from here).
    const std::vector<uint8_t>& Archive() const { return mArchive; }
    const std::string& ArchiveName() const { return mArchiveName; }
    // Why nothing registered ("" when it did or has not tried).
    const std::string& Error() const { return mError; }
    SpeechSchedBuilder& Builder() { return mBuilder; }

private:
    struct Read {
        SpeechBanks* owner;
        uint32_t bit;
    };
    static void OnRead(void* userData);
    void StartRead(const std::string& path, std::vector<uint8_t>& block, Read& read);
    bool BuildBankTable();

    SpeechEventQueues& mQueues;
    SpeechSchedBuilder mBuilder;
    std::vector<uint8_t> mEvents, mDresk, mHdr, mSth, mArchive;
    std::vector<Bank> mBanks;
    std::vector<uint64_t> mTable; // the scheduler's phrase-set table storage
    std::string mArchiveName;
    std::string mError;
    Read mReads[4] = {};
    uint32_t mBits = 0;
    uint32_t mPending = 0;
    int mChannel = 0;
    bool mStarted = false;
    bool mRegistered = false;
    bool mFailed = false;
    bool mDreskRegistered = false;
};

} // namespace Speech
