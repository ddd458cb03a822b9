#pragma once
// SFXObj_Speech: the main sound state's speech object (sound id 0x40000010). Once set up it is the
// game-speech module's output: each frame it hands the module its mixer outputs and takes the
// module's inputs (0 line playing, 2 radio effect, 3 radio-effect level, 4, 5 the bust meter's
// level, 6 voice level, 7 the music duck of a mission's intro line) back to its mixer IO;
// destroyed, it withdraws as output.
#include "game/audio/objects/SndBase.h"
#include "game/speech/GameSpeech.h"

struct SndTypeInfo;

namespace Speech {

class SFXObj_Speech final : public CARSFX {
public:
    explicit SFXObj_Speech(const SndTypeInfo* record) : mRecord(record) {}
    ~SFXObj_Speech() override;
    const SndTypeInfo& GetStaticTypeInfo() const override;
    // The voice-actor position controller (type index 2).
    int GetControllerType(int i) override { return i == 0 ? 2 : -1; }
    void AttachController(SndBase* controller) override { mPosition = controller; }
    void InitSFX() override;
    void ProcessUpdate() override;

    const SpeechMixIO& Mirror() const { return mMirror; }
    bool IsOutput() const { return mRegistered; }

    // The sound-object creator of the class.
    static AudioMemBase* Create(int createFlag, const SndTypeInfo* record);

private:
    const SndTypeInfo* mRecord;
    SndBase* mPosition = nullptr;
    SpeechMixIO mMirror;
    bool mRegistered = false;
};

} // namespace Speech
