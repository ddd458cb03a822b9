#pragma once
// Skid marks: each wheel that slides extends a strip of up to 8 ground points. Strips live in a
// fixed pool ("SkidSetSlotPool", 128) grouped by the 64 x 64 world cell they start in (a clan,
// "ClanSlotPool", 40) and are drawn every frame as textured quads into the skid sprite list (type
// 0) or the scrape list (type 1). A full pool reuses the least recently drawn strip, a full clan
// pool the least recently found clan. Recency is the order of the global strip and clan lists
// (front = most recent). Main thread only.
#include "game/core/list/bList.h"
#include "game/core/math/bVector.h"

#include <cstdint>

class eView;
class Clan;
struct bPNode;
struct eTextureInfo;

// A point of a strip: position, side vector in 1/64 units (half the mark's width, its z the
// ground's slope) and strength 0..255.
struct SkidPoint {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    int8_t side[3] = {};
    uint8_t strength = 0;
};

class SkidSet : public bTNode<SkidSet> {
public:
    static constexpr int kMaxPoints = 8;

    SkidSet(SkidSet** owner, const bVector3& p, int32_t type, int32_t variant);
    virtual ~SkidSet() = default;

    // 0 when the point was taken (appended or replacing the last) or the strip ended (a sharp turn:
    // the owner's handle is cleared and the point dropped), 1 when the strip is full. A type-1
    // point gets its height jittered (P changes too).
    virtual int AddPoint(bVector3& p, const bVector3& side, float strength);
    // Appends one quad per segment to the type's sprite list, the corner alphas reduced by fade.
    void Draw(const eView& view, uint8_t fade);

    int32_t Count() const { return mCount; }
    int32_t Type() const { return mType; }
    int32_t Variant() const { return mVariant; }
    const SkidPoint& Point(int i) const { return mPoints[i]; }
    SkidSet** Owner() const { return mOwner; }
    void SetOwner(SkidSet** owner) { mOwner = owner; }
    Clan* GetClan() const { return mClan; }
    const bVector3& BoxMin() const { return mBoxMin; }
    const bVector3& BoxMax() const { return mBoxMax; }
    const bVector3& Centre() const { return mCentre; }
    float RunLength() const { return mRun; }

private:
    friend class Clan;
    friend SkidSet* NewSkidSet(SkidSet** handle, bVector3 p, const bVector3& side, int32_t type, int32_t variant,
                               float strength);
    friend void DestroySkidSet(SkidSet* set);
    void WriteEntry(int index, bVector3& p, const bVector3& side, float strength);
    // Clears the owner's handle and the owner link (a finished strip).
    void EndOwner();

    bVector3 mDirection{};
    float mRun = 0.0f;
    Clan* mClan = nullptr;
    bPNode* mClanNode = nullptr;
    SkidSet** mOwner = nullptr;
    int32_t mType = 0;
    bVector3 mBoxMin{}, mBoxMax{};
    SkidPoint mPoints[kMaxPoints];
    int32_t mVariant = 0;
    int32_t mCount = 0;
    bVector3 mCentre{};
    uint32_t mColour = 0x80808080u;
    float mUV[4][2] = {};
};

class Clan : public bTNode<Clan> {
public:
    explicit Clan(int32_t key, const bVector3& p);
    // Draws every strip of the clan that the view sees at more than the fade start size.
    void Draw(const eView& view);
    // Destroys every strip of the clan.
    void DestroySets();
    void AddSet(SkidSet* set);
    void Grow(const bVector3& min, const bVector3& max);

    int32_t Key() const { return mKey; }
    int32_t Stamp() const { return mStamp; }
    void SetStamp(int32_t stamp) { mStamp = stamp; }
    int SetCount() const { return mSets.CountElements(); }
    const bVector3& BoxMin() const { return mBoxMin; }
    const bVector3& BoxMax() const { return mBoxMax; }

private:
    bList mSets; // bPNode entries pointing to the strips, appended at the end
    int32_t mKey = 0;
    int32_t mStamp = 0;
    bVector3 mBoxMin{}, mBoxMax{};
};

// The cell key of a world point: cy x 65536 + (cx & 0xFFFF), with cx = floor(x / 64) (coordinates
// are clamped to +-32767 first).
int32_t SkidCellKey(float x, float y);
int32_t SkidCellCoordinate(float v);

// The clan pool, made when it does not exist.
void InitClans();
// Whether both pools exist.
bool SkidPoolsReady();
// The strip pool of `count` slots, made when it does not exist; the two skid textures are looked
// up every time.
void InitSkidSets(int count);
// Every clan with its strips (each back to the strip pool), then the clan pool itself; nothing
// without the pool. Run before ReleaseSkidSetPool, since a clan's strips go back to that pool.
void ReleaseSkidClans();
// Any strip left, the strip pool and the two texture entries.
void ReleaseSkidSetPool();
// The tyre effects' entry: `handle` is the caller's slot (initially null) that this fills and clears.
void AppendSkidPoint(SkidSet** handle, const bVector3& p, const bVector3& side, int32_t type, int32_t variant,
                     float strength);
void EndSkidMark(SkidSet** handle);
void DrawSkidMarks(const eView& view);
void ClearSkidMarks();
void DestroyAllClans();
SkidSet* NewSkidSet(SkidSet** handle, bVector3 p, const bVector3& side, int32_t type, int32_t variant, float strength);
Clan* FindOrCreateClan(const bVector3& p);
void DestroySkidSet(SkidSet* set);

// The variant of a ground surface's skid texture index (0..7; others give 0).
int32_t SkidVariantForSurface(int textureIndex);
// State for the render frame and tests: live strips and clans, the front of the strip list, the
// 60 Hz tick count the clans are stamped with (the core frame counter unless overridden; -1 puts
// it back) and the two texture infos (null while not loaded).
int SkidSetCount();
int ClanCount();
SkidSet* FirstSkidSet();
Clan* FirstClan();
void SetSkidTickOverride(int32_t ticks);
const eTextureInfo* SkidTexture(int type);
