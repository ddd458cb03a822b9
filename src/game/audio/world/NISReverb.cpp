/*
 * Holds one scene's rev data as raw bytes plus an index of where its tables start. Load reads the
 * file whole and passes it to LoadImage, which checks the table counts and stores bytes and index
 * only when all of them fit, so a failed load leaves the object empty. RecordWord reads through
 * that index until Apply empties it and sends the closing messages.
 */
#include "game/audio/world/NISReverb.h"

#include "game/core/UCrc32.h"
#include "game/core/file/bFile.h"
#include "game/engine/events/PellianSystem.h"

#include <cstdio>
#include <cstring>

namespace {

struct EngineRevMessage {
    Pellian::Message header{Sound::NISReverb::kEngineRevType, 0, 28, 0};
    uint32_t fields[3] = {};
};
// The 28 in the header initializer is typed by hand; this ties it to the struct's real size.
static_assert(sizeof(EngineRevMessage) == 28);

uint32_t ReadU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace

namespace Sound {

NISReverb& NISReverb::Get()
{
    static NISReverb object;
    return object;
}

bool NISReverb::Load(const char* sceneName)
{
    // Whatever happens below, the earlier scene's image is gone.
    LoadImage(nullptr, 0);
    if (sceneName == nullptr)
        return false;
    char path[kMaxPath];
    const int n = std::snprintf(path, sizeof path, kPathFormat, sceneName);
    // snprintf returns the length the whole path needs without its terminator, so 128 already
    // means a cut-off name.
    if (n < 0 || size_t(n) >= sizeof path) {
        std::fprintf(stderr, "NISReverb: scene name \"%.32s...\" is too long for a rev-data file name\n", sceneName);
        return false;
    }
    if (!bFileExists(path))
        return false;
    const int size = bFileSize(path);
    bFile* file = size >= 0 ? bOpen(path, BFILE_READ) : nullptr;
    if (file == nullptr)
        return false;
    std::vector<uint8_t> image(static_cast<size_t>(size));
    const int got = size > 0 ? bRead(file, image.data(), size) : 0;
    bClose(file);
    // An empty file passes this test with 0 bytes and is then refused by LoadImage.
    if (got != size)
        return false;
    return LoadImage(image.data(), image.size());
}

bool NISReverb::LoadImage(const uint8_t* data, size_t size)
{
    mLoaded = false;
    mData.clear();
    for (auto& group : mTables)
        for (Table& t : group)
            t = Table{};
    if (data == nullptr)
        return false;
    Table tables[kGroups][kTables];
    size_t at = 0;
    for (auto& group : tables)
        for (Table& t : group) {
            if (size - at < 4) {
                std::fprintf(stderr, "NISReverb: rev data ends inside its table counts\n");
                return false;
            }
            const uint32_t count = ReadU32(data + at);
            at += 4;
            // Dividing the bytes left avoids the overflow that multiplying a huge count by 12
            // could cause: 100 bytes left admit at most 8 records.
            if (count > (size - at) / kRecordBytes) {
                std::fprintf(stderr, "NISReverb: a rev-data table of %u records runs past the file\n", count);
                return false;
            }
            t.Count = int32_t(count);
            t.Offset = at;
            at += size_t(count) * kRecordBytes;
        }
    mData.assign(data, data + size);
    std::memcpy(mTables, tables, sizeof mTables);
    mLoaded = true;
    ++mLoads;
    return true;
}

uint32_t NISReverb::RecordWord(int group, int table, int record, int word) const
{
    if (group < 0 || group >= kGroups || table < 0 || table >= kTables || word < 0 || word > 2)
        return 0;
    const Table& t = mTables[group][table];
    // Cleared tables have a count of 0, so after a release this returns before the freed image is
    // touched.
    if (record < 0 || record >= t.Count)
        return 0;
    return ReadU32(mData.data() + t.Offset + size_t(record) * kRecordBytes + size_t(word) * 4);
}

void NISReverb::Apply()
{
    mData.clear();
    // clear alone would keep the capacity allocated.
    mData.shrink_to_fit();
    for (auto& group : mTables)
        for (Table& t : group)
            t = Table{};
    ++mReleases;
    if (Pellian::System::Get() != nullptr) {
        EngineRevMessage off;
        Pellian::PortMessage::SendNow(&off.header, UCrc32::HashString("RevOFF"));
    }
    mLoaded = false;
    if (Pellian::System::Get() != nullptr) {
        EngineRevMessage queue;
        Pellian::PortMessage::SendNow(&queue.header, UCrc32::HashString("QRev"));
    }
}

} // namespace Sound
