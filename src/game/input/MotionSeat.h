#pragma once
// The KINET motion seat. The seat vendor's library ("kntLive32.dll") is found and loaded at run
// time, only after its signature has been checked and its signer is the expected one; its exported
// "GetEventHandler" answers the event handler that the game feeds. Three layers:
//   kinet::DllEventHandlerFinder  finds, checks, loads and unloads the library;
//   MotionSeat...                 a C-style interface over the one seat connection;
//   kinet::KinetMotion            the game side: car set-up, per-frame car state, the continuous
//                                 effect level and collisions.
// Without an accepted library every connection call answers -2 and the game runs on.
#include "host/FileSignature.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kinet {

// ---- the vendor's interface (native records; the library is built for this machine) ----

// A field of an output record: type code (0x17 integer, 0x19 float, 0x60 flag, 0x89 three floats,
// 0x99 four floats), the vendor's field id and the field's byte offset in the record.
struct FieldDescriptor {
    uint16_t type;
    uint16_t field;
    uint16_t offset;
};
static_assert(sizeof(FieldDescriptor) == 6, "field descriptor layout");

// Handed to the handler's register operation.
struct OutputRegistration {
    uint32_t id;
    uint16_t kind;
    uint16_t count;
    const FieldDescriptor* fields; // null with count 0
};

// Handed to the handler's post operation (null and 0 for an event without data).
struct PostRecord {
    uint32_t id;
    const void* data;
    uint32_t size;
};

// The vendor's event handler. Every operation answers 0 on success.
class IEventHandler {
public:
    virtual int Open(const char* gameName, int32_t buildNumber, const char* apiVersion) = 0;
    virtual int Close() = 0;
    virtual int Start() = 0;
    virtual int Stop() = 0;
    virtual int Engage() = 0;
    virtual int Disengage() = 0;
    virtual int Reset() = 0;
    virtual int Register(const OutputRegistration* output) = 0;
    virtual int Post(const PostRecord* post) = 0;

protected:
    ~IEventHandler() = default;
};

// The export "GetEventHandler".
using GetEventHandlerFunction = IEventHandler* (*)();

constexpr const char* kLibraryName = "kntLive32.dll";
constexpr const char* kApiVersion = "WinApiMD.600";
constexpr const char* kGameName = "SkardaNightrun";
// Candidate paths longer than this are not tried.
constexpr size_t kMaxCandidatePath = 259;

// What the finder uses of the platform. The default checks signatures with the host's check and
// loads with the dynamic loader; tests install their own. A candidate is opened once: the check and
// the load both read that one open file (its descriptor), never the path again, so a file swapped
// in at the path between the two is not what gets loaded.
struct LibraryAccess {
    // The check of the opened candidate `file` (found at `path`, its signature beside the path).
    host::SignatureCheck (*verify)(const std::string& path, int file, std::string* signerName);
    // The loaded library of the opened candidate, or null; *missingModule tells a library that lacks
    // one of its own modules.
    void* (*load)(const std::string& path, int file, bool* missingModule);
    void* (*symbol)(void* library, const char* name);
    // False when the library could not be freed.
    bool (*unload)(void* library);
    // The all-users application data folder and the executable's path; false when unreadable.
    bool (*commonAppDataFolder)(std::string* out);
    bool (*modulePath)(std::string* out);
    // Opens the candidate at `path` for the check and the load: a descriptor, or -1 when there is
    // no such file. The default takes a private, sealed copy of a regular file's bytes, so neither a
    // rename over the path nor a write into the file changes what was checked.
    int (*open)(const std::string& path);
    void (*close)(int file);
};
const LibraryAccess& DefaultLibraryAccess();
// Installs the access (null puts the default back).
void SetLibraryAccess(const LibraryAccess* access);
const LibraryAccess& GetLibraryAccess();

// The signer the library must carry: its display name's first 19 characters, compared with ASCII
// letter case folded. A setting: taken from NIGHTRUN_KINET_SIGNER at start, replaceable here; while
// it is shorter than 19 characters no library is accepted.
constexpr size_t kSignerNameLength = 19;
void SetExpectedSignerName(const std::string& name);
const std::string& GetExpectedSignerName();
// Whether a signer's display name matches the expected one.
bool SignerMatches(const std::string& displayName);

// The candidate library paths in search order: the per-game folder under the all-users
// application data folder, then "KINET", "Motion" and the executable's own folder. Folders that
// cannot be read are left out; so are paths longer than kMaxCandidatePath.
std::vector<std::string> CandidatePaths(const char* gameName);

class IEventHandlerFinder {
public:
    virtual ~IEventHandlerFinder() = default;
    // 0, -7 (no library found or accepted) or -8 (the library has no "GetEventHandler").
    virtual int Load(const char* gameName, int32_t buildNumber, const char* apiVersion) = 0;
    // 0, or -9 when the library could not be freed.
    virtual int Unload() = 0;
    virtual IEventHandler* GetHandler() = 0;
};

class DllEventHandlerFinder : public IEventHandlerFinder {
public:
    ~DllEventHandlerFinder() override { Unload(); }
    int Load(const char* gameName, int32_t buildNumber, const char* apiVersion) override;
    int Unload() override;
    IEventHandler* GetHandler() override;
    bool HasLibrary() const { return mLibrary != nullptr; }
    // The path of the loaded library, empty without one.
    const std::string& LibraryPath() const { return mPath; }

private:
    void* mLibrary = nullptr;
    std::string mPath;
};

} // namespace kinet

// ---- the seat connection (one per process) ----
// Each answers the handler's result or: -2 not opened with a handler, -3 not started, -4 not
// engaged, -5 registering after start.
int MotionSeatOpen(const char* gameName, int32_t buildNumber);
int MotionSeatClose();
int MotionSeatStart();
int MotionSeatStop();
int MotionSeatEngage();
int MotionSeatDisengage();
int MotionSeatReset();
bool MotionSeatIsEngaged();
int MotionSeatRegister(uint32_t id, uint16_t kind, const kinet::FieldDescriptor* fields = nullptr, uint16_t count = 0);
int MotionSeatPost(uint32_t id, const void* data, uint32_t size);
int MotionSeatPostEvent(uint32_t id);
// The library the connection loaded (empty without one).
const std::string& MotionSeatLibraryPath();

namespace kinet {

// Output 1000: the car set-up, sent when the player gets a car.
struct CarSetupRecord {
    int32_t engine[3];
    float power;        // engine power figure x 0.7457 x 1000
    float engineFigure;
    float wheel[4];
    uint32_t flag;
    int32_t value;
};
static_assert(sizeof(CarSetupRecord) == 44, "car set-up record");

// Output 1001: the car's state, every update.
struct CarStateRecord {
    int32_t engine;
    float power;
    float transmission;
    float chassis;        // negated chassis figure
    int32_t gear;
    float wheel[6][4];    // the first block per unit of per-wheel weight
    float velocity[3];    // filled by KinetMotion::Update
    float position[3];
};
static_assert(sizeof(CarStateRecord) == 140, "car state record");
static_assert(offsetof(CarStateRecord, velocity) == 116 && offsetof(CarStateRecord, position) == 128,
              "car state record offsets");

enum OutputId : uint32_t {
    kOutputCarSetup = 1000,
    kOutputCarState = 1001,
    kOutputEffectLevel = 2000,
    kOutputEffectEnd = 2001,
    kOutputCollision = 2002,
};

// The game side of the seat (one instance).
class KinetMotion {
public:
    // The seat, created on first use (the connection opened, the outputs registered, started).
    static KinetMotion& Get();
    // The seat when it exists, else null (nothing is created).
    static KinetMotion* Find();
    // At program exit: stops and closes the connection and deletes the seat (creating it first
    // when it was never used, as the exit path always asks for it).
    static void Shutdown();

    void SendCarSetup(const CarSetupRecord& record);
    // Engages the seat when needed, fills the velocity from the position moved since the last
    // update, posts the state and starts or ends the continuous effect.
    void Update(CarStateRecord& record, float level, float dt);
    void SendCollision(float intensity, float angle);
    void ReleaseCar();
    void SetPaused(bool paused);

    bool IsCarRegistered() const { return mCarRegistered; }
    bool IsSuspended() const { return mSuspended; }
    bool IsEffectOn() const { return mEffectOn; }

private:
    KinetMotion();
    bool mCarRegistered = false;
    bool mSuspended = false;
    bool mEffectOn = false;
    float mLastPosition[3] = {0.0f, 0.0f, 0.0f};
};

// The run report's line: whether the seat was used, the library it found and its shutdown.
std::string DescribeMotionSeat();

} // namespace kinet
