/*
 * Turns the requests stored in a module instance's sound slots into calls on players, and builds
 * the standard player as an audio core voice. SoundSlot drives it: it checks the slot, compares
 * requested with stored state, creates, pauses, resumes or destroys the player, then refreshes it
 * while the request is play. Players sit in the instance's slotPlayers array, and the paths that
 * drop one clear its entry before destroying it. One shared state holds the current factory, the
 * plug-in descriptors and the two SubMix pointers; a reset empties the descriptors, so the next
 * player creation looks them up again.
 */
#include "packages/audiocore/modules/UlmtPlayer.h"

#include "packages/audiocore/Registry.h"
#include "packages/audiocore/System.h"
#include "packages/audiocore/Voice.h"
#include "packages/audiocore/decoders/XasDecoder.h"
#include "packages/audiocore/modules/Ulmt.h"
#include "packages/audiocore/plugins/Channels.h"
#include "packages/audiocore/plugins/Gain.h"
#include "packages/audiocore/plugins/Iir2.h"
#include "packages/audiocore/plugins/Pan2D1.h"
#include "packages/audiocore/plugins/Resample.h"
#include "packages/audiocore/plugins/SndPlayer1.h"
#include "packages/audiocore/plugins/SubMix.h"

#include <cmath>
#include <cstring>
#include <new>

namespace Ulmt {

using namespace zt::audio::core;

namespace {

// The parameter entries start here, so a slot needs at least these 28 bytes before its counts and
// flags can be read.
constexpr uint32_t kSlotFixedBytes = 0x1C;
constexpr uint32_t kEntryBytes = 12;
constexpr uint32_t kTableEntryBytes = 12;
constexpr uint32_t kStreamPoolUlmt = 0x554C4D54; // 'ULMT'
constexpr uint32_t kSendId = 0x53656E30;         // 'Sen0'
constexpr uint8_t kPlayerMixOrder = 10;

// Filled together by ResolvePlugIns. The resolved flag goes up only when all eight pointers are
// set, so a partial set is looked up again at the next creation.
struct Descriptors {
    bool resolved = false;
    PlugInDescriptor* gain = nullptr;
    PlugInDescriptor* highPass = nullptr;
    PlugInDescriptor* lowPass = nullptr;
    PlugInDescriptor* pan = nullptr;
    PlugInDescriptor* sndPlayer = nullptr;
    PlugInDescriptor* rechannel = nullptr;
    PlugInDescriptor* resample = nullptr;
    PlugInDescriptor* send = nullptr;
};

// The current pointer starts out aimed at a member of the same object, so this state must not be
// copied: the copy would still point into its source.
struct PlayerState {
    PlayerFactory builtIn;
    IPlayerFactory* current = &builtIn;
    Descriptors descriptors;
    PlugIn* reverbSubMix = nullptr; // global value 36
    PlugIn* playerSubMix = nullptr; // global value 37
};

PlayerState& State()
{
    // Built at first use, so callers do not depend on the order in which static objects are
    // initialised.
    static PlayerState s;
    return s;
}

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The slot's layout, checked against the instance: false when the offset names no sound slot of
// the object or the slot's entries and outputs do not fit in the instance.
struct Slot {
    ModuleInstance* inst;
    uint32_t offset;
    // Position in the layout's soundSlots list, which is also the index into slotPlayers.
    int index;
    uint32_t params;
    bool position;
    bool extra;

    // Unchecked access relative to the slot. The bounds come from OpenSlot, so a Slot that it did
    // not accept must not be read through.
    uint8_t* At(uint32_t o) const { return inst->bytes + offset + o; }
    int32_t I(uint32_t o) const { return static_cast<int32_t>(ReadU32(At(o))); }
    void SetI(uint32_t o, int32_t v) const { WriteU32(At(o), static_cast<uint32_t>(v)); }
    int8_t State() const { return static_cast<int8_t>(*At(0x0C)); }
    uint32_t EntryAt(uint32_t k) const { return kSlotFixedBytes + kEntryBytes * k; }
    // With 2 parameters the entries end at 28 + 24 = 52. Position outputs then start at 52, and
    // extra outputs at 60, or at 52 when there are no position outputs.
    uint32_t PositionAt() const { return EntryAt(params); }
    uint32_t ExtraAt() const { return PositionAt() + (position ? 8 : 0); }
    IPlayer*& Player() const { return inst->slotPlayers[index]; }
    void ClearPositions() const
    {
        // Without position outputs these bytes belong to the extra outputs or to whatever follows
        // the slot, so they must stay untouched.
        if (position) {
            SetI(PositionAt(), 0);
            SetI(PositionAt() + 4, 0);
        }
    }
};

// Finds the offset in the object's slot list, then measures the slot from its own count and flag
// bytes. These bytes lie in the instance, so the measuring is repeated at each call. `out` is
// written only on success.
bool OpenSlot(ModuleInstance* inst, uint32_t offset, Slot* out)
{
    if (!inst || !inst->slotPlayers)
        return false;
    const ObjectLayout& l = *inst->object->layout;
    int index = -1;
    for (size_t i = 0; i < l.soundSlots.size(); ++i)
        if (l.soundSlots[i] == offset) {
            index = static_cast<int>(i);
            break;
        }
    // The offset is compared with the size first, so the unsigned subtraction cannot wrap.
    if (index < 0 || offset > l.instanceSize || l.instanceSize - offset < kSlotFixedBytes)
        return false;
    Slot s{inst, offset, index, 0, false, false};
    s.params = *s.At(0x0E);
    s.position = *s.At(0x0F) == 1;
    s.extra = *s.At(0x11) == 1;
    // With 2 parameters, position and extra outputs the slot needs 28 + 24 + 8 + 32 = 92 bytes.
    const uint64_t need = uint64_t(s.ExtraAt()) + (s.extra ? 32 : 0);
    if (need > l.instanceSize - offset)
        return false;
    *out = s;
    return true;
}

void DestroySlotPlayer(const Slot& s)
{
    if (IPlayer* p = s.Player()) {
        // The entry is cleared first, so nothing that runs inside Destroy can reach the dying
        // player through the slot.
        s.Player() = nullptr;
        p->Destroy();
    }
    s.ClearPositions();
}

// The sound-table entry the selection picks, or null when the table does not lie inside the
// module's resident part or is empty.
const uint8_t* SelectEntry(const Slot& s)
{
    const Module& m = *s.inst->object->module;
    const uint32_t table = static_cast<uint32_t>(s.I(0x04));
    const uint32_t resident = m.layout.residentSize;
    // The four bytes of the entry count must fit before the count can be read.
    if (table > resident || resident - table < 4)
        return nullptr;
    const uint32_t count = ReadU32(m.placed + table);
    // The product is taken in 64 bits: a count of 0x40000000 times 12 would wrap to 0 in 32 bits
    // and pass the test.
    if (count == 0 || uint64_t(count) * kTableEntryBytes > resident - table - 4)
        return nullptr;
    // A selection outside the table picks the nearest end: in a table of 4 entries, -3 gives entry
    // 0 and 9 gives entry 3.
    const int32_t pick = Clamp(s.I(0x14), 0, static_cast<int32_t>(count - 1));
    return m.placed + table + 4 + kTableEntryBytes * static_cast<uint32_t>(pick);
}

// Each entry keeps the last value sent at +4 beside the wanted value at +8. The raw value is
// remembered, not the clamped one, so an out-of-range value is sent once and not on each update.
void SendAllParameters(const Slot& s, IPlayer* p, bool changedOnly)
{
    for (uint32_t k = 0; k < s.params; ++k) {
        const uint32_t e = s.EntryAt(k);
        const int32_t value = s.I(e + 8);
        if (changedOnly && value == s.I(e + 4))
            continue;
        SetPlayerParameter(p, *s.At(e), value);
        s.SetI(e + 4, value);
    }
}

void SetDeferred(PlugIn* p, int attribute, float value)
{
    // The null test lets callers set the aux send's level without asking whether this player was
    // built with one.
    if (p)
        p->SetParameterDeferred(attribute, value);
}

} // namespace

IPlayer* SlotPlayer(const ModuleInstance* instance, uint32_t slotOffset)
{
    // The const_cast is needed because Slot holds a writable instance pointer; this path only
    // reads.
    Slot s;
    if (!OpenSlot(const_cast<ModuleInstance*>(instance), slotOffset, &s))
        return nullptr;
    return s.Player();
}

// Brings a module value into the range its type allows before the player sees it. Types 1 and 4 go
// through unchanged, type 3 has its own call because it also takes the global values, and types
// above 136 are dropped.
void SetPlayerParameter(IPlayer* player, int32_t type, int32_t value)
{
    if (!player)
        return;
    switch (type) {
    case 0: player->SetParameter(0, Clamp(value, 0, 65535)); return;
    case 1:
    case 4: player->SetParameter(type, value); return;
    case 2:
    case 5:
    case 8: player->SetParameter(type, Clamp(value, 0, 32767)); return;
    case 3: player->SetPan(value, GlobalValues()); return;
    case 6:
    case 7: player->SetParameter(type, Clamp(value, 0, 65535)); return;
    default:
        // These types are for players from other factories; the built-in player ignores them.
        if (type >= 9 && type <= 136)
            player->SetParameter(type, value);
        return;
    }
}

// Follows the table entry to a sample header in the bank and asks the current factory for a
// player. Any failed step leaves `player` null, which empties the slot. On success the slot's
// pointer is simply overwritten, so the slot must hold no player on entry, as SoundSlot ensures.
IPlayer* CreateSlotPlayer(ModuleInstance* instance, uint32_t slotOffset, const uint8_t* entry)
{
    Slot s;
    if (!OpenSlot(instance, slotOffset, &s) || !entry)
        return nullptr;
    const Module& m = *instance->object->module;
    IPlayerFactory* factory = State().current;
    IPlayer* player = nullptr;
    // A signed index stored low byte first: bytes FF FF give -1, which names no sample.
    const int32_t sample = static_cast<int16_t>(entry[0] | (entry[1] << 8));
    if (factory && sample >= 0 && m.bank) {
        const uint32_t bankSize = m.layout.bankSize;
        // The sample offsets follow 12 bytes at the start of the bank, four bytes each: sample 3
        // has its offset at byte 24.
        const uint64_t at = 12 + 4ull * static_cast<uint32_t>(sample);
        if (at + 4 <= bankSize) {
            const uint8_t* b = m.bank + at;
            // Bank words are stored high byte first, unlike the sample index above: bytes 00 00 01
            // 20 give 288.
            const uint32_t header = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
            if (header < bankSize) {
                // The record lives on this stack frame and its entries pointer leads into the
                // instance's bytes, so a factory must copy what it wants to keep.
                PlayerParameters record{s.params, s.At(kSlotFixedBytes), {}};
                for (int k = 0; k < 6; ++k)
                    record.angles[k] = int32_t(entry[3 + k]) * 256;
                // Added in 64 bits so that two large 32-bit words cannot wrap.
                const int64_t offset = int64_t(ReadU32(m.placed + 0x4C)) + ReadU32(entry + 8);
                player = factory->Create(m.bank + header, bankSize - header, entry[2], record.angles, m.streamPath,
                                         offset, &record);
            }
        }
    }
    if (!player) {
        DestroySlotPlayer(s);
        return nullptr;
    }
    s.Player() = player;
    // A new player has received none of the slot's values, so they are sent even where the entry
    // says nothing changed.
    SendAllParameters(s, player, false);
    return player;
}

// Sends changed parameters first, then copies the player's status into the slot's outputs. A
// player that has ended is destroyed here, and the 0 returned tells the module code so.
uint32_t UpdateSlotPlayer(ModuleInstance* instance, uint32_t slotOffset)
{
    Slot s;
    if (!OpenSlot(instance, slotOffset, &s) || !s.Player())
        return 0;
    IPlayer* p = s.Player();
    SendAllParameters(s, p, true);
    // One word for alive, two for the position outputs and eight for the extra outputs.
    int32_t words[11];
    p->GetStatus(11, words);
    if (words[0] == 0) {
        DestroySlotPlayer(s);
        return 0;
    }
    if (s.position) {
        s.SetI(s.PositionAt(), words[1]);
        s.SetI(s.PositionAt() + 4, words[2]);
    }
    if (s.extra)
        for (int k = 0; k < 8; ++k)
            s.SetI(s.ExtraAt() + 4 * k, words[3 + k]);
    return 1;
}

// The state bytes stay as they are: a slot stopped here while its state is play starts again only
// after its request has left play and come back.
void StopSlot(ModuleInstance* instance, uint32_t slotOffset)
{
    Slot s;
    if (OpenSlot(instance, slotOffset, &s))
        DestroySlotPlayer(s);
}

uint32_t SoundSlot(ModuleInstance* instance, uint32_t slotOffset)
{
    Slot s;
    if (!OpenSlot(instance, slotOffset, &s))
        return 0;
    // Requests outside the range act as the nearest one: 7 pauses and -1 stops.
    const int32_t req = Clamp(s.I(0x18), 0, 2);
    const int8_t state = s.State();
    // Only a change of request acts. A sound that ended by itself is therefore not restarted while
    // its request stays at play.
    if (req != state) {
        if (req == 0) {
            DestroySlotPlayer(s);
        } else if (req == 1) {
            // A held player is resumed. With none held, play after pause creates one only if the
            // state before the pause was not play: 0, 2, 1 starts the sound, but 1, 2, 1 does not
            // repeat one that ended meanwhile.
            if (s.Player()) {
                s.Player()->Resume();
            } else if (!(state == 2 && static_cast<int8_t>(*s.At(0x0D)) == 1)) {
                const uint8_t* entry = SelectEntry(s);
                // A sample index of -1 marks a silent entry: the slot counts as playing but holds
                // no player.
                if (!entry || static_cast<int16_t>(entry[0] | (entry[1] << 8)) == -1)
                    s.ClearPositions();
                else
                    CreateSlotPlayer(instance, slotOffset, entry);
            }
        } else if (s.Player()) {
            s.Player()->Pause();
        }
        *s.At(0x0D) = static_cast<uint8_t>(state);
        *s.At(0x0C) = static_cast<uint8_t>(req);
    }
    if (!s.Player())
        return 0;
    // Parameters are sent only while playing. A value changed during a pause still differs from
    // the last one sent, so it goes out with the first update after the resume.
    if (req == 1)
        return UpdateSlotPlayer(instance, slotOffset);
    return static_cast<uint32_t>(req);
}

void DestroySlotPlayers(ModuleInstance* instance)
{
    if (!instance || !instance->slotPlayers)
        return;
    // Walks the layout's slot list without OpenSlot, so a slot whose count or flag bytes no longer
    // pass the size check still has its player destroyed.
    for (size_t i = 0; i < instance->object->layout->soundSlots.size(); ++i)
        if (IPlayer* p = instance->slotPlayers[i]) {
            instance->slotPlayers[i] = nullptr;
            p->Destroy();
        }
}

// ---------------- factory ----------------

IPlayerFactory* CurrentPlayerFactory() { return State().current; }
// The factory is not owned and must outlive its use here. Existing players are not touched.
void SetPlayerFactory(IPlayerFactory* factory) { State().current = factory; }

// Resets whichever factory is current. If that was not the built-in one, the built-in one is put
// back and reset too, so its descriptors are empty in either case.
void ResetPlayerFactory(System*, void*)
{
    PlayerState& st = State();
    if (st.current)
        st.current->Reset();
    if (st.current != &st.builtIn) {
        st.current = &st.builtIn;
        st.builtIn.Reset();
    }
}

// Read when a player is built, so a change reaches only players created afterwards.
void SetReverbSubMix(PlugIn* subMix) { State().reverbSubMix = subMix; }
PlugIn* ReverbSubMix() { return State().reverbSubMix; }
PlugIn* PlayerSubMix() { return State().playerSubMix; }

IPlayer* PlayerFactory::Create(const uint8_t* sampleHeader, uint32_t headerBytes, int32_t volumePercent,
                               const int32_t* angles, const char* streamPath, int64_t streamOffset,
                               const PlayerParameters*)
{
    // The parameter record is not used here, since CreateSlotPlayer sends the values one by one
    // once the player exists.
    return Player::Create(sampleHeader, headerBytes, volumePercent, angles, streamPath, streamOffset);
}

void PlayerFactory::Reset()
{
    // The descriptors and the player SubMix came from the audio system, so they are forgotten
    // together. The reverb SubMix, set from outside, is kept.
    PlayerState& st = State();
    st.descriptors = Descriptors{};
    st.playerSubMix = nullptr;
}

// ---------------- built-in player ----------------

bool Player::ResolvePlugIns(System* system)
{
    Descriptors& d = State().descriptors;
    if (d.resolved)
        return true;
    PlugInRegistry* registry = system->GetPlugInRegistry();
    if (!registry)
        registry = system->CreatePlugInRegistry();
    if (!registry)
        return false;
    // Taken from the system only when empty, so it stays the same until the factory is reset.
    if (!State().playerSubMix)
        State().playerSubMix = system->GetMasterSubMix();
    d.gain = registry->Register(&gGainDescriptor);
    d.highPass = registry->Register(&gHighPassIir2Descriptor);
    d.lowPass = registry->Register(&gLowPassIir2Descriptor);
    d.pan = registry->Register(&gPan2D1Descriptor);
    d.sndPlayer = registry->Register(&gSndPlayer1Descriptor);
    d.rechannel = registry->Register(&gRechannelDescriptor);
    d.resample = registry->Register(&gResampleDescriptor);
    // The send is looked up and not registered, so it must already be in the registry or no player
    // can be built.
    d.send = registry->Find(kSendId);
    if (DecoderRegistry* decoders = system->GetDecoderRegistry())
        decoders->Register(XasDecoder::GetDescriptor());
    if (!d.gain || !d.highPass || !d.lowPass || !d.pan || !d.sndPlayer || !d.rechannel || !d.resample || !d.send)
        return false;
    d.resolved = true;
    return true;
}

IPlayer* Player::Create(const uint8_t* header, uint32_t headerBytes, int32_t volumePercent, const int32_t* angles,
                        const char* streamPath, int64_t streamOffset)
{
    System* system = System::GetSingleton();
    // The length test comes before GetFileInfo reads the header.
    if (!system || !header || headerBytes < 12 || !ResolvePlugIns(system))
        return nullptr;
    const Descriptors& d = State().descriptors;
    FileInfo info{};
    SndPlayer1::GetFileInfo(header, &info);
    const uint8_t ch = info.channels;
    if (ch == 0 || info.sampleRate == 0)
        return nullptr;
    // Indices into the six table angles. Mono uses the first pick as its pan angle, other counts
    // use the second as front angle and, above two channels, the third as rear angle: four
    // channels take angles 1 and 3, six take 2 and 4.
    int pick[3] = {1, 2, 4};
    if (ch == 1)
        pick[0] = pick[1] = pick[2] = 0;
    else if (ch == 2)
        pick[0] = 0, pick[1] = 1, pick[2] = 0;
    else if (ch == 4)
        pick[0] = 0, pick[1] = 1, pick[2] = 3;

    void* memory = system->Alloc(sizeof(Player), "Ulmt Player", 16);
    if (!memory)
        return nullptr;
    // Built in memory from the system's allocator, so it must end with an explicit destructor call
    // and system->Free, never with delete.
    auto* p = new (memory) Player();
    p->channels = ch;
    // Length in seconds: 22050 samples at 44100 per second give 0.5. The zero rate was rejected
    // above.
    p->length = double(info.sampleCount) / double(info.sampleRate);

    PlugIn* reverb = State().reverbSubMix;
    struct PanConstruct {
        float front, rear, mode;
    } panValues{45.0f, 135.0f, 0.0f};
    // At most nine of these are used, eight without a reverb. Order matters: the indices 0, 2, 3
    // and 4 are used below to pick out the instances.
    PlugInSpec specs[10];
    int n = 0;
    specs[n++] = {nullptr, d.sndPlayer, ch};
    specs[n++] = {nullptr, d.rechannel, ch};
    specs[n++] = {nullptr, d.resample, ch};
    specs[n++] = {nullptr, d.highPass, ch};
    specs[n++] = {nullptr, d.lowPass, ch};
    // The reverb send sits ahead of the gain plug-in, so volume has to be worked into its level
    // separately, as SetGains does.
    const int auxAt = reverb ? n : -1;
    if (reverb)
        specs[n++] = {nullptr, d.send, ch};
    const int gainAt = n;
    specs[n++] = {nullptr, d.gain, ch};
    const int panAt = n;
    specs[n++] = {&panValues, d.pan, 6};
    const int finalAt = n;
    specs[n++] = {nullptr, d.send, 6};
    PlugIn** instances = nullptr;
    p->voice = Voice::Create(kPlayerMixOrder, n, specs, &instances, system);
    if (!p->voice) {
        // Nothing but the object itself exists yet, so it is taken down by hand.
        p->~Player();
        system->Free(memory);
        return nullptr;
    }
    p->voice->name = "Ulmt Player";
    p->sndPlayer = instances[0];
    p->resample = instances[2];
    p->highPass = instances[3];
    p->lowPass = instances[4];
    p->auxSend = auxAt >= 0 ? instances[auxAt] : nullptr;
    p->gain = instances[gainAt];
    p->pan = instances[panAt];
    PlugIn* finalSend = instances[finalAt];
    // The voice's gain: every signal leaving the voice goes through its two sends.
    p->voiceGain = float(volumePercent) * 0.01f;
    // A volume of 80 percent gives a send gain of 0.8.
    finalSend->SetParameterDeferred(SEND_ATTRIBUTE_SETGAIN, p->voiceGain);

    SndPlayer1::Play1Params play;
    play.streamFileOffset = streamOffset < 0 ? 0.0 : double(streamOffset);
    play.streamFilePath = streamPath;
    play.residentData = header;
    play.residentBytes = double(headerBytes);
    play.streamPoolId = kStreamPoolUlmt;
    play.expelMode = 1.0f;
    p->sndPlayer->SendEvent(SndPlayer1::EVENT_PLAY1, &play);
    // GetStatus compares this with the request being played, to tell whether this sound has begun.
    p->requestHandle = play.requestHandle;

    // The reverb level starts at 0 and rises when a type 5 parameter arrives.
    if (p->auxSend) {
        PlugIn* target = reverb;
        p->auxSend->SendEvent(EVENT_CONNECTBYPOINTER, &target);
        p->SetAux(0.0f);
    }
    if (ch <= 1) {
        p->pan->SetParameterDeferred(Pan2D1::ATTRIBUTE_SETPANANGLE, float(angles[pick[0]]) * 360.0f / 65536.0f);
        p->sourceAnglesPending = 0;
    } else {
        p->pan->SetParameterDeferred(Pan2D1::ATTRIBUTE_SETPANDISTANCE, 0.0f);
        p->pan->SetParameterDeferred(Pan2D1::ATTRIBUTE_SETSOURCEFRONTANGLE, float(angles[pick[1]]));
        if (ch > 2)
            p->pan->SetParameterDeferred(Pan2D1::ATTRIBUTE_SETSOURCEREARANGLE, float(angles[pick[2]]));
    }
    PlugIn* master = State().playerSubMix;
    finalSend->SendEvent(EVENT_CONNECTBYPOINTER, &master);
    return p;
}

// Sets the levels without storing them, so Pause can pass zeros and Resume can rebuild the old
// levels from the stored gains.
void Player::SetGains(float dry, float aux)
{
    SetDeferred(gain, GAIN_ATTRIBUTE_GAIN, dry);
    SetAux(aux);
}

// The final send carries the voice gain for the dry path only, so it is multiplied in here: 0.5 at
// 80 percent gives 0.4.
void Player::SetAux(float aux) { SetDeferred(auxSend, SEND_ATTRIBUTE_SETGAIN, aux * voiceGain); }

void Player::SetParameter(int32_t type, int32_t value)
{
    switch (type) {
    // 4096 is normal pitch, so 8192 plays at twice the speed.
    case 0: SetDeferred(resample, Resample::ATTRIBUTE_SETPITCH, float(value) / 4096.0f); break;
    case 2:
        // Volume scales both paths, while types 5 and 8 each touch one. Each part is stored alone,
        // so a change to one keeps the others.
        volume = float(value) / 32767.0f;
        SetGains(dryGain * volume, auxGain * volume);
        break;
    case 5:
        auxGain = float(value) / 32767.0f;
        SetAux(auxGain * volume);
        break;
    case 8:
        dryGain = float(value) / 32767.0f;
        SetDeferred(gain, GAIN_ATTRIBUTE_GAIN, dryGain * volume);
        break;
    case 6: SetDeferred(lowPass, Iir2::ATTRIBUTE_SETFREQUENCY, float(value)); break;
    case 7: SetDeferred(highPass, Iir2::ATTRIBUTE_SETFREQUENCY, float(value)); break;
    default: break;
    }
}

void Player::SetPan(int32_t value, const int32_t*)
{
    // Still set only for players with more than one channel. Their first pan replaces the source
    // angles from the table; later pans leave them alone.
    if (sourceAnglesPending) {
        SetDeferred(pan, Pan2D1::ATTRIBUTE_SETSOURCEFRONTANGLE, 45.0f);
        SetDeferred(pan, Pan2D1::ATTRIBUTE_SETSOURCEREARANGLE, 135.0f);
        sourceAnglesPending = 0;
    }
    // A full turn is 65536, so 16384 becomes 90 degrees.
    SetDeferred(pan, Pan2D1::ATTRIBUTE_SETPANANGLE, float(value) * 360.0f / 65536.0f);
}

// The voice stays alive: it is silenced with zero gains and held in place with zero pitch, while
// the stored gains remain for Resume.
void Player::Pause()
{
    SetGains(0.0f, 0.0f);
    SetDeferred(resample, Resample::ATTRIBUTE_SETPITCH, 0.0f);
    paused = 1;
}

void Player::Resume()
{
    SetGains(dryGain * volume, auxGain * volume);
    SetDeferred(resample, Resample::ATTRIBUTE_SETPITCH, resumeRatio);
    paused = 0;
}

void Player::GetStatus(int32_t count, int32_t* words)
{
    // Zeroing comes first, so words without a meaning here, and the whole set for a stopped voice,
    // read as 0.
    for (int32_t k = 0; k < count; ++k)
        words[k] = 0;
    if (count <= 0 || voice->state == kVoiceStopped)
        return;
    words[0] = 1;
    if (count < 3)
        return;
    // The position counts only once this player's own request is current. Before that the sound
    // reports nothing elapsed and its full length remaining. A 2.5 second sound at 1.0 second
    // gives 1000 elapsed and 1500 remaining.
    float current = 0.0f;
    double played = 0.0;
    if (sndPlayer->GetAttributeFloat(SndPlayer1::ATTRIBUTE_GETCURRENTREQUEST, &current) &&
        requestHandle <= current && sndPlayer->GetAttributeDouble(SndPlayer1::ATTRIBUTE_GETSAMPLEPOSITION, &played)) {
        words[2] = static_cast<int32_t>(played * 1000.0);
        words[1] = static_cast<int32_t>((length - played) * 1000.0);
    } else {
        words[2] = 0;
        words[1] = static_cast<int32_t>(length * 1000.0);
    }
}

void Player::Destroy()
{
    // Read before the voice is destroyed, because the voice holds the only pointer to the system
    // used for the Free below.
    System* system = voice->system;
    Voice::Destroy(voice);
    this->~Player();
    system->Free(this);
}

} // namespace Ulmt
