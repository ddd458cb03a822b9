/*
 * Answers small queries from options, attribute data and plain records. Attribute reads go through
 * ReadAttribOr, which binds an instance with MakeAttribInstance and falls back to the caller's
 * value, so the front-end functions return a usable number even when the data is absent. Options
 * are read and written through the IData seam at the moment of the call.
 */
#include "game/data/db/DataLayerServices.h"

#include "game/core/attrib/Database.h"
#include "game/data/public/IData.h"
#include "game/data/dal/DALCareer.h"
#include "game/gameplay/public/IGameplay.h"

#include <algorithm>
#include <cstring>

int CarTypeToSlotClass(int type)
{
    switch (type) {
    case 0:
    case 1:
    case 3:
    case 4:
        return type;
    default:
        return 2;
    }
}

uint32_t OptionsProfile::SelectCollectionKey(int kind, bool flag) const
{
    if (kind == 0)
        return 639175366u;
    if (kind != 1)
        return 0;
    if (flag)
        return (Seam<IGameplay>::Get().GameStatus() != nullptr && mode == 2) ? 0xCFA83654u : 1830345844u;
    int32_t option = 0;
    // A failed read counts as 0 whatever GetInt left behind, and so ends in the default key below.
    if (!Seam<IData>::Get().GetInt(kValueButtonGlyph, &option))
        option = 0;
    switch (option) {
    case 1: return 6757562u;
    case 2: return 758102791u;
    case 3: return 1002807440u;
    case 4: return 1830345844u;
    default: return 0xB564FF0Bu;
    }
}

void OptionsProfile::SetCameraView(int32_t view)
{
    constexpr int32_t kValueCameraView = 5040;
    Seam<IData>::Get().SetInt(kValueCameraView, view);
    cameraView = view;
}

Attrib::Instance MakeAttribInstance(uint32_t classKey, uint32_t collectionKey)
{
    return Attrib::Instance(Attrib::FindCollectionWithDefault(classKey, collectionKey), nullptr);
}

template <class T>
T ReadAttribOr(uint32_t classKey, uint32_t collectionKey, uint32_t attributeKey, T otherwise)
{
    const Attrib::Instance instance = MakeAttribInstance(classKey, collectionKey);
    if (instance.GetCollection() == nullptr)
        return otherwise;
    const Attrib::Attribute attribute = instance.Get(attributeKey);
    const void* value = attribute.IsValid() ? attribute.GetValue() : nullptr;
    // A value shorter than T would make the copy read past its end; a longer one is accepted and
    // only its first sizeof(T) bytes are used.
    if (value == nullptr || attribute.GetTypeDesc().GetSize() < sizeof(T))
        return otherwise;
    T out;
    std::memcpy(&out, value, sizeof out);
    return out;
}

// The template's body is visible only here, so other source files can link against just these
// three types.
template float ReadAttribOr<float>(uint32_t, uint32_t, uint32_t, float);
template int32_t ReadAttribOr<int32_t>(uint32_t, uint32_t, uint32_t, int32_t);
template uint32_t ReadAttribOr<uint32_t>(uint32_t, uint32_t, uint32_t, uint32_t);

float FrontEndScaledValue(int which, float x)
{
    float value = 0.0f;
    // The test keeps the index within 0 to 2. With an attribute of 0.5, x = 6 gives 3, while x = 1
    // gives 0.5 and is raised to 1.
    if (which >= 1 && which <= 3)
        value = ReadAttribOr<float>(kFrontEndTuningClass, kFrontEndTuningCollection,
                                    kFrontEndScaledValueAttributes[which - 1], 0.0f);
    return std::max(1.0f, value * x);
}

uint32_t FrontEndDefaultPaint()
{
    // Both words are read together, so an attribute under 8 bytes counts as absent.
    struct PaintWords {
        uint32_t first;
        uint32_t second;
    };
    const PaintWords none{0, 0};
    return ReadAttribOr<PaintWords>(kFrontEndTuningClass, kFrontEndTuningCollection, kFrontEndDefaultPaintAttribute,
                                    none)
        .second;
}

FEMarkerManager& FEMarkerManager::Get()
{
    static FEMarkerManager* manager = new FEMarkerManager();
    return *manager;
}

int RewardIndexByName(const char* name) { return DALCareer::RewardSkillIndex(name); }

bool CheckSimFlags(const SimFlagRecord& record) { return record.first && !record.second; }

bool CheckTimerDone(const TimerRecord& record)
{
    // Reaching the duration exactly counts as done.
    return record.started && record.enabled && record.elapsed >= record.duration;
}
