/*
 * Ties the speech module to the mixer through mMirror, a private copy of the mixer IO. InitSFX
 * hands the mirror's address to the module and the destructor takes it back, while ProcessUpdate
 * copies mixer outputs into it and its inputs out to the mixer. The speech status handlers, live
 * from construction, write input 4 of the same mirror. FollowCar reads input 2 from it to decide
 * where Position, the point given to the position controller, should be.
 */
#include "game/speech/SFXObj_Speech.h"

#include "game/audio/CarSoundConn.h"
#include "game/audio/CarSoundState.h"
#include "game/audio/QvXSound.h"
#include "game/audio/SFXCTL_3DObjPos.h"
#include "game/audio/SoundListener.h"
#include "game/audio/objects/CSTATEMGR_Base.h"
#include "game/audio/objects/DMixIO.h"
#include "game/audio/objects/SndAssetQueue.h"
#include "game/audio/objects/SndTypeInfo.h"
#include "game/core/UCrc32.h"
#include "game/core/string/bStringHash.h"
#include "game/engine/Seam.h"
#include "game/engine/events/PellianHandler.h"
#include "game/engine/events/PortMessageTypes.h"
#include "game/speech/public/ISpeech.h"
#include "game/speech/SpeechData.h"
#include "game/speech/SpeechQueues.h"

namespace Speech {

namespace {
// Returns 0, which is not the radio-line family, so no line counts as a radio line until a real
// lookup is set.
uint32_t NoVariants(uint32_t) { return 0; }
SFXObj_Speech::VariantLookup gVariantLookup = NoVariants;
constexpr uint32_t kGameplayPort = 0x20D60DBFu;
constexpr int kRadioLineInput = 4;
constexpr int kRadioEffectInput = 2;

// The last car state of the AI car manager (list order) that is a police car within range of
// listener 0's car.
const QvX_CarState* LastPoliceCar()
{
    const CSTATEMGR_Base* manager = gSoundGlobals.stateManagers[SM_AI_CAR];
    if (!manager)
        return nullptr;
    const bVector3& listener = Sound::Listener(0).CarPosition;
    const QvX_CarState* last = nullptr;
    // The guard ends the walk after 1024 states, so a list linked into a loop cannot hang the
    // frame.
    int guard = 0;
    for (const CSTATE_Base* s = manager->states; s && guard < 1024; s = s->next, ++guard) {
        const auto* state = dynamic_cast<const QvXCar*>(s);
        const QvX_CarState* car = state ? state->Car : nullptr;
        if (!car || car->SoundKind != SFXObj_Speech::kPoliceCarKind)
            continue;
        const bVector3& p = car->Position();
        const float dx = p.x - listener.x, dy = p.y - listener.y, dz = p.z - listener.z;
        // Compares squares to avoid a root. There is no early exit, so list order decides, not
        // distance: with A and B in range and C beyond it, B is returned even if A is nearer.
        if (dx * dx + dy * dy + dz * dz < SFXObj_Speech::kFollowRange * SFXObj_Speech::kFollowRange)
            last = car;
    }
    return last;
}
} // namespace

// Null restores the default, so IsRadioLine can call the pointer unchecked.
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
    // The size is checked before the downcast, since reading fEvent from a shorter message would
    // run past its end.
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
    // The end of a line from another family leaves the input as it stands.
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
    // An object that never reached InitSFX must not clear an output set by another. The module
    // holds a pointer to mMirror, so it is withdrawn before the member is destroyed.
    if (mRegistered)
        Seam<ISpeech>::Get().SetSpeechObject(nullptr);
    mRegistered = false;
}

const SndTypeInfo& SFXObj_Speech::GetStaticTypeInfo() const { return mRecord ? *mRecord : SndBase::kTypeInfo; }

void SFXObj_Speech::RequestAssets()
{
    SndAssetRequest chirps;
    chirps.bankIndex = kChirpBankIndex;
    chirps.type = kSpliceBankAssetType;
    chirps.name = kChirpBankName;
    chirps.nameKey = bStringHash(kChirpBankName);
    chirps.folder = kSplicerFolder;
    chirps.fromTop = 1;
    chirps.requester = nullptr;
    GetSndAssetQueue().QueueAsset(chirps, -1);
    InitSFX();
}

void SFXObj_Speech::InitSFX()
{
    SndBase::InitSFX();
    Position = Sound::Listener(0).CarPosition;
    // A missing controller or one of another type is skipped, so AttachController has to come
    // before this for Position to be followed.
    if (auto* position = dynamic_cast<SFXCTL_3DObjPos*>(mPosition))
        position->SetPosition(&Position);
    Seam<ISpeech>::Get().SetSpeechObject(&mMirror);
    mRegistered = true;
}

void SFXObj_Speech::FollowCar()
{
    // Forgetting the car here makes the next rise of the input choose afresh.
    if (mMirror.inputs[kRadioEffectInput] == 0) {
        Following = false;
        mFollowedAny = false;
        mFollowedOwner = 0;
        return;
    }
    const QvX_CarState* last = LastPoliceCar();
    if (!mFollowedAny) {
        // The radio effect has just come on: the line comes from the last police car, or from
        // the listener's car.
        mFollowedAny = true;
        if (last) {
            mFollowedOwner = last->Owner;
            Position = last->Position();
            Following = true;
        } else {
            // This is a snapshot: Following stays false, so Position does not move again until the
            // effect has gone off and on.
            Position = Sound::Listener(0).CarPosition;
        }
        return;
    }
    // If another car becomes the last one, Position holds its latest value rather than jumping,
    // and updates resume once the followed car is last again.
    if (Following && last && last->Owner == mFollowedOwner)
        Position = last->Position();
}

void SFXObj_Speech::ProcessUpdate()
{
    // Runs before the mixIO test, so the position is kept up even without a mixer.
    FollowCar();
    if (!mixIO)
        return;
    for (int i = 0; i < SpeechMixIO::kOutputs; ++i)
        mMirror.outputs[i] = int32_t(mixIO->GetOutput(i));
    // Input 1 is left out, so whatever the mixer holds there is not overwritten from the mirror.
    for (int i : {0, 2, 3, 4, 5, 6, 7})
        mixIO->SetInput(i, mMirror.inputs[i]);
}

} // namespace Speech
