#pragma once
// The UI object engine's services: the package service (cFEng) that loads packages from
// "FRONTEND\FNG\<name>" and keeps them by name, the package manager's list of loaded package
// names, the lookups and setters the screens use, the font registry by id, the map-marker
// normalisation and the front-end display object's messages.
#include "game/frontend/hud/FEPackage.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class FEFont;

// Fonts by id: an id names a font of the font manager by its name key. Id 0 is the default font
// until registered otherwise.
namespace FEFontRegistry {
void Register(uint32_t id, uint32_t fontKey);
void Clear();
// The font of the id, or null.
const FEFont* Find(uint32_t id);
float TextWidth(uint32_t id, const char* text, float scale);
float TextHeight(uint32_t id, float scale);
} // namespace FEFontRegistry

// The names of the loaded packages, in the order loaded.
class FEPackageManager {
public:
    static FEPackageManager& Get();
    void Add(const char* name);
    void Remove(const char* name);
    bool Has(const char* name) const;
    size_t Count() const { return mNames.size(); }
    const std::string& Name(size_t i) const { return mNames[i]; }
    // The sum of the bStringHash of every loaded package name except "Qv_TRAX.fng".
    uint32_t Checksum() const;
    void Clear() { mNames.clear(); }

private:
    std::vector<std::string> mNames;
};

class cFEng {
public:
    static constexpr uint32_t kPushFlags = 103;
    static constexpr const char* kFolder = "FRONTEND\\FNG\\";
    static constexpr size_t kMaxName = 64;

    static cFEng& Get();

    // Loads the package file and keeps it; a package already loaded is pushed again (each push is
    // matched by a pop). False, reported, when the file is missing or malformed or the name is bad.
    bool PushPackage(const char* name, uint32_t flags);
    // The same from an image in memory.
    bool PushPackageImage(const char* name, const void* data, size_t size, uint32_t flags);
    bool IsPackageLoaded(const char* name) const;
    // Undoes one push; the package goes once every push is undone.
    void PopPackage(const char* name);
    FEPackage* FindPackage(const char* name) const;
    size_t Count() const { return mPackages.size(); }
    void Clear();

private:
    struct Entry {
        std::unique_ptr<FEPackage> package;
        uint32_t flags = 0;
        int pushes = 0;
    };
    Entry* FindEntry(const char* name) const;
    std::vector<std::unique_ptr<Entry>> mPackages;
};

// The package of that name; a package not loaded yet is requested (pushed) first. Null when it
// cannot be loaded.
FEPackage* FEngine(const char* name);
// The object of a package with that name hash, or null (also for a null package).
FEObject* FEFindByHash(FEPackage* package, uint32_t nameHash);
// Moves an object (nothing for null).
void FESetObjectPosition(FEObject* object, float x, float y);
// Sets an object's text (cut to its capacity less one, at most 511 characters; nothing for null).
void FESetString(FEObject* object, const char* text);

// A map marker's stage position (640 x 480, centred) normalised to 0..1 with y pointing up:
// x -> (x + 320) / 640, y -> 1 - (y + 240) / 480.
void FEMapMarkerPosition(float x, float y, float* u, float* v);

// The front-end display object: shows a message text in a style (the style key is the
// FEngHashUpper of the style name, as "ENISOverlayMessage").
namespace FEDisplayObject {
void ShowText(uint32_t styleKey, const char* text, int flags);
void Hide();
bool IsShowing();
uint32_t StyleKey();
const char* Text();
} // namespace FEDisplayObject
