#pragma once
// The retained-mode UI objects. A package ("<name>.fng") holds objects (groups, images and texts)
// known by the FEngHashUpper of their names, and named scripts: timed tracks that set an object's
// position, colour or visibility mask as they play. Visible objects draw on the 640 x 480 stage
// through the front end's draw list, and a frame's drawing can be dumped as text (one line per
// object drawn) for inspection.
//
// Package image (little-endian), every field 32 bits:
//   header (24 bytes): magic "NRFG", version (1), object count, script count, key count, text bytes
//   objects (44 bytes each): name hash, kind (0 group, 1 image, 2 text), x, y, width, height (f32),
//     colour (ARGB), visibility mask, font id, text offset, text length (into the text pool)
//   scripts (16 bytes each): name hash, duration (f32 seconds), first key, key count
//   keys (20 bytes each): time (f32 seconds, ascending within a script), object index, channel
//     (0 position: a = x, b = y as f32; 1 colour: a; 2 visibility mask: a), a, b
//   text pool (text bytes): the objects' texts, not terminated
// The image is exactly as long as these parts. Texts longer than 511 characters are cut.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A text an object shows: up to 511 characters, longer texts are cut.
class FEString {
public:
    static constexpr size_t kMaxLength = 511;
    void Set(const char* text);
    void Set(const char* text, size_t length);
    const char* c_str() const { return mText; }
    size_t Length() const { return mLength; }

private:
    char mText[kMaxLength + 1] = {};
    size_t mLength = 0;
};

enum class FEObjectKind : uint32_t { Group = 0, Image = 1, Text = 2 };
enum class FEChannel : uint32_t { Position = 0, Colour = 1, Visibility = 2 };

struct FEObject {
    uint32_t nameHash = 0;
    FEObjectKind kind = FEObjectKind::Group;
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
    uint32_t colour = 0xFFFFFFFFu;
    uint32_t visibility = 0xFFFFFFFFu;
    uint32_t fontId = 0;
    FEString text;
};

struct FEScriptKey {
    float time = 0.0f;
    uint32_t object = 0;
    FEChannel channel = FEChannel::Position;
    uint32_t a = 0, b = 0;
};

struct FEScript {
    uint32_t nameHash = 0;
    float duration = 0.0f;
    uint32_t firstKey = 0;
    uint32_t keyCount = 0;
};

enum class FEPackageResult { Ok, TooSmall, BadMagic, BadVersion, TooMany, Truncated, BadObject, BadScript, BadKey, BadText };
const char* FEPackageResultName(FEPackageResult result);

class FEPackage {
public:
    static constexpr uint32_t kMagic = 0x4746524Eu; // "NRFG"
    static constexpr uint32_t kVersion = 1;
    static constexpr size_t kHeaderSize = 24;
    static constexpr size_t kObjectSize = 44;
    static constexpr size_t kScriptSize = 16;
    static constexpr size_t kKeySize = 20;
    static constexpr uint32_t kMaxObjects = 4096;
    static constexpr uint32_t kMaxScripts = 1024;
    static constexpr uint32_t kMaxKeys = 65536;

    // Reads a package image into this package (its name is kept); on failure the package is left
    // empty.
    FEPackageResult Read(const void* data, size_t size);

    std::string name;
    std::vector<FEObject> objects;
    std::vector<FEScript> scripts;
    std::vector<FEScriptKey> keys;
    // Objects draw while their visibility mask overlaps this one.
    uint32_t visibleMask = 0xFFFFFFFFu;

    FEObject* FindObject(uint32_t nameHash);
    const FEObject* FindObject(uint32_t nameHash) const;
    int FindScript(uint32_t nameHash) const;
    // Starts (or restarts) the script; false, reported, when the package has none of that name.
    bool PlayScript(uint32_t nameHash);
    bool IsScriptPlaying(uint32_t nameHash) const;
    // Advances the playing scripts: each key whose time has come is applied, in order; a script
    // ends once its duration has passed and every key applied.
    void Update(float seconds);
    // Draws the visible objects (images as one quad, texts with their font) and, when `dump` is
    // given, appends one line per object drawn: package, name hash, position, colour, text.
    // Returns the objects drawn.
    int Draw(std::string* dump) const;
    bool IsVisible(const FEObject& object) const { return (object.visibility & visibleMask) != 0; }

private:
    struct Playing {
        int script = -1;
        float time = 0.0f;
        uint32_t nextKey = 0; // keys applied so far
    };
    void Apply(const FEScriptKey& key);
    std::vector<Playing> mPlaying;
};
