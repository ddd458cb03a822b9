#pragma once
// The retained-mode UI objects. A package ("<name>.fng") holds objects (groups, images and texts)
// known by the FEngHashUpper of their names, and named scripts: timed tracks that set an object's
// position, colour or visibility mask as they play. Visible objects draw on the 640 x 480 stage
// through the front end's draw list, and a frame's drawing can be dumped as text (one line per
// object drawn) for inspection.
//
// Package image (little-endian), every field 32 bits:
//   header (24 bytes): magic "NRFG", version (1, 2 or 3), object count, script count, key count,
//     text bytes
//   objects (44 bytes each in version 1, 152 in version 2, 156 in version 3):
//     +0 name hash, +4 kind (0 group, 1 image, 2 text), +8 x, +12 y, +16 width, +20 height (f32),
//     +24 colour (ARGB), +28 visibility mask, +32 font id, +36 text offset, +40 text length (into
//     the text pool);
//     version 2 goes on: +44 parent (index of an earlier group object, 0xFFFFFFFF for none),
//     +48 z, +52 pivot x, y, z, +64 rotation quaternion x, y, z, w, +80 three texture-coordinate
//     layers of 16 bytes {top-left u, v, bottom-right u, v} (all f32), +128 justification flags
//     (bits 0-3 only), +132 string flags, +136 text key, +140 wrap width, +144 leading (f32),
//     +148 text capacity (0: the default of 512; larger capacities hold 512);
//     version 3 (156 bytes) goes on: +152 an image's texture key (the FEngHashUpper of the name of
//     its texture in the texture packs, 0 for none): the image shows texture-coordinate layer 0 of
//     it, tinted by its colour
//   scripts (16 bytes each): name hash, duration (f32 seconds), first key, key count
//   keys (20 bytes each): time (f32 seconds, ascending within a script), object index, channel
//     (0 position: a = x, b = y as f32; 1 colour: a; 2 visibility mask: a), a, b
//   text pool (text bytes): the objects' texts, not terminated
// The image is exactly as long as these parts. Texts longer than 511 characters are cut. A
// version 1 object reads with the defaults below (no parent, identity rotation, layers 0..1).
//
// An image's (x, y) is its top-left corner on the stage, a text's (x, y) its anchor (moved by the
// justification flags); a child's (x, y) is relative to its group's (x, y).
#include <cstddef>
#include <cstdint>
#include <functional>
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

// A texture-coordinate layer: the (u, v) of the top-left and bottom-right corners.
struct FEUVLayer {
    float topLeft[2] = {0.0f, 0.0f};
    float bottomRight[2] = {1.0f, 1.0f};
};

struct FEObject {
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    static constexpr int kUVLayers = 3;
    // The changed-flags word: texture coordinates changed, text changed.
    static constexpr uint32_t kChangedUV = 0x400000u;
    static constexpr uint32_t kChangedText = 0x400002u;
    // Justification flags.
    static constexpr uint32_t kJustifyCentreX = 1, kJustifyRight = 2, kJustifyCentreY = 4, kJustifyBottom = 8;
    // String flags: show the object's own text (not its key's), wrap at the wrap width.
    static constexpr uint32_t kStringOwnText = 0x2u, kStringWrap = 0x10u;

    uint32_t nameHash = 0;
    FEObjectKind kind = FEObjectKind::Group;
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
    uint32_t colour = 0xFFFFFFFFu;
    uint32_t visibility = 0xFFFFFFFFu;
    uint32_t fontId = 0;
    FEString text;

    float z = 0.0f;
    float pivot[3] = {0.0f, 0.0f, 0.0f};
    float rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f}; // quaternion x, y, z, w
    FEUVLayer uv[kUVLayers];
    uint32_t flags = 0;
    uint32_t justification = 0;
    uint32_t stringFlags = 0;
    uint32_t textKey = 0; // localisation key; 0 for none
    float wrapWidth = 0.0f;
    float leading = 0.0f;
    uint32_t capacity = FEString::kMaxLength + 1; // characters plus the terminator
    uint32_t texture = 0; // an image's texture key, 0 for a plain image

    // The tree: the parent's index in the package, and a group's children chained in package
    // order (kept by the package; see FEPackage::Link).
    uint32_t parent = kNone;
    FEObject* firstChild = nullptr;
    FEObject* lastChild = nullptr;
    FEObject* nextSibling = nullptr;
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
    static constexpr uint32_t kVersion = 3;
    static constexpr size_t kHeaderSize = 24;
    static constexpr size_t kObjectSize = 44;   // version 1
    static constexpr size_t kObjectSizeV2 = 152;
    static constexpr size_t kObjectSizeV3 = 156;
    static constexpr size_t kScriptSize = 16;
    static constexpr size_t kKeySize = 20;
    static constexpr uint32_t kMaxObjects = 4096;
    static constexpr uint32_t kMaxScripts = 1024;
    static constexpr uint32_t kMaxKeys = 65536;
    // Groups nest at most this deep.
    static constexpr uint32_t kMaxDepth = 32;

    FEPackage() = default;
    // Copies relink the copied tree; moves keep the objects where they are.
    FEPackage(const FEPackage& other);
    FEPackage& operator=(const FEPackage& other);
    FEPackage(FEPackage&&) = default;
    FEPackage& operator=(FEPackage&&) = default;

    // Reads a package image into this package (its name is kept); on failure the package is left
    // empty.
    FEPackageResult Read(const void* data, size_t size);

    std::string name;
    std::vector<FEObject> objects;
    std::vector<FEScript> scripts;
    std::vector<FEScriptKey> keys;
    // Objects draw while their visibility mask overlaps this one.
    uint32_t visibleMask = 0xFFFFFFFFu;

    // Rebuilds the groups' child chains from the objects' parent indexes (after the object list
    // changed). Parents must be earlier groups; any other parent is cut loose.
    void Link();

    FEObject* FindObject(uint32_t nameHash);
    const FEObject* FindObject(uint32_t nameHash) const;
    int FindScript(uint32_t nameHash) const;
    // Starts (or restarts) the script; false, reported, when the package has none of that name.
    bool PlayScript(uint32_t nameHash);
    bool IsScriptPlaying(uint32_t nameHash) const;
    // Advances the playing scripts: each key whose time has come is applied, in order; a script
    // ends once its duration has passed and every key applied.
    void Update(float seconds);
    // Draws the visible objects (images as one quad, texts with their font, both moved by their
    // groups; a hidden group hides its children) and, when `dump` is given, appends one line per
    // object drawn: package, name hash, stage position, colour, text.
    // Returns the objects drawn. With `afterObject` given, it is called after each object drawn
    // with the object and its stage position (what an element draws over the object goes there,
    // under the objects after it).
    int Draw(std::string* dump) const;
    int Draw(std::string* dump, const std::function<void(const FEObject&, float x, float y)>& afterObject) const;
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
