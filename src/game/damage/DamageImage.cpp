/*
 * Moves a car's damage system between its live objects and a flat memory image, in either
 * direction, through one shared walk. Field functions state a record's layout once, and
 * RecordCodec runs them as writer or reader. Transfer passes two fixed blocks, then a data block
 * of records, then pointer words in a fixed order; ImageRefs carries offsets from AppendRecords to
 * PointerWords when writing, and from PointerWords to Decode when reading. Decode builds and
 * checks a new tree and socket table before it changes the system. Loading from disk sits on top:
 * a queued read ends in a callback that loads the image, and a cancel waits for the read before
 * its buffer goes.
 */
#include "game/damage/DamageImage.h"

#include "game/core/file/bFile.h"
#include "game/damage/DamageSkinJobs.h"
#include "game/damage/DamageSystem.h"
#include "host/DebugOutput.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

static_assert(std::endian::native == std::endian::little, "image fields are copied as little-endian values");

namespace {

// A half-open byte range of a record, from at up to but not including at + length.
struct Span {
    std::size_t at;
    std::size_t length;
};

// Places a record's fields into its image bytes (writing) or takes them back out (reading). Each
// field goes to the next offset aligned to its size that overlaps none of the record's reserved
// spans (pointer slots and counts at fixed offsets); a field that would run past the record marks
// the codec failed.
class RecordCodec {
public:
    // A null in selects writing, a non-null in selects reading. The codec owns neither buffer, so
    // the one in use must outlive it and hold size bytes.
    RecordCodec(uint8_t* out, const uint8_t* in, std::size_t size, std::initializer_list<Span> reserved)
        : mOut(out), mIn(in), mSize(size), mReserved(reserved)
    {
    }
    bool Reading() const { return mIn != nullptr; }
    bool Ok() const { return mOk; }
    // Lets a field function refuse a value that the offset checks cannot judge, such as a
    // neighbour count above eight. Failure is sticky: nothing sets mOk back to true.
    void Fail() { mOk = false; }

    // The type's size serves as both length and alignment, so changing a member's type can move
    // the fields behind it in the image.
    template <typename T>
    void Scalar(T& value)
    {
        static_assert(std::is_arithmetic_v<T>);
        Bytes(&value, sizeof(T), sizeof(T));
    }
    // A bool travels as one byte, 0 or 1. Going through a uint8_t lets any nonzero byte read back
    // as true, where copying raw bytes into a bool could give it an invalid value.
    void Flag(bool& value)
    {
        uint8_t b = value ? 1 : 0;
        Scalar(b);
        value = b != 0;
    }
    // Values are placed one at a time, so an array can be split around a reserved span. Bytes, by
    // contrast, places its block whole.
    void Floats(float* values, std::size_t count)
    {
        for (std::size_t i = 0; i < count; ++i)
            Scalar(values[i]);
    }
    // Takes sixteen floats as one run starting at v0.x, so bMatrix4 must hold its four vectors
    // back to back with no padding.
    void Matrix(bMatrix4& m) { Floats(&m.v0.x, 16); }
    // Contiguous bytes with an alignment.
    void Bytes(void* data, std::size_t length, std::size_t align)
    {
        const std::size_t at = Place(length, align);
        // After a failure nothing more is copied, so a reader's later fields keep the values they
        // had. Callers can run a whole field list and test Ok once at the end.
        if (!mOk)
            return;
        if (mIn != nullptr)
            std::memcpy(data, mIn + at, length);
        else
            std::memcpy(mOut + at, data, length);
    }
    // A NUL-padded text field of `width` bytes (at most width - 1 characters).
    void Text(std::string& text, std::size_t width)
    {
        std::vector<char> field(width, '\0');
        if (!Reading()) {
            // The bound keeps one byte for the terminator: with a width of 128, 127 characters fit
            // and 128 fail.
            if (text.size() >= width) {
                mOk = false;
                return;
            }
            std::memcpy(field.data(), text.data(), text.size());
        }
        Bytes(field.data(), width, 1);
        // strnlen stops at the width because the image bytes need not contain a NUL. After a
        // failed read the string keeps its old value.
        if (Reading() && mOk)
            text.assign(field.data(), strnlen(field.data(), width));
    }

private:
    // Finds the next free offset by rounding the cursor up to the alignment and then stepping past
    // reserved spans. With a 4-byte span reserved at 4, a 4-byte field that follows one at 0 first
    // lands on 4, overlaps, and moves to 8. The alignment must not be zero.
    std::size_t Place(std::size_t length, std::size_t align)
    {
        std::size_t at = (mCursor + align - 1) / align * align;
        // Stepping over one span can land on another that was tested earlier in the list, so the
        // scan repeats until a full pass moves nothing.
        for (bool moved = true; moved;) {
            moved = false;
            for (const Span& s : mReserved)
                if (at < s.at + s.length && s.at < at + length) {
                    at = (s.at + s.length + align - 1) / align * align;
                    moved = true;
                }
        }
        // Testing the offset first keeps mSize - at from wrapping below zero. On failure the
        // cursor stays where it was.
        if (at > mSize || length > mSize - at) {
            mOk = false;
            return 0;
        }
        mCursor = at + length;
        return at;
    }

    uint8_t* mOut;
    const uint8_t* mIn;
    std::size_t mSize;
    std::vector<Span> mReserved;
    std::size_t mCursor = 0;
    bool mOk = true;
};

// Copies the bytes instead of casting the pointer, since p + at need not be aligned for a 32-bit
// read.
uint32_t U32(const uint8_t* p, std::size_t at)
{
    uint32_t v;
    std::memcpy(&v, p + at, 4);
    return v;
}
void PutU32(uint8_t* p, std::size_t at, uint32_t v) { std::memcpy(p + at, &v, 4); }

// Where a record lies in the data block.
struct Ref {
    // Kept apart from the offset because 0 is also a valid place in the data block.
    bool present = false;
    uint32_t offset = 0;
};

// One part's pointers in image form. zones and zonePoints run in parallel, with an absent ref in
// both for a null zone. The lattice arrays pair a live and a rest copy of particles, then edges,
// then faces; the skin arrays are faces, inverse rest matrices, face matrices and face damage.
struct PartRefs {
    Ref self, lattice, parent, twin, spare, skin;
    Ref attachmentList, childList, thirdList;
    std::vector<Ref> attachments, children, third;
    Ref latticeArrays[6];
    Ref zoneList;
    std::vector<Ref> zones, zonePoints;
    Ref boxLow, boxHigh;
    Ref skinArrays[4];
};

// linkedFirst repeats linked[0] and breakFirst repeats breakAfter[0], because the pointer stream
// carries those two words twice. Decode takes the array entries.
struct AttachmentRefs {
    Ref self, held, anchor, spare, linkedFirst, linked[3], breakFirst, breakAfter[2], linkLevel;
};

// slotIds and socketLimits do not pass through the pointer words like the other refs; the first
// two words of the query object name them.
struct ImageRefs {
    Ref root, deforming, partList, freeList, carried, attachmentList, bounds, holder, query;
    Ref slotList, settingsList, socketList;
    std::vector<Ref> freeEntries, settings, slotSettings;
    std::vector<PartRefs> parts;
    std::vector<AttachmentRefs> attachments;
    Ref holderLists[2];
    Ref slotIds, socketLimits;
};

// ---- fixed offsets ----
namespace BlockA {
// The codec over this block is told that the first 48 bytes are reserved, so BlockAFields starts
// at 48 and cannot touch the name or the carried list header.
constexpr std::size_t kCarName = 0, kCarried = 32, kFields = 48;
}
namespace BlockB {
// A mix of 16-byte list headers, single pointer words and the zone shapes. The stretch from 68 to
// 1568 is 1500 bytes, room for 25 shapes of 60 bytes.
constexpr std::size_t kFlags = 0, kFree = 4, kParts = 20, kAttachments = 36, kRoot = 52, kDeforming = 56,
                      kBounds = 60, kHolder = 64, kZones = 68, kSlots = 1568, kSettings = 1584, kSockets = 1600,
                      kQuery = 1616;
}
// The count of a list header (items, count, capacity, flags) at `at`.
constexpr std::size_t kListCount = 4;
constexpr std::size_t kListHeader = 16;

namespace Part {
// PointerWords reads the counts at these places straight from the record bytes, before a loaded
// part has been decoded. PartCodec's reserved spans must cover the same places, or ordinary fields
// would be laid over them.
constexpr std::size_t kBoxLow = 192, kBoxHigh = 208, kLattice = 224, kChildCount = 368, kAttachmentCount = 369,
                      kThirdCount = 370, kAttachments = 448, kChildren = 452, kThird = 456, kParent = 460,
                      kTwin = 476, kSpare = 480, kSkin = 484, kZones = 488, kFragment = 504;
}
namespace Lattice {
// These are the first three fields of LatticeFields, which is what puts them at 0, 4 and 8. A
// field added ahead of them would make PointerWords size the arrays from the wrong words.
constexpr std::size_t kParticles = 0, kEdges = 4, kFaces = 8;
constexpr std::size_t kArrays[6] = {232, 236, 240, 244, 252, 256};
}
namespace Socket {
constexpr std::size_t kPartIndex = 276, kSocketPartIndex = 280;
}
constexpr std::size_t kSocketLimitBytes =
    std::size_t(DamageSocketLayout::kSocketStates) * DamageSocketLayout::kLimitRecords *
    DamageSocketLayout::kLimitValues * 4;
// 288 bytes is 72 floats per socket. Decode steps through the limit array by this size, so a
// change to one of the dimensions changes the image format.
static_assert(kSocketLimitBytes == 288);
// The largest rest angle an image may hold, in radians (a direction's angles lie within pi).
constexpr float kMaxRestAngle = 2.0f * 3.14159265358979f;

// Passes one pointer through the serializer: reading fills the ref, writing takes it as it stands.
// size is the number of bytes the target is expected to span, with 0 passed for slots whose target
// is not used.
bool Word(MemImageInterface& s, Ref& r, std::size_t size) { return s.Pointer(r.present, r.offset, size); }


// Reads a record's count through the serializer's data block; 0 for the sink.
uint32_t CountAt(const MemImageInterface& s, const Ref& r, std::size_t at, std::size_t width)
{
    // An absent ref and a null from DataAt both give 0, which makes the list that depends on the
    // count empty. Width 1 reads a byte count, other widths a 32-bit one.
    const uint8_t* p = r.present ? s.DataAt(r.offset) : nullptr;
    if (p == nullptr)
        return 0;
    return width == 1 ? p[at] : U32(p, at);
}

} // namespace

// The record field lists and the walk itself; a friend of the system, its lattice and its socket
// table, whose state it reads and writes.
struct DamageImageAccess {
    // ---- record field lists: the one definition of each record's image layout ----
    static void BlockAFields(RecordCodec& c, AttachSystemInPhysics& s)
    {
        // The order of this list is the order of the flag bytes in the image, so moving an entry
        // changes the format.
        for (bool* f : {&s.mImmune, &s.mSuspended, &s.mRenderRefresh, &s.mSecondRefresh, &s.mFirstBreak,
                        &s.mTotalled, &s.mLoaded, &s.mActive, &s.mImpactPending, &s.mPartDeformed, &s.mInitialised})
            c.Flag(*f);
        c.Scalar(s.mTime);
        c.Scalar(s.mStep);
        c.Scalar(s.mPreviousOverall);
        c.Scalar(s.mOverall);
        c.Floats(s.mZones.share, kDamageZoneCount);
        c.Floats(s.mZones.level, kDamageZoneCount);
        c.Floats(&s.mZones.thresholds[0][0], kDamageZoneCount * 4);
        c.Bytes(s.mTouched.ids, sizeof s.mTouched.ids, 1);
        // A 32-bit local fixes the width in the image whatever type the member has. A count
        // outside 0 to kMax is pulled to the nearer end instead of failing the load, so -3 becomes
        // 0.
        int32_t touched = s.mTouched.count;
        c.Scalar(touched);
        s.mTouched.count = std::clamp(touched, 0, TouchedParts::kMax);
        c.Scalar(s.mRandomSeed);
        int32_t coolDown = s.mCoolDown, serial = s.mSerial;
        c.Scalar(coolDown);
        c.Scalar(serial);
        s.mCoolDown = coolDown;
        s.mSerial = serial;
        c.Scalar(s.mLatticeTime);
        c.Matrix(s.mBody);
        c.Matrix(s.mPreviousBody);
        c.Floats(s.mBodyVelocity, 3);
    }

    // Used for parts and attachments alike, so a change here alters both record layouts.
    static void FrameBindingFields(RecordCodec& c, LatticeFrameBinding& b)
    {
        for (int16_t& i : b.polygon)
            c.Scalar(i);
        c.Floats(&b.coordinates[0][0], 12);
        c.Floats(b.offsets, 4);
    }

    // The spans cover the two box list headers, the lattice pointer, three byte counts, four
    // pointers from 448, three from 476, the zone list header and the fragment slot. AppendRecords
    // stores the counts itself, while the pointer slots and the fragment slot stay zero in the
    // record.
    static RecordCodec PartCodec(uint8_t* out, const uint8_t* in)
    {
        return RecordCodec(out, in, kImagePartSize,
                           {{Part::kBoxLow, 2 * kListHeader}, {Part::kLattice, 4}, {Part::kChildCount, 3},
                            {Part::kAttachments, 16}, {Part::kTwin, 12}, {Part::kZones, kListHeader},
                            {Part::kFragment, 4}});
    }
    // Offsets follow from this order and from the member types, so inserting, removing or swapping
    // a line can move the fields after it and change the image format.
    static void PartFields(RecordCodec& c, AttachPart& p)
    {
        c.Scalar(p.flags);
        c.Scalar(p.touch);
        c.Scalar(p.previousTouch);
        c.Scalar(p.renderModel);
        c.Scalar(p.previousDamage);
        c.Scalar(p.damage);
        c.Floats(p.lastTranslation, 3);
        c.Matrix(p.own);
        c.Matrix(p.worldCache);
        c.Scalar(p.nameKey);
        c.Matrix(p.restPose);
        c.Scalar(p.partId);
        c.Matrix(p.local);
        c.Floats(p.anchor, 3);
        FrameBindingFields(c, p.frameBinding);
    }

    // Single words at 720 and 816 and seven words from 976 are kept out of the field list and stay
    // zero when written.
    static RecordCodec AttachmentCodec(uint8_t* out, const uint8_t* in)
    {
        return RecordCodec(out, in, kImageAttachmentSize, {{720, 4}, {816, 4}, {976, 28}});
    }
    static void AttachmentFields(RecordCodec& c, AttachmentRecord& a)
    {
        c.Scalar(a.nameKey);
        c.Scalar(a.anchorPartKey);
        c.Scalar(a.heldPartKey);
        c.Floats(&a.constraints[0][0][0], std::size_t(kConstraintLevels) * kConstraintAxes * kConstraintParamCount);
        c.Scalar(a.breakInsteadKey);
        c.Scalar(a.breakInsteadValue);
        c.Scalar(a.breakAfterKeys[0]);
        c.Scalar(a.breakAfterKeys[1]);
        // Both counts travel as 32-bit values whatever type the members have, and are stored back
        // once they have passed through the codec.
        int32_t breakAfterCount = a.breakAfterCount, targetCount = a.damageTargetCount;
        c.Scalar(breakAfterCount);
        c.Scalar(a.breakAfterValue);
        c.Scalar(a.radius);
        c.Floats(a.damageLevels, 3);
        c.Floats(a.reportThresholds, 3);
        c.Scalar(a.linkDamageLevelKey);
        c.Scalar(a.damageLevelMul);
        c.Scalar(a.windDownForce);
        for (uint32_t& k : a.damageTargetKeys)
            c.Scalar(k);
        c.Scalar(targetCount);
        a.breakAfterCount = breakAfterCount;
        a.damageTargetCount = targetCount;
        c.Scalar(a.anchorParticle);
        c.Scalar(a.extraParticleCount);
        // The anchor's edge neighbours and their rest angles: at most eight of each.
        uint8_t extra = uint8_t(std::min<std::size_t>(a.extraParticles.size(), 255));
        // Clamping to 255 keeps a long list from wrapping to a small count, 256 to 0 for instance.
        // The full sizes are tested again below.
        uint8_t angles = uint8_t(std::min<std::size_t>(a.restAngles.size(), 255));
        c.Scalar(extra);
        c.Scalar(angles);
        // Catches an oversized list when writing and a bad count when reading, before the fixed
        // arrays of eight are filled.
        if (extra > kMaxNeighbours || angles > kMaxNeighbours || a.extraParticles.size() > kMaxNeighbours ||
            a.restAngles.size() > kMaxNeighbours) {
            c.Fail();
            return;
        }
        a.extraParticles.resize(extra);
        a.restAngles.resize(angles);
        // The image holds eight slots whatever the count, so the fields after them keep their
        // offsets. With three neighbours, three bytes are copied in and five zeros follow, and a
        // reader copies back just the first three.
        uint8_t neighbours[kMaxNeighbours] = {};
        std::copy(a.extraParticles.begin(), a.extraParticles.end(), neighbours);
        c.Bytes(neighbours, kMaxNeighbours, 1);
        std::copy(neighbours, neighbours + extra, a.extraParticles.begin());
        float restAngles[kMaxNeighbours][3] = {};
        for (std::size_t i = 0; i < a.restAngles.size(); ++i)
            std::copy(a.restAngles[i].begin(), a.restAngles[i].end(), restAngles[i]);
        c.Floats(&restAngles[0][0], kMaxNeighbours * 3);
        for (std::size_t i = 0; i < a.restAngles.size(); ++i)
            std::copy(restAngles[i], restAngles[i] + 3, a.restAngles[i].begin());
        c.Floats(a.anchorPoint, 3);
        c.Floats(a.anchorRestPosition, 3);
        c.Matrix(a.restTransform);
        c.Matrix(a.transform);
        c.Matrix(a.inverseTransform);
        c.Matrix(a.localTransform);
        FrameBindingFields(c, a.frameBinding);
        c.Scalar(a.damageAmount);
        c.Scalar(a.flags);
        c.Scalar(a.constraintLevel);
        c.Scalar(a.lastImpactSerial);
    }
    static constexpr std::size_t kMaxNeighbours = 8;

    static void SettingsFields(RecordCodec& c, DamageSettings& settings)
    {
        // The struct is copied as raw 4-byte words in memory order, so its member order and sizes
        // are part of the image format. The assertion keeps the last step of the loop from
        // reaching past its end.
        static_assert(sizeof(DamageSettings) % 4 == 0);
        uint8_t* words = reinterpret_cast<uint8_t*>(&settings);
        for (std::size_t i = 0; i < sizeof(DamageSettings); i += 4)
            c.Bytes(words + i, 4, 4);
    }

    // The six array slots take bytes 232 to 247 and 252 to 259. The word at 248 between them is
    // open to the field list.
    static RecordCodec LatticeCodec(uint8_t* out, const uint8_t* in)
    {
        return RecordCodec(out, in, kImageLatticeSize, {{232, 16}, {252, 8}});
    }
    static void LatticeFields(RecordCodec& c, DeformLattice& l)
    {
        c.Scalar(l.mParticleCount);
        c.Scalar(l.mEdgeCount);
        c.Scalar(l.mFaceCount);
        c.Scalar(l.mIntegrator);
        c.Scalar(l.mSnapshotPending);
        c.Scalar(l.mLastStep);
        c.Scalar(l.mChangeStamp);
        SettingsFields(c, l.mSettings);
    }

    // PointerWords and Decode count 32 bytes per particle, so these fields have to fit that
    // stride.
    static void ParticleFields(RecordCodec& c, LatticeParticle& p)
    {
        c.Floats(p.position, 3);
        c.Floats(p.previous, 3);
        c.Scalar(p.damage);
        c.Scalar(p.pinned);
    }

    static RecordCodec SkinCodec(uint8_t* out, const uint8_t* in)
    {
        return RecordCodec(out, in, kImageSkinSize, {{56, 4}, {72, 12}});
    }
    // faceCount belongs to the caller: it is the size of skin->faces when writing, and the reader
    // sizes the skin's vectors from it. It must stay the first field, because PointerWords reads
    // it at offset 0.
    static void SkinFields(RecordCodec& c, DamageSkin& s, uint32_t& faceCount)
    {
        c.Scalar(faceCount);
        c.Floats(s.boundsMin, 3);
        c.Floats(s.boundsMax, 3);
        c.Scalar(s.stamp);
        c.Scalar(s.weights);
    }

    // partIndex and socketPartIndex are left out. The callers reserve their fixed places at 276
    // and 280 and move them by hand.
    static void SocketFields(RecordCodec& c, AttachSocket& s)
    {
        c.Scalar(s.socketPartKey);
        c.Scalar(s.slotKey);
        c.Scalar(s.slotId);
        c.Text(s.modelName, DamageSocketLayout::kModelNameSize);
        c.Bytes(s.contacts, 2, 1);
        c.Scalar(s.linkedSocket);
        c.Scalar(s.flags);
        c.Scalar(s.state);
        c.Matrix(s.rest);
    }

    // ---- the walk ----
    static bool Transfer(AttachSystemInPhysics& sys, MemImageInterface& s);
    static bool AppendRecords(AttachSystemInPhysics& sys, MemImageInterface& s, ImageRefs& refs);
    static bool PointerWords(MemImageInterface& s, const uint8_t* blockB, ImageRefs& refs);
    static bool Decode(AttachSystemInPhysics& sys, const MemImageInterface& s, const uint8_t* blockA,
                       const uint8_t* blockB, const ImageRefs& refs);
    static void EncodeBlocks(AttachSystemInPhysics& sys, uint8_t* a, uint8_t* b);
    static void Unload(AttachSystemInPhysics& sys);
    static bool Finish(AttachSystemInPhysics& sys);
    // Gives the free functions further down, which are not friends of the system, a way to its
    // pending-read slot.
    static std::unique_ptr<DamageImageRead>& Read(AttachSystemInPhysics& sys) { return sys.mImageRead; }
};


namespace {

// Fifteen floats, or 60 bytes, per zone with no gaps, which is the size that the codecs over
// BlockB::kZones are given.
void ZoneShapeFields(RecordCodec& c, DamageZone* zones)
{
    for (int z = 0; z < kDamageZoneCount; ++z) {
        c.Floats(&zones[z].corners[0][0], 12);
        c.Floats(zones[z].normal, 3);
    }
}

void EdgeFields(RecordCodec& c, LatticeEdge& e)
{
    c.Scalar(e.a);
    c.Scalar(e.b);
    c.Scalar(e.restLength);
}

// The callers reserve the slot at 4. Without that span the point count would land there, and
// PointerWords, which reads the count at 8, would get the damage value instead.
void ZoneRecordFields(RecordCodec& c, PartZoneDamage& z, uint32_t& points)
{
    c.Scalar(z.key);
    c.Scalar(points); // at 8, after the point-array slot at 4
    c.Scalar(z.damage);
    c.Flag(z.generated);
}

// Appends `count` elements of `size` bytes, each written by `put`, and answers where they lie
// (none for an empty array).
template <typename Put>
Ref AppendArray(MemImageInterface& s, std::size_t count, std::size_t size, bool align16, Put put)
{
    // An empty array appends nothing, takes no alignment padding and stays absent.
    Ref r;
    if (count == 0)
        return r;
    // Only the start of the array is aligned. The elements follow back to back, size bytes apart.
    if (align16)
        s.Align(16);
    // The buffer starts zeroed, so bytes that put leaves alone, such as reserved pointer slots and
    // gaps between fields, are zero in the image.
    std::vector<uint8_t> bytes(count * size, 0);
    for (std::size_t i = 0; i < count; ++i)
        put(bytes.data() + i * size, i);
    r.present = true;
    r.offset = s.Append(bytes.data(), bytes.size());
    return r;
}

// Fills pointer arrays and the holder record. Pointer targets are not stored in the array bytes;
// they travel as words sent by PointerWords.
auto Zeros = [](uint8_t*, std::size_t) {};

} // namespace

// Fills the two blocks with counts, capacities and plain values, and leaves their pointer words
// zero. The system is not const because the field functions serve both directions; BlockAFields
// can even clamp the touched count while writing.
void DamageImageAccess::EncodeBlocks(AttachSystemInPhysics& sys, uint8_t* a, uint8_t* b)
{
    std::memcpy(a + BlockA::kCarName, sys.mCarName, sizeof sys.mCarName);
    // The carried list is written empty: a loaded system starts with no carried parts.
    RecordCodec ca(a, nullptr, kDamageImageBlockA, {{0, BlockA::kFields}});
    BlockAFields(ca, sys);

    PartTree& tree = sys.mTree;
    PutU32(b, BlockB::kFree + kListCount, uint32_t(tree.FreeParts().size()));
    PutU32(b, BlockB::kParts + kListCount, uint32_t(tree.PartCount()));
    PutU32(b, BlockB::kAttachments + kListCount, uint32_t(tree.Attachments().size()));
    RecordCodec cz(b + BlockB::kZones, nullptr, kDamageZoneCount * 60, {});
    ZoneShapeFields(cz, sys.mZoneShapes);
    PutU32(b, BlockB::kSlots + kListCount, uint32_t(sys.mSockets.mSlots.size()));
    PutU32(b, BlockB::kSettings + kListCount, uint32_t(sys.mSockets.mSettings.size()));
    PutU32(b, BlockB::kSockets + kListCount, uint32_t(sys.mSockets.mSockets.size()));
    for (std::size_t at : {BlockB::kFree, BlockB::kParts, BlockB::kAttachments, BlockB::kSlots, BlockB::kSettings,
                           BlockB::kSockets})
        PutU32(b, at + 8, U32(b, at + kListCount)); // capacity = count
}

// Writes the data block in one pass and records in refs where things landed. Some faults only
// clear ok and let the walk go on, so a false result can come with a partly filled data block that
// the caller has to drop.
bool DamageImageAccess::AppendRecords(AttachSystemInPhysics& sys, MemImageInterface& s, ImageRefs& refs)
{
    PartTree& tree = sys.mTree;
    SocketTable& sockets = sys.mSockets;
    const std::size_t partCount = std::size_t(tree.PartCount());
    std::vector<AttachmentRecord>& attachments = tree.Attachments();
    bool ok = true;

    refs.partList = AppendArray(s, partCount, 4, false, Zeros);
    refs.freeList = AppendArray(s, tree.FreeParts().size(), 4, false, Zeros);
    refs.attachmentList = AppendArray(s, attachments.size(), 4, false, Zeros);
    refs.bounds = AppendArray(s, 1, kImageBoundsSize, true, [&](uint8_t* p, std::size_t) {
        RecordCodec c(p, nullptr, kImageBoundsSize, {});
        c.Floats(sys.mBounds, 6);
    });
    refs.holder = AppendArray(s, 1, kImageHolderSize, true, Zeros);
    // Our own arrays, named by the query object's first two words (offset + 1, 0 for none): the
    // slot entries' car-slot ids and the sockets' limit records.
    refs.slotIds = AppendArray(s, sockets.mSlots.size(), 4, false, [&](uint8_t* p, std::size_t i) {
        PutU32(p, 0, uint32_t(sockets.mSlots[i].slotId));
    });
    const std::size_t socketCount = sockets.mSockets.size();
    refs.socketLimits = AppendArray(s, socketCount, kSocketLimitBytes, false, [&](uint8_t* p, std::size_t i) {
        RecordCodec c(p, nullptr, kSocketLimitBytes, {});
        for (auto& state : sockets.mSockets[i].limits)
            for (auto& limit : state)
                c.Floats(limit.data(), limit.size());
    });
    // Has to follow the two arrays it names, since their offsets are known only once they are
    // appended. Adding one tells an array at offset 0, stored as 1, from no array at all.
    refs.query = AppendArray(s, 1, kImageQuerySize, false, [&](uint8_t* p, std::size_t) {
        PutU32(p, 0, refs.slotIds.present ? refs.slotIds.offset + 1 : 0);
        PutU32(p, 4, refs.socketLimits.present ? refs.socketLimits.offset + 1 : 0);
    });
    refs.slotList = AppendArray(s, sockets.mSlots.size(), kImageSlotEntrySize, false, [&](uint8_t* p, std::size_t i) {
        SlotEntry& e = sockets.mSlots[i];
        RecordCodec c(p, nullptr, kImageSlotEntrySize, {{16, 4}});
        c.Scalar(e.slotKey);
        c.Scalar(e.partKey);
        c.Scalar(e.extraModelKey);
        c.Scalar(e.extraValue);
    });
    refs.settingsList = AppendArray(s, sockets.mSettings.size(), 4, false, Zeros);
    refs.socketList = AppendArray(s, sockets.mSockets.size(), kImageSocketSize, false, [&](uint8_t* p, std::size_t i) {
        AttachSocket& k = sockets.mSockets[i];
        RecordCodec c(p, nullptr, kImageSocketSize, {{Socket::kPartIndex, 8}});
        SocketFields(c, k);
        ok = ok && c.Ok();
        PutU32(p, Socket::kPartIndex, uint32_t(k.partIndex));
        PutU32(p, Socket::kSocketPartIndex, uint32_t(k.socketPartIndex));
    });
    // Slots refer to settings by memory address. This map turns the address into the entry's image
    // offset, so several slots can share one entry.
    std::unordered_map<const SocketSettingsEntry*, uint32_t> settingsAt;
    for (auto& entry : sockets.mSettings) {
        const Ref r = AppendArray(s, 1, kImageSettingsEntrySize, true, [&](uint8_t* p, std::size_t) {
            RecordCodec c(p, nullptr, kImageSettingsEntrySize, {});
            c.Text(entry->name, 128);
            SettingsFields(c, entry->settings);
            ok = ok && c.Ok();
        });
        refs.settings.push_back(r);
        settingsAt[entry.get()] = r.offset;
    }
    for (SlotEntry& e : sockets.mSlots) {
        Ref r;
        if (e.settings != nullptr) {
            auto it = settingsAt.find(e.settings);
            // A slot whose settings are not in the table cannot be expressed in the image, so the
            // write fails.
            ok = ok && it != settingsAt.end();
            r.present = it != settingsAt.end();
            r.offset = r.present ? it->second : 0;
        }
        refs.slotSettings.push_back(r);
    }

    // The part records, then the attachment records, each array 16-aligned.
    refs.parts.assign(partCount, PartRefs{});
    // All part and attachment records are appended before a reference is resolved, because
    // parents, children and attachments can point forwards as well as backwards in the order.
    std::unordered_map<const AttachPart*, uint32_t> partAt;
    s.Align(16);
    for (std::size_t i = 0; i < partCount; ++i) {
        AttachPart& part = tree.Part(int(i));
        std::vector<uint8_t> bytes(kImagePartSize, 0);
        RecordCodec c = PartCodec(bytes.data(), nullptr);
        PartFields(c, part);
        // Children and attachments are counted in single bytes of the record, so 256 of either
        // would wrap to 0.
        ok = ok && c.Ok() && part.children.size() <= 255 && part.attachments.size() <= 255 &&
             part.boxLow.size() <= UINT32_MAX && part.zones.size() <= UINT32_MAX;
        PutU32(bytes.data(), Part::kBoxLow + kListCount, uint32_t(part.boxLow.size()));
        PutU32(bytes.data(), Part::kBoxLow + 8, uint32_t(part.boxLow.size()));
        PutU32(bytes.data(), Part::kBoxHigh + kListCount, uint32_t(part.boxHigh.size()));
        PutU32(bytes.data(), Part::kBoxHigh + 8, uint32_t(part.boxHigh.size()));
        bytes[Part::kChildCount] = uint8_t(part.children.size());
        bytes[Part::kAttachmentCount] = uint8_t(part.attachments.size());
        PutU32(bytes.data(), Part::kZones + kListCount, uint32_t(part.zones.size()));
        PutU32(bytes.data(), Part::kZones + 8, uint32_t(part.zones.size()));
        refs.parts[i].self = {true, s.Append(bytes.data(), bytes.size())};
        partAt[&part] = refs.parts[i].self.offset;
    }
    refs.attachments.assign(attachments.size(), AttachmentRefs{});
    std::unordered_map<const AttachmentRecord*, uint32_t> attachmentAt;
    s.Align(16);
    for (std::size_t i = 0; i < attachments.size(); ++i) {
        std::vector<uint8_t> bytes(kImageAttachmentSize, 0);
        RecordCodec c = AttachmentCodec(bytes.data(), nullptr);
        AttachmentFields(c, attachments[i]);
        ok = ok && c.Ok();
        refs.attachments[i].self = {true, s.Append(bytes.data(), bytes.size())};
        attachmentAt[&attachments[i]] = refs.attachments[i].self.offset;
    }
    // A null pointer becomes an absent ref. A pointer to a part outside the tree also becomes
    // absent but clears ok, so the write fails rather than losing a link silently.
    auto partRef = [&](const AttachPart* p) {
        Ref r;
        if (p != nullptr) {
            auto it = partAt.find(p);
            ok = ok && it != partAt.end();
            r = {it != partAt.end(), it != partAt.end() ? it->second : 0};
        }
        return r;
    };
    auto attachmentRef = [&](const AttachmentRecord* a) {
        Ref r;
        if (a != nullptr) {
            auto it = attachmentAt.find(a);
            ok = ok && it != attachmentAt.end();
            r = {it != attachmentAt.end(), it != attachmentAt.end() ? it->second : 0};
        }
        return r;
    };
    // Part 0 serves as the root, and Decode refuses an image whose root is a different record.
    if (partCount > 0)
        refs.root = refs.parts[0].self;
    refs.deforming = partRef(sys.mDeforming);
    for (const AttachPart* p : tree.FreeParts())
        refs.freeEntries.push_back(partRef(p));

    // Per part: its lists, lattice, zone records and skin.
    for (std::size_t i = 0; i < partCount; ++i) {
        AttachPart& part = tree.Part(int(i));
        PartRefs& r = refs.parts[i];
        r.parent = partRef(part.parent);
        r.twin = partRef(part.attachedTo);
        // The lengths of these lists are already in the part record as byte counts, and
        // PointerWords sends one word per entry, so both must come from the same unchanged
        // vectors.
        r.attachmentList = AppendArray(s, part.attachments.size(), 4, false, Zeros);
        for (const AttachmentRecord* a : part.attachments)
            r.attachments.push_back(attachmentRef(a));
        r.childList = AppendArray(s, part.children.size(), 4, false, Zeros);
        for (const AttachPart* c : part.children)
            r.children.push_back(partRef(c));
        auto vectors = [&](std::vector<std::array<float, 3>>& list) {
            return AppendArray(s, list.size(), 12, false, [&](uint8_t* p, std::size_t k) {
                RecordCodec c(p, nullptr, 12, {});
                c.Floats(list[k].data(), 3);
            });
        };
        r.boxLow = vectors(part.boxLow);
        r.boxHigh = vectors(part.boxHigh);
        r.zoneList = AppendArray(s, part.zones.size(), 4, false, Zeros);
        if (DeformLattice* l = part.lattice.get()) {
            const std::size_t pc = std::size_t(l->mParticleCount), ec = std::size_t(l->mEdgeCount),
                              fc = std::size_t(l->mFaceCount);
            // The arrays below are indexed up to the lattice's own counts, so the vectors must
            // have exactly those sizes before they are read. The return that follows also stops
            // the walk if an earlier step has cleared ok.
            ok = ok && l->mParticles.size() == pc && l->mRestParticles.size() == pc && l->mEdges.size() == ec &&
                 l->mRestEdges.size() == ec && l->mFaces.size() == fc * kLatticeFaceBytes &&
                 l->mRestFaces.size() == fc * kLatticeFaceBytes;
            if (!ok)
                return false;
            r.lattice = AppendArray(s, 1, kImageLatticeSize, false, [&](uint8_t* p, std::size_t) {
                RecordCodec c = LatticeCodec(p, nullptr);
                LatticeFields(c, *l);
                ok = ok && c.Ok();
            });
            // The address of the list being walked picks the slot: the live particles go to 0 and
            // the rest copy to 1. Edges and faces do the same with 2 and 3, and 4 and 5.
            for (std::vector<LatticeParticle>* list : {&l->mParticles, &l->mRestParticles})
                r.latticeArrays[list == &l->mParticles ? 0 : 1] =
                    AppendArray(s, pc, sizeof(LatticeParticle), false, [&](uint8_t* p, std::size_t k) {
                        RecordCodec c(p, nullptr, sizeof(LatticeParticle), {});
                        ParticleFields(c, (*list)[k]);
                    });
            for (std::vector<LatticeEdge>* list : {&l->mEdges, &l->mRestEdges})
                r.latticeArrays[list == &l->mEdges ? 2 : 3] =
                    AppendArray(s, ec, sizeof(LatticeEdge), false, [&](uint8_t* p, std::size_t k) {
                        RecordCodec c(p, nullptr, sizeof(LatticeEdge), {});
                        EdgeFields(c, (*list)[k]);
                    });
            for (std::vector<uint8_t>* list : {&l->mFaces, &l->mRestFaces})
                r.latticeArrays[list == &l->mFaces ? 4 : 5] =
                    AppendArray(s, fc, kLatticeFaceBytes, false, [&](uint8_t* p, std::size_t k) {
                        std::memcpy(p, list->data() + k * kLatticeFaceBytes, kLatticeFaceBytes);
                    });
        }
        // A null zone still pushes two absent refs, which keeps zones and zonePoints lined up with
        // part.zones.
        for (auto& zone : part.zones) {
            Ref self, points;
            if (zone) {
                uint32_t count = uint32_t(zone->directions.size());
                self = AppendArray(s, 1, kImageZoneSize, false, [&](uint8_t* p, std::size_t) {
                    RecordCodec c(p, nullptr, kImageZoneSize, {{4, 4}});
                    ZoneRecordFields(c, *zone, count);
                });
                points = AppendArray(s, count, 12, false, [&](uint8_t* p, std::size_t k) {
                    RecordCodec c(p, nullptr, 12, {});
                    c.Floats(zone->directions[k].data(), 3);
                });
            }
            r.zones.push_back(self);
            r.zonePoints.push_back(points);
        }
        if (DamageSkin* skin = part.skin.get()) {
            uint32_t fc = uint32_t(skin->faces.size());
            // The writers below index these vectors by face number, so a length mismatch ends the
            // walk before they are read.
            ok = ok && skin->restInverse.size() == fc && skin->faceMatrices.size() == fc &&
                 skin->faceDamage.size() == fc;
            if (!ok)
                return false;
            r.skin = AppendArray(s, 1, kImageSkinSize, false, [&](uint8_t* p, std::size_t) {
                RecordCodec c = SkinCodec(p, nullptr);
                SkinFields(c, *skin, fc);
            });
            r.skinArrays[0] = AppendArray(s, fc, 4, false, [&](uint8_t* p, std::size_t k) {
                std::memcpy(p, skin->faces[k].data(), 4);
            });
            for (std::vector<bMatrix4>* list : {&skin->restInverse, &skin->faceMatrices})
                r.skinArrays[list == &skin->restInverse ? 1 : 2] =
                    AppendArray(s, fc, 64, true, [&](uint8_t* p, std::size_t k) {
                        RecordCodec c(p, nullptr, 64, {});
                        c.Matrix((*list)[k]);
                    });
            r.skinArrays[3] = AppendArray(s, fc, 16, true, [&](uint8_t* p, std::size_t k) {
                RecordCodec c(p, nullptr, 16, {});
                c.Floats(skin->faceDamage[k].data(), 4);
            });
        }
    }
    for (std::size_t i = 0; i < attachments.size(); ++i) {
        AttachmentRecord& a = attachments[i];
        AttachmentRefs& r = refs.attachments[i];
        r.held = partRef(a.heldPart);
        r.anchor = partRef(a.anchorPart);
        for (int k = 0; k < 3; ++k)
            r.linked[k] = attachmentRef(a.linked[k]);
        r.linkedFirst = r.linked[0];
        for (int k = 0; k < 2; ++k)
            r.breakAfter[k] = attachmentRef(a.breakAfter[k]);
        r.breakFirst = r.breakAfter[0];
        r.linkLevel = attachmentRef(a.linkDamageLevel);
    }

    return ok;
}

// Runs the pointer words through the serializer in one order for both directions. Only its
// position tells one word from the next, so adding or moving a call changes the image format. When
// reading, the vectors in refs are sized from the counts in block B and in the records; when
// writing, AppendRecords has already filled them and they are only walked.
bool DamageImageAccess::PointerWords(MemImageInterface& s, const uint8_t* b, ImageRefs& refs)
{
    const uint32_t partCount = U32(b, BlockB::kParts + kListCount);
    const uint32_t freeCount = U32(b, BlockB::kFree + kListCount);
    const uint32_t attachmentCount = U32(b, BlockB::kAttachments + kListCount);
    const uint32_t slotCount = U32(b, BlockB::kSlots + kListCount);
    const uint32_t settingsCount = U32(b, BlockB::kSettings + kListCount);
    const uint32_t socketCount = U32(b, BlockB::kSockets + kListCount);
    const bool reading = s.IsReading();
    // An array of `count` elements: its items word, which must name them all before any
    // per-element words are taken (so a count is never trusted beyond the data block).
    auto list = [&](Ref& r, std::size_t count, std::size_t size) {
        return Word(s, r, count * size) && (r.present || count == 0);
    };
    // Takes one word per element for the targets of a pointer array. A null target passes here,
    // and Decode refuses it where the list may not contain one.
    auto each = [&](std::vector<Ref>& v, std::size_t count, std::size_t size) {
        if (reading)
            v.assign(count, Ref{});
        for (Ref& r : v)
            if (!Word(s, r, size))
                return false;
        return true;
    };

    // 1-5: root, deforming part, part list, free list, carried list, attachment list.
    if (!Word(s, refs.root, kImagePartSize) || !Word(s, refs.deforming, kImagePartSize))
        return false;
    if (!list(refs.partList, partCount, 4))
        return false;
    if (reading)
        refs.parts.assign(partCount, PartRefs{});
    // Part records must be present, because the steps below read counts from them and Decode reads
    // their bytes without asking again.
    for (PartRefs& p : refs.parts)
        if (!Word(s, p.self, kImagePartSize) || !p.self.present)
            return false;
    if (!list(refs.freeList, freeCount, 4) || !each(refs.freeEntries, freeCount, kImagePartSize))
        return false;
    if (!Word(s, refs.carried, 0))
        return false;
    if (!list(refs.attachmentList, attachmentCount, 4))
        return false;
    if (reading)
        refs.attachments.assign(attachmentCount, AttachmentRefs{});
    for (AttachmentRefs& a : refs.attachments)
        if (!Word(s, a.self, kImageAttachmentSize) || !a.self.present)
            return false;
    // 6-8: bounds, holder, query object, the socket table's arrays and each slot entry's settings.
    if (!Word(s, refs.bounds, kImageBoundsSize) || !Word(s, refs.holder, kImageHolderSize) ||
        !Word(s, refs.query, kImageQuerySize))
        return false;
    if (!list(refs.slotList, slotCount, kImageSlotEntrySize) || !list(refs.settingsList, settingsCount, 4) ||
        !each(refs.settings, settingsCount, kImageSettingsEntrySize) ||
        !list(refs.socketList, socketCount, kImageSocketSize) ||
        !each(refs.slotSettings, slotCount, kImageSettingsEntrySize))
        return false;
    // 9: every part.
    for (PartRefs& p : refs.parts) {
        if (!Word(s, p.lattice, kImageLatticeSize) || !Word(s, p.parent, kImagePartSize) ||
            !Word(s, p.twin, kImagePartSize) || !Word(s, p.spare, 0) || !Word(s, p.skin, kImageSkinSize))
            return false;
        // These counts sit in the part record, so self has to be resolved, as an earlier loop did,
        // before the lists can be sized.
        const uint32_t attachments = CountAt(s, p.self, Part::kAttachmentCount, 1);
        const uint32_t children = CountAt(s, p.self, Part::kChildCount, 1);
        const uint32_t third = CountAt(s, p.self, Part::kThirdCount, 1);
        if (!list(p.attachmentList, attachments, 4) || !each(p.attachments, attachments, kImageAttachmentSize) ||
            !list(p.childList, children, 4) || !each(p.children, children, kImagePartSize) ||
            !list(p.thirdList, third, 4) || !each(p.third, third, 0))
            return false;
        if (p.lattice.present) {
            const std::size_t pc = CountAt(s, p.lattice, Lattice::kParticles, 4);
            const std::size_t ec = CountAt(s, p.lattice, Lattice::kEdges, 4);
            const std::size_t fc = CountAt(s, p.lattice, Lattice::kFaces, 4);
            // Byte totals, checked with an element size of 1. A lattice of 10 particles, 20 edges
            // and 12 faces needs 320, 160 and 384 bytes, once for the live copy and once for the
            // rest copy.
            const std::size_t sizes[6] = {pc * 32, pc * 32, ec * 8, ec * 8, fc * 32, fc * 32};
            for (int k = 0; k < 6; ++k)
                if (!list(p.latticeArrays[k], sizes[k], 1))
                    return false;
        }
        const uint32_t zones = CountAt(s, p.self, Part::kZones + kListCount, 4);
        if (!list(p.zoneList, zones, 4) || !each(p.zones, zones, kImageZoneSize))
            return false;
        if (reading)
            p.zonePoints.assign(zones, Ref{});
        // A null zone has no point word in the stream, in either direction, so the word is skipped
        // rather than taken as absent.
        for (std::size_t z = 0; z < p.zones.size(); ++z)
            if (p.zones[z].present && !list(p.zonePoints[z], CountAt(s, p.zones[z], 8, 4), 12))
                return false;
        if (!list(p.boxLow, CountAt(s, p.self, Part::kBoxLow + kListCount, 4), 12) ||
            !list(p.boxHigh, CountAt(s, p.self, Part::kBoxHigh + kListCount, 4), 12))
            return false;
        if (p.skin.present) {
            const std::size_t fc = CountAt(s, p.skin, 0, 4);
            // In the order of skinArrays: 6 faces need 24, 384, 384 and 96 bytes.
            const std::size_t sizes[4] = {fc * 4, fc * 64, fc * 64, fc * 16};
            for (int k = 0; k < 4; ++k)
                if (!list(p.skinArrays[k], sizes[k], 1))
                    return false;
        }
    }
    // 10: every attachment (the first words for 992 and 980 are taken again by the words after them).
    for (AttachmentRefs& a : refs.attachments) {
        if (!Word(s, a.held, kImagePartSize) || !Word(s, a.anchor, kImagePartSize) || !Word(s, a.spare, 0) ||
            !Word(s, a.linkedFirst, kImageAttachmentSize))
            return false;
        for (Ref& r : a.linked)
            if (!Word(s, r, kImageAttachmentSize))
                return false;
        if (!Word(s, a.breakFirst, kImageAttachmentSize))
            return false;
        for (Ref& r : a.breakAfter)
            if (!Word(s, r, kImageAttachmentSize))
                return false;
        if (!Word(s, a.linkLevel, kImageAttachmentSize))
            return false;
    }
    // 11: the geometry holder's two lists, written empty.
    return Word(s, refs.holderLists[0], 0) && Word(s, refs.holderLists[1], 0);
}

// Rebuilds the system from refs that PointerWords has filled, with an array behind each nonzero
// list count. New objects are built in locals, so a false return leaves sys as it was. The checks
// cover what sizes cannot show: that references hit the start of a known record and that indices
// are in range.
bool DamageImageAccess::Decode(AttachSystemInPhysics& sys, const MemImageInterface& s, const uint8_t* a,
                               const uint8_t* b, const ImageRefs& refs)
{
    const std::size_t partCount = refs.parts.size();
    const std::size_t attachmentCount = refs.attachments.size();
    // Does not test present. For an absent ref the result must not be read.
    auto at = [&](const Ref& r) { return s.DataAt(r.offset); };
    // Our own words of the query object, checked like pointer words.
    auto ownWord = [&](uint32_t word, std::size_t size, Ref& r) {
        r = Ref{};
        if (word == 0)
            return size == 0;
        const std::size_t offset = std::size_t(word) - 1;
        if (offset > s.DataBlockSize() || size > s.DataBlockSize() - offset)
            return false;
        r = {true, uint32_t(offset)};
        return true;
    };

    // Parts: records first, so every part pointer can be checked against them.
    PartTree tree;
    std::unordered_map<uint32_t, int> partAt;
    for (std::size_t i = 0; i < partCount; ++i) {
        // The record's fields are read straight over the new part. Pointers to parts are resolved
        // only after this loop, when no more parts will be added.
        AttachPart& part = tree.AddPart(0, IdentityMatrix());
        RecordCodec c = PartCodec(nullptr, at(refs.parts[i].self));
        PartFields(c, part);
        // Two parts with the same offset are refused, because a pointer to that offset could not
        // say which one it means.
        if (!c.Ok() || !partAt.emplace(refs.parts[i].self.offset, int(i)).second)
            return false;
    }
    // Turns a ref into a part pointer. An absent ref gives null and true, so callers that need a
    // part must test the pointer as well. An offset that is not the start of a part record gives
    // false, even if it lies inside one.
    auto part = [&](const Ref& r, AttachPart*& out) {
        out = nullptr;
        if (!r.present)
            return true;
        auto it = partAt.find(r.offset);
        if (it == partAt.end())
            return false;
        out = &tree.Part(it->second);
        return true;
    };
    // The root is the first part; a system without parts has none.
    if (refs.root.present != (partCount > 0) || (partCount > 0 && refs.root.offset != refs.parts[0].self.offset))
        return false;
    AttachPart* deforming = nullptr;
    if (!part(refs.deforming, deforming))
        return false;
    // The entries are checked but not kept; Finish clears and reserves the free list after
    // loading.
    for (const Ref& r : refs.freeEntries) {
        AttachPart* unused = nullptr;
        if (!part(r, unused) || unused == nullptr)
            return false;
    }

    std::vector<AttachmentRecord> attachments(attachmentCount);
    std::unordered_map<uint32_t, int> attachmentAt;
    for (std::size_t i = 0; i < attachmentCount; ++i) {
        RecordCodec c = AttachmentCodec(nullptr, at(refs.attachments[i].self));
        AttachmentFields(c, attachments[i]);
        if (!c.Ok() || !attachmentAt.emplace(refs.attachments[i].self.offset, int(i)).second)
            return false;
    }
    // The records move into the tree before pointers to them are taken, so the pointers aim into
    // the tree's own vector. That vector must not be resized afterwards.
    tree.SetAttachments(std::move(attachments));
    std::vector<AttachmentRecord>& records = tree.Attachments();
    auto attachment = [&](const Ref& r, AttachmentRecord*& out) {
        out = nullptr;
        if (!r.present)
            return true;
        auto it = attachmentAt.find(r.offset);
        if (it == attachmentAt.end())
            return false;
        out = &records[std::size_t(it->second)];
        return true;
    };

    for (std::size_t i = 0; i < partCount; ++i) {
        AttachPart& p = tree.Part(int(i));
        const PartRefs& r = refs.parts[i];
        // AppendRecords leaves the third list empty, and an image with entries in it is refused.
        if (!part(r.parent, p.parent) || !part(r.twin, p.attachedTo) || r.third.size() != 0)
            return false;
        // Unlike the parent and twin links, children and attachments must resolve to something:
        // one null element fails the load.
        p.children.assign(r.children.size(), nullptr);
        for (std::size_t k = 0; k < r.children.size(); ++k)
            if (!part(r.children[k], p.children[k]) || p.children[k] == nullptr)
                return false;
        p.attachments.assign(r.attachments.size(), nullptr);
        for (std::size_t k = 0; k < r.attachments.size(); ++k)
            if (!attachment(r.attachments[k], p.attachments[k]) || p.attachments[k] == nullptr)
                return false;
        // The count is the one PointerWords used to check the list's length, so the loop stays
        // inside the data block.
        auto vectors = [&](const Ref& list, uint32_t count, std::vector<std::array<float, 3>>& out) {
            out.assign(count, {0.0f, 0.0f, 0.0f});
            for (uint32_t k = 0; k < count; ++k) {
                RecordCodec c(nullptr, at(list) + std::size_t(k) * 12, 12, {});
                c.Floats(out[k].data(), 3);
            }
        };
        const uint8_t* self = at(r.self);
        vectors(r.boxLow, U32(self, Part::kBoxLow + kListCount), p.boxLow);
        vectors(r.boxHigh, U32(self, Part::kBoxHigh + kListCount), p.boxHigh);

        // Stays 0 without a lattice, which makes the checks below refuse box points, zone
        // directions and skins on such a part.
        int particles = 0;
        if (r.lattice.present) {
            auto lattice = std::make_unique<DeformLattice>();
            DeformLattice& l = *lattice;
            RecordCodec c = LatticeCodec(nullptr, at(r.lattice));
            LatticeFields(c, l);
            // The counts are signed, so negative ones are refused before the casts to size_t would
            // turn them into huge sizes.
            if (!c.Ok() || l.mParticleCount < 0 || l.mParticleCount > kMaxLatticeParticles || l.mEdgeCount < 0 ||
                l.mFaceCount < 0)
                return false;
            particles = l.mParticleCount;
            const std::size_t pc = std::size_t(l.mParticleCount), ec = std::size_t(l.mEdgeCount),
                              fc = std::size_t(l.mFaceCount);
            // Pass 0 fills the live arrays and pass 1 the rest copies. latticeArrays keeps each
            // pair side by side, so the rest edges are at 2 + 1 and the rest faces at 4 + 1.
            for (int k = 0; k < 2; ++k) {
                std::vector<LatticeParticle>& list = k == 0 ? l.mParticles : l.mRestParticles;
                list.assign(pc, LatticeParticle{});
                for (std::size_t q = 0; q < pc; ++q) {
                    RecordCodec pcodec(nullptr, at(r.latticeArrays[k]) + q * 32, 32, {});
                    ParticleFields(pcodec, list[q]);
                }
                std::vector<LatticeEdge>& edges = k == 0 ? l.mEdges : l.mRestEdges;
                edges.assign(ec, LatticeEdge{});
                for (std::size_t q = 0; q < ec; ++q) {
                    RecordCodec ecodec(nullptr, at(r.latticeArrays[2 + k]) + q * 8, 8, {});
                    EdgeFields(ecodec, edges[q]);
                    // An edge joins two particles the lattice has.
                    if (edges[q].a >= pc || edges[q].b >= pc)
                        return false;
                }
                std::vector<uint8_t>& faces = k == 0 ? l.mFaces : l.mRestFaces;
                faces.assign(fc * kLatticeFaceBytes, 0);
                // With no faces the array may be absent, and there is nothing to copy from.
                if (fc > 0)
                    std::memcpy(faces.data(), at(r.latticeArrays[4 + k]), faces.size());
            }
            // Called after both passes, when the arrays are complete and the edge ends have been
            // checked against the particle count.
            l.PlanRelaxation();
            p.lattice = std::move(lattice);
        }
        // Per-particle lists match the lattice or are empty.
        if ((!p.boxLow.empty() && p.boxLow.size() != std::size_t(particles)) ||
            (!p.boxHigh.empty() && p.boxHigh.size() != std::size_t(particles)))
            return false;

        p.zones.clear();
        p.zones.resize(r.zones.size());
        for (std::size_t z = 0; z < r.zones.size(); ++z) {
            // A null zone stays in the list as an empty entry, so the zones after it keep their
            // index.
            if (!r.zones[z].present)
                continue;
            auto zone = std::make_unique<PartZoneDamage>();
            uint32_t count = 0;
            RecordCodec c(nullptr, at(r.zones[z]), kImageZoneSize, {{4, 4}});
            ZoneRecordFields(c, *zone, count);
            // A zone may have at most one direction per particle. The test comes before the vector
            // is sized from the count.
            if (!c.Ok() || count > std::size_t(particles))
                return false;
            zone->directions.assign(count, {0.0f, 0.0f, 0.0f});
            for (uint32_t k = 0; k < count; ++k) {
                RecordCodec pc(nullptr, at(r.zonePoints[z]) + std::size_t(k) * 12, 12, {});
                pc.Floats(zone->directions[k].data(), 3);
            }
            p.zones[z] = std::move(zone);
        }

        if (r.skin.present) {
            // Skin faces index lattice particles, so a skin on a part without a lattice is
            // refused.
            if (!p.lattice)
                return false;
            auto skin = std::make_unique<DamageSkin>();
            uint32_t fc = 0;
            RecordCodec c = SkinCodec(nullptr, at(r.skin));
            SkinFields(c, *skin, fc);
            // Limits the count before four vectors are sized from it.
            if (!c.Ok() || fc > uint32_t(kSkinMaxFaces))
                return false;
            skin->faces.assign(fc, {0, 0, 0, 0});
            skin->restInverse.assign(fc, bMatrix4{});
            skin->faceMatrices.assign(fc, bMatrix4{});
            skin->faceDamage.assign(fc, {0.0f, 0.0f, 0.0f, 0.0f});
            for (uint32_t k = 0; k < fc; ++k) {
                std::memcpy(skin->faces[k].data(), at(r.skinArrays[0]) + std::size_t(k) * 4, 4);
                // The first three bytes of a face are particle indices: with 20 particles, 19
                // passes and 20 is refused.
                for (int corner = 0; corner < 3; ++corner)
                    if (skin->faces[k][std::size_t(corner)] >= particles)
                        return false;
                RecordCodec m0(nullptr, at(r.skinArrays[1]) + std::size_t(k) * 64, 64, {});
                m0.Matrix(skin->restInverse[k]);
                RecordCodec m1(nullptr, at(r.skinArrays[2]) + std::size_t(k) * 64, 64, {});
                m1.Matrix(skin->faceMatrices[k]);
                RecordCodec d(nullptr, at(r.skinArrays[3]) + std::size_t(k) * 16, 16, {});
                d.Floats(skin->faceDamage[k].data(), 4);
            }
            p.skin = std::move(skin);
        }
        // A frame binding names particles the part's lattice has.
        for (int16_t q : p.frameBinding.polygon)
            if (q >= particles)
                return false;
    }

    // Runs after the part loop, because the particle checks need the held part's lattice to exist
    // already.
    for (std::size_t i = 0; i < attachmentCount; ++i) {
        AttachmentRecord& rec = records[i];
        const AttachmentRefs& r = refs.attachments[i];
        if (!part(r.held, rec.heldPart) || !part(r.anchor, rec.anchorPart))
            return false;
        for (int k = 0; k < 3; ++k)
            if (!attachment(r.linked[k], rec.linked[k]))
                return false;
        for (int k = 0; k < 2; ++k)
            if (!attachment(r.breakAfter[k], rec.breakAfter[k]))
                return false;
        if (!attachment(r.linkLevel, rec.linkDamageLevel))
            return false;
        // Anchor particles lie on the held part's lattice.
        const int held = rec.heldPart != nullptr && rec.heldPart->lattice ? rec.heldPart->lattice->ParticleCount() : 0;
        // 255 stands for no anchor particle. Without a lattice held is 0, so 255 is the only value
        // accepted.
        if ((rec.anchorParticle != 255 && rec.anchorParticle >= held) ||
            rec.extraParticleCount > rec.extraParticles.size())
            return false;
        for (uint8_t q : rec.extraParticles)
            if (q >= held)
                return false;
        // Rest angles are directions' yaw and pitch: finite and within a turn either way.
        for (const std::array<float, 3>& angles : rec.restAngles)
            for (float v : angles)
                if (!(std::fabs(v) <= kMaxRestAngle))
                    return false;
    }

    // The socket table.
    const std::size_t slotCount = refs.slotSettings.size(), socketCount = U32(b, BlockB::kSockets + kListCount);
    // The entries are owned through unique_ptr, so the raw pointers given to slots stay valid when
    // this vector grows and when it is moved into the table.
    std::vector<std::unique_ptr<SocketSettingsEntry>> settings;
    std::unordered_map<uint32_t, SocketSettingsEntry*> settingsAt;
    for (const Ref& r : refs.settings) {
        auto entry = std::make_unique<SocketSettingsEntry>();
        RecordCodec c(nullptr, at(r), kImageSettingsEntrySize, {});
        c.Text(entry->name, 128);
        SettingsFields(c, entry->settings);
        if (!c.Ok() || !r.present || !settingsAt.emplace(r.offset, entry.get()).second)
            return false;
        settings.push_back(std::move(entry));
    }
    const uint8_t* query = at(refs.query);
    Ref slotIds, socketLimits;
    // Slots without an id array, or sockets without limit records, fail here. With no slots or no
    // sockets the matching word may be 0.
    if (!refs.query.present || !ownWord(U32(query, 0), slotCount * 4, slotIds) ||
        !ownWord(U32(query, 4), socketCount * kSocketLimitBytes, socketLimits))
        return false;
    std::vector<SlotEntry> slots(slotCount);
    for (std::size_t i = 0; i < slotCount; ++i) {
        SlotEntry& e = slots[i];
        RecordCodec c(nullptr, at(refs.slotList) + i * kImageSlotEntrySize, kImageSlotEntrySize, {{16, 4}});
        c.Scalar(e.slotKey);
        c.Scalar(e.partKey);
        c.Scalar(e.extraModelKey);
        c.Scalar(e.extraValue);
        e.slotId = int32_t(U32(at(slotIds), i * 4));
        if (refs.slotSettings[i].present) {
            auto it = settingsAt.find(refs.slotSettings[i].offset);
            if (it == settingsAt.end())
                return false;
            e.settings = it->second;
        }
    }
    std::vector<AttachSocket> socketList(socketCount);
    for (std::size_t i = 0; i < socketCount; ++i) {
        AttachSocket& k = socketList[i];
        const uint8_t* rec = at(refs.socketList) + i * kImageSocketSize;
        RecordCodec c(nullptr, rec, kImageSocketSize, {{Socket::kPartIndex, 8}});
        SocketFields(c, k);
        // The index is stored as an unsigned word, and the cast brings -1 back from 0xFFFFFFFF.
        k.partIndex = int32_t(U32(rec, Socket::kPartIndex));
        k.socketPartIndex = int32_t(U32(rec, Socket::kSocketPartIndex));
        // Indices name parts and sockets the image has, or none.
        auto index = [](int32_t v, std::size_t n) { return v == -1 || (v >= 0 && std::size_t(v) < n); };
        // The two part indices are held against the part count, and linkedSocket against the
        // socket count: with 4 sockets, -1 and 0 to 3 pass.
        if (!c.Ok() || !index(k.partIndex, partCount) || !index(k.socketPartIndex, partCount) ||
            !index(k.linkedSocket, socketCount))
            return false;
        RecordCodec lc(nullptr, at(socketLimits) + i * kSocketLimitBytes, kSocketLimitBytes, {});
        for (auto& state : k.limits)
            for (auto& limit : state)
                lc.Floats(limit.data(), limit.size());
    }

    // Everything held together: the system takes it.
    std::memcpy(sys.mCarName, a + BlockA::kCarName, sizeof sys.mCarName);
    // The name bytes in the image may fill the whole array, so the last one is forced to be the
    // terminator.
    sys.mCarName[sizeof sys.mCarName - 1] = '\0';
    RecordCodec ca(nullptr, a, kDamageImageBlockA, {{0, BlockA::kFields}});
    // No step from here on returns false, so a refused image cannot leave the system half
    // replaced.
    BlockAFields(ca, sys);
    RecordCodec cz(nullptr, b + BlockB::kZones, kDamageZoneCount * 60, {});
    ZoneShapeFields(cz, sys.mZoneShapes);
    RecordCodec cb(nullptr, at(refs.bounds), kImageBoundsSize, {});
    // An image without a bounds record leaves the current bounds in place.
    if (refs.bounds.present)
        cb.Floats(sys.mBounds, 6);
    // A skin release still pending names the parts about to go: it is let go first (its jobs
    // are waited for) and its enable flag cleared.
    sys.mSkinRelease.reset();
    sys.mSkinReleaseEnabled = false;
    // deforming and the links between parts and attachments point into the local tree, so its move
    // must leave those objects at their addresses.
    sys.mTree = std::move(tree);
    sys.mDeforming = deforming;
    sys.mSockets.mSlots = std::move(slots);
    sys.mSockets.mSettings = std::move(settings);
    sys.mSockets.mSockets = std::move(socketList);
    // Comes after the arrays are replaced, so nothing cached from the previous table stays in use.
    sys.mSockets.ClearCache();
    return true;
}

// The order of the stages is the order of the image. The pointer stage has to come after the data
// block, because it reads list counts from the records there.
bool DamageImageAccess::Transfer(AttachSystemInPhysics& sys, MemImageInterface& s)
{
    std::vector<uint8_t> a(kDamageImageBlockA, 0), b(kDamageImageBlockB, 0);
    const bool reading = s.IsReading();
    s.BeginImage();
    if (!reading)
        EncodeBlocks(sys, a.data(), b.data());
    // The same calls send the encoded blocks when writing and fill the zeroed ones when reading,
    // so encoding has to be finished by now.
    if (!s.Transfer(a.data(), a.size()) || !s.Transfer(b.data(), b.size()))
        return false;
    ImageRefs refs;
    if (s.BeginDataBlock() && !AppendRecords(sys, s, refs))
        return false;
    // The cast relies on a rule for callers: a serializer that reports reading must be a
    // MemImageLoadObj.
    if (reading && !static_cast<MemImageLoadObj&>(s).Skipped())
        return false;
    s.BeginPointers();
    if (!PointerWords(s, b.data(), refs))
        return false;
    s.EndImage();
    return !reading || Decode(sys, s, a.data(), b.data(), refs);
}

// Leaves the system without parts, sockets or settings and marked as not loaded. As in Decode, a
// pending skin release goes first, since it names parts that are about to be destroyed.
void DamageImageAccess::Unload(AttachSystemInPhysics& sys)
{
    sys.mSkinRelease.reset();
    sys.mSkinReleaseEnabled = false;
    sys.mTree = PartTree();
    sys.mDeforming = nullptr;
    sys.mSockets.mSlots.clear();
    sys.mSockets.mSettings.clear();
    sys.mSockets.mSockets.clear();
    sys.mSockets.ClearCache();
    sys.mLoaded = sys.mActive = false;
}

// Turns a decoded system into a running one. It needs the tree and socket table that Decode
// installed, and resets state that does not carry over: bounds, free list, carried parts,
// fragments and latched flags.
bool DamageImageAccess::Finish(AttachSystemInPhysics& sys)
{
    static const float kLow[3] = {-0.5f, -0.5f, -0.5f}, kHigh[3] = {0.5f, 0.5f, 0.5f};
    // The bounds read from the image are replaced by a unit box around the origin, which the next
    // call widens. The order matters, as setting the box second would undo the widening.
    sys.SetBounds(kLow, kHigh);
    if (!sys.WidenBoundsForVehicle())
        return false;
    PartTree& tree = sys.mTree;
    tree.ClearFreeList();
    tree.ReserveFreeList();
    tree.ReleaseCarriedParts();
    for (int i = 0; i < tree.PartCount(); ++i) {
        AttachPart& part = tree.Part(i);
        part.fragment = 0;
        std::fill(std::begin(part.fragmentPosition), std::end(part.fragmentPosition), 0.0f);
        // The latched bit can arrive with the flags read from the part record, so it is cleared
        // after decoding.
        part.flags &= ~uint32_t(kPartLatched);
    }
    sys.mSockets.AssignCarSlots(tree);
    // The image carries this flag and may have set it to true, so it is cleared before FinishLoad
    // runs.
    sys.mInitialised = false;
    sys.FinishLoad();
    return true;
}

// One entry for both directions: the serializer decides whether the system is written out or
// replaced. After a read it neither finishes the system nor empties it on failure; LoadDamageImage
// adds both.
bool TransferDamageSystem(AttachSystemInPhysics& system, MemImageInterface& serializer)
{
    return DamageImageAccess::Transfer(system, serializer);
}

bool LoadDamageImage(AttachSystemInPhysics& system, const uint8_t* data, std::size_t size)
{
    // With damage systems off the image is not looked at and the answer is still true, so true
    // alone does not mean that a body was loaded.
    if (!DamageSystemsEnabled())
        return true;
    MemImageLoadObj reader;
    // Opening the data or a later stage of the walk can fail. In both cases the system is emptied,
    // including a body it held before the call.
    if (!reader.Open(data, size) || !TransferDamageSystem(system, reader)) {
        DamageImageAccess::Unload(system);
        host::DebugOutput("nightrun: the car's damage image is malformed; the car keeps no deformable body\n");
        return false;
    }
    return DamageImageAccess::Finish(system);
}

namespace {
// One setting shared by all systems, false until SetDamageLoadFromSource changes it.
bool gLoadFromSource = false;
}

void SetDamageLoadFromSource(bool fromSource) { gLoadFromSource = fromSource; }
bool DamageLoadsFromSource() { return gLoadFromSource; }

// Starts an asynchronous read into a buffer that the system owns. The slot is not emptied when the
// read completes, so a second call returns false until CancelDamageImageRead has run. The callback
// is given the system's address, which must stay valid while the read is pending.
bool QueueDamageImageRead(AttachSystemInPhysics& system, const char* path)
{
    std::unique_ptr<DamageImageRead>& read = DamageImageAccess::Read(system);
    if (read)
        return false; // one read per system
    bFile* file = bOpen(path, BFILE_READ);
    const int size = file != nullptr ? bFileGetSize(file) : 0;
    // A file that cannot be opened and an empty one are treated alike. The slot has not been taken
    // yet, so a later call can try again.
    if (size <= 0) {
        bClose(file);
        return false;
    }
    read = std::make_unique<DamageImageRead>();
    // The file and a buffer of full size are stored before the read starts, because the callback
    // finds them through the system. The buffer must not be resized while data is arriving.
    read->file = file;
    read->data.assign(std::size_t(size), 0);
    file->ReadAsync(read->data.data(), size, &OnDamageImageArrived, &system);
    return true;
}

void OnDamageImageArrived(void* user)
{
    auto& system = *static_cast<AttachSystemInPhysics*>(user);
    DamageImageRead* read = DamageImageAccess::Read(system).get();
    // After a cancel the callback does nothing and leaves closing the file to
    // CancelDamageImageRead. The arrived flag makes a repeated call harmless.
    if (read == nullptr || read->cancelled || read->arrived)
        return;
    read->arrived = true;
    // IsLoaded is asked as well, because LoadDamageImage also answers true when damage systems are
    // off.
    if (LoadDamageImage(system, read->data.data(), read->data.size()) && system.IsLoaded()) {
        char line[160];
        std::snprintf(line, sizeof line,
                      "nightrun: damage model of %s restored from its image: %d part(s), %zu attachment(s)\n",
                      system.CarName(), system.Tree().PartCount(), system.Tree().Attachments().size());
        host::DebugOutput(line);
    }
    // Read whole into native records: neither the buffer nor the file is needed any more (the
    // file layer carries the close out once this callback has returned).
    std::vector<uint8_t>().swap(read->data);
    bClose(read->file);
    // A null file tells CancelDamageImageRead that there is nothing left to wait for or close.
    read->file = nullptr;
}

// Ends a read whether it is still pending or already complete, and frees the slot for another. The
// cancelled flag is set before the wait, because the callback may run during it and must then
// leave the system and the file alone. The buffer goes last, when no read can still be writing to
// it.
void CancelDamageImageRead(AttachSystemInPhysics& system)
{
    std::unique_ptr<DamageImageRead>& read = DamageImageAccess::Read(system);
    if (!read)
        return;
    read->cancelled = true;
    if (read->file != nullptr) {
        bWaitForReads(read->file);
        bClose(read->file);
    }
    read.reset();
}
