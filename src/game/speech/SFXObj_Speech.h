#pragma once
// SFXObj_Speech: the main sound state's speech object (sound id 0x40000010). Once set up it is the
// game-speech module's output: each frame it hands the module its mixer outputs and takes the
// module's inputs (0 line playing, 2 radio effect, 3 radio-effect level, 4, 5 the bust meter's
// level, 6 voice level, 7 the music duck of a mission's intro line) back to its mixer IO;
// destroyed, it withdraws as output.
//
// It also listens to the speech statuses: while a line whose speech-data collection is a variant
// of the radio-line family (the first entry of its variant list in the speech class's index is
// 0x1D74E1BF) plays, its mixer input 4 is up (32767 from "PlayStart", 0 again on the gameplay
// port's finished status or on "NoSentence").
//
// Its position controller follows `Position`: while the radio effect is on (mixer input 2 not 0)
// the speech comes from the last police car (car kind 2) of the AI car states within 32767 units
// of listener 0's car, or from listener 0's car when there is none; the followed car is refreshed
// each frame while it stays the last such car.
#include "game/audio/objects/SndBase.h"
#include "game/core/math/bVector.h"
#include "game/speech/GameSpeech.h"

#include <cstdint>

struct SndTypeInfo;
namespace Pellian {
struct Message;
}

namespace Speech {

class SFXObj_Speech final : public CARSFX {
public:
    static constexpr uint32_t kRadioLineFamily = 0x1D74E1BFu;
    static constexpr uint32_t kSpeechClass = 0xC593DD47u;
    // The first entry of a speech-data collection key's variant list in the attribute database's
    // index of the speech class; 0 when the key has no list. The default has no index (0).
    using VariantLookup = uint32_t (*)(uint32_t collectionKey);
    static void SetVariantLookup(VariantLookup lookup);

    explicit SFXObj_Speech(const SndTypeInfo* record);
    ~SFXObj_Speech() override;
    const SndTypeInfo& GetStaticTypeInfo() const override;
    // The voice-actor position controller (type index 2).
    int GetControllerType(int i) override { return i == 0 ? 2 : -1; }
    void AttachController(SndBase* controller) override { mPosition = controller; }
    // Queues the police-radio chirp bank (splice bank 7, "sound\Splicer\Splicer_Radio_Chirps.bnk")
    // with no requester, so that a missing bank never holds the object back, then sets up.
    void RequestAssets() override;
    void InitSFX() override;
    void ProcessUpdate() override;
    static constexpr const char* kChirpBankName = "Splicer_Radio_Chirps.bnk";
    static constexpr int32_t kChirpBankIndex = 7;
    static constexpr int32_t kSplicerFolder = 14;
    static constexpr int32_t kSpliceBankAssetType = 7;

    const SpeechMixIO& Mirror() const { return mMirror; }
    bool IsOutput() const { return mRegistered; }
    static constexpr int32_t kPoliceCarKind = 2;
    static constexpr float kFollowRange = 32767.0f;
    const bVector3& GetPosition() const { return Position; }
    bool IsFollowing() const { return Following; }
    // The owner handle of the followed car (0: none).
    uint32_t FollowedCar() const { return mFollowedOwner; }

    // The sound-object creator of the class.
    static AudioMemBase* Create(int createFlag, const SndTypeInfo* record);

private:
    void OnPlayStart(const Pellian::Message& message);
    void OnLineOver(const Pellian::Message& message);
    // Whether the status message's line is of the radio-line family.
    static bool IsRadioLine(const Pellian::Message& message);
    void FollowCar();

    bVector3 Position{};
    bool Following = false;
    bool mFollowedAny = false;
    uint32_t mFollowedOwner = 0;

    const SndTypeInfo* mRecord;
    uint32_t mHandlers[3] = {};
    SndBase* mPosition = nullptr;
    SpeechMixIO mMirror;
    bool mRegistered = false;
};

} // namespace Speech
