/*
 * Turns a binary clip bank into clip and animation records, then answers lookups by hash across
 * the loaded banks. cAnimBank::Load reads the header, the clips with their channels, and the
 * animations with their clip entries through BankDecoder, and fills the hash map last. Names and
 * attribute values stay pointers into the payload, so the payload must outlive the bank. A loaded
 * bank goes to cBxaSingleton::AddBank, whose two maps lead from animation hash to bank hash and
 * from bank hash to bank; the remaining lookups go through these and return null, -1 or 0 when a
 * step finds nothing.
 */
#include "game/camera/anim/AnimBank.h"

#include "game/camera/anim/AnimPayload.h"
#include "host/DebugOutput.h"

#include <cstring>
#include <string>

namespace {

constexpr size_t kBankStringMax = 255;

// Bounds-checked reading for one Load call. The helpers return false after setting the reason, so
// a caller can pass the failure straight up.
struct BankDecoder {
    AnimPayload p;
    size_t strings = 0; // payload offset of the string data; 0 without a string table
    std::string* error;

    bool Fail(const char* why)
    {
        if (error != nullptr)
            *error = why;
        return false;
    }
    // A name given as a string-table offset; null without a string table.
    bool Name(uint32_t offset, const char** out)
    {
        *out = nullptr;
        // A bank without a string table still loads: its names stay null, and AnimAttrList::Find
        // skips such entries.
        if (strings == 0)
            return true;
        *out = p.String(strings + size_t(offset), kBankStringMax);
        return *out != nullptr || Fail("clip bank: a name lies outside the string table");
    }
    // Reads a 16-byte list header at `at` (flags, entry count, name offset, entries offset), then
    // the 24-byte entries. Offset 0 means no list and gives an empty one, which counts as success.
    bool AttrList(uint32_t at, AnimAttrList* out)
    {
        *out = AnimAttrList{};
        if (at == 0)
            return true;
        uint32_t flags = 0, count = 0, name = 0, entries = 0;
        if (!p.U32(at, &flags) || !p.U32(at + 4, &count) || !p.U32(at + 8, &name) || !p.U32(at + 12, &entries))
            return Fail("clip bank: an attribute list lies outside the bank");
        // The entries offset counts from the list's own start, not from the start of the payload.
        const size_t first = size_t(at) + entries;
        // This check covers all entries at once and comes before the resize, so the reads in the
        // loop can ignore their results and a bad count allocates nothing.
        if (!p.Has(first, size_t(count) * 24))
            return Fail("clip bank: attribute entries lie outside the bank");
        out->flags = flags;
        if (!Name(name, &out->name))
            return false;
        out->entries.resize(count);
        for (uint32_t i = 0; i < count; ++i) {
            AnimAttrEntry& e = out->entries[i];
            const size_t rec = first + size_t(i) * 24;
            uint32_t entryName = 0, data = 0;
            p.U32(rec + 12, &entryName);
            p.U32(rec + 20, &data);
            if (!Name(entryName, &e.name))
                return false;
            e.raw = data;
            if ((flags & 1) == 0) {
                // Value offsets also count from the list. With the list at 100, a data word of 40
                // and a payload of 200 bytes, the value lies at 140 and dataBytes is 60. The
                // type's size is not known here, so the reader must compare it with dataBytes.
                const size_t value = size_t(at) + data;
                if (value >= p.size)
                    return Fail("clip bank: an attribute value lies outside the bank");
                e.data = p.data + value;
                e.dataBytes = p.size - value;
            }
        }
        return true;
    }
    // A table of `count` offsets at `at`; every offset must leave `recordSize` bytes in the bank.
    bool Table(uint32_t count, uint32_t at, size_t recordSize, std::vector<uint32_t>* out)
    {
        out->clear();
        // An empty table is valid whatever its offset, even 0.
        if (count == 0)
            return true;
        if (at == 0 || !p.Has(at, size_t(count) * 4))
            return Fail("clip bank: a table lies outside the bank");
        out->resize(count);
        for (uint32_t i = 0; i < count; ++i) {
            p.U32(at + 4 * size_t(i), &(*out)[i]);
            // Offset 0 is refused as well. After this check the caller can read recordSize bytes
            // at each offset without testing again.
            if ((*out)[i] == 0 || !p.Has((*out)[i], recordSize))
                return Fail("clip bank: a record lies outside the bank");
        }
        return true;
    }
};

} // namespace

bool AnimAttrEntry::ReadFloat(float* out) const
{
    // A raw entry has null data, so it fails here and the caller must use `raw` instead. On
    // failure *out keeps its old value.
    if (data == nullptr || dataBytes < 4)
        return false;
    // Copied bytewise because the value may lie at any alignment in the payload.
    std::memcpy(out, data, 4);
    return true;
}

bool AnimAttrEntry::ReadWord(uint32_t* out) const
{
    if (data == nullptr || dataBytes < 4)
        return false;
    std::memcpy(out, data, 4);
    return true;
}

const AnimAttrEntry* AnimAttrList::Find(const AnimAttrList* list, const char* name)
{
    if (list == nullptr || name == nullptr)
        return nullptr;
    // The first entry with the name wins when a list holds duplicates.
    for (const AnimAttrEntry& e : list->entries)
        if (e.name != nullptr && std::strcmp(e.name, name) == 0)
            return &e;
    return nullptr;
}

float AnimClip::Duration() const
{
    // The negated comparison also catches a NaN rate, and the upper limit catches infinity. A clip
    // of 31 frames at 30 per second lasts 30 / 30 = 1 second.
    if (frameCount < 2 || !(framesPerSecond > 0.0f) || framesPerSecond > 1.0e6f)
        return 0.0f;
    return float(double(frameCount - 1) / double(framesPerSecond));
}

int AnimClip::FindChannel(uint32_t partId) const
{
    for (size_t i = 0; i < channels.size(); ++i)
        if (channels[i].partId == partId)
            return int(i);
    return -1;
}

cAnimBank::cAnimBank(const uint8_t* payload, size_t size) : mPayload(payload), mSize(size) {}

// A failed Load can leave some clips and animations decoded, so the caller must drop the bank. The
// hash map is filled in the last step, so a new bank whose Load failed finds no animation by hash.
bool cAnimBank::Load(std::string* error)
{
    BankDecoder d{AnimPayload{mPayload, mSize}, 0, error};
    uint32_t hash = 0, clipCount = 0, clipTable = 0, animCount = 0, animTable = 0, stringTable = 0;
    if (!d.p.U32(4, &hash) || !d.p.U32(8, &clipCount) || !d.p.U32(12, &clipTable) || !d.p.U32(16, &animCount) ||
        !d.p.U32(20, &animTable) || !d.p.U32(24, &stringTable))
        return d.Fail("clip bank: shorter than its header");
    mHash = hash;
    if (stringTable != 0) {
        if (!d.p.Has(stringTable, 16))
            return d.Fail("clip bank: the string table lies outside the bank");
        // The string data follows a 16-byte table header; name offsets count from here.
        d.strings = size_t(stringTable) + 16;
    }
    std::vector<uint32_t> offsets;
    if (!d.Table(clipCount, clipTable, 24, &offsets))
        return false;
    // All clips get their place before the animations are read, because each clip entry's index is
    // checked against clipCount.
    clips.resize(clipCount);
    for (uint32_t c = 0; c < clipCount; ++c) {
        const uint32_t at = offsets[c];
        AnimClip& clip = clips[c];
        uint32_t channelCount = 0, channelTable = 0, attrs = 0;
        d.p.I32(at + 4, &clip.frameCount);
        d.p.F32(at + 8, &clip.framesPerSecond);
        d.p.U32(at + 12, &channelCount);
        d.p.U32(at + 16, &channelTable);
        d.p.U32(at + 20, &attrs);
        if (clip.frameCount < 0)
            return d.Fail("clip bank: a clip has a negative frame count");
        std::vector<uint32_t> channels;
        // Each channel record is 8 bytes: the part id and the offset of its attribute list.
        if (!d.Table(channelCount, channelTable, 8, &channels) || !d.AttrList(attrs, &clip.attrs))
            return false;
        clip.channels.resize(channelCount);
        for (uint32_t k = 0; k < channelCount; ++k) {
            AnimChannel& ch = clip.channels[k];
            uint32_t list = 0;
            d.p.U32(channels[k], &ch.partId);
            d.p.U32(channels[k] + 4, &list);
            if (!d.AttrList(list, &ch.attrs))
                return false;
        }
    }
    if (!d.Table(animCount, animTable, 20, &offsets))
        return false;
    anims.resize(animCount);
    for (uint32_t a = 0; a < animCount; ++a) {
        const uint32_t at = offsets[a];
        AnimRecord& rec = anims[a];
        uint32_t attrs = 0, entryCount = 0, entries = 0;
        d.p.U32(at, &rec.hash);
        d.p.U32(at + 4, &rec.definitionHash);
        d.p.U32(at + 8, &attrs);
        d.p.U32(at + 12, &entryCount);
        d.p.U32(at + 16, &entries);
        // The blend controllers copy entries into arrays of kMaxClipEntries, so a longer list is
        // refused here.
        if (entryCount > uint32_t(kMaxClipEntries))
            return d.Fail("clip bank: an animation has more than 32 clip entries");
        if (entryCount > 0 && (entries == 0 || !d.p.Has(entries, size_t(entryCount) * 32)))
            return d.Fail("clip bank: clip entries lie outside the bank");
        if (!d.AttrList(attrs, &rec.attrs))
            return false;
        rec.entries.resize(entryCount);
        for (uint32_t i = 0; i < entryCount; ++i) {
            AnimClipEntry& e = rec.entries[i];
            const size_t r = entries + size_t(i) * 32;
            d.p.I32(r, &e.clipIndex);
            d.p.I32(r + 4, &e.weight);
            d.p.I32(r + 8, &e.mirror);
            d.p.F32(r + 12, &e.phase);
            d.p.F32(r + 16, &e.x);
            d.p.F32(r + 20, &e.y);
            // The same four bytes as y, kept as an integer so that a marker value can be compared
            // exactly.
            d.p.U32(r + 20, &e.yWord);
            d.p.I32(r + 24, &e.cycleCount);
            // The sign is tested before the cast; otherwise -1 would turn into a huge unsigned
            // index.
            if (e.clipIndex < 0 || uint32_t(e.clipIndex) >= clipCount)
                return d.Fail("clip bank: a clip entry names a clip the bank does not have");
            // Out-of-range weights and cycle counts are corrected rather than refused: a weight of
            // -5 becomes 0 and a cycle count of 0 becomes 1.
            if (e.weight < 0)
                e.weight = 0;
            if (e.cycleCount < 1)
                e.cycleCount = 1;
        }
    }
    // Channel attributes are found once; their element counts are checked where they are sampled,
    // against the bytes each value has in the bank.
    for (AnimClip& clip : clips)
        for (AnimChannel& ch : clip.channels) {
            // These pointers lead into ch.attrs.entries. Changing that vector later would leave
            // them dangling, and a copied channel would still point into the original's entries.
            ch.scale = AnimAttrList::Find(&ch.attrs, "BoneScale");
            ch.trans = AnimAttrList::Find(&ch.attrs, "BoneTrans");
            ch.rot = AnimAttrList::Find(&ch.attrs, "BoneRot");
            ch.rotComp = AnimAttrList::Find(&ch.attrs, "BoneRotComp");
        }
    // The map holds indices into anims, not pointers, so FindAnim can check them against the
    // vector's size.
    for (size_t a = 0; a < anims.size(); ++a)
        mAnimMap.Insert(anims[a].hash, a);
    return true;
}

// The hash and the payload pointer remain, so the bank can still be identified after clearing.
void cAnimBank::Clear()
{
    mAnimMap.Clear();
    anims.clear();
    clips.clear();
}

const AnimRecord* cAnimBank::FindAnim(uint32_t hash) const
{
    UIntHashMap::Node* n = mAnimMap.FindNode(hash);
    return n != nullptr && n->value < anims.size() ? &anims[n->value] : nullptr;
}

cBxaSingleton::cBxaSingleton() { sInstance = this; }

cBxaSingleton::~cBxaSingleton()
{
    // Banks still registered are deleted here, so nobody else may delete them; one taken out with
    // RemoveBank is no longer reached.
    mBanks.ForEach([](UIntHashMap::Node* n) { delete reinterpret_cast<cAnimBank*>(n->value); });
    mBanks.Clear();
    mAnims.Clear();
    // A newer instance may have replaced this one in sInstance and must stay reachable.
    if (sInstance == this)
        sInstance = nullptr;
}

// After a false result for a duplicate hash the caller's pointer is dead, because the bank has
// been deleted. The hash comes from Load, so the bank must be loaded before it is added.
bool cBxaSingleton::AddBank(cAnimBank* bank)
{
    if (bank == nullptr)
        return false;
    if (!mBanks.Insert(bank->Hash(), reinterpret_cast<uintptr_t>(bank)).second) {
        host::DebugOutput("cBxaSingleton: a clip bank with this hash is loaded already; the first stays\n");
        delete bank;
        return false;
    }
    for (const AnimRecord& a : bank->anims)
        mAnims.Insert(a.hash, bank->Hash());
    return true;
}

cAnimBank* cBxaSingleton::FindBank(uint32_t bankHash) const
{
    UIntHashMap::Node* n = mBanks.FindNode(bankHash);
    return n != nullptr ? reinterpret_cast<cAnimBank*>(n->value) : nullptr;
}

cAnimBank* cBxaSingleton::FindBank(const uint8_t* payload) const
{
    uint32_t hash = 0;
    if (payload == nullptr)
        return nullptr;
    // Load takes the bank's hash from the same word at +4, so the payload needs at least 8 bytes.
    std::memcpy(&hash, payload + 4, 4);
    cAnimBank* bank = FindBank(hash);
    // A second copy of the same bank has an equal hash but another address, and must not be taken
    // for the registered one.
    return bank != nullptr && bank->Payload() == payload ? bank : nullptr;
}

void cBxaSingleton::RemoveBank(cAnimBank* bank)
{
    // Comparing pointers keeps a bank that was never registered from removing another one with the
    // same hash.
    if (bank == nullptr || FindBank(bank->Hash()) != bank)
        return;
    // The loop reads the bank's own records, so call this before Clear; otherwise its animation
    // hashes would stay mapped.
    for (const AnimRecord& a : bank->anims) {
        UIntHashMap::Node* n = mAnims.FindNode(a.hash);
        if (n != nullptr && n->value != bank->Hash())
            host::DebugOutput("cBxaSingleton: unloading a bank erases an animation another bank still plays\n");
        mAnims.Erase(a.hash);
    }
    mBanks.Erase(bank->Hash());
}

uint32_t cBxaSingleton::FindAnimBank(uint32_t animHash) const
{
    UIntHashMap::Node* n = mAnims.FindNode(animHash);
    return n != nullptr ? uint32_t(n->value) : 0;
}

const AnimRecord* cBxaSingleton::FindAnim(uint32_t bankHash, uint32_t animHash) const
{
    cAnimBank* bank = FindBank(bankHash);
    return bank != nullptr ? bank->FindAnim(animHash) : nullptr;
}

const AnimClip* cBxaSingleton::FindClip(uint32_t bankHash, int clipIndex) const
{
    cAnimBank* bank = FindBank(bankHash);
    // The sign test must precede the cast to size_t. The returned pointer lasts as long as the
    // bank and its clips vector stay unchanged.
    if (bank == nullptr || clipIndex < 0 || size_t(clipIndex) >= bank->clips.size())
        return nullptr;
    return &bank->clips[clipIndex];
}

int cBxaSingleton::FindChannelIndex(uint32_t bankHash, int clipIndex, uint32_t partId) const
{
    const AnimClip* clip = FindClip(bankHash, clipIndex);
    return clip != nullptr ? clip->FindChannel(partId) : -1;
}

float cBxaSingleton::GetClipDuration(uint32_t bankHash, int clipIndex) const
{
    const AnimClip* clip = FindClip(bankHash, clipIndex);
    return clip != nullptr ? clip->Duration() : 0.0f;
}

const AnimAttrEntry* cBxaSingleton::FindChannelAttr(uint32_t bankHash, int clipIndex, int channel,
                                                    const char* name) const
{
    const AnimClip* clip = FindClip(bankHash, clipIndex);
    if (clip == nullptr || channel < 0 || size_t(channel) >= clip->channels.size())
        return nullptr;
    // This compares names on each call; for the four bone attributes the channel already holds the
    // pointers found at load.
    return AnimAttrList::Find(&clip->channels[channel].attrs, name);
}

const AnimAttrEntry* cBxaSingleton::FindAnimAttr(uint32_t bankHash, uint32_t animHash, const char* name) const
{
    const AnimRecord* a = FindAnim(bankHash, animHash);
    return a != nullptr ? AnimAttrList::Find(&a->attrs, name) : nullptr;
}
