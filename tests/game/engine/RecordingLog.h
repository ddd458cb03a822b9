#pragma once
// The call log of the recording stand-ins the event catalogue tests build: every call a stand-in
// receives is written to one shared log as text ("IVehicle::SetStopFlags(3)"), so a test compares
// the calls an event made with the calls it expects. Also the interfaces the stand-ins implement
// and the formatting of vectors, texts and keys in the log.
#include "game/core/UCrc32.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/events/catalogue/CatalogueMessages.h"
#include "game/ai/public/IAISystem.h"
#include "game/audio/public/IAudio.h"
#include "game/camera/public/ICameras.h"
#include "game/data/public/IData.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/frontend/public/IFrontEnd.h"
#include "game/frontend/public/IGarage.h"
#include "game/frontend/public/IHud.h"
#include "game/frontend/public/IHudSystem.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/online/public/IOnline.h"
#include "game/physics/public/IPhysics.h"
#include "game/render/public/ICarRender.h"
#include "game/render/public/IRenderer.h"
#include "game/render/public/IRenderWorld.h"
#include "game/speech/public/ISpeech.h"
#include "game/world/public/IWorld.h"
#include "ScopedSeam.h"
#include "TestAttributeDatabase.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace recording {

inline std::vector<std::string>& Calls()
{
    static std::vector<std::string> calls;
    return calls;
}

inline void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline void Log(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    Calls().push_back(text);
}

inline std::string V3(const bVector3& v)
{
    char text[96];
    std::snprintf(text, sizeof text, "(%g,%g,%g)", v.x, v.y, v.z);
    return text;
}
inline std::string V4(const bVector4& v)
{
    char text[128];
    std::snprintf(text, sizeof text, "(%g,%g,%g,%g)", v.x, v.y, v.z, v.w);
    return text;
}
inline const char* Str(const char* s) { return s != nullptr ? s : "null"; }
inline std::string Hex(uint32_t v)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08X", v);
    return text;
}
// The name key of a text as the log writes it.
inline std::string Key(const char* text) { return Hex(UCrc32::HashString(text)); }

} // namespace recording
