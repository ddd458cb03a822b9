#include "game/speech/SFXObj_Speech.h"

#include "game/audio/objects/DMixIO.h"
#include "game/audio/objects/SndTypeInfo.h"
#include "game/core/UCrc32.h"
#include "game/engine/Seam.h"
#include "game/engine/events/PellianHandler.h"
#include "game/engine/events/PortMessageTypes.h"
#include "game/speech/ISpeech.h"
#include "game/speech/SpeechData.h"
#include "game/speech/SpeechQueues.h"

namespace Speech {

namespace {
uint32_t NoVariants(uint32_t) { return 0; }
SFXObj_Speech::VariantLookup gVariantLookup = NoVariants;
constexpr uint32_t kGameplayPort = 0x20D60DBFu;
constexpr int kRadioLineInput = 4;
} // namespace

void SFXObj_Speech::SetVariantLookup(VariantLookup lookup) { gVariantLookup = lookup ? lookup : NoVariants; }

SFXObj_Speech::SFXObj_Speech(const SndTypeInfo* record) : mRecord(record)
{
    using Pellian::Handler;
    mHandlers[0] = Handler::Register(Handler::ForMember(this, &SFXObj_Speech::OnPlayStart, MNotifySpeechStatus::kType, 0, true),
                                     UCrc32::HashString("PlayStart"));
    mHandlers[1] = Handler::Register(Handler::ForMember(this, &SFXObj_Speech::OnLineOver, MNotifySpeechStatus::kType, 0, true),
                                     kGameplayPort);
    mHandlers[2] = Handler::Register(Handler::ForMember(this, &SFXObj_Speech::OnLineOver, MNotifySpeechStatus::kType, 0, true),
                                     UCrc32::HashString("NoSentence"));
}

bool SFXObj_Speech::IsRadioLine(const Pellian::Message& message)
{
    if (message.size < sizeof(MNotifySpeechStatus))
        return false;
    const auto* event = static_cast<const ScheduledSpeechEvent*>(static_cast<const MNotifySpeechStatus&>(message).fEvent);
    if (!event || !event->data)
        return false;
    return gVariantLookup(event->data->key) == kRadioLineFamily;
}

void SFXObj_Speech::OnPlayStart(const Pellian::Message& message)
{
    if (IsRadioLine(message))
        mMirror.inputs[kRadioLineInput] = 32767;
}

void SFXObj_Speech::OnLineOver(const Pellian::Message& message)
{
    if (IsRadioLine(message))
        mMirror.inputs[kRadioLineInput] = 0;
}

AudioMemBase* SFXObj_Speech::Create(int createFlag, const SndTypeInfo* record)
{
    return new (record->name, createFlag != 0) SFXObj_Speech(record);
}

SFXObj_Speech::~SFXObj_Speech()
{
    for (uint32_t& h : mHandlers)
        Pellian::Handler::Unregister(&h);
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
