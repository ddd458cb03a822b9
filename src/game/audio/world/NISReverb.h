#pragma once
// The rev data of an in-game cinematic scene ("sound\NISRevData\<scene>.bin"): eight groups of
// four tables, each table a little-endian count followed by that many records of three 32-bit
// words. The sound system keeps one scene's image from the scene's start to the end of its audio;
// releasing it tells the engine-rev listeners ("RevOFF", then "QRev") that the scene's revs are
// over. The records are kept as they stand; this object does not interpret their words.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Sound {

class NISReverb {
public:
    static constexpr int kGroups = 8;
    static constexpr int kTables = 4;
    static constexpr size_t kRecordBytes = 12;
    static constexpr size_t kMaxPath = 128;
    static constexpr const char* kPathFormat = "sound\\NISRevData\\%s.bin";
    static constexpr uint32_t kEngineRevType = 0xf362a06e;

    struct Table {
        int32_t Count = 0;
        size_t Offset = 0; // of the first record in the image; meaningful when Count > 0
    };

    // The one object of the sound system.
    static NISReverb& Get();

    // Loads the scene's file; false (nothing kept, not loaded) when the name is too long for the
    // file name, the file is missing or unreadable, or its counts run past its end.
    bool Load(const char* sceneName);
    // Decodes an image already in memory (the same checks as Load).
    bool LoadImage(const uint8_t* data, size_t size);
    // Frees the image and sends the two "MAIEngineRev" messages ("RevOFF", then "QRev").
    void Apply();

    bool Loaded() const { return mLoaded; }
    const Table& TableAt(int group, int table) const { return mTables[group][table]; }
    // Word `word` (0..2) of record `record` of a table; 0 outside the table.
    uint32_t RecordWord(int group, int table, int record, int word) const;
    size_t ImageBytes() const { return mData.size(); }

    // How many loads succeeded and how many times the data was released (run report).
    int LoadsDone() const { return mLoads; }
    int Releases() const { return mReleases; }

private:
    std::vector<uint8_t> mData;
    Table mTables[kGroups][kTables];
    bool mLoaded = false;
    int mLoads = 0;
    int mReleases = 0;
};

} // namespace Sound
