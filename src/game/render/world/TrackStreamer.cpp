// The track streamer's sections, positions and section choice. Loading stages and memory are in
// TrackLoading.cpp.
#include "game/render/world/TrackStreamer.h"

#include "game/core/chunk/bChunk.h"
#include "game/engine/loop/MainLoop.h"
#include "game/render/device/assets/TSMemoryPool.h"
#include "host/Clock.h"
#include "host/DebugOutput.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// The chunk callbacks are plain functions without a context argument, so they reach the streamer
// through this pointer. It does not own the object.
TrackStreamer* gCurrentTrackStreamer = nullptr;

float TrackLength2(float x, float y) { return std::sqrt(x * x + y * y); }

void TrackNormalize2(float& x, float& y)
{
    const float l = TrackLength2(x, y);
    // A zero vector has no direction, so it becomes (1, 0) instead of dividing by zero.
    if (l == 0.0f) {
        x = 1.0f;
        y = 0.0f;
        return;
    }
    x /= l;
    y /= l;
}

// The 16-bit arcsine: 16384 is a quarter turn.
int TrackASin16(float v)
{
    // Rounding can push the dot product of two unit vectors just past 1, where asin would return
    // NaN. An input of 0.5 gives 5461, a third of a quarter turn.
    v = std::clamp(v, -1.0f, 1.0f);
    return int(std::asin(v) * (16384.0 / (3.14159265358979323846 / 2.0)));
}

// Chunk loaders of the section table.
int TrackSectionTableLoad(bChunk* chunk)
{
    TrackStreamer* s = TrackStreamer::Current();
    if (s == nullptr)
        return 1; // no streamer: the table is taken and ignored
    // GetSize leaves out the 8 header bytes, which LoadSectionTable expects to be included. Its
    // result is not passed on: the chunk counts as taken even when the table is refused.
    s->LoadSectionTable(reinterpret_cast<const uint8_t*>(chunk), 8u + chunk->GetSize());
    return 1;
}
int TrackSectionTableUnload(bChunk* chunk)
{
    TrackStreamer* s = TrackStreamer::Current();
    if (s != nullptr)
        s->UnloadSectionTable(reinterpret_cast<const uint8_t*>(chunk), 8u + chunk->GetSize());
    return 1;
}
// All four chunk ids share one pair of callbacks; the streamer tells them apart by the id in the
// chunk header.
bChunkLoader gTrackSectionsLoader(BCHUNK_TRACKSTREAMER_SECTIONS, TrackSectionTableLoad, TrackSectionTableUnload);
bChunkLoader gTrackTable1Loader(BCHUNK_TRACKSTREAMER_1, TrackSectionTableLoad, TrackSectionTableUnload);
bChunkLoader gTrackTable2Loader(BCHUNK_TRACKSTREAMER_2, TrackSectionTableLoad, TrackSectionTableUnload);
bChunkLoader gTrackReadGroupLoader(BCHUNK_TRACKSTREAMER_READ_GROUPS, TrackSectionTableLoad, TrackSectionTableUnload);

} // namespace

// One bit per section number, rounded up to whole 64-bit words: 26000 numbers would take 407. The
// vector must have its size before Reset, which clears it through ClearNeeded.
TrackStreamer::TrackStreamer() : mNeededBits((kSectionNumberCount + 63) / 64, 0) { Reset(); }

TrackStreamer::~TrackStreamer()
{
    // Another streamer may have become current in the meantime, so the pointer is cleared only
    // when it is this one.
    if (gCurrentTrackStreamer == this)
        gCurrentTrackStreamer = nullptr;
    DestroyMemoryPool();
}

TrackStreamer* TrackStreamer::Current() { return gCurrentTrackStreamer; }
void TrackStreamer::SetCurrent(TrackStreamer* streamer) { gCurrentTrackStreamer = streamer; }

int32_t TrackStreamer::CurrentFrame() const { return mFrameSource != nullptr ? mFrameSource() : mOwnFrame; }

// The per-frame budgets of the allocation cycle and the activations are wall time. With fixed
// frames the clock stands still within a frame, so the budgets never end a frame's work early:
// what loads on a frame then depends on the frames, not on how fast the machine ran them.
uint64_t TrackStreamer::NowNs() const { return GetMainLoopFixedFrameMs() > 0.0f ? 0u : host::NowNanoseconds(); }

void TrackStreamer::Refuse(const char* message)
{
    // A refusal is counted and logged, nothing more; the caller decides how to go on.
    ++mRefused;
    host::DebugOutput((std::string("TrackStreamer: ") + message + "\n").c_str());
}

float TrackStreamer::SpeedOf(const Position& p) const
{
    return std::sqrt(p.velocity[0] * p.velocity[0] + p.velocity[1] * p.velocity[1] + p.velocity[2] * p.velocity[2]);
}

// ---- lifecycle ----

void TrackStreamer::Reset()
{
    // Only the committed section is forgotten here; the rest of each position stays. InitStream
    // wipes the positions completely afterwards.
    for (Position& p : mPositions)
        p.committedSection = 0;
    mStage = kLoadingIdle;
    mMoreToAllocate = false;
    mHadToDrop = false;
    mBacklog = false;
    mSkipNextService = false;
    mJump = true;
    mEstimatedSeconds = 0.0f;
    mDropped.clear();
    mDroppedBytes = 0;
    ClearNeeded();
}

void TrackStreamer::InitStream(const char* path, bool twoPositions)
{
    // A null path is stored as an empty name, and a name longer than the buffer is cut.
    std::snprintf(mFileNames[1], sizeof(mFileNames[1]), "%s", path != nullptr ? path : "");
    mTwoPositions = twoPositions;
    Reset();
    for (Position& p : mPositions)
        p = Position{};
    ITrackSectionGeometry& world = mWorld != nullptr ? *mWorld : mNoWorld;
    for (TrackSection& s : mSections)
        s.boundary = world.FindBoundary(s.number);
    // The stream file is opened by the file layer for each queued read; nothing is held here.
}

bool TrackStreamer::LoadSectionTable(const uint8_t* chunk, size_t chunkSize)
{
    if (chunk == nullptr || chunkSize < 8)
        return false;
    uint32_t id, size;
    std::memcpy(&id, chunk, 4);
    std::memcpy(&size, chunk + 4, 4);
    // A chunk that claims more bytes than it was given is refused whole. The subtraction cannot
    // wrap because chunkSize is at least 8 here.
    if (size > chunkSize - 8) {
        Refuse("section table chunk is longer than its bytes");
        return false;
    }
    const uint8_t* body = chunk + 8;
    char error[160] = {};
    if (id == BCHUNK_TRACKSTREAMER_SECTIONS) {
        // The number map and the read groups hold pointers into mSections, so the sections are
        // unloaded and both are emptied before the table is replaced.
        UnloadAll();
        mByNumber.clear();
        mGroupsTable.clear();
        std::vector<TrackSection> sections;
        if (!DecodeTrackSections(body, size, sections, error, sizeof(error))) {
            Refuse(error);
            mSections.clear();
            return false;
        }
        // Pointers to the elements are taken only after this move, and mSections must not grow or
        // shrink while they are in use.
        mSections = std::move(sections);
        ITrackSectionGeometry& world = mWorld != nullptr ? *mWorld : mNoWorld;
        for (TrackSection& s : mSections) {
            // The first record of a number wins. A later one stays in mSections but cannot be
            // found by number and gets no boundary.
            if (mByNumber.count(s.number) != 0) {
                Refuse("section table holds a number twice; the later record is ignored");
                continue;
            }
            mByNumber[s.number] = &s;
            s.boundary = world.FindBoundary(s.number);
        }
        return true;
    }
    // Members are resolved through mByNumber, so the section table has to be loaded before this
    // chunk; a section table that arrives later empties the groups again.
    if (id == BCHUNK_TRACKSTREAMER_READ_GROUPS) {
        std::vector<TrackReadGroup> groups;
        if (!DecodeTrackReadGroups(body, size, groups, error, sizeof(error))) {
            Refuse(error);
            return false;
        }
        for (TrackReadGroup& g : groups) {
            // Members are placed at fixed offsets and read with one request: they must be known,
            // stored plainly, lie in the stream file at those offsets and cover the group without
            // gaps (the read writes the whole group), else the group is read member by member.
            uint64_t expected = 0;
            bool usable = !g.members.empty();
            for (TrackReadGroup::Member& m : g.members) {
                auto it = mByNumber.find(m.number);
                m.section = it != mByNumber.end() ? it->second : nullptr;
                TrackSection* s = m.section;
                const uint64_t at = uint64_t(m.offset128) * 128;
                // The offset must equal the end of the member before it, so a gap, an overlap or
                // members out of order rule the group out.
                if (s == nullptr || s->storedSize != s->size || s->size == 0 || at != expected ||
                    s->fileOffset != g.fileOffset + at || s->number == kSectionAlwaysTextures) {
                    usable = false;
                    break;
                }
                // The end is rounded up to 128 bytes: a member of 200 bytes at offset 0 gives 256,
                // so the next one must have offset128 equal to 2.
                expected = (at + s->size + 127) / 128 * 128;
            }
            // The group may end inside the last 128-byte unit but not before it: with expected at
            // 256, total sizes from 129 to 256 are accepted.
            if (usable && (g.totalSize > expected || g.totalSize + 128 <= expected))
                usable = false;
            if (!usable) {
                if (!g.members.empty())
                    Refuse("read group does not tile its members; they are read one by one");
                // The group stays in the table without members, so it no longer claims a section.
                g.members.clear();
            }
        }
        // Moving the vector keeps its elements where they are in memory.
        mGroupsTable = std::move(groups);
        return true;
    }
    // For this table and the next only the presence is noted; their contents are not read here.
    if (id == BCHUNK_TRACKSTREAMER_1)
        mHasTable1 = true;
    if (id == BCHUNK_TRACKSTREAMER_2)
        mHasTable2 = true;
    return true;
}

bool TrackStreamer::UnloadSectionTable(const uint8_t* chunk, size_t chunkSize)
{
    if (chunk == nullptr || chunkSize < 8)
        return false;
    uint32_t id;
    std::memcpy(&id, chunk, 4);
    // The groups go along with the sections because their members point at them.
    if (id == BCHUNK_TRACKSTREAMER_SECTIONS) {
        UnloadAll();
        mByNumber.clear();
        mGroupsTable.clear();
        mSections.clear();
    } else if (id == BCHUNK_TRACKSTREAMER_READ_GROUPS) {
        mGroupsTable.clear();
    } else if (id == BCHUNK_TRACKSTREAMER_1) {
        mHasTable1 = false;
    } else if (id == BCHUNK_TRACKSTREAMER_2) {
        mHasTable2 = false;
    }
    return true;
}

// ---- positions ----

void TrackStreamer::InvalidatePositions()
{
    // An invalid position computes as section -1, so the next Update sees a change for each
    // position that had a section.
    mPositions[0].valid = false;
    mPositions[1].valid = false;
}

void TrackStreamer::SetPositionFromView(int index, const float position[3], const float velocity[3],
                                        const float forward[3])
{
    // The mask maps any index onto the two positions.
    Position& p = mPositions[index & 1];
    for (int i = 0; i < 3; ++i) {
        p.position[i] = position[i];
        p.velocity[i] = velocity[i];
        p.forward[i] = forward[i];
    }
    p.groundPosition[0] = position[0];
    p.groundPosition[1] = position[1];
    // Below a speed of about 0.32 on the ground the last velocity is kept, so the direction of
    // travel survives a stop. A velocity of (0.2, 0.2) gives 0.08 and is ignored.
    if (velocity[0] * velocity[0] + velocity[1] * velocity[1] >= 0.1f) {
        p.groundVelocity[0] = velocity[0];
        p.groundVelocity[1] = velocity[1];
    }
    p.groundForward[0] = forward[0];
    p.groundForward[1] = forward[1];
    p.valid = true;
}

void TrackStreamer::SetPosition(int index, const float point[3])
{
    Position& p = mPositions[index & 1];
    for (int i = 0; i < 3; ++i) {
        p.position[i] = point[i];
        p.velocity[i] = 0.0f;
        p.forward[i] = 0.0f;
    }
    p.groundPosition[0] = point[0];
    p.groundPosition[1] = point[1];
    p.groundVelocity[0] = p.groundVelocity[1] = 0.0f;
    p.groundForward[0] = p.groundForward[1] = 0.0f;
    // Without this, ComputeSectionAt could fall back to the section of the place the position was
    // moved away from.
    p.lastComputedSection = 0;
    // -1 asks UpdateCurrentSections to treat whatever section it computes next as long settled.
    p.stableCount = -1;
    p.valid = true;
    mForce = true;
}

// ---- per frame ----

void TrackStreamer::Update()
{
    // A forced choice is not lost here: mForce stays set until SwitchSections runs, which happens
    // on the first Update that has its memory.
    if (mBorrowed || mPool == nullptr)
        return;
    if (UpdateCurrentSections())
        SwitchSections();
}

void TrackStreamer::RestartStreaming()
{
    // The flag makes UpdateCurrentSections report a change even when both positions are still in
    // their committed sections.
    mForce = true;
    mPositions[0].stableCount = -1;
    mPositions[1].stableCount = -1;
    Update();
}

void TrackStreamer::RestartStreamingAndFlush()
{
    RestartStreaming();
    FlushLoading();
}

int32_t TrackStreamer::ComputeSectionAt(int index)
{
    ITrackSectionGeometry& world = mWorld != nullptr ? *mWorld : mNoWorld;
    const Position& p = mPositions[index & 1];
    const float speed = SpeedOf(p);
    std::vector<ITrackSectionGeometry::PredictionZone> zones;
    world.FindPredictionZones(p.groundPosition[0], p.groundPosition[1], zones);
    for (const ITrackSectionGeometry::PredictionZone& zone : zones) {
        const float h = zone.height;
        const float z = p.position[2];
        // The sign of the height picks the side: 20 applies the zone at z of 20 and above, -20 at
        // z of 20 and below, and 0 sets no limit.
        if ((h > 0.0f && !(z >= h)) || (h < 0.0f && !(z <= -h)))
            continue;
        // The look-ahead is 1.5 seconds but at most 100 units: speed 50 looks 75 units ahead,
        // while speed 80 would reach 120 and so gets t = 1.25. A speed of 0 never reaches the
        // division.
        const float t = 1.5f * speed > 100.0f ? 100.0f / speed : 1.5f;
        float x = p.position[0], y = p.position[1];
        // Above the limit nothing is extrapolated and the position itself is looked up.
        if (!(speed > kMaxPredictSpeed)) {
            x += p.velocity[0] * t;
            y += p.velocity[1] * t;
        }
        const int32_t predicted = world.FindVisibleSectionAt(x, y);
        // The prediction counts only if the zone lists that section; the list ends at the first 0
        // or after four entries.
        for (int i = 0; i < 4 && zone.sections[i] != 0; ++i)
            if (zone.sections[i] == predicted)
                return predicted;
    }
    const int32_t here = world.FindVisibleSectionAt(p.position[0], p.position[1]);
    if (here >= 0)
        return here;
    // A view that stands beyond every drivable boundary (a roadside shot placed past the world's
    // edge ahead of a fast car) sees no section of its own: it keeps the section it was last in,
    // so the ground round the car it watches stays loaded. Only a position with no section yet
    // (set or restarted there) has none.
    return p.lastComputedSection > 0 ? p.lastComputedSection : 0;
}

bool TrackStreamer::UpdateCurrentSections()
{
    bool changed = mForce;
    for (int i = 0; i < 2; ++i) {
        Position& p = mPositions[i];
        // Both positions are evaluated even when a change is already known, so that their counters
        // keep running.
        const int32_t result = p.valid ? ComputeSectionAt(i) : -1;
        if (result == p.lastComputedSection) {
            // The counter holds the updates in a row with the same section. After a restart it
            // jumps to 1000, otherwise a new section starts at 1.
            p.stableCount = p.stableCount == -1 ? 1000 : p.stableCount + 1;
        } else {
            p.lastComputedSection = result;
            p.stableCount = p.stableCount == -1 ? 1000 : 1;
        }
        // The comparison is with the committed section, so the change keeps being reported until
        // SwitchSections takes it over.
        if (result != p.committedSection)
            changed = true;
    }
    return changed;
}

void TrackStreamer::SwitchSections()
{
    mForce = false;
    ITrackSectionGeometry& world = mWorld != nullptr ? *mWorld : mNoWorld;
    for (Position& p : mPositions) {
        const int32_t result = p.valid ? p.lastComputedSection : -1;
        if (result == p.committedSection)
            continue;
        // A position that has become invalid is committed as -1 without a jump test, since there
        // is no new place to measure to.
        if (!p.valid) {
            p.committedSection = result;
            continue;
        }
        // The gap has to be measured before the new section is committed below, as the old one is
        // lost then.
        const float gap = world.BoundaryGap(world.FindBoundary(p.committedSection), world.FindBoundary(result));
        if (gap > kJumpDistance)
            mJump = true;
        p.committedSection = result;
    }
    // This reads the committed sections, so it must follow the loop above; the masks it sets
    // decide which sections are deactivated next.
    BuildNeededList();
    bool deactivated = false;
    for (TrackSection& s : mSections) {
        // Texture sections (U, W, X and Y) are left active here even when no position needs them.
        if (s.state == kSectionActive && s.neededMask == 0 && !IsTextureSectionLetter(SectionLetter(s.number))) {
            DeactivateSection(&s);
            deactivated = true;
        }
    }
    if (deactivated) {
        // One refresh after the loop covers all deactivated sections.
        if (mHooks.refreshAfterAssetChange != nullptr)
            mHooks.refreshAfterAssetChange();
        mSkipNextService = true;
    }
    ReleasePendingAllocations();
    for (TrackSection& s : mSections)
        s.readFailed = false; // a new choice retries failed reads
    // BuildNeededList has set the flag by now, so the first allocation stage fits the textures it
    // chose.
    mStage = mReducedTexturesUsed ? kAllocReduced : kAllocFull20;
    if (mHooks.setPriorityGate != nullptr)
        mHooks.setPriorityGate(5);
    mMoreToAllocate = false;
    mBacklog = false;
    mDropped.clear();
    mDroppedBytes = 0;
    mDroppedFull = false;
    mIdleCalls = 0;
    ComputeLoadKeys();
    EstimateLoadSeconds();
}

void TrackStreamer::ClearNeeded()
{
    // The list's pointers are followed here, so they must still refer to live sections. The pass
    // over the table then clears the mask of sections that are not in the list.
    for (TrackSection* s : mNeeded)
        s->neededMask = 0;
    for (TrackSection& s : mSections)
        s.neededMask = 0;
    mNeeded.clear();
    std::fill(mNeededBits.begin(), mNeededBits.end(), 0);
}

bool TrackStreamer::IsNeededBit(int32_t number) const
{
    if (!IsValidSectionNumber(number))
        return false;
    // Number 130 is bit 2 of word 2. The shift binds tighter than the &, so the bit is moved down
    // before it is masked.
    return (mNeededBits[size_t(number) / 64] >> (number % 64) & 1u) != 0;
}

void TrackStreamer::AppendNeeded(TrackSection* section)
{
    // Only the list grows here: the section's mask and its bit are not touched, and a section
    // already in the list is not detected.
    if (int(mNeeded.size()) >= kMaxNeeded) {
        Refuse("needed list is full (517 sections); a section is left out of this choice");
        return;
    }
    mNeeded.push_back(section);
}

void TrackStreamer::RemoveNeeded(TrackSection* section)
{
    auto it = std::find(mNeeded.begin(), mNeeded.end(), section);
    if (it != mNeeded.end())
        mNeeded.erase(it);
}

void TrackStreamer::MarkNeeded(const int16_t* numbers, int count, int position)
{
    const uint8_t bit = uint8_t(1u << (position & 1));
    bool full = false;
    for (int i = 0; i < count; ++i) {
        const int32_t n = numbers[i];
        if (!IsValidSectionNumber(n))
            continue; // -1 and out-of-range entries name no section
        // The bit is set before the table lookup, so IsNeededBit also says yes for a wanted number
        // that has no section in the table or found the list full.
        mNeededBits[size_t(n) / 64] |= uint64_t(1) << (n % 64);
        TrackSection* s = FindSection(n);
        if (s == nullptr)
            continue;
        s->lastNeededFrame = CurrentFrame();
        // An empty mask means the section is not listed yet, so one needed by both positions is
        // added once and ends with mask 3.
        if (s->neededMask == 0) {
            if (int(mNeeded.size()) >= kMaxNeeded) {
                if (!full)
                    Refuse("needed list is full (517 sections); sections are left out of this choice");
                full = true;
                // The loop goes on because sections already in the list can still receive this
                // position's bit; the flag limits the message to one per call.
                continue;
            }
            mNeeded.push_back(s);
        }
        s->neededMask |= bit;
    }
}

void TrackStreamer::BuildNeededList()
{
    ClearNeeded();
    mReducedTexturesUsed = false;
    std::vector<int16_t> base = {kSectionAlwaysTextures, kSectionAlwaysFixed};
    if (mGroups != nullptr) {
        std::vector<int16_t> groups;
        mGroups->EnabledGroupSections(groups);
        if (int(groups.size()) > kMaxSceneryGroupSections)
            groups.resize(kMaxSceneryGroupSections);
        base.insert(base.end(), groups.begin(), groups.end());
    }
    // The sections that every choice needs go in first, so a full list cuts into the visible lists
    // and not into these. They are marked for both positions.
    MarkNeeded(base.data(), int(base.size()), 0);
    MarkNeeded(base.data(), int(base.size()), 1);
    ITrackSectionGeometry& world = mWorld != nullptr ? *mWorld : mNoWorld;
    for (int i = 0; i < 2; ++i) {
        const Position& p = mPositions[i];
        // 0 and -1 both stand for no section, so there is no visible list to fetch.
        if (p.committedSection <= 0)
            continue;
        std::vector<int16_t> list;
        if (!world.GetVisibleList(p.committedSection, list))
            continue;
        const bool fast = SpeedOf(p) > kReducedTextureSpeed && p.committedSection != 5001;
        // Taken by reference, because a replaced number has to reach MarkNeeded below.
        for (int16_t& n : list) {
            if (!IsValidSectionNumber(n) || SectionLetter(n) != 'Y')
                continue;
            if (!(mForceReducedTextures || fast))
                continue;
            const TrackSection* y = FindSection(n);
            // A Y section that is already allocated, loading or loaded is kept; only an unloaded
            // or unknown one is swapped for the X section with the same number, such as 24012 for
            // 23012.
            if (y == nullptr || y->state == kSectionUnloaded) {
                n = int16_t(n - 1000);
                mReducedTexturesUsed = true;
            }
        }
        MarkNeeded(list.data(), int(list.size()), i);
    }
}

int32_t TrackStreamer::SectionPriority(const TrackSection& section, int position, bool forced)
{
    // The result runs from 0 to 2, and 0 is the most urgent. Sections without a boundary, and all
    // sections when the position is almost still, get 0.
    if (section.boundary == nullptr)
        return 0;
    const Position& p = mPositions[position & 1];
    float speed = SpeedOf(p);
    // A forced rating assumes a speed of 100 and takes the direction from where the view faces
    // instead of how it moves.
    if (forced)
        speed = 100.0f;
    else if (speed < 1.0f)
        return 0;
    // The rating starts from where the ground velocity leads in one unit of time, not from the
    // present position.
    const float px = p.groundPosition[0] + p.groundVelocity[0];
    const float py = p.groundPosition[1] + p.groundVelocity[1];
    ITrackSectionGeometry& world = mWorld != nullptr ? *mWorld : mNoWorld;
    const float d = std::min(world.DistanceToBoundary(section.boundary, px, py), 999.0f);
    float ax = forced ? p.groundForward[0] : p.groundVelocity[0];
    float ay = forced ? p.groundForward[1] : p.groundVelocity[1];
    TrackNormalize2(ax, ay);
    float bx = section.centreX - px, by = section.centreY - py;
    TrackNormalize2(bx, by);
    // The quarter turn minus the arcsine is the angle between travel and section in degrees: 0
    // straight ahead, 90 to the side, 180 behind.
    const float theta = float(16384 - TrackASin16(ax * bx + ay * by)) * 90.0f / 16384.0f;
    const float L = std::clamp(theta, 20.0f, 90.0f);
    const float s = std::min(speed / 60.0f, 1.0f);
    // Speed shortens the distance to what lies ahead. At speed 60 or more a section within 20
    // degrees gets 0.33 and one at 90 or beyond gets 1, so at distance 300 the first is rated 1
    // (1.32 cut down) and the second 4, capped to 2.
    const float factor = 1.0f - 0.67f * s * (90.0f - L) / 70.0f;
    const int cls = int(factor * d / 75.0f);
    if (cls <= 0)
        return 0;
    return cls > 2 ? 2 : cls;
}

void TrackStreamer::ComputeLoadKeys()
{
    for (TrackSection* s : mNeeded) {
        int32_t best = 99;
        for (int i = 0; i < 2; ++i)
            if ((s->neededMask >> i & 1u) != 0)
                best = std::min(best, SectionPriority(*s, i, false));
        // The more urgent of the two positions counts, and the load order ranks sections of equal
        // priority: priority 1 with order 42 gives 100042. This holds while load orders stay below
        // 100000.
        s->loadKey = best * 100000 + s->loadOrder;
    }
}

void TrackStreamer::EstimateLoadSeconds()
{
    double seconds = 0.0;
    for (const TrackSection* s : mNeeded) {
        if (s->neededMask == 0 || s->state == kSectionLoaded || s->state == kSectionActive)
            continue;
        // The base rate is 10000 KB a second, with whole KB only. A section of 5120000 bytes
        // counts 0.5 seconds, or 0.2 in speed class 1 and 0.1 in class 2.
        double t = double(s->size / 1024) / 10000.0;
        if (s->speedClass == 1)
            t /= 2.5;
        else if (s->speedClass == 2)
            t /= 5.0;
        seconds += t;
    }
    mEstimatedSeconds = float(seconds);
}

bool TrackStreamer::IsStallImminent()
{
    float smallest = 999.0f;
    const int lod = (mWorld != nullptr ? *mWorld : mNoWorld).LodOffset();
    ITrackSectionGeometry& world = mWorld != nullptr ? *mWorld : mNoWorld;
    for (int i = 0; i < 2; ++i) {
        Position& p = mPositions[i];
        // While a stall lasts the stored place and velocity stay frozen, so the test keeps judging
        // from where the stall began.
        if (!mStall) {
            p.stallPosition[0] = p.groundPosition[0];
            p.stallPosition[1] = p.groundPosition[1];
            p.stallVelocity[0] = p.groundVelocity[0];
            p.stallVelocity[1] = p.groundVelocity[1];
        }
        // With loading done the distance stays at 999 and any stall ends.
        if (IsLoadingDone())
            break;
        if (mHooks.gameFlowState != nullptr && mHooks.gameFlowState() == 6) {
            const float gs = TrackLength2(p.stallVelocity[0], p.stallVelocity[1]);
            if (mJump || !p.valid || gs == 0.0f || gs > kMaxPredictSpeed)
                break;
        }
        for (const TrackSection* s : mNeeded) {
            const int sub = SectionSubNumber(s->number);
            // Only drivable sections that are not active yet can cause a stall, with sub-numbers
            // from 1 to 19 when the LOD offset is 10.
            if (s->boundary == nullptr || !IsDrivableSectionLetter(SectionLetter(s->number)) || sub < 1 ||
                sub > 2 * lod - 1 || s->state == kSectionActive)
                continue;
            const float d0 = world.DistanceToBoundary(s->boundary, p.stallPosition[0], p.stallPosition[1]);
            const float d1 = world.DistanceToBoundary(s->boundary, p.stallPosition[0] + p.stallVelocity[0] * 0.01f,
                                                      p.stallPosition[1] + p.stallVelocity[1] * 0.01f);
            // The change of distance over 0.01 seconds gives the closing speed, which is carried
            // 0.2 seconds ahead. From 10 to 9.7 is a speed of 30, so 4 is predicted, and that is
            // under the limit of 5.
            const float predicted = d0 - ((d0 - d1) / 0.01f) * 0.2f;
            smallest = std::min(smallest, predicted);
        }
    }
    mStall = smallest < 5.0f;
    return mStall;
}

// ---- queries ----

TrackSection* TrackStreamer::FindSection(int32_t number)
{
    // The pointer leads into mSections and is valid until the section table is replaced or
    // unloaded.
    auto it = mByNumber.find(number);
    return it != mByNumber.end() ? it->second : nullptr;
}

int32_t TrackStreamer::GetStreamedSectionNumber(int32_t n)
{
    if (!IsValidSectionNumber(n))
        return n;
    const int lod = (mWorld != nullptr ? *mWorld : mNoWorld).LodOffset();
    const int sub = SectionSubNumber(n);
    // With a LOD offset of 10, number 3005 becomes 3015 when only 3015 is in the table. If neither
    // exists the number comes back unchanged.
    if (SectionLetter(n) < 'U' && sub >= 1 && sub <= lod - 1 && FindSection(n) == nullptr &&
        FindSection(n + lod) != nullptr)
        return n + lod;
    return n;
}

void TrackStreamer::AddSectionCallback(TrackSectionCallback callback)
{
    // A null callback or a full list is ignored without a message, and adding the same callback
    // twice makes it run twice.
    if (callback == nullptr || mCallbackCount >= kMaxCallbacks)
        return;
    mCallbacks[mCallbackCount++] = callback;
}

void TrackStreamer::RemoveSectionCallback(TrackSectionCallback callback)
{
    for (int i = 0; i < mCallbackCount; ++i) {
        if (mCallbacks[i] == callback) {
            // The last callback fills the gap, so removal changes the order; only the first entry
            // equal to the argument is removed.
            mCallbacks[i] = mCallbacks[mCallbackCount - 1];
            mCallbacks[--mCallbackCount] = nullptr;
            return;
        }
    }
}

void TrackStreamer::CallSectionCallbacks(int32_t number, int32_t loaded)
{
    // Callbacks run in slot order, which a removal can change, so none may rely on running before
    // another.
    for (int i = 0; i < mCallbackCount; ++i)
        mCallbacks[i](number, loaded);
}
