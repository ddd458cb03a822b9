#pragma once
// Models of the props the track data places. While intact, the world render draws the prop as part
// of the static scenery and the model only keeps its smack trigger armed; once smacked the model
// hides the placement and draws the prop through its own render connection; once the smacked prop
// has been out of view long enough it is retired, and the placement stays hidden until a Reset.
// Animated props follow their animator while intact.
#include "game/world/PropModel.h"
#include "game/world/PropPlacement.h"

namespace Props {

class Scenery : public BaseModel, public ISceneryModel {
public:
    static constexpr int kMaxScenery = 2048;

    Scenery(Placement* placement, const scgBounds* collision, Attrib::Collection* collection, uint32_t renderKey,
            const PropPartsRecord* parts);
    ~Scenery() override;

    // ---- ISceneryModel ----
    bool GetWorldMatrix(bMatrix4* out) const override;
    void Reset() override;
    uint32_t GetAnimationKey() const override { return fPlacement != nullptr ? fPlacement->animationKey : 0xFFFFFFFFu; }
    void Wake() override;
    int32_t GetSmackCount() const override { return fSmackCount; }
    int32_t GetSmackValue() const override { return fPlacement != nullptr ? fPlacement->smackValue : 0; }
    bool HasSmackValue() const override { return GetSmackValue() != 0; }

    // ---- the base's operations as a placed prop has them ----
    uint32_t GetGroupMask() const override { return fPlacement != nullptr ? fPlacement->groupMask : 0; }
    bool IsDormant() const override;
    void Deactivate() override;
    void GetTransform(bMatrix4* out) const override;
    // Retires the prop: render connection, attached object and effects gone, trigger disarmed,
    // placement hidden; the model stays.
    void Release() override;

    Placement* GetPlacement() const { return fPlacement; }
    void SetPlacement(Placement* p) { fPlacement = p; }
    static int Count();

protected:
    void OnSimableAttached() override;
    void OnServiceOpened() override;

    Placement* fPlacement;
    int32_t fSmackCount = 0;
};

class Animation final : public Scenery {
public:
    Animation(Placement* placement, const scgBounds* collision, Attrib::Collection* collection, uint32_t renderKey,
              const PropPartsRecord* parts);
    ~Animation() override;

    void GetLinearVelocity(bVector3* out) const override;
    void GetAngularVelocity(bVector3* out) const override;
    // Follows the animator while intact: the placement takes its matrix, the trigger moves along.
    void Follow();

private:
    bool FollowsAnimator() const;
    bool ReadAnimator();
    bVector3 fAngular{0, 0, 0};
    bVector3 fLinear{0, 0, 0};
};

// The placement's model (Animation when it has an animation handle), or null when 2048 exist, or
// the collision model, its dimensions, the attribute collection or the scenery instance is missing.
Scenery* CreateSceneryModel(Placement* placement, Attrib::Collection* collection);
// The animation update: every animated prop follows its animator.
void UpdateAnimatedProps();

} // namespace Props
