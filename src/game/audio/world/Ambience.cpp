/*
 * Keeps the ambience moment of the camera's map zone playing and gives way while the streaming
 * arbitrator reports a music claim. UpdateParams reads the zone and walks the steps idle, playing,
 * changing and suspended, asking the current AmbienceSource to play or stop moments. Zone, clock
 * and moments are all reached through that source, so swapping it redirects the whole walk.
 */
#include "game/audio/world/Ambience.h"

#include "game/audio/AudioMapZones.h"
#include "game/audio/SFXCTL_StreamingArbitrator.h"
#include "game/audio/SoundListener.h"
#include "game/audio/moments/AudioMoments.h"
#include "game/audio/objects/CSTATE_Base.h"
#include "game/audio/objects/DMixIO.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {
int gBedsStarted = 0;
} // namespace

namespace Sound {

namespace {

AmbienceSource gBuiltInAmbience;
AmbienceSource* gAmbience = &gBuiltInAmbience;

} // namespace

uint32_t AmbienceSource::ZoneMomentAt(float x, float y)
{
    return ZoneKeyAttribute(MapZoneAt(kMapName, x, y), kZoneMoment);
}

// One tick is 1/4000 s, so 2.5 s gives 10000. Negative times are raised to 0 first, since
// converting a float such as -1 to unsigned is undefined.
uint32_t AmbienceSource::NowTicks() { return uint32_t(std::max(0.0f, SndBase::RunningTime) * 4000.0f); }

void AmbienceSource::PlayMoment(uint32_t moment)
{
    if (CSTATEMGR_Moment* moments = MomentSound::Manager())
        moments->PlayMoment(moment);
}

void AmbienceSource::StopMoment(uint32_t moment)
{
    if (CSTATEMGR_Moment* moments = MomentSound::Manager())
        moments->StopMoment(moment);
}

AmbienceSource& GetAmbienceSource() { return *gAmbience; }
// Null brings back the built-in source. The previous one is returned so that the caller can
// restore it; ownership is not taken.
AmbienceSource* SetAmbienceSource(AmbienceSource* source)
{
    AmbienceSource* previous = gAmbience;
    gAmbience = source != nullptr ? source : &gBuiltInAmbience;
    return previous;
}

} // namespace Sound

void SFXOBJ_Ambience::AttachController(SndBase* controller)
{
    if (controller != nullptr && controller->TypeIndex() == 8)
        mArbitrator = dynamic_cast<SFXCTL_StreamingArbitrator*>(controller);
}

void SFXOBJ_Ambience::InitSFX()
{
    SndBase::InitSFX();
    mZone = mPreviousZone = 0;
    mStep = mPreviousStep = kIdle;
    mChangeTime = 0;
}

// With no arbitrator attached, ambience is allowed.
bool SFXOBJ_Ambience::Allowed() const { return mArbitrator == nullptr || !mArbitrator->MusicClaimed(); }

void SFXOBJ_Ambience::UpdateParams(float)
{
    if (state == nullptr || state->attached == 0)
        return;
    Sound::AmbienceSource& source = Sound::GetAmbienceSource();
    const bVector3& camera = Sound::Listener(0).CameraPosition;
    // Kept so that the playing step can tell a zone change from staying in the same zone.
    mPreviousZone = mZone;
    mZone = source.ZoneMomentAt(camera.x, camera.y);
    const bool allowed = Allowed();
    // A change from idle to playing, or from playing to changing, goes on to the new step's test
    // in the same update; the walk is bounded by the four steps.
    for (int guard = 0; guard < 4; ++guard) {
        const int before = mStep;
        switch (mStep) {
        case kIdle:
            if (mZone != 0 && allowed) {
                source.PlayMoment(mZone);
                ++gBedsStarted;
                mStep = kPlaying;
            }
            break;
        // Moving to a place without a zone moment keeps the bed playing. On entering zone A from
        // none, idle plays A and, as the previous zone is still 0, the same update goes on to
        // changing.
        case kPlaying:
            if (!allowed) {
                // The zone may have changed in this very update while the old bed still plays, so
                // both moments are stopped.
                source.StopMoment(mZone);
                if (mPreviousZone != 0 && mPreviousZone != mZone)
                    source.StopMoment(mPreviousZone);
                mStep = kSuspended;
            } else if (mZone != 0 && mZone != mPreviousZone) {
                // The bed already playing goes on while the change waits.
                mChangeTime = source.NowTicks();
                mStep = kChanging;
            }
            break;
        case kChanging:
            // The wait ends only when more than kChangeTicks have passed; idle then plays the zone
            // found at the next update.
            if (source.NowTicks() - mChangeTime > kChangeTicks)
                mStep = kIdle;
            break;
        case kSuspended:
            if (allowed)
                mStep = kIdle;
            break;
        default: mStep = kIdle; break;
        }
        if (mStep != before)
            mPreviousStep = before;
        const bool goesOn = (before == kIdle && mStep == kPlaying) || (before == kPlaying && mStep == kChanging);
        if (!goesOn)
            break;
    }
    if (mixIO != nullptr)
        mixIO->SetInput(0, mStep == kChanging ? 1 : 0);
}

void SFXOBJ_Ambience::StopAll()
{
    if (mZone != 0)
        Sound::GetAmbienceSource().StopMoment(mZone);
}

int SFXOBJ_Ambience::BedsStarted() { return gBedsStarted; }

namespace AmbienceSound {

namespace {

AudioMemBase* CreateAmbience(int flag, const SndTypeInfo* record)
{
    return new (record->name, flag != 0) SFXOBJ_Ambience(record);
}

} // namespace

SndCreateFunc CreateFor(const char* className)
{
    return std::strcmp(className, "SFXOBJ_Ambience") == 0 ? &CreateAmbience : nullptr;
}

} // namespace AmbienceSound
