#pragma once
// A lent car's animation as the scene's clip bank holds it: car number n plays the animations
// "Car<n>" (the body: the "CarBody" part's channel) and "CarMeta<n>" (the driver controls: the
// "CarMeta" and "CarMetaB" parts' channels) and "CarAudio<n>" (the engine sound: the "CarAudio"
// and "CarAudioB" parts' channels), each through its first clip entry; each of these parts
// is one bone, so its channel holds one value a frame. The bank is the one registered under the
// animation hash of the scene's name; it is looked up again at every sample, so a bank unloaded
// with its bundle leaves the animation answering nothing rather than reading freed data.
//
// Where the scene's bundle carries the car's skeleton (one-bone parts "CarBody", "CarMeta",
// "CarMetaB", "CarAudio" and "CarAudioB"), the animation makes an instance of the animation
// system from those parts and reads every channel through that instance's rig; without them it
// reads the clip's channels directly, by the same part names.
#include "game/camera/cutscene/CNISCarController.h"

#include <cstdint>

struct AnimClip;
struct AnimChannel;
class cAnimEntity;

class NISBankCarAnimation final : public NISCarAnimation {
public:
    NISBankCarAnimation(uint32_t bankHash, int carNumber);
    ~NISBankCarAnimation() override;
    NISBankCarAnimation(const NISBankCarAnimation&) = delete;
    NISBankCarAnimation& operator=(const NISBankCarAnimation&) = delete;

    uint32_t BankHash() const { return mBankHash; }
    int CarNumber() const { return mCarNumber; }
    // Whether the bank holds this car's body channel now.
    bool HasBody() const;
    // The animation system's instance playing this car; null while the car's skeleton is not
    // loaded (or after the system destroyed it).
    cAnimEntity* Instance() const;
    uint32_t InstanceKey() const { return mInstanceKey; }
    // Hands the instance back to the animation system (a later sample makes a new one).
    void ReleaseInstance();

    float Duration() const override;
    bool Sample(float time, bVector3* position, bVector4* rotation) const override;
    bool SampleMeta(float time, bVector3* meta, bVector3* metaB) const override;
    bool SampleAudio(float time, bVector3* audio, bVector3* audioB) const override;

private:
    // The first clip of the animation; null when the bank, the animation or the clip is missing.
    const AnimClip* Clip(uint32_t animHash) const;
    // A part's position and rotation in the animation at `time` (false when the clip has no
    // position channel for the part): through the instance's rig when there is one, else read
    // from the clip; a missing rotation channel reads as no turn.
    bool SamplePart(uint32_t animHash, const char* partName, float time, bVector3* position,
                    bVector4* rotation) const;
    // Two parts' positions; a missing one reads as zeros, both missing as false.
    bool SamplePair(uint32_t animHash, const char* first, const char* second, float time, bVector3* a,
                    bVector3* b) const;

    uint32_t mBankHash;
    int mCarNumber;
    uint32_t mBodyAnim;
    uint32_t mMetaAnim;
    uint32_t mAudioAnim;
    // The instance's key once made (the instance is made on first use, when the skeleton is in).
    mutable uint32_t mInstanceKey = 0;
};
