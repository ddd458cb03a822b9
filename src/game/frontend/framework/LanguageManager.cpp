/*
 * Keeps at most two text tables of the current language registered with FELocalizer and owns them
 * until Destroy. Packs go through LoadPack, which empties the slot first, then reads, checks and
 * registers the new table. Load swaps the part pack, while Reload renews the packs after a change
 * of language. Create has to run first, since Get returns null until then.
 */
#include "game/frontend/framework/LanguageManager.h"

#include "game/core/file/bFile.h"
#include "game/core/memory/bMalloc.h"
#include "game/frontend/framework/FELanguage.h"
#include "game/frontend/framework/FELocalizer.h"
#include "host/DebugOutput.h"

#include <cstdio>
#include <string>

namespace {

LanguageManager* gManager = nullptr;

const char* ResultText(FELanguageTableData::LoadResult r)
{
    switch (r) {
    case FELanguageTableData::LoadResult::Ok: return "ok";
    case FELanguageTableData::LoadResult::TooSmall: return "too small";
    case FELanguageTableData::LoadResult::BadMagic: return "not a language pack";
    case FELanguageTableData::LoadResult::BadVersion: return "unknown version";
    case FELanguageTableData::LoadResult::BadCount: return "sizes do not match";
    case FELanguageTableData::LoadResult::BadOffset: return "a text lies outside its pool";
    case FELanguageTableData::LoadResult::UnsortedKeys: return "keys out of order";
    case FELanguageTableData::LoadResult::BadEncoding: return "unknown encoding";
    }
    return "?";
}

} // namespace

LanguageManager* LanguageManager::Create()
{
    if (gManager == nullptr) {
        gManager = new LanguageManager();
        gManager->LoadPack("GLOBAL", gManager->mGlobal);
    }
    return gManager;
}

LanguageManager* LanguageManager::Get() { return gManager; }

void LanguageManager::Destroy()
{
    delete gManager;
    gManager = nullptr;
}

LanguageManager::LanguageManager() : mLanguage(FEGetCurrentLanguage()) {}

LanguageManager::~LanguageManager()
{
    // The tables leave the localiser before they are deleted, so it is not left with pointers to
    // freed tables.
    if (mGlobal != nullptr)
        FELocalizer::RemoveTable(mGlobal);
    if (mPart != nullptr)
        FELocalizer::RemoveTable(mPart);
    delete mGlobal;
    delete mPart;
}

bool LanguageManager::PackPath(int32_t language, const char* part, char* out, int size)
{
    const FELanguageRecord* r = FELanguageTable::Find(language);
    if (r == nullptr || part == nullptr || out == nullptr || size <= 0)
        return false;
    const int n = std::snprintf(out, size_t(size), "LANGUAGES\\%s_%s.BIN", r->name, part);
    // snprintf returns the length the full path needs, so a value of size or more means it was
    // cut: a 96-byte buffer takes 95 characters.
    return n > 0 && n < size;
}

bool LanguageManager::LoadPack(const char* part, FELanguageTableData*& slot)
{
    // The old table goes before the new pack is read, so after a failure the slot is null and the
    // old texts are gone too.
    if (slot != nullptr) {
        FELocalizer::RemoveTable(slot);
        delete slot;
        slot = nullptr;
    }
    char path[96];
    if (!PackPath(mLanguage, part, path, int(sizeof path)))
        return false;
    int size = 0;
    void* data = bGetFile(path, &size, 0);
    if (data == nullptr) {
        host::DebugOutput((std::string("nightrun: language pack ") + path + " is missing\n").c_str());
        return false;
    }
    auto* table = new FELanguageTableData();
    const FELanguageTableData::LoadResult r = table->Load(data, size_t(size));
    // The file buffer is released whether or not the table accepted it, so nothing below may use
    // data.
    bFree(data);
    if (r != FELanguageTableData::LoadResult::Ok) {
        host::DebugOutput((std::string("nightrun: language pack ") + path + " refused: " + ResultText(r) + "\n").c_str());
        delete table;
        return false;
    }
    // The slot takes the table only after it is registered; until then each failure path has to
    // delete it itself.
    if (!FELocalizer::AddTable(table)) {
        delete table;
        return false;
    }
    FESetNarrowEncoding(table->Encoding());
    slot = table;
    return true;
}

bool LanguageManager::Load(bool inGame)
{
    // A failed load leaves mPart null, so asking again for the same part tries the file again.
    if (mPart != nullptr && mInGame == inGame)
        return true; // loaded already
    mBusy = true;
    mInGame = inGame;
    const bool ok = LoadPack(inGame ? "INGAME" : "FRONTEND", mPart);
    mBusy = false;
    return ok;
}

int32_t LanguageManager::TextCount() const
{
    return int32_t((mGlobal ? mGlobal->Count() : 0) + (mPart ? mPart->Count() : 0));
}

void LanguageManager::Reload()
{
    // Must come first, because LoadPack builds the path from mLanguage.
    mLanguage = FEGetCurrentLanguage();
    LoadPack("GLOBAL", mGlobal);
    // mInGame still tells which part was loaded last. A part that is not loaded is not tried here,
    // unlike the global pack.
    if (mPart != nullptr)
        LoadPack(mInGame ? "INGAME" : "FRONTEND", mPart);
}
