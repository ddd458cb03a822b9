#pragma once
// The static collision of the world, one collision pack per track section (chunk 0x3B801). The
// registry keeps the loaded packs in a table indexed by section; loading a pack reads each
// collision instance's physics packfile in place and hands the instance to the physics layer as a
// fixed body; unloading takes those bodies out again.
//
// The pack's bytes stay as written: instances are read through accessors, and what the running
// game attaches to an instance (its packfile contents and fixed body) lives in the pack's native
// side tables by instance index. A chunk met again at another address only rebinds.
#include "game/core/group/UGroup.h"
#include "game/core/math/bMatrix.h"
#include "game/core/math/bVector.h"

#include <cstdint>
#include <set>
#include <vector>

class bChunk;
class WTrigger;
class hkSKDWorldFixedBody;
struct CARP_RudarCollisionShape;
struct hkSKDPackfileHeader;

constexpr uint32_t kWorldCollisionPackId = 0x0003B801;

// One 68-byte collision instance, read in place.
class WCollisionInstance {
public:
    static constexpr uint32_t kSize = 68;
    explicit WCollisionInstance(const uint8_t* bytes) : fBytes(bytes) {}

    bVector3 XAxis() const { return Vec(0); }
    bVector3 ZAxis() const { return Vec(36); }
    bVector3 Translation() const { return Vec(52); }
    uint8_t Flags() const { return fBytes[18]; }
    bool HasYAxis() const { return (Flags() & 3) != 0; }
    // z x x when the flags say so, else (0, 1, 0).
    bVector3 YAxis() const;
    uint16_t Group() const { return U16(24); }
    uint16_t Packfile() const { return U16(26); }
    // The packfile item's tag: "hk" + number, or "hk  " for 0xFFFF.
    uint32_t PackfileTag() const { return Packfile() == 0xFFFF ? 0x686B2020u : 0x686B0000u + Packfile(); }
    // (-t.x axis, -t.y axis, -t.z axis); the y term is -t.y without a y axis.
    bVector3 BodyPosition() const;
    // Rows x, y, z axis (w 0) and (t, 1) or (0, 0, 0, 1).
    bMatrix4 BodyMatrix(bool withTranslation) const;
    const uint8_t* Bytes() const { return fBytes; }

private:
    uint16_t U16(int at) const { return uint16_t(fBytes[at] | (fBytes[at + 1] << 8)); }
    bVector3 Vec(int at) const;
    const uint8_t* fBytes;
};

class WCollisionPack {
public:
    uint32_t section = 0;
    // Counts pack loads over the process (from 1), so a section loaded again is a different pack.
    uint64_t serial = 0;
    uint32_t instanceCount = 0;
    const uint8_t* instances = nullptr;
    uint32_t siCount = 0;
    const uint8_t* si = nullptr;
    uint8_t* payload = nullptr;

    // Side tables by instance index: the resolved packfile contents ("run-time slot") and the
    // fixed body the physics layer made (null for none).
    std::vector<const CARP_RudarCollisionShape*> contents;
    std::vector<hkSKDWorldFixedBody*> bodies;
    // The packfiles this pack read or rebound.
    std::vector<hkSKDPackfileHeader*> packfiles;

    WCollisionInstance Instance(uint32_t i) const { return WCollisionInstance(instances + size_t(i) * WCollisionInstance::kSize); }
};

class WCollisionAssets {
public:
    static constexpr uint32_t kMaxSections = 26000;

    // Made by the road network's chunk loader when the road pack loads; also makes the grid maker
    // when called without a pack.
    static WCollisionAssets* Create(const void* pack = nullptr);
    static WCollisionAssets* Get();

    // The pack chunk handlers (0x3B801): true for that id (a bad pack is refused with a message),
    // false for any other.
    static bool LoadPack(bChunk* chunk);
    static bool UnloadPack(bChunk* chunk);

    const WCollisionPack* Pack(uint32_t section) const { return section < kMaxSections ? fPacks[section] : nullptr; }
    uint32_t PackCount() const;
    // Whether the pack of that load number still holds the section (false without a registry).
    static bool IsPackLoaded(uint32_t section, uint64_t serial);

    // The registered world triggers (ordered by address); the trigger records stay their owners'.
    std::set<WTrigger*>& Triggers() { return fTriggers; }
    // Adds the trigger once; when the world grid is built, creates or moves its proxy.
    void RegisterTrigger(WTrigger* trigger);
    // Destroys its proxy; a trigger the registry owns (flag bit 16 clear) is also released and
    // freed. Removes it from the set.
    void UnregisterTrigger(WTrigger* trigger);
    // The grid-built listener: every registered trigger's proxy at its position.
    void RefreshProxies();

    ~WCollisionAssets();

private:
    WCollisionAssets();
    bool Load(bChunk* chunk);
    bool Unload(bChunk* chunk);
    static void Bind(WCollisionPack& pack, const UGroup::Block& tree, uint32_t arti);
    static void ReleasePack(WCollisionPack* pack);
    friend struct WorldCollision;

    std::vector<WCollisionPack*> fPacks;
    std::set<WTrigger*> fTriggers;
};

struct WorldCollision {
    // Region unload: releases every loaded pack and the registry, the trigger set and the grid maker.
    static void Shutdown();
};
