/*
 * Moves the SQL database, the player car database and the gameplay manager's state between live
 * memory and the save image. A save reserves a tagged chunk with WriteChunk and lets the owning
 * system fill the returned memory in place, while a load gets a pointer and length from ReadChunk
 * and hands them to that system. The helpers share no state with each other; the car and gameplay
 * helpers compare the tag and length they read before applying a payload.
 */
#include "game/data/save/BinarySavableHelpers.h"

#include "game/core/string/bStringHash.h"
#include "game/data/dal/FEPlayerCarDB.h"
#include "game/data/db/SQLDatabase.h"
#include "game/gameplay/public/IGameplay.h"
#include "host/DebugOutput.h"

#include <cstring>

namespace Qv::Memcard {

// The header holds the tags as plain numbers, so these checks tie them to the hashed names:
// renaming a class or changing the hash stops the build instead of silently changing the tags in
// saves.
static_assert(bStringHashConst("DatabaseBinarySavableHelper") == DatabaseBinarySavableHelper::kChunkTag);
static_assert(bStringHashConst("VehicleBinarySavableHelper") == VehicleBinarySavableHelper::kChunkTag);
static_assert(bStringHashConst("SQLDB") == 0x03B68035u);
static_assert(bStringHashConst("FEPlayerCarDB") == 0x47A07113u);

// ---- SQLDB ----

bool DatabaseBinarySavableHelper::Save(int)
{
    SQLDatabase* db = SQLDatabase::Get();
    // With no database, or an empty one, a zero-length chunk is still written, so the block keeps
    // its place in the image.
    if (db == nullptr || db->GetImageSize() == 0)
        return WriteChunk(kChunkTag, nullptr, 0) != nullptr;
    const size_t length = db->GetImageSize() + SQLDatabase::kImageHeaderSize;
    // Null data reserves the space without copying; the export below then writes straight into the
    // image.
    uint8_t* payload = WriteChunk(kChunkTag, nullptr, length);
    if (payload == nullptr) {
        host::DebugOutput("MEMCARD: the game database does not fit in the save image\n");
        return false;
    }
    const size_t written = db->ExportImage(payload, length);
    if (written != length) {
        host::DebugOutput("MEMCARD: the game database could not be exported\n");
        return false;
    }
    return true;
}

bool DatabaseBinarySavableHelper::Load(int)
{
    uint32_t tag = 0;
    const uint8_t* payload = nullptr;
    size_t length = 0;
    if (!ReadChunk(&tag, &payload, &length))
        return false;
    // The import replaces a refused image with the disc image: the save system counts it as taken.
    if (SQLDatabase* db = SQLDatabase::Get())
        db->ImportImage(payload, length);
    return true;
}

void DatabaseBinarySavableHelper::ResetData(int argument)
{
    // Only argument 0 recreates the database; other values leave it untouched.
    if (argument == 0)
        CreateSQLDatabase();
}

// ---- FEPlayerCarDB ----

bool VehicleBinarySavableHelper::Save(int)
{
    const FEPlayerCarDB* db = GetPlayerCarDB();
    uint8_t* payload = WriteChunk(kChunkTag, nullptr, db != nullptr ? FEPlayerCarDB::GetSaveSize() : 0);
    if (payload == nullptr) {
        host::DebugOutput("MEMCARD: the player car database does not fit in the save image\n");
        return false;
    }
    if (db != nullptr)
        db->Save(payload);
    return true;
}

bool VehicleBinarySavableHelper::Load(int)
{
    uint32_t tag = 0;
    const uint8_t* payload = nullptr;
    size_t length = 0;
    FEPlayerCarDB* db = GetPlayerCarDB();
    // The order matters: the length and tag are valid only once ReadChunk has succeeded, and the
    // database's own Load comes last so that it never sees a chunk of another size or tag.
    if (!ReadChunk(&tag, &payload, &length) || length != FEPlayerCarDB::GetSaveSize() || tag != kChunkTag ||
        db == nullptr || !db->Load(payload, length)) {
        host::DebugOutput("MEMCARD: Unable to load the Vehicle DB as the size of the db and save file do not match \n");
        return false;
    }
    return true;
}

void VehicleBinarySavableHelper::SetDefaults(int)
{
    if (FEPlayerCarDB* db = GetPlayerCarDB()) {
        // The old contents are cleared before the database is built anew.
        db->Reset();
        db->Build();
    }
}

// ---- GameplayState ----

bool GameplayStateSavableHelper::Save(int)
{
    static const uint32_t chunkTag = bStringHash(kClassName);
    // Kept so that the reserved chunk can be taken back when the manager delivers no state.
    uint8_t* start = cursor;
    uint8_t* payload = WriteChunk(chunkTag, nullptr, kPayloadSize);
    if (payload == nullptr) {
        host::DebugOutput("MEMCARD: the gameplay state does not fit in the save image\n");
        return false;
    }
    // On failure the cursor returns to the start, and an empty chunk replaces the reserved 32,768
    // bytes.
    if (!Seam<IGameplay>::Get().HasManagerState() || !Seam<IGameplay>::Get().SaveManagerState(payload, kPayloadSize)) {
        // No gameplay manager: the block stays empty.
        cursor = start;
        return WriteChunk(chunkTag, nullptr, 0) != nullptr;
    }
    return true;
}

bool GameplayStateSavableHelper::Load(int)
{
    static const uint32_t chunkTag = bStringHash(kClassName);
    uint32_t tag = 0;
    const uint8_t* payload = nullptr;
    size_t length = 0;
    if (!ReadChunk(&tag, &payload, &length) || tag != chunkTag)
        return false;
    // Tested before the size check below, which would otherwise refuse an empty block.
    if (length == 0 || !Seam<IGameplay>::Get().HasManagerState())
        return true; // saved while no gameplay manager existed, or none to give it to
    if (length != kPayloadSize || !Seam<IGameplay>::Get().RestoreManagerState(payload, uint32_t(length))) {
        host::DebugOutput("MEMCARD: the gameplay state block was refused\n");
        return false;
    }
    return true;
}

} // namespace Qv::Memcard
