#pragma once
// Animation layers and the layer manager every animated entity owns. The manager binds controller
// definitions to names, starts animations on layers with cross-fades, advances and deletes
// controllers and gathers their tracks; a layer is a stack of controllers, newest first.
#include "game/camera/anim/AnimController.h"
#include "game/camera/anim/UIntHashMap.h"

#include <cstdint>

class cRig;

class cAnimLayer {
public:
    explicit cAnimLayer(int32_t id = 0) : layerId(id) {}
    virtual ~cAnimLayer() { Clear(); }
    cAnimLayer(const cAnimLayer&) = delete;
    cAnimLayer& operator=(const cAnimLayer&) = delete;

    void PushFront(cAnimControllerBase* c);
    void Unlink(cAnimControllerBase* c);
    // Deletes every controller.
    void Clear();
    void PushCrossFade(cAnimControllerBase* c, float t);
    void PushCarryOver(cAnimControllerBase* c, float t);
    uint32_t GetCurrentAnim() const { return head != nullptr ? head->animHash : 0; }
    float GetCurrentDuration() const { return head != nullptr ? head->slots[0].duration : 0.0f; }

    int32_t layerId;
    cAnimControllerBase* head = nullptr;
    int count = 0;

private:
    // The fade-out a controller being replaced gets.
    static void FadeOut(cAnimControllerBase* c, float t);
};

class cAnimLayerMan {
public:
    cAnimLayerMan(const int32_t* ids, int n);
    virtual ~cAnimLayerMan();
    cAnimLayerMan(const cAnimLayerMan&) = delete;
    cAnimLayerMan& operator=(const cAnimLayerMan&) = delete;

    // Takes ownership; a definition for a name already bound is freed at once.
    void AddControllerDef(uint32_t nameHash, cAnimControllerDef* def);
    const cAnimControllerDef* FindControllerDef(uint32_t nameHash) const;
    uint32_t BlendTo(int layer, uint32_t animHash);
    uint32_t SwitchTo(int layer, uint32_t animHash);
    // The animation hash played, or 0 when nothing could be played.
    uint32_t Play(int layer, uint32_t bankHash, uint32_t animHash, bool crossFade, float blendIn, int32_t layerId,
                  float start);
    float GetBlendInTime(int layer, uint32_t bankHash, uint32_t animHash) const;
    void Update(float dt);
    int CollectTracks(cAnimTrack* buffer, int capacity) const;
    // {bank hash, clip index} the animation would start with; false when it cannot play.
    bool ResolveClip(uint32_t animHash, uint32_t* bankHash, int* clipIndex, AnimClipEntry* entry) const;
    cAnimTrack MakeTrack(uint32_t animHash, float time) const;
    void SampleBoneTranslation(bVector4* out, uint32_t animHash, float time, int partIndex, const cRig& rig) const;
    void SampleBoneRotation(bVector4* out, uint32_t animHash, float time, int partIndex, const cRig& rig) const;

    int LayerCount() const { return mLayerCount; }
    cAnimLayer& Layer(int i) { return mLayers[i]; }
    const cAnimLayer& Layer(int i) const { return mLayers[i]; }

    AnimClipSelection selection = nullptr;
    uint8_t mirror = 0;
    float speed = 1.0f;
    int32_t maskA = -1;
    float timeScale = 1.0f;

private:
    UIntHashMap mDefs; // name hash -> owned cAnimControllerDef*
    int mLayerCount;
    cAnimLayer* mLayers;
};
