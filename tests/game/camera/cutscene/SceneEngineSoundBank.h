#pragma once
// An animation bank for the cut-scene tests: car 1 with a still body and an engine-sound
// animation "CarAudio1" of two frames at 10 a second — its "CarAudio" channel from (1000, 0.5,
// 0.25) to (3000, 0.7, 0.75) and its "CarAudioB" channel from (0.2, 0.4, 9) to (0.6, 0.8, 9) —
// and, when asked for, a car 2 with a body only.
#include "formats/AnimChunkWriter.h"
#include "game/camera/anim/AnimHash.h"

#include <cstdint>

inline nrtools::AnimBankSpec SceneEngineSoundBank(uint32_t hash, bool withSecondCar)
{
    nrtools::AnimClipSpec body;
    body.frameCount = 2;
    body.framesPerSecond = 10.0f;
    nrtools::AnimChannelSpec ch;
    ch.partId = AnimHash("CarBody");
    ch.trans = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    body.channels.push_back(ch);
    nrtools::AnimClipSpec audio = body;
    nrtools::AnimChannelSpec a;
    a.partId = AnimHash("CarAudio");
    a.trans = {1000.0f, 0.5f, 0.25f, 3000.0f, 0.7f, 0.75f};
    nrtools::AnimChannelSpec b;
    b.partId = AnimHash("CarAudioB");
    b.trans = {0.2f, 0.4f, 9.0f, 0.6f, 0.8f, 9.0f};
    audio.channels = {a, b};
    nrtools::AnimBankSpec bank;
    bank.hash = hash;
    bank.clips = {body, audio};
    auto anim = [](const char* name, int clip) {
        nrtools::AnimRecordSpec r;
        r.hash = AnimHash(name);
        nrtools::AnimClipEntrySpec e;
        e.clip = clip;
        r.entries = {e};
        return r;
    };
    bank.anims = {anim("Car1", 0), anim("CarAudio1", 1)};
    if (withSecondCar)
        bank.anims.push_back(anim("Car2", 0));
    return bank;
}
