#pragma once
// The gameplay telemetry packets: milestones of play (an event started, restarted or finished,
// career progress, a boss race won, the career completed, the game over screen, the end of a
// pursuit) reported to the online service's telemetry. A packet lives on the stack for one send;
// each of its one to three records becomes a text of at most 15 characters (hexadecimal fields
// joined by "~") submitted with a category index and a record code index through the online
// layer. A field wider than its place in the text is saturated (quantities) so that no text is
// ever cut in the middle of a field, with one exception kept from the record layout: the boss
// record's fields need 16 characters, so its last digit falls off.
#include <cstdint>

class IEventParameters;

namespace GTele {

// Category indexes.
enum Category : int { kCategoryGame = 1, kCategoryCareer = 2, kCategoryPursuit = 3 };
// Record code indexes.
enum Code : int {
    kCodeBoss = 1,
    kCodeComplete = 2,
    kCodeGameOver = 3,
    kCodeProgress = 4,
    kCodeStart = 5,
    kCodeFinish = 6,
    kCodeEnds = 7,
    kCodeRestart = 32,
    kCodeStart0 = 66,
    kCodeStart1 = 67,
    kCodeStart2 = 68,
    kCodeEnd1 = 69,
    kCodeEnd2 = 70,
};
// The four-character code of a category index and of a record code index ("" when unknown).
const char* CategoryName(int category);
const char* CodeName(int code);

// A record's text buffer: 15 characters and the NUL.
constexpr int kTextSize = 16;

// The integer part of value x 100, limited to 0..100 (0 for a value that is not a number).
int Percent(float value);
// A pursuit position for the text: a tenth of it cut to an integer, limited to -9999..99999.
int PositionTenth(float value);
// The integer part of a value limited to 0..max (0 for a value that is not a number).
int Saturate(float value, int max);

class ITELEPACKET {
public:
    ITELEPACKET(int category, int code, int count) : mCategory(category), mCode(code), mCount(count) {}
    virtual ~ITELEPACKET() = default;
    // Writes record n into `text` (kTextSize bytes); false when there is nothing to send for it.
    virtual bool Format(char* text, int record) const = 0;
    virtual int GetCategory() const { return mCategory; }
    // By default every record carries the packet's code.
    virtual int GetRecordCode(int record) const
    {
        (void)record;
        return mCode;
    }
    virtual int GetCode() const { return mCode; }
    virtual int GetRecordCount() const { return mCount; }

protected:
    int mCategory;
    int mCode;
    int mCount;
};

struct PACKET_EVENT_START : ITELEPACKET {
    PACKET_EVENT_START() : ITELEPACKET(kCategoryGame, kCodeStart, 3) {}
    bool Format(char* text, int record) const override;
    int GetRecordCode(int record) const override { return kCodeStart0 + record; }
    uint8_t eventActive = 0;
    uint8_t online = 0;
    uint8_t zero = 0;
    uint8_t raceNow = 0;
    uint32_t eventKey = 0;
    int32_t vehicle = 0;
    int32_t mode = 0;
    float ratings[3] = {0.0f, 0.0f, 0.0f};
    int32_t stamp = 0;
};

struct PACKET_EVENT_RESTART : ITELEPACKET {
    PACKET_EVENT_RESTART() : ITELEPACKET(kCategoryGame, kCodeRestart, 1) {}
    bool Format(char* text, int record) const override;
    uint32_t eventKey = 0;
    int32_t stamp = 0;
};

struct PACKET_EVENT_FINISH : ITELEPACKET {
    PACKET_EVENT_FINISH() : ITELEPACKET(kCategoryGame, kCodeFinish, 1) {}
    bool Format(char* text, int record) const override;
    int32_t flags = 0;
    float raceTime = 0.0f;
    int32_t stamp = 0;
};

struct PACKET_CAREER_PROG : ITELEPACKET {
    PACKET_CAREER_PROG() : ITELEPACKET(kCategoryCareer, kCodeProgress, 1) {}
    bool Format(char* text, int record) const override;
    int32_t completion = 0;
    int32_t completedEvents = 0;
    uint32_t careerId = 0;
};

struct PACKET_CAREER_BOSS : ITELEPACKET {
    PACKET_CAREER_BOSS() : ITELEPACKET(kCategoryCareer, kCodeBoss, 1) {}
    bool Format(char* text, int record) const override;
    uint32_t eventKey = 0;
    int32_t completion = 0;
    uint32_t careerId = 0;
};

struct PACKET_CAREER_COMPLETE : ITELEPACKET {
    PACKET_CAREER_COMPLETE() : ITELEPACKET(kCategoryCareer, kCodeComplete, 1) {}
    bool Format(char* text, int record) const override;
    int32_t kind = 0;
    int32_t percent = 0;
    uint32_t careerId = 0;

protected:
    PACKET_CAREER_COMPLETE(int code) : ITELEPACKET(kCategoryCareer, code, 1) {}
};

// Formats as the career-complete packet, kind 1.
struct PACKET_GAME_OVER : PACKET_CAREER_COMPLETE {
    PACKET_GAME_OVER() : PACKET_CAREER_COMPLETE(kCodeGameOver) { kind = 1; }
};

struct PACKET_PURSUIT_OVER : ITELEPACKET {
    PACKET_PURSUIT_OVER() : ITELEPACKET(kCategoryPursuit, kCodeEnds, 2) {}
    bool Format(char* text, int record) const override;
    int GetRecordCode(int record) const override { return kCodeEnd1 + record; }
    int32_t escaped = 0;
    float heat = 0.0f;
    float z = 0.0f;
    float minusX = 0.0f;
    float duration = 0.0f;
    int32_t stamp = 0;
};

// Submits every record that formats (the count is read again after every record).
void GTeleSendPacket(const ITELEPACKET& packet);

// The stamp of the current event (low 16 bits of the calendar seconds at its start).
int32_t GetEventStamp();
void SetEventStamp(int32_t stamp);
// The race-now flag the next event-start packet reports (and clears).
void SetRaceNowFlag(bool on);
bool GetRaceNowFlag();

} // namespace GTele

// What the packets read of the game and where they go. The default set reaches the game; tests
// install a recording set.
class GTelemetryServices {
public:
    virtual ~GTelemetryServices() = default;
    static GTelemetryServices& Get();
    // Null puts the default set back.
    static void Install(GTelemetryServices* services);

    // The online layer's telemetry submission (category index, record code index, text).
    virtual void SendTelemetryEvent(int category, int code, const char* text);
    // The calendar time in seconds.
    virtual uint32_t CalendarSeconds();
    // The event of a collection key: races, then missions; null when neither holds it.
    virtual IEventParameters* FindEvent(uint32_t collectionKey);
    // The data layer reports an event running; an online game is active.
    virtual bool IsEventActive();
    virtual bool IsOnlineGame();
    // The current hub's game mode (0 without a hub).
    virtual int GetCurrentGameMode();
    // The player vehicle's identifier and its three performance ratings (false without a vehicle;
    // the ratings stay 0 when it cannot rate itself).
    virtual bool GetPlayerVehicle(int32_t* identifier, float ratings[3]);
    // The current event of the race status and of the mission status (null without one).
    virtual IEventParameters* GetRaceStatusEvent();
    virtual IEventParameters* GetMissionStatusEvent();
    // The race time of the first local player's racer record; false without a race status.
    virtual bool GetPlayerRaceTime(float* seconds);
    // The career's completion and identifier; false without a career.
    virtual bool GetCareer(float* completion, uint32_t* careerId);
};

// The sends, each building its packet on the stack.
void GTeleSendEventStart(uint32_t eventCollection);
void GTeleSendEventRestart();
void GTeleSendEventFinish(int flags, uint32_t eventCollection);
void GTeleSendCareerProg(float completion, float completedEvents, uint32_t careerId);
void GTeleSendCareerBoss(float completion, uint32_t eventKey, uint32_t careerId);
void GTeleSendCareerComplete(int kind, float percent, uint32_t careerId);
void GTeleSendGameOver(float completion, uint32_t careerId);
void GTeleSendPursuitOver(bool escaped, float heat, float z, float minusX, float duration);
