// The save image's check and load on arbitrary bytes: VerifyImage, LoadAll over the game's
// savables (a player car database and a game database to load into, so the saved database block
// goes through its import: the image checks and SQLite reading and checking the database) and the
// header checks of a whole load. Every block and chunk size comes from the input; nothing may be
// read or written outside the image.
// A whole save (its header and image) is 501,788 bytes.
// fuzz max_len: 501788
// fuzz least_cov: 330
#include <cstring>
#include <memory>
#include <vector>

#include "game/data/dal/FEPlayerCarDB.h"
#include "game/data/db/SQLDatabase.h"
#include "game/data/save/MemcardSaveGame.h"
#include "game/data/save/SKDMemcardInterface.h"
#include "host/DebugOutput.h"

using namespace Qv::Memcard;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool ready = [] {
        host::SetDebugOutputSink([](const char*, void*) {}, nullptr);
        SetBlockingFrameHook(nullptr);
        SetPlayerCarDB(new FEPlayerCarDB());
        // No disc image: a refused block is replaced by an empty database.
        SQLDatabase::SetDiscImagePath("/nonexistent/nightrun-fuzz/SKDGD.BIN");
        if (CreateSQLDatabase() == nullptr)
            return false;
        return SKDMemcardInterface::Get() != nullptr;
    }();
    if (!ready)
        return 0;
    MemcardSaveGame& file = SKDMemcardInterface::Get()->SaveGame();
    // The input: a 28-byte header, then the image's bytes from offset 0, zero-filled or cut to
    // the image's size. The digest rarely matches, so the load runs whatever VerifyImage says.
    if (!file.AllocateBuffer())
        return 0;
    const size_t header = size < kSaveHeaderSize ? size : kSaveHeaderSize;
    std::memcpy(file.GetHeaderBuffer(), data, header);
    const size_t rest = size - header;
    std::memcpy(file.GetImage(), data + header, rest < kSaveDataSize ? rest : kSaveDataSize);
    (void)file.VerifyImage(file.GetImage());
    g_memcardLoadFailed = false;
    file.Savables().LoadAll(file.GetImage());
    file.ApplyLoadedImage();
    file.FreeBuffers();
    return 0;
}
