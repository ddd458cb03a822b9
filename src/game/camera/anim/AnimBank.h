#pragma once
// Clip banks (payload of chunk 0x00A34010) and their registry, cBxaSingleton.
//
// A bank is decoded at load into native records (clips with their per-part channels, animations
// with their clip entries, attribute lists); the key data stays in the loaded payload and the
// records point into it. Every table offset, count, clip index and string is checked against the
// payload at load: a bank that does not check out is refused whole. Banks and animations are
// found by hash.
#include "game/camera/anim/UIntHashMap.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t kAnimBankChunkId = 0x00A34010u;
constexpr int kMaxClipEntries = 32;

// One attribute: its name and where its value lies. In a list whose flag bit 0 is set the data
// word stays as stored (raw) and the value has no address in the bank.
struct AnimAttrEntry {
    const char* name = nullptr;
    uint32_t raw = 0;
    const uint8_t* data = nullptr; // the value, or null
    size_t dataBytes = 0;          // bytes of the payload from data to its end

    bool ReadFloat(float* out) const;
    bool ReadWord(uint32_t* out) const;
};

struct AnimAttrList {
    uint32_t flags = 0;
    const char* name = nullptr;
    std::vector<AnimAttrEntry> entries;

    // Exact, case-sensitive name comparison; null when absent.
    static const AnimAttrEntry* Find(const AnimAttrList* list, const char* name);
};

struct AnimChannel {
    uint32_t partId = 0;
    AnimAttrList attrs;
    // The four channel attributes, looked up once at load (null when absent).
    const AnimAttrEntry* scale = nullptr;
    const AnimAttrEntry* trans = nullptr;
    const AnimAttrEntry* rot = nullptr;
    const AnimAttrEntry* rotComp = nullptr;
};

struct AnimClip {
    int frameCount = 0;
    float framesPerSecond = 0.0f;
    std::vector<AnimChannel> channels;
    AnimAttrList attrs;

    // (frame count - 1) / frames per second in double precision; 0 for a clip that cannot play
    // (fewer than two frames, or a rate that is not a positive number).
    float Duration() const;
    int FindChannel(uint32_t partId) const;
};

struct AnimClipEntry {
    int32_t clipIndex = 0;
    int32_t weight = 0;
    int32_t mirror = 0;
    float phase = 0.0f;
    float x = 0.0f;
    float y = 0.0f;
    uint32_t yWord = 0; // the +20 word as an integer (1 marks a graft clip)
    int32_t cycleCount = 1;
};

struct AnimRecord {
    uint32_t hash = 0;
    uint32_t definitionHash = 0;
    AnimAttrList attrs;
    std::vector<AnimClipEntry> entries;
};

class cAnimBank {
public:
    cAnimBank(const uint8_t* payload, size_t size);
    // Decodes the payload; false (and the reason) when it does not check out.
    bool Load(std::string* error);
    void Clear();

    const AnimRecord* FindAnim(uint32_t hash) const;
    uint32_t Hash() const { return mHash; }
    const uint8_t* Payload() const { return mPayload; }

    std::vector<AnimClip> clips;
    std::vector<AnimRecord> anims;

private:
    const uint8_t* mPayload;
    size_t mSize;
    uint32_t mHash = 0;
    UIntHashMap mAnimMap; // animation hash -> index into anims
};

class cBxaSingleton {
public:
    cBxaSingleton();
    ~cBxaSingleton();
    static cBxaSingleton* Get() { return sInstance; }

    // Registers the bank (taking ownership); false when its hash is registered (the bank is then
    // deleted and the first stays).
    bool AddBank(cAnimBank* bank);
    cAnimBank* FindBank(uint32_t bankHash) const;
    // The registered bank decoded from this payload, or null.
    cAnimBank* FindBank(const uint8_t* payload) const;
    // Erases every animation hash of the bank from the animation map (also one another bank had
    // mapped first) and the bank itself; the caller deletes it.
    void RemoveBank(cAnimBank* bank);

    // The bank hash that plays an animation; 0 when none.
    uint32_t FindAnimBank(uint32_t animHash) const;
    const AnimRecord* FindAnim(uint32_t bankHash, uint32_t animHash) const;
    const AnimClip* FindClip(uint32_t bankHash, int clipIndex) const;
    int FindChannelIndex(uint32_t bankHash, int clipIndex, uint32_t partId) const;
    float GetClipDuration(uint32_t bankHash, int clipIndex) const;
    const AnimAttrEntry* FindChannelAttr(uint32_t bankHash, int clipIndex, int channel, const char* name) const;
    const AnimAttrEntry* FindAnimAttr(uint32_t bankHash, uint32_t animHash, const char* name) const;
    size_t BankCount() const { return mBanks.Size(); }

private:
    static inline cBxaSingleton* sInstance = nullptr;
    UIntHashMap mBanks; // bank hash -> cAnimBank*
    UIntHashMap mAnims; // animation hash -> bank hash
};
