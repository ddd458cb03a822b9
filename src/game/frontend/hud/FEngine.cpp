/*
 * Keeps the loaded UI packages in one counted list and turns package names, name hashes and font
 * ids into objects. FEngine looks a name up first and loads it through PushPackage only on a miss;
 * PushPackage reads the file and hands its bytes to PushPackageImage, which parses them and stores
 * the entry. A name joins FEPackageManager when its entry is stored and leaves it when the entry
 * goes, so the two lists must change together. Fonts and the display message are separate state,
 * shared by the whole program.
 */
#include "game/frontend/hud/FEngine.h"

#include "game/core/file/bFile.h"
#include "game/core/memory/bMalloc.h"
#include "game/core/string/bStringHash.h"
#include "game/frontend/framework/FontManager.h"
#include "host/DebugOutput.h"

#include <cstdio>
#include <cstring>

namespace {

struct FontId {
    uint32_t id;
    uint32_t key;
};
// Each id appears once, because Register overwrites the key of an id it already holds.
std::vector<FontId> gFonts;

// A package name is a plain file name: not empty, short, without path separators or "..".
bool ValidName(const char* name)
{
    if (name == nullptr || name[0] == '\0')
        return false;
    const size_t n = std::strlen(name);
    // At most 63 characters pass, so the 13-character folder, the name and the terminator (77
    // bytes) fit the 96-byte path in PushPackage.
    if (n >= cFEng::kMaxName || std::strstr(name, "..") != nullptr)
        return false;
    for (size_t i = 0; i < n; ++i) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed and would
        // fail the control-character test.
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c == '/' || c == '\\' || c == ':')
            return false;
    }
    return true;
}

void Report(const char* what, const char* name)
{
    char line[200];
    std::snprintf(line, sizeof line, "nightrun: UI package \"%.64s\": %s\n", name != nullptr ? name : "", what);
    host::DebugOutput(line);
}

struct DisplayObject {
    bool showing = false;
    uint32_t style = 0;
    FEString text;
} gDisplay;

} // namespace

// ---- fonts ----

void FEFontRegistry::Register(uint32_t id, uint32_t fontKey)
{
    for (FontId& f : gFonts) {
        if (f.id == id) {
            f.key = fontKey;
            return;
        }
    }
    gFonts.push_back(FontId{id, fontKey});
}

void FEFontRegistry::Clear() { gFonts.clear(); }

const FEFont* FEFontRegistry::Find(uint32_t id)
{
    // Registered ids are searched first, so a registration for id 0 takes the place of the default
    // font.
    for (const FontId& f : gFonts)
        if (f.id == id)
            return FontManager::Get().FindFont(f.key);
    return id == 0 ? FontManager::Get().FindFont(FontManager::kDefaultFont) : nullptr;
}

float FEFontRegistry::TextWidth(uint32_t id, const char* text, float scale)
{
    return FontManager::Get().TextWidth(Find(id), text, scale);
}

float FEFontRegistry::TextHeight(uint32_t id, float scale) { return FontManager::Get().TextHeight(Find(id), scale); }

// ---- package manager ----

FEPackageManager& FEPackageManager::Get()
{
    static FEPackageManager manager;
    return manager;
}

void FEPackageManager::Add(const char* name)
{
    // Refusing duplicates lets Remove stop at its first match.
    if (name != nullptr && !Has(name))
        mNames.emplace_back(name);
}

void FEPackageManager::Remove(const char* name)
{
    for (size_t i = 0; name != nullptr && i < mNames.size(); ++i) {
        if (mNames[i] == name) {
            mNames.erase(mNames.begin() + long(i));
            return;
        }
    }
}

bool FEPackageManager::Has(const char* name) const
{
    for (const std::string& n : mNames)
        if (name != nullptr && n == name)
            return true;
    return false;
}

uint32_t FEPackageManager::Checksum() const
{
    // The sum wraps at 32 bits and does not depend on the order of loading.
    uint32_t sum = 0;
    for (const std::string& n : mNames)
        if (n != "Qv_TRAX.fng")
            sum += bStringHash(n.c_str());
    return sum;
}

// ---- package service ----

cFEng& cFEng::Get()
{
    static cFEng engine;
    return engine;
}

cFEng::Entry* cFEng::FindEntry(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    for (const std::unique_ptr<Entry>& e : mPackages)
        if (e->package->name == name)
            return e.get();
    return nullptr;
}

bool cFEng::PushPackageImage(const char* name, const void* data, size_t size, uint32_t flags)
{
    if (!ValidName(name)) {
        Report("bad package name", name);
        return false;
    }
    if (Entry* e = FindEntry(name)) {
        // A repeated push only counts: the data passed with it is not read, and the flags of the
        // first push stay.
        ++e->pushes;
        return true;
    }
    auto package = std::make_unique<FEPackage>();
    package->name = name;
    const FEPackageResult r = package->Read(data, size);
    // The package is still held only by this function here, so a failed read discards it and
    // leaves both lists as they were.
    if (r != FEPackageResult::Ok) {
        Report(FEPackageResultName(r), name);
        return false;
    }
    auto entry = std::make_unique<Entry>();
    entry->package = std::move(package);
    entry->flags = flags;
    entry->pushes = 1;
    // Entries and packages are held by pointer, so a package pointer already handed out stays
    // valid when the vector grows; it dies when its entry is erased.
    mPackages.push_back(std::move(entry));
    FEPackageManager::Get().Add(name);
    return true;
}

bool cFEng::PushPackage(const char* name, uint32_t flags)
{
    if (!ValidName(name)) {
        Report("bad package name", name);
        return false;
    }
    // Looking before touching the disk means a loaded package can be pushed again even if its file
    // is no longer there.
    if (Entry* e = FindEntry(name)) {
        ++e->pushes;
        return true;
    }
    char path[cFEng::kMaxName + 32];
    std::snprintf(path, sizeof path, "%s%s", kFolder, name);
    int size = 0;
    void* data = bFileExists(path) ? bGetFile(path, &size, 0) : nullptr;
    if (data == nullptr) {
        Report("missing", name);
        return false;
    }
    // A negative size is passed as 0, and the file buffer is released whether or not the read
    // succeeds.
    const bool ok = PushPackageImage(name, data, size_t(size > 0 ? size : 0), flags);
    bFree(data);
    return ok;
}

bool cFEng::IsPackageLoaded(const char* name) const { return FindEntry(name) != nullptr; }

void cFEng::PopPackage(const char* name)
{
    for (size_t i = 0; name != nullptr && i < mPackages.size(); ++i) {
        if (mPackages[i]->package->name != name)
            continue;
        // After two pushes the first pop takes the count from 2 to 1 and keeps the package; the
        // second reaches 0 and destroys it.
        if (--mPackages[i]->pushes <= 0) {
            // The caller's name may point into the package itself, so it must be used before the
            // erase frees that text.
            FEPackageManager::Get().Remove(name);
            mPackages.erase(mPackages.begin() + long(i));
        }
        return;
    }
}

FEPackage* cFEng::FindPackage(const char* name) const
{
    Entry* e = FindEntry(name);
    return e != nullptr ? e->package.get() : nullptr;
}

void cFEng::Clear()
{
    // Entries go whatever their push count. Names are removed one at a time, so a name added to
    // the manager by other means stays.
    for (const std::unique_ptr<Entry>& e : mPackages)
        FEPackageManager::Get().Remove(e->package->name.c_str());
    mPackages.clear();
}

FEPackage* FEngine(const char* name)
{
    cFEng& engine = cFEng::Get();
    if (FEPackage* p = engine.FindPackage(name))
        return p;
    // Only the call that loads the package adds a push; later calls find it and leave the count
    // alone.
    return engine.PushPackage(name, cFEng::kPushFlags) ? engine.FindPackage(name) : nullptr;
}

FEObject* FEFindByHash(FEPackage* package, uint32_t nameHash)
{
    return package != nullptr ? package->FindObject(nameHash) : nullptr;
}

void FESetObjectPosition(FEObject* object, float x, float y)
{
    if (object == nullptr)
        return;
    object->x = x;
    object->y = y;
}

void FESetString(FEObject* object, const char* text)
{
    if (object == nullptr)
        return;
    // A capacity of 16 keeps at most 15 characters, and a capacity of 0 gives an empty text
    // instead of wrapping round.
    const size_t most = object->capacity > 0 ? object->capacity - 1 : 0;
    object->text.Set(text, text != nullptr ? strnlen(text, most) : 0);
}

void FEMapMarkerPosition(float x, float y, float* u, float* v)
{
    // Either output may be null. For example, (160, -120) gives u = 480 / 640 = 0.75 and v = 1 -
    // 120 / 480 = 0.75.
    if (u != nullptr)
        *u = (x + 320.0f) / 640.0f;
    if (v != nullptr)
        *v = 1.0f - (y + 240.0f) / 480.0f;
}

// ---- display object ----

void FEDisplayObject::ShowText(uint32_t styleKey, const char* text, int flags)
{
    (void)flags;
    gDisplay.showing = true;
    gDisplay.style = styleKey;
    gDisplay.text.Set(text);
}

// Only the flag changes, so the last style and text can still be read after hiding.
void FEDisplayObject::Hide() { gDisplay.showing = false; }
bool FEDisplayObject::IsShowing() { return gDisplay.showing; }
uint32_t FEDisplayObject::StyleKey() { return gDisplay.style; }
const char* FEDisplayObject::Text() { return gDisplay.text.c_str(); }
