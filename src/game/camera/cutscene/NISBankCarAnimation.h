#pragma once
// A lent car's animation as the scene's clip bank holds it: car number n plays the animations
// "Car<n>" (the body: the "CarBody" part's channel) and "CarMeta<n>" (the driver controls: the
// "CarMeta" and "CarMetaB" parts' channels) and "CarAudio<n>" (the engine sound: the "CarAudio"
// and "CarAudioB" parts' channels), each through its first clip entry; each of these parts
// is one bone, so its channel holds one value a frame. The bank is the one registered under the
// animation hash of the scene's name; it is looked up again at every sample, so a bank unloaded
// with its bundle leaves the animation answering nothing rather than reading freed data.
#include "game/camera/cutscene/CNISCarController.h"

#include <cstdint>

struct AnimClip;

class NISBankCarAnimation final : public NISCarAnimation {
public:
    NISBankCarAnimation(uint32_t bankHash, int carNumber);

    uint32_t BankHash() const { return mBankHash; }
    int CarNumber() const { return mCarNumber; }
    // Whether the bank holds this car's body channel now.
    bool HasBody() const;

    float Duration() const override;
    bool Sample(float time, bVector3* position, bVector4* rotation) const override;
    bool SampleMeta(float time, bVector3* meta, bVector3* metaB) const override;
    bool SampleAudio(float time, bVector3* audio, bVector3* audioB) const override;

private:
    // The first clip of the animation; null when the bank, the animation or the clip is missing.
    const AnimClip* Clip(uint32_t animHash) const;

    uint32_t mBankHash;
    int mCarNumber;
    uint32_t mBodyAnim;
    uint32_t mMetaAnim;
    uint32_t mAudioAnim;
};
