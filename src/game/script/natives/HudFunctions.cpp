// Script functions that flash messages on the first local player's HUD. Texts from scripts are
// never used as formats; a message is bounded and copied behind the event that shows it.
#include "game/core/string/bStringHash.h"
#include "game/core/util/Timer.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/catalogue/FlasherEvents.h"
#include "game/engine/events/catalogue/RaceFeedbackEvents.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/frontend/public/IFrontEnd.h"
#include "game/script/ScriptNatives.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace GameCore::Lua::Natives {

namespace {

// Builds HUD flasher events for the first local player and posts them on queue 0. A plain message
// posts its stripped key with a style picked by type. A looping one is first looked up in the
// front end's strings and may get a time on a second line, so it is posted as finished text.
// Message calls with no text or no player post nothing.
constexpr char kLanguagePrefix[] = "LANGUAGE_";
constexpr uint32_t kLoopingStyle = 0xA6797F23;

// The text without a leading "LANGUAGE_" (case-sensitive).
const char* StripLanguagePrefix(const char* text)
{
    // sizeof counts the NUL, so n is 9 and "LANGUAGE_WIN" gives "WIN". The result points into the
    // caller's text and is valid only as long as that text is.
    const size_t n = sizeof kLanguagePrefix - 1;
    return std::strncmp(text, kLanguagePrefix, n) == 0 ? text + n : text;
}

uint32_t MessageStyle(int type)
{
    switch (type) {
    case 1:
        return 0x026DED57;
    case 2:
        return 0x775E35E4;
    default:
        return 0x2F22397A;
    }
}

} // namespace

void FormatLoopingMessage(const char* text, float seconds, char (&out)[kLoopingMessageSize])
{
    // A negative time, or NaN, fails this test and gives the text alone; 0 still prints a time.
    if (seconds >= 0.0f) {
        char time[Timer::kTimeTextSize + 2] = {};
        const double ticks = std::nearbyint(double(seconds) * double(Timer::kTicksPerSecond));
        // Casting a double beyond the range of int32_t is undefined, so larger counts, infinity
        // included, are held at 2147483646.
        const int32_t bounded = ticks < 2147483646.0 ? int32_t(ticks) : 2147483646;
        Timer(bounded).PrintToString(time, 32);
        // snprintf cuts at the buffer's size and still writes the NUL. The time comes last, so a
        // long text pushes it out first.
        std::snprintf(out, sizeof out, "%s\n%s", text, time);
    } else {
        std::snprintf(out, sizeof out, "%s", text);
    }
}

void HudShowMessage(const char* text, int type)
{
    IPlayer* player = FirstLocalPlayer();
    if (text == nullptr || text[0] == '\0' || player == nullptr)
        return;
    EventSys::Post<EFlasherGeneric>(0, player->GetPlayerIndex(), StripLanguagePrefix(text), MessageStyle(type), 1u, 1u,
                                    1u, 3u);
}

void HudShowLoopingMessage(const char* text, float seconds)
{
    IPlayer* player = FirstLocalPlayer();
    if (text == nullptr || text[0] == '\0' || player == nullptr)
        return;
    const char* key = StripLanguagePrefix(text);
    // A key the string table lacks is shown as it stands.
    const char* localized = Seam<IFrontEnd>::Get().GetString(bStringHash(key));
    char message[kLoopingMessageSize];
    FormatLoopingMessage(localized != nullptr ? localized : key, seconds, message);
    EventSys::Post<EFlasherGeneric>(0, player->GetPlayerIndex(), message, kLoopingStyle, 1u, 2u, 1u, 3u);
}

void HudHideLoopingMessage()
{
    if (IPlayer* player = FirstLocalPlayer())
        EventSys::Post<EHideLoopingFlasherGeneric>(0, player->GetPlayerIndex(), 1u, 3u);
}

void HudShowTimeExtension(float seconds) { EventSys::Post<EShowTimeExtension>(0, FirstLocalPlayer(), seconds); }

} // namespace GameCore::Lua::Natives
