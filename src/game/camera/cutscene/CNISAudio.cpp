/*
 * Carries a cut-scene's sound from its start to its end and answers arrest requests with a scene.
 * The audio functions fetch the current ports for each call, and the default ports either build a
 * port message or forward to IAudio. A CNISAudio object brackets one scene: its constructor starts
 * the audio and its destructor stops it with the same key and value. NISListener works apart from
 * the ports, through its own services and the scene chooser, and remembers between calls whether
 * an arrest scene is still to end.
 */
#include "game/camera/cutscene/CNISAudio.h"

#include "game/audio/public/IAudio.h"
#include "game/engine/Seam.h"

#include "game/camera/cutscene/CNISChooser.h"
#include "game/camera/cutscene/NISCatalogue.h"
#include "game/core/UCrc32.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/events/catalogue/GameFlowEvents.h"

namespace {

struct ValueMessage : Pellian::Message {
    int32_t second = 0;
};

struct PursuitBreakerMessage : Pellian::Message {};

NISAudioPorts gDefaultPorts;
// Never null, because Install swaps a null for the default; Get relies on this when it
// dereferences the pointer.
NISAudioPorts* gPorts = &gDefaultPorts;

} // namespace

NISAudioPorts& NISAudioPorts::Get() { return *gPorts; }
// Only the pointer is kept, so the caller still owns the ports and must keep them alive until
// another Install replaces them.
void NISAudioPorts::Install(NISAudioPorts* ports) { gPorts = ports != nullptr ? ports : &gDefaultPorts; }

void NISAudioPorts::SendSceneAudioStart()
{
    Pellian::Message m{kSceneAudioStartType, 0, sizeof(Pellian::Message), 2};
    Pellian::PortMessage::SendNow(&m, UCrc32::Constant("Snd"));
}

void NISAudioPorts::QueueSoundState()
{
    ValueMessage m;
    m.type = kSoundStateType;
    m.size = sizeof(ValueMessage);
    m.filter = 8;
    m.second = 0;
    Pellian::PortMessage::Post(&m, UCrc32::Constant("SFXCTL_GameFlow"));
}

void NISAudioPorts::SceneAudio(bool start, uint32_t collectionKey, int32_t value)
{
    Seam<IAudio>::Get().NISSceneAudio(start, collectionKey, value);
}
void NISAudioPorts::PauseAudio(bool paused, uint32_t collectionKey, int32_t value)
{
    Seam<IAudio>::Get().NISPauseAudio(paused, collectionKey, value);
}
bool NISAudioPorts::HasReverb() { return Seam<IAudio>::Get().NISHasReverb(); }
void NISAudioPorts::LoadReverb(const std::string& path) { Seam<IAudio>::Get().NISLoadReverb(path); }
void NISAudioPorts::ApplyReverb() { Seam<IAudio>::Get().NISApplyReverb(); }
void NISAudioPorts::SetGameStateFlag(int flag, int value)
{
    // Flags other than 1 are dropped. For flag 1 the value is itself the audio flag to raise, so
    // (1, 10) raises flag 10.
    if (flag == 1)
        Seam<IAudio>::Get().SetGameStateFlag(value, true, "CNISAudio::OnNISPlay");
}
bool NISAudioPorts::IsSoundOff() { return Seam<IAudio>::Get().IsSoundOff(); }
bool NISAudioPorts::HasSoundSystem() { return Seam<IAudio>::Get().SoundSystemExists(); }
bool NISAudioPorts::AcceptsScene(uint32_t collectionKey, int32_t value)
{
    return Seam<IAudio>::Get().NISAcceptsScene(collectionKey, value);
}
bool NISAudioPorts::IsAssetQueueBusy() { return Seam<IAudio>::Get().IsAssetQueueBusy(); }

void NISAudioPorts::SendPursuitBreaker(uint32_t collectionKey)
{
    PursuitBreakerMessage m;
    m.type = kPursuitBreakerType;
    m.size = sizeof(PursuitBreakerMessage);
    // The message adds no field of its own, so the collection key travels in the filter.
    m.filter = collectionKey;
    Pellian::PortMessage::SendNow(&m, UCrc32::Constant("PursuitBreaker"));
}

std::string CNISAudio::ReverbPath(const char* sceneName)
{
    // "Intro" gives "sound\NISRevData\Intro.bin"; a null name leaves the file part as just ".bin".
    return std::string("sound\\NISRevData\\") + (sceneName != nullptr ? sceneName : "") + ".bin";
}

CNISAudio::CNISAudio(const char* sceneName, uint32_t collectionKey, int kind, int32_t value)
    : mName(sceneName != nullptr ? sceneName : ""), mCollectionKey(collectionKey), mKind(kind), mValue(value)
{
    NISAudioPorts& ports = NISAudioPorts::Get();
    ports.SendSceneAudioStart();
    ports.QueueSoundState();
    ports.SceneAudio(true, mCollectionKey, mValue);
    if (ports.HasReverb())
        ports.LoadReverb(ReverbPath(mName.c_str()));
}

CNISAudio::~CNISAudio()
{
    // The ports are looked up again here, so after an Install in mid-scene the stop goes to the
    // new ports, not to those that got the start.
    NISAudioPorts& ports = NISAudioPorts::Get();
    if (ports.HasReverb())
        ports.ApplyReverb();
    ports.SceneAudio(false, mCollectionKey, mValue);
    if (mKind == 4)
        ports.SendPursuitBreaker(mCollectionKey);
}

void CNISAudio::OnPause() { NISAudioPorts::Get().PauseAudio(true, mCollectionKey, mValue); }
void CNISAudio::OnUnPause() { NISAudioPorts::Get().PauseAudio(false, mCollectionKey, mValue); }

// No CNISAudio is made, so nothing here loads reverb or sends a matching stop. For kind 4 the
// breaker message goes out before the audio start, while the destructor sends it after the stop.
void PlayNISAudioOnly(uint32_t collectionKey, int kind, int32_t value)
{
    NISAudioPorts& ports = NISAudioPorts::Get();
    if (kind == 4)
        ports.SendPursuitBreaker(collectionKey);
    ports.SceneAudio(true, collectionKey, value);
}

void NISSceneStartAudio(uint32_t collectionKey, int32_t value, int kind)
{
    NISAudioPorts& ports = NISAudioPorts::Get();
    ports.SendGameStateMessage(collectionKey, value);
    // Kind 3 raises flag 10 and also reaches the speech side, kind 4 raises no flag, and other
    // kinds raise flag 7.
    if (kind == 3) {
        ports.ForwardToSpeech(collectionKey, value);
        ports.SetGameStateFlag(1, 10);
    } else if (kind != 4) {
        ports.SetGameStateFlag(1, 7);
    }
}

bool IsNISAudioReady(uint32_t collectionKey, int32_t value)
{
    NISAudioPorts& ports = NISAudioPorts::Get();
    // This has to come first: with sound off, a scene must not wait for a sound system or queue
    // that may never be ready.
    if (ports.IsSoundOff())
        return true;
    if (!ports.HasSoundSystem() || !ports.AcceptsScene(collectionKey, value))
        return false;
    return !ports.IsAssetQueueBusy();
}

// ---- the arrest listener ----

void NISListenerServices::PostShowResults(uint32_t value) { EventSys::Post<EShowResults>(0, value); }

void NISListener::OnArrest(int locationKey)
{
    const int playing = mServices->PlayingSceneKind();
    // A negative kind means nothing is playing. A request made during a scene of another kind is
    // dropped, not kept for later.
    if (playing >= 0) {
        // Only a pursuit-breaker scene gives way to the arrest.
        if (playing != 4)
            return;
        mServices->StopPlayingScene();
    }
    CNISChooser& chooser = CNISChooser::Get();
    // Set before the choice below, which is made for this location.
    chooser.SetArrestLocationKey(locationKey);
    const std::string text = mServices->IsOnline() ? std::string("auto") : std::string();
    std::string name = text;
    // The chooser is asked only if the catalogue lacks the starting name and row 3 has entries; if
    // it finds nothing, the starting name is played after all.
    if (!NISCatalogue::Contains(text.c_str()) && !chooser.Row(3).empty()) {
        name = chooser.ChooseArrestScene();
        if (name.empty())
            name = text;
    }
    mLastName = name;
    mServices->PlayScene(name);
    mAwaitingEnd = true;
}

void NISListener::OnArrestSceneEnded()
{
    if (!mAwaitingEnd)
        return;
    if (mServices->GameStatusIsZero())
        mServices->PostShowResults(10);
    // Cleared whether or not the results were posted, so a second end notice for the same scene
    // does nothing.
    mAwaitingEnd = false;
}
