/*
 * Turns game events into short text records and hands them to the online service. A send function
 * gathers values through GTelemetryServices, fills a packet and passes it to GTeleSendPacket,
 * which has the packet format each of its records and sends them one by one. Values are limited to
 * their field's range during filling or formatting, so odd input still gives a readable record.
 * The event stamp is shared state: the start sets it, and restart and finish repeat it, so a start
 * must be sent first for the three to carry the same stamp.
 */
#include "game/gameplay/missions/GTelemetry.h"

#include "game/core/format/bPrintf.h"
#include "game/data/public/IData.h"
#include "game/engine/Seam.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/gameplay/public/GameplayInterfaces.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/gameplay/career/GCareer.h"
#include "game/gameplay/public/GHub.h"
#include "game/gameplay/race/GRaceDatabase.h"
#include "game/gameplay/public/IEventParameters.h"
#include "game/online/public/IOnline.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>

namespace {

// Null selects the built-in services. The pointer is borrowed, never deleted here, so an installed
// object must outlive its use or be uninstalled with null.
GTelemetryServices* gInstalledTelemetryServices = nullptr;
int32_t gTeleEventStamp = 0;
// A one-shot mark: the next event-start packet reports it and clears it.
bool gTeleRaceNow = false;

// The game modes the event-start packet tells apart.
constexpr int kTeleQuickRaceMode = 3;
constexpr int kTeleCareerMode = 0;

// Keeps the low 16 bits to fit four hexadecimal digits: 1700000000 is 0x6553F100 and gives 0xF100.
// The stamp wraps every 65536 seconds, a little over 18 hours, so it tells nearby events apart but
// is no absolute time.
int TeleStampOf(uint32_t seconds) { return int(seconds & 0xFFFFu); }

// A flag or small field limited to its hexadecimal width.
int TeleNibble(int value) { return std::clamp(value, 0, 0xF); }

} // namespace

// ---- the codes and the value rules ----

namespace GTele {

const char* CategoryName(int category)
{
    switch (category) {
    case kCategoryGame: return "GAME";
    case kCategoryCareer: return "CARE";
    case kCategoryPursuit: return "PURS";
    default: return "";
    }
}

// The names are four characters long, like the category names, and an unknown code gives an empty
// string rather than null.
const char* CodeName(int code)
{
    switch (code) {
    case kCodeBoss: return "BOSS";
    case kCodeComplete: return "COMP";
    case kCodeGameOver: return "GOVR";
    case kCodeProgress: return "PRCT";
    case kCodeStart: return "STRT";
    case kCodeFinish: return "FINI";
    case kCodeEnds: return "ENDS";
    case kCodeRestart: return "RSTR";
    case kCodeStart0: return "STA0";
    case kCodeStart1: return "STA1";
    case kCodeStart2: return "STA2";
    case kCodeEnd1: return "END1";
    case kCodeEnd2: return "END2";
    default: return "";
    }
}

// Limits the value to 0..max and drops the fraction: with max 255, 127.5 gives 127, 300 gives 255
// and -3 gives 0. The range is checked before the conversion because converting a float that does
// not fit an int is undefined.
int Saturate(float value, int max)
{
    if (!(value > 0.0f))
        return 0; // also a value that is not a number
    if (value >= float(max))
        return max;
    return int(value);
}

// Takes a fraction, not a percentage: 0.5 gives 50, and 1.2 is held at 100.
int Percent(float value) { return Saturate(value * 100.0f, 100); }

// Reduces a coordinate to tens of units, cut toward zero: 12345.6 gives 1234 and -57 gives -5. The
// limits -9999 and 99999 keep the printed number to five characters, sign included.
int PositionTenth(float value)
{
    const float tenth = value / 10.0f;
    // Not-a-number fails both comparisons below and would reach the int conversion, so it is
    // caught first.
    if (std::isnan(tenth))
        return 0;
    if (tenth <= -9999.0f)
        return -9999;
    if (tenth >= 99999.0f)
        return 99999;
    return int(tenth);
}

// The start is spread over three records, each opening with the same stamp so they can be joined
// again: the event, the vehicle, then the ratings and modes. The result false means that the
// record number does not exist and nothing was written.
bool PACKET_EVENT_START::Format(char* text, int record) const
{
    switch (record) {
    case 0:
        bSNPrintf(text, kTextSize, "%04X~%08X~%01X", unsigned(stamp & 0xFFFF), unsigned(eventKey),
                  unsigned(TeleNibble(eventActive)));
        return true;
    case 1:
        bSNPrintf(text, kTextSize, "%04X~%08X~%01X", unsigned(stamp & 0xFFFF), unsigned(vehicle),
                  unsigned(TeleNibble(online)));
        return true;
    // Each rating is scaled from 0..1 to one byte and the three are printed without separators, so
    // 0.5, 1.0 and 0.0 appear as 7FFF00.
    case 2:
        bSNPrintf(text, kTextSize, "%04X~%02X%02X%02X~%01X~%01X", unsigned(stamp & 0xFFFF),
                  unsigned(Saturate(ratings[0] * 255.0f, 0xFF)), unsigned(Saturate(ratings[1] * 255.0f, 0xFF)),
                  unsigned(Saturate(ratings[2] * 255.0f, 0xFF)), unsigned(TeleNibble(mode)),
                  unsigned(TeleNibble(raceNow)));
        return true;
    default:
        return false;
    }
}

bool PACKET_EVENT_RESTART::Format(char* text, int record) const
{
    if (record != 0)
        return false;
    bSNPrintf(text, kTextSize, "%04X~%08X", unsigned(stamp & 0xFFFF), unsigned(eventKey));
    return true;
}

bool PACKET_EVENT_FINISH::Format(char* text, int record) const
{
    if (record != 0)
        return false;
    // A time of 0x10000 seconds or more is reported as 0xFFFF.
    bSNPrintf(text, kTextSize, "%04X~%04X~%02X", unsigned(stamp & 0xFFFF), unsigned(Saturate(raceTime, 0xFFFF)),
              unsigned(std::clamp(flags, 0, 0xFF)));
    return true;
}

bool PACKET_CAREER_PROG::Format(char* text, int record) const
{
    if (record != 0)
        return false;
    // The clamp repeats the limit that Percent applies, which also covers a packet whose fields
    // were filled directly. 100 prints as 64, since the fields are hexadecimal.
    bSNPrintf(text, kTextSize, "%02X~%02X~%04X", unsigned(std::clamp(completion, 0, 100)),
              unsigned(std::clamp(completedEvents, 0, 100)), unsigned(careerId));
    return true;
}

bool PACKET_CAREER_BOSS::Format(char* text, int record) const
{
    if (record != 0)
        return false;
    bSNPrintf(text, kTextSize, "%02X~%08X~%04X", unsigned(std::clamp(completion, 0, 100)), unsigned(eventKey),
              unsigned(careerId));
    return true;
}

bool PACKET_CAREER_COMPLETE::Format(char* text, int record) const
{
    if (record != 0)
        return false;
    bSNPrintf(text, kTextSize, "%01X~%02X~%04X", unsigned(TeleNibble(kind)), unsigned(std::clamp(percent, 0, 100)),
              unsigned(careerId));
    return true;
}

// Two records share the stamp and carry one coordinate each. The coordinates are printed in
// decimal because they can be negative, unlike the hexadecimal fields around them.
bool PACKET_PURSUIT_OVER::Format(char* text, int record) const
{
    switch (record) {
    case 0:
        bSNPrintf(text, kTextSize, "%04X~%d~%04X", unsigned(stamp & 0xFFFF), PositionTenth(z),
                  unsigned(Saturate(duration, 0xFFFF)));
        return true;
    case 1:
        bSNPrintf(text, kTextSize, "%04X~%d~%01X~%02X", unsigned(stamp & 0xFFFF), PositionTenth(minusX),
                  unsigned(escaped != 0 ? 1 : 0), unsigned(Saturate(heat, 0xFF)));
        return true;
    default:
        return false;
    }
}

// Record numbers run from 0 to the packet's count, and each may have its own code. A record that
// Format refuses is skipped and the rest are still sent.
void GTeleSendPacket(const ITELEPACKET& packet)
{
    GTelemetryServices& services = GTelemetryServices::Get();
    for (int record = 0; record < packet.GetRecordCount(); ++record) {
        char text[kTextSize];
        std::memset(text, 0, sizeof text);
        if (packet.Format(text, record)) {
            // Ends the text even if formatting filled the whole buffer.
            text[kTextSize - 1] = '\0';
            services.SendTelemetryEvent(packet.GetCategory(), packet.GetRecordCode(record), text);
        }
    }
}

// The stamp is 0 until the first event start, and it keeps its value after a finish until the next
// start replaces it.
int32_t GetEventStamp() { return gTeleEventStamp; }
void SetEventStamp(int32_t stamp) { gTeleEventStamp = stamp; }
void SetRaceNowFlag(bool on) { gTeleRaceNow = on; }
bool GetRaceNowFlag() { return gTeleRaceNow; }

} // namespace GTele

// ---- the services ----

GTelemetryServices& GTelemetryServices::Get()
{
    // Built on first use and kept for the program's life, so the returned reference stays valid
    // when nothing is installed.
    static GTelemetryServices defaults;
    return gInstalledTelemetryServices != nullptr ? *gInstalledTelemetryServices : defaults;
}

void GTelemetryServices::Install(GTelemetryServices* services) { gInstalledTelemetryServices = services; }

void GTelemetryServices::SendTelemetryEvent(int category, int code, const char* text)
{
    Seam<IOnline>::Get().SendTelemetryEvent(category, code, text);
}

uint32_t GTelemetryServices::CalendarSeconds() { return uint32_t(std::time(nullptr)); }

IEventParameters* GTelemetryServices::FindEvent(uint32_t collectionKey)
{
    GRaceDatabase* database = GRaceDatabase::Get();
    if (database == nullptr)
        return nullptr;
    // Races are searched before missions, so a key present in both gives the race.
    IEventParameters* event = database->FindByCollectionKey(collectionKey);
    return event != nullptr ? event : database->FindMissionByCollectionKey(collectionKey);
}

bool GTelemetryServices::IsEventActive() { return DataInt(kValueEventInProgress) != 0; }
bool GTelemetryServices::IsOnlineGame() { return Seam<IOnline>::Get().IsGameActive(); }
int GTelemetryServices::GetCurrentGameMode() { return GHub::GetCurrentGameMode(); }

// True means that a vehicle was found and its key written. The ratings are written only when the
// vehicle supplies them; otherwise the caller's array keeps its contents, so callers should fill
// it beforehand.
bool GTelemetryServices::GetPlayerVehicle(int32_t* identifier, float ratings[3])
{
    IVehicle* vehicle = PlayerVehicle();
    if (vehicle == nullptr)
        return false;
    *identifier = int32_t(vehicle->GetVehicleKey());
    float rating[3] = {0.0f, 0.0f, 0.0f};
    if (vehicle->GetPerformanceRating(rating))
        std::copy(rating, rating + 3, ratings);
    return true;
}

IEventParameters* GTelemetryServices::GetRaceStatusEvent()
{
    IRaceStatus* race = Seam<IGameplay>::Get().RaceStatus();
    return race != nullptr ? race->GetEventParameters() : nullptr;
}

IEventParameters* GTelemetryServices::GetMissionStatusEvent()
{
    IMissionStatus* mission = Seam<IGameplay>::Get().MissionStatus();
    return mission != nullptr ? mission->GetEventParameters() : nullptr;
}

// False means that no race is running. True with 0 seconds is also possible, when no local player
// is found among the racers examined.
bool GTelemetryServices::GetPlayerRaceTime(float* seconds)
{
    IRaceStatus* race = Seam<IGameplay>::Get().RaceStatus();
    if (race == nullptr)
        return false;
    *seconds = 0.0f;
    // At most the first 64 racers are examined, and the first local player among them supplies the
    // time.
    const int count = std::min(race->GetRacerCount(), 64);
    for (int i = 0; i < count; ++i) {
        IRacerInfo* racer = race->GetRacerInfoByIndex(i);
        if (racer != nullptr && racer->GetIsLocalPlayer()) {
            *seconds = racer->GetRaceTimerSeconds();
            break;
        }
    }
    return true;
}

// Without a career both outputs stay untouched, which is why the caller below sets them to 0
// first.
bool GTelemetryServices::GetCareer(float* completion, uint32_t* careerId)
{
    GRK3Game* career = GRK3Game::Get();
    if (career == nullptr)
        return false;
    *completion = career->GetCompletion();
    *careerId = career->GetCareerId();
    return true;
}

// ---- the sends ----

void GTeleSendEventStart(uint32_t eventCollection)
{
    GTelemetryServices& services = GTelemetryServices::Get();
    GTele::PACKET_EVENT_START packet;
    IEventParameters* event = services.FindEvent(eventCollection);
    // An unknown event does not stop the packet: it is sent with event key 0.
    packet.eventKey = event != nullptr ? event->GetEventKey() : 0;
    packet.eventActive = services.IsEventActive() ? 1 : 0;
    packet.online = services.IsOnlineGame() ? 1 : 0;
    // The mark is read before it is cleared. In the other order the packet would always report 0,
    // and without the clearing every later start would report it as well.
    packet.raceNow = GTele::GetRaceNowFlag() ? 1 : 0;
    GTele::SetRaceNowFlag(false);
    services.GetPlayerVehicle(&packet.vehicle, packet.ratings);
    const int mode = services.GetCurrentGameMode();
    // Maps mode 3 to 0, mode 0 to 1 and any other mode to 2, so the number sent is not the game
    // mode itself.
    packet.mode = mode == kTeleQuickRaceMode ? 0 : mode == kTeleCareerMode ? 1 : 2;
    // The new stamp is stored before it is read back, so this packet and the restart or finish
    // that follows carry the same value.
    GTele::SetEventStamp(TeleStampOf(services.CalendarSeconds()));
    packet.stamp = GTele::GetEventStamp();
    GTele::GTeleSendPacket(packet);
}

void GTeleSendEventRestart()
{
    GTelemetryServices& services = GTelemetryServices::Get();
    // A race takes precedence over a mission. With neither running there is no event to name and
    // nothing is sent.
    IEventParameters* event = services.GetRaceStatusEvent();
    if (event == nullptr)
        event = services.GetMissionStatusEvent();
    if (event == nullptr)
        return;
    GTele::PACKET_EVENT_RESTART packet;
    packet.eventKey = event->GetEventKey();
    packet.stamp = GTele::GetEventStamp();
    GTele::GTeleSendPacket(packet);
}

void GTeleSendEventFinish(int flags, uint32_t eventCollection)
{
    GTelemetryServices& services = GTelemetryServices::Get();
    GTele::PACKET_EVENT_FINISH packet;
    packet.flags = flags;
    float time = 0.0f;
    // Without a race, as after a mission, the finish is still sent with a time of 0.
    packet.raceTime = services.GetPlayerRaceTime(&time) ? time : 0.0f;
    packet.stamp = GTele::GetEventStamp();
    GTele::GTeleSendPacket(packet);

    // The boss record follows the finish and is sent for a boss race whatever the flags hold.
    // Without a career it carries completion 0 and career 0.
    IEventParameters* event = services.FindEvent(eventCollection);
    float completion = 0.0f;
    uint32_t careerId = 0;
    if (event != nullptr && event->IsBossRace()) {
        services.GetCareer(&completion, &careerId);
        GTeleSendCareerBoss(completion, event->GetEventKey(), careerId);
    }
}

void GTeleSendCareerProg(float completion, float completedEvents, uint32_t careerId)
{
    // Both progress values arrive as fractions and leave as whole percentages, so 0.25 is sent as
    // 25, printed as 19 in hexadecimal.
    GTele::PACKET_CAREER_PROG packet;
    packet.completion = GTele::Percent(completion);
    packet.completedEvents = GTele::Percent(completedEvents);
    packet.careerId = careerId;
    GTele::GTeleSendPacket(packet);
}

void GTeleSendCareerBoss(float completion, uint32_t eventKey, uint32_t careerId)
{
    GTele::PACKET_CAREER_BOSS packet;
    packet.eventKey = eventKey;
    packet.completion = GTele::Percent(completion);
    packet.careerId = careerId;
    GTele::GTeleSendPacket(packet);
}

void GTeleSendCareerComplete(int kind, float percent, uint32_t careerId)
{
    // The kind is passed on as given and limited to one hexadecimal digit when formatted, so 20
    // would appear as F.
    GTele::PACKET_CAREER_COMPLETE packet;
    packet.kind = kind;
    packet.percent = GTele::Percent(percent);
    packet.careerId = careerId;
    GTele::GTeleSendPacket(packet);
}

void GTeleSendGameOver(float completion, uint32_t careerId)
{
    GTele::PACKET_GAME_OVER packet;
    packet.percent = GTele::Percent(completion);
    packet.careerId = careerId;
    GTele::GTeleSendPacket(packet);
}

void GTeleSendPursuitOver(bool escaped, float heat, float z, float minusX, float duration)
{
    GTele::PACKET_PURSUIT_OVER packet;
    packet.escaped = escaped ? 1 : 0;
    packet.heat = heat;
    packet.z = z;
    packet.minusX = minusX;
    packet.duration = duration;
    // A pursuit takes its own stamp from the clock and leaves the shared event stamp alone.
    // Storing it there would break the match between a running event's start and its finish.
    packet.stamp = TeleStampOf(GTelemetryServices::Get().CalendarSeconds());
    GTele::GTeleSendPacket(packet);
}
