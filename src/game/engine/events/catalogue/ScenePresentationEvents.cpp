/*
 * Turns scene records into events that drive rendering, HUD, camera, physics and speech through
 * the Seam interfaces. A Create function reads the record's fields in order and posts the event to
 * the class's queue, which runs the constructor. One group of events does its work in that
 * constructor and has a defaulted destructor; the other only stores its arguments and acts in the
 * destructor, which is the moment of firing. ENISSpotLight is the exception, since its Create
 * function does the work. The field tables near the end describe the same records, so a record's
 * layout lives in both places and must be changed in both.
 */
#include "game/engine/events/catalogue/ScenePresentationEvents.h"

#include "game/core/attrib/AttribKey.h"
#include "game/core/string/bStringHash.h"
#include "game/engine/events/catalogue/CatalogueMessages.h"
#include "game/engine/events/catalogue/NisEvents.h"
#include "game/camera/public/ICameras.h"
#include "game/core/attrib/Database.h"
#include "game/engine/events/targets/WorldEffectTargets.h"
#include "game/frontend/public/IFrontEnd.h"
#include "game/frontend/public/IHudSystem.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/physics/public/IPhysics.h"
#include "game/render/public/IRenderer.h"
#include "game/render/public/IRenderWorld.h"
#include "game/speech/public/ISpeech.h"

#include <iterator>

using namespace EventTargets;

namespace {

// Scene data axes to world axes.
bVector3 SceneToWorld(const bVector3& v) { return bVector3{-v.y, v.z, v.x}; }

constexpr uint32_t kEffectClass = 0xEBCEE74C;

} // namespace

// Acting in the constructor.

ENISScreenFlash::ENISScreenFlash(float target, float duration)
    : EventSys::Event(sizeof(ENISScreenFlash)), fTarget(target), fDuration(duration)
{
    Seam<IRenderer>::Get().BlendOverlay(1, fTarget, 0, fDuration);
}
// Defaulted, so firing adds nothing to what the constructor did. Moving an action from a
// constructor to a destructor changes its timing from creation to firing.
ENISScreenFlash::~ENISScreenFlash() = default;

ENISOverlayOn::ENISOverlayOn(const char* text) : EventSys::Event(sizeof(ENISOverlayOn)), fText(text)
{
    Seam<IHudSystem>::Get().ShowSceneOverlay(fText);
}
ENISOverlayOn::~ENISOverlayOn() = default;

ENISOverlayOff::ENISOverlayOff() : EventSys::Event(sizeof(ENISOverlayOff))
{
    Seam<IHudSystem>::Get().HideSceneOverlay();
}
ENISOverlayOff::~ENISOverlayOff() = default;

// Both pointers are stored without copying, which is enough because they are read only inside this
// constructor. Reading them later would require CopyEventText, as in ENISWorldGeometry.
ENISOverlayMessage::ENISOverlayMessage(const char* message, const char* style)
    : EventSys::Event(sizeof(ENISOverlayMessage)), fMessage(message), fStyle(style)
{
    // Both texts are required: if either is empty, no message is shown. The style travels as a
    // bStringHashUpper key, while scenery groups below use bStringHash, so the two hash functions
    // are not interchangeable.
    if (!EventSys::IsEmptyText(fMessage) && !EventSys::IsEmptyText(fStyle))
        Seam<IFrontEnd>::Get().ShowSceneMessage(fMessage, bStringHashUpper(fStyle));
}
ENISOverlayMessage::~ENISOverlayMessage() = default;

ENISRain::ENISRain(float rain) : EventSys::Event(sizeof(ENISRain)), fRain(rain)
{
    Seam<IRenderWorld>::Get().SetRainOverride(fRain);
}
ENISRain::~ENISRain() = default;

// Works on the scene that is playing at creation time. Without a scene, a scene object, a name or
// a matching model the request is dropped; it is not kept for a later scene.
ENISHideCharacter::ENISHideCharacter(const char* characterName, uint32_t hide)
    : EventSys::Event(sizeof(ENISHideCharacter)), fCharacterName(characterName), fHide(hide)
{
    INIS* scene = Seam<ICameras>::Get().PlayingScene();
    NISSceneObject* object = scene != nullptr ? scene->GetSceneObject() : nullptr;
    if (EventSys::IsEmptyText(fCharacterName) || object == nullptr)
        return;
    // Zero makes the model visible again, so the same event both hides and reveals.
    if (NISCharacterModel* model = object->FindCharacterModel(fCharacterName))
        model->SetHidden(fHide != 0);
}
ENISHideCharacter::~ENISHideCharacter() = default;

ENISWorldGeometry::ENISWorldGeometry(const char* groupName, uint32_t on)
    : EventSys::Event(sizeof(ENISWorldGeometry)), fGroupName(nullptr), fOn(on)
{
    // The copy is made in the body because CopyEventText needs the event itself; the member starts
    // as nullptr until then. The code below uses the copy, not the caller's pointer.
    fGroupName = EventSys::CopyEventText(this, groupName);
    if (EventSys::IsEmptyText(fGroupName))
        return;
    IRenderWorld& render = Seam<IRenderWorld>::Get();
    // Any nonzero value enables the group, and zero disables it. Both branches must hash the name
    // with the same function, or a group enabled by one event could not be disabled by another.
    if (fOn != 0)
        render.EnableSceneryGroup(bStringHash(fGroupName), 0);
    else
        render.DisableSceneryGroup(bStringHash(fGroupName));
}
ENISWorldGeometry::~ENISWorldGeometry() = default;

ENISCarSmokeKill::ENISCarSmokeKill() : EventSys::Event(sizeof(ENISCarSmokeKill))
{
    Seam<IRenderWorld>::Get().KillCarSmoke();
}
ENISCarSmokeKill::~ENISCarSmokeKill() = default;

// Includes what ENISCarSmokeKill does and then stops the remaining effects, so a scene line needs
// only this one event for both.
ENISStopEffects::ENISStopEffects() : EventSys::Event(sizeof(ENISStopEffects))
{
    IRenderWorld& effects = Seam<IRenderWorld>::Get();
    effects.KillCarSmoke();
    effects.StopAllEffects();
}
ENISStopEffects::~ENISStopEffects() = default;

// Stores the values and does nothing else. The light is set in Create, so posting this event
// directly from code leaves the light unchanged.
ENISSpotLight::ENISSpotLight(float value, int32_t mode) : EventSys::Event(sizeof(ENISSpotLight)), fValue(value), fMode(mode)
{
}
ENISSpotLight::~ENISSpotLight() = default;

// Sends the mixer message at creation, addressed by the key made from the port name. The name is
// text that the compiler cannot check, so a misspelling would simply give a different key.
ENISLastScene::ENISLastScene() : EventSys::Event(sizeof(ENISLastScene))
{
    MSetMixerInput message;
    message.fValue1 = 0;
    message.fValue2 = 8;
    message.fValue3 = 0x7FFF;
    Catalogue::Send(message, Catalogue::PortKey("SFXCTL_GameFlow"));
}
ENISLastScene::~ENISLastScene() = default;

// Translates a mission's scene request into an EPlayNIS event. That event is posted from inside
// this constructor, so it is already queued by the time Post returns this one.
EPlayMissionNIS::EPlayMissionNIS(const char* sceneName, const char* startMarkerName, const char* introText,
                                 const char* outroText)
    : EventSys::Event(sizeof(EPlayMissionNIS)), fSceneName(nullptr), fStartMarkerName(nullptr), fIntroText(nullptr),
      fOutroText(nullptr)
{
    fSceneName = EventSys::CopyEventText(this, sceneName);
    fStartMarkerName = EventSys::CopyEventText(this, startMarkerName);
    fIntroText = EventSys::CopyEventText(this, introText);
    fOutroText = EventSys::CopyEventText(this, outroText);

    // Stays 0 when the marker name is empty or there is no mission status; the scene is still
    // posted in both cases.
    uint32_t startMarker = 0;
    if (!EventSys::IsEmptyText(fStartMarkerName) && Seam<IGameplay>::Get().MissionStatus() != nullptr)
        startMarker = Seam<IGameplay>::Get().MissionStatus()->FindChildKey(fStartMarkerName, 5);

    // The restart flag is consumed here: it is read, cleared and passed on as 1. A second mission
    // scene after the same restart therefore gets 0, unless the flag has been set again in
    // between.
    bool afterRestart = false;
    IGameStatus* game = Seam<IGameplay>::Get().GameStatus();
    if (game != nullptr && game->IsRestarting()) {
        game->SetRestarting(0);
        afterRestart = true;
    }
    // Passes this event's copies of the texts rather than the pointers the constructor received,
    // so all four copies must be made before this call.
    EventSys::Post<EPlayNIS>(EventSys::kDataEventQueue, startMarker, fSceneName, "Intro", 0, afterRestart ? 1 : 0,
                             fIntroText, fOutroText);
}
EPlayMissionNIS::~EPlayMissionNIS() = default;

// Acting when fired.

ENISPixelate::ENISPixelate(int32_t mode) : EventSys::Event(sizeof(ENISPixelate)), fMode(mode) {}
// Acts on whichever scene is playing at the time of firing, which may differ from the one at
// creation; with no scene it does nothing.
ENISPixelate::~ENISPixelate()
{
    // Mode 0 becomes 2, mode 1 stays 1, and every other value, negative ones included, becomes 0.
    if (INIS* scene = Seam<ICameras>::Get().PlayingScene())
        scene->SetPixelation(fMode == 0 ? 2 : fMode == 1 ? 1 : 0);
}

ENISShowHud::ENISShowHud(int32_t show) : EventSys::Event(sizeof(ENISShowHud)), fShow(show) {}
// Any nonzero value, negative ones included, shows the HUD.
ENISShowHud::~ENISShowHud()
{
    if (INIS* scene = Seam<ICameras>::Get().PlayingScene())
        scene->ShowHud(fShow != 0);
}

ENISDetail::ENISDetail(uint32_t level) : EventSys::Event(sizeof(ENISDetail)), fLevel(level) {}
ENISDetail::~ENISDetail()
{
    // Levels 0 to 3 pass through unchanged; anything larger becomes -1. Level 3 gives 3 and level
    // 4 gives -1. The field is unsigned, so a record holding -1 arrives as a huge number and also
    // ends as -1.
    Seam<IRenderWorld>::Get().SetSceneDetail(fLevel <= 3 ? int(fLevel) : -1);
}

// The array parameter is really a pointer, so its length is not checked: the caller must supply
// six floats.
ENISLightRigs::ENISLightRigs(int32_t table, int32_t row, uint32_t on, const float values[6])
    : EventSys::Event(sizeof(ENISLightRigs)), fTable(table), fRow(row), fOn(on), fValues{}
{
    // Copied element by element because Create passes a local array that is gone before the event
    // fires.
    for (int i = 0; i < 6; ++i)
        fValues[i] = values[i];
}
ENISLightRigs::~ENISLightRigs()
{
    // Rows are numbered from 1 in the data and from 0 in the renderer. A row outside 1 to 4 drops
    // the whole event instead of being clamped.
    if (fRow < 1 || fRow > 4)
        return;
    // Table 2 becomes 1, table 3 becomes 2, and any other value falls back to 0. For example,
    // table 3, row 4, on 1 calls SetLightRigRow(2, 3, true, fValues).
    const int table = fTable == 2 ? 1 : fTable == 3 ? 2 : 0;
    // Only exactly 1 counts as on here; a value of 2 switches the row off, unlike the nonzero
    // tests in the other events.
    Seam<IRenderWorld>::Get().SetLightRigRow(table, fRow - 1, fOn == 1, fValues);
}

ENISPlayEffect::ENISPlayEffect(const char* effectName, const bVector3& position, const bVector3& direction,
                               uint32_t inScene)
    : EventSys::Event(sizeof(ENISPlayEffect)), fEffectName(nullptr), fPosition(position), fDirection(direction),
      fInScene(inScene)
{
    // The name is not read until the destructor runs, when the caller's pointer may no longer be
    // valid, so the event keeps its own copy.
    fEffectName = EventSys::CopyEventText(this, effectName);
}
ENISPlayEffect::~ENISPlayEffect()
{
    // The effect is looked up at firing time by the key of its name. An unknown name ends the
    // event without spawning anything.
    const Attrib::Collection* effect = Attrib::FindCollection(kEffectClass, Attrib::StringToKey(fEffectName));
    if (effect == nullptr)
        return;
    // Changes axes before any scene placement: a stored (1, 2, 3) becomes (-2, 3, 1). The scene
    // matrix below expects a point that has already been converted.
    bVector3 position = SceneToWorld(fPosition);
    const bVector3 direction = SceneToWorld(fDirection);
    // A nonzero fInScene makes the position relative to the playing scene. If no scene is playing,
    // the converted position is used as a world position and the effect still spawns.
    if (fInScene != 0) {
        if (INIS* scene = Seam<ICameras>::Get().PlayingScene()) {
            bMatrix4 sceneMatrix;
            scene->GetSceneMatrix(&sceneMatrix);
            // The result goes into a separate vector so that the transform does not overwrite its
            // own input.
            bVector3 moved;
            bTransformPoint(&position, &sceneMatrix, &moved);
            position = moved;
        }
    }
    Seam<IPhysics>::Get().SpawnEffect(effect, position, bVector4{1.0f, 1.0f, 1.0f, 1.0f}, direction, 0, 0, nullptr, 0);
}

ENISNukeSmack::ENISNukeSmack(const bVector3& position, float radius)
    : EventSys::Event(sizeof(ENISNukeSmack)), fPosition(position), fRadius(radius)
{
}
ENISNukeSmack::~ENISNukeSmack()
{
    // The radius needs no conversion, because the axis change only swaps and negates components
    // and so keeps distances.
    Seam<IPhysics>::Get().NukeSmackablesInSphere(SceneToWorld(fPosition), fRadius);
}

ENISSoundEvent::ENISSoundEvent(uint32_t value) : EventSys::Event(sizeof(ENISSoundEvent)), fValue(value) {}
// Reports the start of a scene to the speech system, whatever value the record held.
ENISSoundEvent::~ENISSoundEvent()
{
    Seam<ISpeech>::Get().OnNisStart();
}

ECameraKillICE::ECameraKillICE() : EventSys::Event(sizeof(ECameraKillICE)) {}
// Needs a running camera take: without one, the scene object is left alone. The running state is
// cleared on the scene object, not on the scene.
ECameraKillICE::~ECameraKillICE()
{
    INIS* scene = Seam<ICameras>::Get().PlayingScene();
    if (scene == nullptr || !scene->IsCameraTakeRunning())
        return;
    if (NISSceneObject* object = scene->GetSceneObject())
        object->ClearCameraRunning();
}

EICECameraPause::EICECameraPause() : EventSys::Event(sizeof(EICECameraPause)) {}
// Sets an absolute state that EICECameraUnPause sets back. Both act when fired, so their order of
// firing decides which state remains.
EICECameraPause::~EICECameraPause()
{
    Seam<ICameras>::Get().SetICEPaused(true);
}

EICECameraUnPause::EICECameraUnPause() : EventSys::Event(sizeof(EICECameraUnPause)) {}
EICECameraUnPause::~EICECameraUnPause()
{
    Seam<ICameras>::Get().SetICEPaused(false);
}

EICECarAttach::EICECarAttach(HSIMABLE activator) : EventSys::Event(sizeof(EICECarAttach)), fActivator(activator) {}
// The vehicle is the activator saved at creation, since the creation context is not available when
// the event fires. The message goes out through SendNow, whereas ENISLastScene uses Send.
EICECarAttach::~EICECarAttach()
{
    MICECarAttach message;
    message.fVehicle = fActivator;
    Catalogue::SendNow(message, Catalogue::PortKey("CameraMessagePort"));
}

// Creation from records.

namespace {
// Each read advances the reader, so the three statements fix the order x, y, z. The values are
// still in scene axes; conversion happens only when the event fires.
bVector3 ReadThreeFloats(EventSys::RecordReader& r)
{
    bVector3 v;
    v.x = r.F32();
    v.y = r.F32();
    v.z = r.F32();
    return v;
}
} // namespace

EventSys::Event* ENISScreenFlash::Create(const void* record, const EventSys::DynamicData*)
{
    EventSys::RecordReader r(record);
    // Read into named locals on purpose. C++ does not fix the order in which function arguments
    // are evaluated, so two reads written directly inside the Post call could swap target and
    // duration. The other Create functions with several fields follow the same rule.
    const float target = r.F32();
    const float duration = r.F32();
    return EventSys::Post<ENISScreenFlash>(kQueue, target, duration);
}
EventSys::Event* ENISOverlayOn::Create(const void* record, const EventSys::DynamicData*)
{
    EventSys::RecordReader r(record);
    return EventSys::Post<ENISOverlayOn>(kQueue, r.Text());
}
// The record is ignored, which is why this type is registered without fields.
EventSys::Event* ENISOverlayOff::Create(const void*, const EventSys::DynamicData*)
{
    return EventSys::Post<ENISOverlayOff>(kQueue);
}
EventSys::Event* ENISOverlayMessage::Create(const void* record, const EventSys::DynamicData*)
{
    EventSys::RecordReader r(record);
    const char* message = r.Text();
    const char* style = r.Text();
    return EventSys::Post<ENISOverlayMessage>(kQueue, message, style);
}
EventSys::Event* ENISPixelate::Create(const void* record, const EventSys::DynamicData*)
{
    EventSys::RecordReader r(record);
    return EventSys::Post<ENISPixelate>(kQueue, r.I32());
}
EventSys::Event* ENISShowHud::Create(const void* record, const EventSys::DynamicData*)
{
    EventSys::RecordReader r(record);
    return EventSys::Post<ENISShowHud>(kQueue, r.I32());
}
EventSys::Event* ENISRain::Create(const void* record, const EventSys::DynamicData*)
{
    EventSys::RecordReader r(record);
    return EventSys::Post<ENISRain>(kQueue, r.F32());
}
EventSys::Event* ENISDetail::Create(const void* record, const EventSys::DynamicData*)
{
    EventSys::RecordReader r(record);
    return EventSys::Post<ENISDetail>(kQueue, r.U32());
}
EventSys::Event* ENISLightRigs::Create(const void* record, const EventSys::DynamicData*)
{
    EventSys::RecordReader r(record);
    const int32_t table = r.I32();
    const int32_t row = r.I32();
    const uint32_t on = r.U32();
    float values[6];
    // The six values follow table, row and on directly, so the loop consumes the last six of the
    // record's nine fields.
    for (float& v : values)
        v = r.F32();
    return EventSys::Post<ENISLightRigs>(kQueue, table, row, on, values);
}
EventSys::Event* ENISPlayEffect::Create(const void* record, const EventSys::DynamicData*)
{
    EventSys::RecordReader r(record);
    const char* name = r.Text();
    // Position takes the first three floats after the name and direction the next three;
    // exchanging these two lines would exchange the vectors without any compile error.
    const bVector3 position = ReadThreeFloats(r);
    const bVector3 direction = ReadThreeFloats(r);
    const uint32_t inScene = r.U32();
    return EventSys::Post<ENISPlayEffect>(kQueue, name, position, direction, inScene);
}
EventSys::Event* ENISNukeSmack::Create(const void* record, const EventSys::DynamicData*)
{
    EventSys::RecordReader r(record);
    const bVector3 position = ReadThreeFloats(r);
    const float radius = r.F32();
    return EventSys::Post<ENISNukeSmack>(kQueue, position, radius);
}
EventSys::Event* ENISHideCharacter::Create(const void* record, const EventSys::DynamicData*)
{
    EventSys::RecordReader r(record);
    const char* name = r.Text();
    const uint32_t hide = r.U32();
    return EventSys::Post<ENISHideCharacter>(kQueue, name, hide);
}
EventSys::Event* ENISWorldGeometry::Create(const void* record, const EventSys::DynamicData*)
{
    EventSys::RecordReader r(record);
    const char* name = r.Text();
    const uint32_t on = r.U32();
    return EventSys::Post<ENISWorldGeometry>(kQueue, name, on);
}
EventSys::Event* ENISCarSmokeKill::Create(const void*, const EventSys::DynamicData*)
{
    return EventSys::Post<ENISCarSmokeKill>(kQueue);
}
EventSys::Event* ENISStopEffects::Create(const void*, const EventSys::DynamicData*)
{
    return EventSys::Post<ENISStopEffects>(kQueue);
}
EventSys::Event* ENISSpotLight::Create(const void* record, const EventSys::DynamicData*)
{
    EventSys::RecordReader r(record);
    const float value = r.F32();
    const int32_t mode = r.I32();
    // The light changes immediately, before the event is queued. The posted event only carries the
    // values.
    Seam<IRenderWorld>::Get().SetSceneSpotLight(value, mode);
    return EventSys::Post<ENISSpotLight>(kQueue, value, mode);
}
EventSys::Event* ENISLastScene::Create(const void*, const EventSys::DynamicData*)
{
    return EventSys::Post<ENISLastScene>(kQueue);
}
EventSys::Event* ENISSoundEvent::Create(const void* record, const EventSys::DynamicData*)
{
    EventSys::RecordReader r(record);
    return EventSys::Post<ENISSoundEvent>(kQueue, r.U32());
}
EventSys::Event* ECameraKillICE::Create(const void*, const EventSys::DynamicData*)
{
    return EventSys::Post<ECameraKillICE>(kQueue);
}
EventSys::Event* EICECameraPause::Create(const void*, const EventSys::DynamicData*)
{
    return EventSys::Post<EICECameraPause>(kQueue);
}
EventSys::Event* EICECameraUnPause::Create(const void*, const EventSys::DynamicData*)
{
    return EventSys::Post<EICECameraUnPause>(kQueue);
}
EventSys::Event* EICECarAttach::Create(const void*, const EventSys::DynamicData* context)
{
    // The activator comes from the creation context, not from the record. Without a context the
    // handle is 0, and the event is still posted.
    return EventSys::Post<EICECarAttach>(kQueue, context != nullptr ? context->activator : 0u);
}
EventSys::Event* EPlayMissionNIS::Create(const void* record, const EventSys::DynamicData*)
{
    EventSys::RecordReader r(record);
    // All four are texts, so only the reading order tells them apart: scene, marker, intro, outro.
    // It must match both the constructor's parameters and kPlayMissionNISFields.
    const char* scene = r.Text();
    const char* marker = r.Text();
    const char* intro = r.Text();
    const char* outro = r.Text();
    return EventSys::Post<EPlayMissionNIS>(kQueue, scene, marker, intro, outro);
}

namespace EventSys {
namespace {
// Each table lists a record's fields in the order in which the matching Create function reads
// them, with the same types: F32 pairs with kFieldFloat, I32 with kFieldInt32 and U32 with
// kFieldUInt32. Reordering one side alone would assign values to the wrong fields.
const EventFieldDescriptor kScreenFlashFields[] = {Field(kFieldFloat, "fTarget"), Field(kFieldFloat, "fDuration")};
const EventFieldDescriptor kOverlayOnFields[] = {Field(kFieldText, "fText")};
const EventFieldDescriptor kOverlayMessageFields[] = {Field(kFieldText, "fMessage"), Field(kFieldText, "fStyle")};
const EventFieldDescriptor kPixelateFields[] = {Field(kFieldInt32, "fMode")};
const EventFieldDescriptor kShowHudFields[] = {Field(kFieldInt32, "fShow")};
const EventFieldDescriptor kRainFields[] = {Field(kFieldFloat, "fRain")};
const EventFieldDescriptor kDetailFields[] = {Field(kFieldUInt32, "fLevel")};
// The array member fValues appears as six separate floats, since a descriptor covers one value.
// With the three integers before them, that makes nine entries.
const EventFieldDescriptor kLightRigFields[] = {
    Field(kFieldInt32, "fTable"),  Field(kFieldInt32, "fRow"),    Field(kFieldUInt32, "fOn"),
    Field(kFieldFloat, "fValue1"), Field(kFieldFloat, "fValue2"), Field(kFieldFloat, "fValue3"),
    Field(kFieldFloat, "fValue4"), Field(kFieldFloat, "fValue5"), Field(kFieldFloat, "fValue6")};
// CopiedText marks the texts that a constructor duplicates with CopyEventText; plain kFieldText is
// used where the event keeps the pointer it was given. Each vector is spelled out as three floats.
const EventFieldDescriptor kPlayEffectFields[] = {
    CopiedText("fEffectName"),        Field(kFieldFloat, "fPositionX"),  Field(kFieldFloat, "fPositionY"),
    Field(kFieldFloat, "fPositionZ"), Field(kFieldFloat, "fDirectionX"), Field(kFieldFloat, "fDirectionY"),
    Field(kFieldFloat, "fDirectionZ"), Field(kFieldUInt32, "fInScene")};
const EventFieldDescriptor kNukeSmackFields[] = {Field(kFieldFloat, "fPositionX"), Field(kFieldFloat, "fPositionY"),
                                                 Field(kFieldFloat, "fPositionZ"), Field(kFieldFloat, "fRadius")};
const EventFieldDescriptor kHideCharacterFields[] = {Field(kFieldText, "fCharacterName"), Field(kFieldUInt32, "fHide")};
const EventFieldDescriptor kWorldGeometryFields[] = {CopiedText("fGroupName"), Field(kFieldUInt32, "fOn")};
const EventFieldDescriptor kSpotLightFields[] = {Field(kFieldFloat, "fValue"), Field(kFieldInt32, "fMode")};
const EventFieldDescriptor kSoundEventFields[] = {Field(kFieldUInt32, "fValue")};
const EventFieldDescriptor kPlayMissionNISFields[] = {CopiedText("fSceneName"), CopiedText("fStartMarkerName"),
                                                      CopiedText("fIntroText"), CopiedText("fOutroText")};
} // namespace

// An event type has to be listed here to be part of the exported table. Types whose Create reads
// nothing from the record use the NO_FIELDS form, including EICECarAttach, whose only input is the
// context. The extern declaration in the header is what gives this const array external linkage.
const EventTypeDescriptor kScenePresentationEventTypes[] = {
    NIGHTRUN_DATA_EVENT(ENISScreenFlash, kScreenFlashFields),
    NIGHTRUN_DATA_EVENT(ENISOverlayOn, kOverlayOnFields),
    NIGHTRUN_DATA_EVENT_NO_FIELDS(ENISOverlayOff),
    NIGHTRUN_DATA_EVENT(ENISOverlayMessage, kOverlayMessageFields),
    NIGHTRUN_DATA_EVENT(ENISPixelate, kPixelateFields),
    NIGHTRUN_DATA_EVENT(ENISShowHud, kShowHudFields),
    NIGHTRUN_DATA_EVENT(ENISRain, kRainFields),
    NIGHTRUN_DATA_EVENT(ENISDetail, kDetailFields),
    NIGHTRUN_DATA_EVENT(ENISLightRigs, kLightRigFields),
    NIGHTRUN_DATA_EVENT(ENISPlayEffect, kPlayEffectFields),
    NIGHTRUN_DATA_EVENT(ENISNukeSmack, kNukeSmackFields),
    NIGHTRUN_DATA_EVENT(ENISHideCharacter, kHideCharacterFields),
    NIGHTRUN_DATA_EVENT(ENISWorldGeometry, kWorldGeometryFields),
    NIGHTRUN_DATA_EVENT_NO_FIELDS(ENISCarSmokeKill),
    NIGHTRUN_DATA_EVENT_NO_FIELDS(ENISStopEffects),
    NIGHTRUN_DATA_EVENT(ENISSpotLight, kSpotLightFields),
    NIGHTRUN_DATA_EVENT_NO_FIELDS(ENISLastScene),
    NIGHTRUN_DATA_EVENT(ENISSoundEvent, kSoundEventFields),
    NIGHTRUN_DATA_EVENT_NO_FIELDS(ECameraKillICE),
    NIGHTRUN_DATA_EVENT_NO_FIELDS(EICECameraPause),
    NIGHTRUN_DATA_EVENT_NO_FIELDS(EICECameraUnPause),
    NIGHTRUN_DATA_EVENT_NO_FIELDS(EICECarAttach),
    NIGHTRUN_DATA_EVENT(EPlayMissionNIS, kPlayMissionNISFields),
};
// Computed from the array itself, so adding or removing a row keeps the count correct.
const uint32_t kScenePresentationEventTypeCount = uint32_t(std::size(kScenePresentationEventTypes));
} // namespace EventSys
