#include "game/speech/SFXObj_Speech.h"

#include "game/audio/objects/DMixIO.h"
#include "game/audio/objects/SndTypeInfo.h"
#include "game/engine/Seam.h"
#include "game/speech/ISpeech.h"

namespace Speech {

AudioMemBase* SFXObj_Speech::Create(int createFlag, const SndTypeInfo* record)
{
    return new (record->name, createFlag != 0) SFXObj_Speech(record);
}

SFXObj_Speech::~SFXObj_Speech()
{
    if (mRegistered)
        Seam<ISpeech>::Get().SetSpeechObject(nullptr);
    mRegistered = false;
}

const SndTypeInfo& SFXObj_Speech::GetStaticTypeInfo() const { return mRecord ? *mRecord : SndBase::kTypeInfo; }

void SFXObj_Speech::InitSFX()
{
    SndBase::InitSFX();
    Seam<ISpeech>::Get().SetSpeechObject(&mMirror);
    mRegistered = true;
}

void SFXObj_Speech::ProcessUpdate()
{
    if (!mixIO)
        return;
    for (int i = 0; i < SpeechMixIO::kOutputs; ++i)
        mMirror.outputs[i] = int32_t(mixIO->GetOutput(i));
    for (int i : {0, 2, 3, 4, 5, 6, 7})
        mixIO->SetInput(i, mMirror.inputs[i]);
}

} // namespace Speech
