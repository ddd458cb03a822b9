/*
 * Turns the bytes of a UI package into objects, scripts and keys, plays the scripts by writing key
 * values into the objects, and draws the result. Read checks the whole input before it fills the
 * members, so Apply and Draw can index with the stored numbers and not test them again. Parents
 * are stored as indexes into the object array; Link derives the child and sibling pointers from
 * them and has to run whenever that array is filled or copied. PlayScript starts a script, Update
 * moves the running ones forward, and Draw reads whatever values the objects then hold.
 */
#include "game/frontend/hud/FEPackage.h"

#include "game/frontend/framework/FEDrawList.h"
#include "game/frontend/framework/FontManager.h"
#include "game/frontend/hud/FEngObjects.h"
#include "game/frontend/hud/FEngine.h"
#include "host/DebugOutput.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// Builds the value byte by byte, lowest first, so it works at any alignment and on any host byte
// order: bytes 01 02 00 00 give 0x201, which is 513.
uint32_t ReadU32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
float AsFloat(uint32_t u)
{
    // Copying the bits keeps the float pattern exact and avoids the aliasing trouble of a pointer
    // cast.
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}
float ReadF32(const uint8_t* p) { return AsFloat(ReadU32(p)); }
// Besides NaN and infinity this turns down magnitudes of 1,000,000 and more, so later sums of
// positions stay in a sane range.
bool Finite(float v) { return std::isfinite(v) && std::fabs(v) < 1.0e6f; }

// Reads `count` floats at p, false when any is not a finite value of sane size.
bool ReadFloats(const uint8_t* p, float* out, int count)
{
    // Stops at the first bad value, so on false the output may be partly written; the caller has
    // to drop the record.
    for (int i = 0; i < count; ++i) {
        out[i] = ReadF32(p + 4 * i);
        if (!Finite(out[i]))
            return false;
    }
    return true;
}

// The fields version 2 adds to an object record (from +44); false for bad values.
bool ReadObjectV2(const uint8_t* o, FEObject& obj)
{
    obj.parent = ReadU32(o + 44);
    if (!ReadFloats(o + 48, &obj.z, 1) || !ReadFloats(o + 52, obj.pivot, 3) || !ReadFloats(o + 64, obj.rotation, 4))
        return false;
    // Each layer takes 16 bytes, two floats per corner, so layer 1 starts at +96.
    for (int layer = 0; layer < FEObject::kUVLayers; ++layer) {
        const uint8_t* l = o + 80 + 16 * layer;
        if (!ReadFloats(l, obj.uv[layer].topLeft, 2) || !ReadFloats(l + 8, obj.uv[layer].bottomRight, 2))
            return false;
    }
    obj.justification = ReadU32(o + 128);
    // Only the low four bits may be set; a record with a higher bit is refused rather than masked.
    if ((obj.justification & ~0xFu) != 0)
        return false;
    obj.stringFlags = ReadU32(o + 132);
    obj.textKey = ReadU32(o + 136);
    if (!ReadFloats(o + 140, &obj.wrapWidth, 1) || !ReadFloats(o + 144, &obj.leading, 1) || obj.wrapWidth < 0.0f)
        return false;
    // The capacity counts the terminating zero. Zero or an oversized value becomes the most
    // FEString can hold, so the result is at least 1 and the capacity - 1 in Read cannot wrap.
    const uint32_t capacity = ReadU32(o + 148);
    constexpr uint32_t kMost = FEString::kMaxLength + 1;
    obj.capacity = capacity == 0 || capacity > kMost ? kMost : capacity;
    return true;
}

} // namespace

void FEString::Set(const char* text) { Set(text, text != nullptr ? std::strlen(text) : 0); }

// Stores the text up to its first zero byte, cut to kMaxLength, so mLength always agrees with what
// a C string reader of mText sees. Null text gives an empty string whatever length is passed.
void FEString::Set(const char* text, size_t length)
{
    if (text == nullptr)
        length = 0;
    const void* nul = length > 0 ? std::memchr(text, '\0', length) : nullptr;
    if (nul != nullptr)
        length = size_t(static_cast<const char*>(nul) - text);
    if (length > kMaxLength)
        length = kMaxLength;
    // memmove rather than memcpy, because the source may lie inside this string's own buffer.
    if (length > 0)
        std::memmove(mText, text, length);
    mText[length] = '\0';
    mLength = length;
}

// The copied objects still carry pointers into the other package's array, so Link has to rebuild
// them for this one.
FEPackage::FEPackage(const FEPackage& other)
    : name(other.name), objects(other.objects), scripts(other.scripts), keys(other.keys),
      visibleMask(other.visibleMask), mPlaying(other.mPlaying)
{
    Link();
}

FEPackage& FEPackage::operator=(const FEPackage& other)
{
    if (this != &other) {
        name = other.name;
        objects = other.objects;
        scripts = other.scripts;
        keys = other.keys;
        visibleMask = other.visibleMask;
        mPlaying = other.mPlaying;
        Link();
    }
    return *this;
}

// Rebuilds the child lists from the parent indexes, in array order. With group 0 and objects 1 and
// 2 both naming parent 0, the group's firstChild is 1, 1's nextSibling is 2 and lastChild is 2.
// The pointers aim into the vector's storage, so anything that reallocates it makes them stale.
void FEPackage::Link()
{
    for (FEObject& o : objects) {
        o.firstChild = o.lastChild = o.nextSibling = nullptr;
    }
    for (size_t i = 0; i < objects.size(); ++i) {
        FEObject& o = objects[i];
        if (o.parent == FEObject::kNone)
            continue;
        // A parent that is not an earlier group is dropped and the object becomes a root. The
        // first test also guards the array access in the second.
        if (o.parent >= i || objects[o.parent].kind != FEObjectKind::Group) {
            o.parent = FEObject::kNone;
            continue;
        }
        FEObject& group = objects[o.parent];
        if (group.lastChild != nullptr)
            group.lastChild->nextSibling = &o;
        else
            group.firstChild = &o;
        group.lastChild = &o;
    }
}

// There is no default case, so compilers that warn about unhandled enum values can point out a new
// result; a value outside the enum gives "?".
const char* FEPackageResultName(FEPackageResult result)
{
    switch (result) {
    case FEPackageResult::Ok: return "ok";
    case FEPackageResult::TooSmall: return "too small";
    case FEPackageResult::BadMagic: return "not a package";
    case FEPackageResult::BadVersion: return "unknown version";
    case FEPackageResult::TooMany: return "too many entries";
    case FEPackageResult::Truncated: return "size does not match its counts";
    case FEPackageResult::BadObject: return "bad object";
    case FEPackageResult::BadScript: return "bad script";
    case FEPackageResult::BadKey: return "bad script key";
    case FEPackageResult::BadText: return "text outside the text pool";
    }
    return "?";
}

// Loads a package and reports the first problem met. The old contents go first, so a failed read
// leaves no objects, scripts or keys; the name is kept.
FEPackageResult FEPackage::Read(const void* data, size_t size)
{
    objects.clear();
    scripts.clear();
    keys.clear();
    mPlaying.clear();
    visibleMask = 0xFFFFFFFFu;
    const auto* p = static_cast<const uint8_t*>(data);
    if (p == nullptr || size < kHeaderSize)
        return FEPackageResult::TooSmall;
    if (ReadU32(p) != kMagic)
        return FEPackageResult::BadMagic;
    const uint32_t version = ReadU32(p + 4);
    if (version < 1 || version > 3)
        return FEPackageResult::BadVersion;
    const size_t objectSize = version == 1 ? kObjectSize : version == 2 ? kObjectSizeV2 : kObjectSizeV3;
    const uint32_t objectCount = ReadU32(p + 8);
    const uint32_t scriptCount = ReadU32(p + 12);
    const uint32_t keyCount = ReadU32(p + 16);
    const uint32_t textBytes = ReadU32(p + 20);
    if (objectCount > kMaxObjects || scriptCount > kMaxScripts || keyCount > kMaxKeys)
        return FEPackageResult::TooMany;
    // Every count is bounded, so the sum cannot overflow.
    const uint64_t objectsAt = kHeaderSize;
    // The sections follow each other without gaps: header, objects, scripts, keys, text. The
    // object size depends on the version, so the later offsets do too.
    const uint64_t scriptsAt = objectsAt + uint64_t(objectCount) * objectSize;
    const uint64_t keysAt = scriptsAt + uint64_t(scriptCount) * kScriptSize;
    const uint64_t textAt = keysAt + uint64_t(keyCount) * kKeySize;
    // The size has to match exactly; extra bytes at the end are refused as well as missing ones.
    if (textAt + textBytes != size)
        return FEPackageResult::Truncated;

    // Records are parsed into local vectors and swapped in only after every check has passed.
    std::vector<FEObject> readObjects(objectCount);
    for (uint32_t i = 0; i < objectCount; ++i) {
        const uint8_t* o = p + objectsAt + uint64_t(i) * objectSize;
        FEObject& obj = readObjects[i];
        obj.nameHash = ReadU32(o);
        const uint32_t kind = ReadU32(o + 4);
        obj.x = ReadF32(o + 8);
        obj.y = ReadF32(o + 12);
        obj.width = ReadF32(o + 16);
        obj.height = ReadF32(o + 20);
        obj.colour = ReadU32(o + 24);
        obj.visibility = ReadU32(o + 28);
        obj.fontId = ReadU32(o + 32);
        const uint32_t textOffset = ReadU32(o + 36);
        const uint32_t textLength = ReadU32(o + 40);
        if (kind > uint32_t(FEObjectKind::Text) || !Finite(obj.x) || !Finite(obj.y) || !Finite(obj.width) ||
            !Finite(obj.height))
            return FEPackageResult::BadObject;
        obj.kind = FEObjectKind(kind);
        if (version >= 2) {
            if (!ReadObjectV2(o, obj))
                return FEPackageResult::BadObject;
            if (version >= 3)
                obj.texture = ReadU32(o + 152);
            // A parent is an earlier group, so the tree has no cycles; its depth is bounded.
            if (obj.parent != FEObject::kNone) {
                if (obj.parent >= i || readObjects[obj.parent].kind != FEObjectKind::Group)
                    return FEPackageResult::BadObject;
                // Counts the groups above the object, its parent being 1, and refuses more than
                // kMaxDepth. The groups on the way were checked when they were read, so the walk
                // can follow their parents directly.
                uint32_t depth = 1;
                for (uint32_t up = readObjects[obj.parent].parent; up != FEObject::kNone; up = readObjects[up].parent)
                    if (++depth > kMaxDepth)
                        return FEPackageResult::BadObject;
            }
        }
        // Added in 64 bits, so a huge offset plus length cannot wrap round and pass.
        if (uint64_t(textOffset) + textLength > textBytes)
            return FEPackageResult::BadText;
        // Leaves room for the terminator: with capacity 8, a stored text of 12 bytes is cut to 7.
        obj.text.Set(reinterpret_cast<const char*>(p + textAt + textOffset),
                     textLength < obj.capacity ? textLength : obj.capacity - 1);
    }
    std::vector<FEScript> readScripts(scriptCount);
    for (uint32_t i = 0; i < scriptCount; ++i) {
        const uint8_t* s = p + scriptsAt + uint64_t(i) * kScriptSize;
        FEScript& script = readScripts[i];
        script.nameHash = ReadU32(s);
        script.duration = ReadF32(s + 4);
        script.firstKey = ReadU32(s + 8);
        script.keyCount = ReadU32(s + 12);
        // The key range is tested by subtraction because firstKey + keyCount could overflow. A
        // firstKey equal to the total is accepted for a script with no keys.
        if (!Finite(script.duration) || script.duration < 0.0f || script.firstKey > keyCount ||
            script.keyCount > keyCount - script.firstKey)
            return FEPackageResult::BadScript;
    }
    std::vector<FEScriptKey> readKeys(keyCount);
    for (uint32_t i = 0; i < keyCount; ++i) {
        const uint8_t* k = p + keysAt + uint64_t(i) * kKeySize;
        FEScriptKey& key = readKeys[i];
        key.time = ReadF32(k);
        key.object = ReadU32(k + 4);
        const uint32_t channel = ReadU32(k + 8);
        key.a = ReadU32(k + 12);
        key.b = ReadU32(k + 16);
        if (!Finite(key.time) || key.time < 0.0f || key.object >= objectCount ||
            channel > uint32_t(FEChannel::Visibility))
            return FEPackageResult::BadKey;
        key.channel = FEChannel(channel);
        // A position key holds two floats as raw bits, which need the float check; the other
        // channels use their value as a plain integer.
        if (key.channel == FEChannel::Position && (!Finite(AsFloat(key.a)) || !Finite(AsFloat(key.b))))
            return FEPackageResult::BadKey;
    }
    // A script's keys run in time order, within its duration.
    for (const FEScript& script : readScripts) {
        // Equal times are allowed. Update relies on the order, since it stops at the first key
        // that is still ahead of its clock.
        for (uint32_t k = 0; k < script.keyCount; ++k) {
            const FEScriptKey& key = readKeys[script.firstKey + k];
            if (key.time > script.duration || (k > 0 && key.time < readKeys[script.firstKey + k - 1].time))
                return FEPackageResult::BadKey;
        }
    }
    objects.swap(readObjects);
    scripts.swap(readScripts);
    keys.swap(readKeys);
    Link();
    // PlayScript keeps at most one entry per script, so this is room enough for all of them to run
    // at once.
    mPlaying.reserve(scripts.size());
    return FEPackageResult::Ok;
}

// A linear search; if several objects share a hash, the first in the array wins.
FEObject* FEPackage::FindObject(uint32_t nameHash)
{
    for (FEObject& o : objects)
        if (o.nameHash == nameHash)
            return &o;
    return nullptr;
}

const FEObject* FEPackage::FindObject(uint32_t nameHash) const
{
    return const_cast<FEPackage*>(this)->FindObject(nameHash);
}

int FEPackage::FindScript(uint32_t nameHash) const
{
    for (size_t i = 0; i < scripts.size(); ++i)
        if (scripts[i].nameHash == nameHash)
            return int(i);
    return -1;
}

bool FEPackage::PlayScript(uint32_t nameHash)
{
    const int script = FindScript(nameHash);
    if (script < 0) {
        char line[160];
        std::snprintf(line, sizeof line, "nightrun: UI package \"%s\" has no script 0x%08X\n", name.c_str(),
                      unsigned(nameHash));
        host::DebugOutput(line);
        return false;
    }
    // A script that is already running is rewound in place, not added a second time.
    for (Playing& p : mPlaying) {
        if (p.script == script) {
            p.time = 0.0f;
            p.nextKey = 0;
            return true;
        }
    }
    // A script of zero duration is finished and removed by this Update, so IsScriptPlaying can be
    // false straight after a successful start.
    mPlaying.push_back(Playing{script, 0.0f, 0});
    // A script whose first keys sit at time 0 shows them at once.
    Update(0.0f);
    return true;
}

bool FEPackage::IsScriptPlaying(uint32_t nameHash) const
{
    const int script = FindScript(nameHash);
    for (const Playing& p : mPlaying)
        if (p.script == script && script >= 0)
            return true;
    return false;
}

// Sets the value outright, with no blending between keys. The object index was bounds-checked in
// Read.
void FEPackage::Apply(const FEScriptKey& key)
{
    FEObject& o = objects[key.object];
    switch (key.channel) {
    case FEChannel::Position:
        o.x = AsFloat(key.a);
        o.y = AsFloat(key.b);
        break;
    case FEChannel::Colour: o.colour = key.a; break;
    case FEChannel::Visibility: o.visibility = key.a; break;
    }
}

void FEPackage::Update(float seconds)
{
    // A negative, NaN or infinite step counts as zero, so a script's clock never runs backwards or
    // gets stuck on NaN.
    const float step = std::isfinite(seconds) && seconds > 0.0f ? seconds : 0.0f;
    // Scripts run in the order they were started, so when two set the same channel of an object in
    // one update, the later one wins. The index stays put after an erase because the next entry
    // has moved into its place.
    for (size_t i = 0; i < mPlaying.size();) {
        Playing& p = mPlaying[i];
        const FEScript& script = scripts[size_t(p.script)];
        p.time += step;
        // Catches up on every key passed in this step. With keys at 0.5, 1 and 2 seconds, moving
        // from 0 to 1.2 applies the first two and leaves nextKey at 2.
        while (p.nextKey < script.keyCount && keys[script.firstKey + p.nextKey].time <= p.time)
            Apply(keys[script.firstKey + p.nextKey++]);
        // Both conditions matter: a script of 3 seconds whose last key sits at 1 still counts as
        // playing until 3.
        if (p.nextKey >= script.keyCount && p.time >= script.duration)
            mPlaying.erase(mPlaying.begin() + long(i));
        else
            ++i;
    }
}

int FEPackage::Draw(std::string* dump) const { return Draw(dump, {}); }

// Draws in array order, so later objects are added after earlier ones, and returns how many were
// visible. A visible text object with nothing to show still counts, reaches afterObject and is
// dumped.
int FEPackage::Draw(std::string* dump, const std::function<void(const FEObject&, float x, float y)>& afterObject) const
{
    int drawn = 0;
    for (size_t i = 0; i < objects.size(); ++i) {
        const FEObject& o = objects[i];
        if (o.kind == FEObjectKind::Group || !IsVisible(o))
            continue;
        // Children sit relative to their groups; a hidden group hides them.
        // (Each step goes to an earlier object, so the walk ends.)
        float dx = 0.0f, dy = 0.0f;
        bool shown = true;
        uint32_t child = uint32_t(i);
        // Sums the group positions up to the root: an object at (5, 10) in a group at (100, 50),
        // itself in a group at (20, 0), lands at (125, 60).
        for (uint32_t up = o.parent; up < child; child = up, up = objects[up].parent) {
            const FEObject& group = objects[up];
            shown = shown && IsVisible(group);
            dx += group.x;
            dy += group.y;
        }
        if (!shown)
            continue;
        float x = o.x + dx, y = o.y + dy;
        // The stored text is the starting value, used in the dump for images; for text objects the
        // branch condition below replaces it with the displayed text, even when that is empty.
        const char* shownText = o.text.c_str();
        if (o.kind == FEObjectKind::Image) {
            // The quad is axis-aligned, with the width along x and the height along y from its
            // corner.
            FEDrawQuad q;
            q.corner[0] = x;
            q.corner[1] = y;
            q.right[0] = o.width;
            q.up[1] = o.height;
            q.colour = o.colour;
            // A textured image shows its first texture-coordinate layer of its texture.
            q.texture = o.texture;
            q.uv[0] = o.uv[0].topLeft[0];
            q.uv[1] = o.uv[0].topLeft[1];
            q.uv[2] = o.uv[0].bottomRight[0];
            q.uv[3] = o.uv[0].bottomRight[1];
            FEDrawList::Add(q);
        } else if (shownText = FEngDisplayedText(o); shownText[0] != '\0') {
            const FEFont* font = FEFontRegistry::Find(o.fontId);
            float w = 0.0f, h = 0.0f;
            // Justification moves x and y themselves, so afterObject and the dump get the shifted
            // position too.
            if (o.justification != 0 && FEngTextExtent(o, w, h)) {
                float ox = 0.0f, oy = 0.0f;
                FEngJustificationOffset(o, w, h, ox, oy);
                x += ox;
                y += oy;
            }
            // A text of several lines (its line breaks) is drawn line under line, as its extent
            // measures it: a line height and the object's leading apart.
            const float scale = FEngTextScale(o);
            const float step = font != nullptr ? (font->lineHeight + o.leading) * scale : 0.0f;
            const std::string_view all = shownText;
            float lineY = y;
            for (size_t start = 0;;) {
                // When no line break is left, find returns npos and min turns it into the text's
                // end. "A\n\nB" gives "A", an empty line and "B", so blank lines keep their
                // height.
                const size_t end = std::min(all.find('\n', start), all.size());
                // The slice is not zero-terminated, so it is copied into a string before its C
                // pointer is passed on.
                const std::string line(all.substr(start, end - start));
                FontManager::Get().DrawText2D(font, line.c_str(), x, lineY, scale, o.colour);
                if (end >= all.size())
                    break;
                start = end + 1;
                lineY += step;
            }
        }
        if (afterObject)
            afterObject(o, x, y);
        ++drawn;
        if (dump != nullptr) {
            // Only the name and numbers go through the fixed buffer, where a long name would be
            // cut; the text is appended separately and keeps its full length.
            char line[128];
            std::snprintf(line, sizeof line, "%s %08X (%.1f, %.1f) %08X \"", name.c_str(), unsigned(o.nameHash),
                          double(x), double(y), unsigned(o.colour));
            dump->append(line);
            dump->append(shownText);
            dump->append("\"\n");
        }
    }
    return drawn;
}
