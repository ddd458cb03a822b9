/*
 * Finds, checks and loads a signed motion seat library, then feeds it the car's state, effects and
 * collisions. DllEventHandlerFinder walks the candidate paths through a replaceable table of file
 * and loader calls. The MotionSeat functions drive the handler it finds through one shared
 * Connection, in the order open, register, start, engage. KinetMotion sits on top: its constructor
 * runs the sequence up to start, and Update engages and posts. Without a usable library, the calls
 * that need the handler answer -2. gSeatRun keeps what happened, apart from the connection, for
 * DescribeMotionSeat.
 */
#include "game/input/MotionSeat.h"

#include "game/engine/services/BuildVersion.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace kinet {
namespace {

// Opening this path reaches the file behind the descriptor, whatever the name on disk now points
// to, so the check and the load see the same bytes. It works only while the descriptor is open.
std::string DescriptorPath(int file)
{
    return "/proc/self/fd/" + std::to_string(file);
}

// The library's bytes come from the open copy, but the signature belongs to a ".p7s" file beside
// the original path. A negative descriptor counts as not found, so a file DefaultOpen refuses is
// passed over like an absent one.
host::SignatureCheck DefaultVerify(const std::string& path, int file, std::string* signerName)
{
    if (file < 0)
        return host::SignatureCheck::kNotFound;
    return host::VerifyFileSignature(DescriptorPath(file), path + ".p7s", signerName);
}

// Tells two failures apart for Load: an error text that starts with the opened path concerns the
// library itself, while "cannot open shared object file" behind another name means a module it
// depends on is missing.
void* DefaultLoad(const std::string& path, int file, bool* missingModule)
{
    (void)path;
    *missingModule = false;
    const std::string opened = DescriptorPath(file);
    void* library = dlopen(opened.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library != nullptr)
        return library;
    // The file itself is open, so a "cannot open" names one of the modules it needs.
    const char* error = dlerror();
    *missingModule = error != nullptr && std::strstr(error, "cannot open shared object file") != nullptr &&
                     std::strstr(error, opened.c_str()) != error;
    return nullptr;
}

// The largest library copied for the check and the load.
constexpr off_t kMaxLibraryBytes = off_t(256) << 20;

// Copies the library into an anonymous memory file and seals it, so a later change to the file on
// disk cannot reach the check or the load. A failure returns -1 and leaves no descriptor open.
int DefaultOpen(const std::string& path)
{
    // O_NONBLOCK keeps a FIFO at this path from blocking the open; fstat then refuses whatever is
    // not a regular file.
    const int source = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (source < 0)
        return -1;
    struct stat info {};
    if (fstat(source, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kMaxLibraryBytes) {
        ::close(source);
        return -1;
    }
    const int copy = memfd_create("kntLive32", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (copy < 0) {
        ::close(source);
        return -1;
    }
    char buffer[65536];
    bool ok = true;
    off_t total = 0;
    for (;;) {
        const ssize_t n = ::read(source, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        total += n;
        // Counted again because the file can grow after fstat took its size.
        if (total > kMaxLibraryBytes) {
            ok = false;
            break;
        }
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(copy, buffer + done, size_t(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                ok = false;
                break;
            }
            done += w;
        }
        if (!ok)
            break;
    }
    ::close(source);
    // Sealed only once the copy is complete, since F_SEAL_WRITE would make the writes above fail.
    if (!ok || fcntl(copy, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
        ::close(copy);
        return -1;
    }
    return copy;
}

void DefaultClose(int file)
{
    if (file >= 0)
        ::close(file);
}

void* DefaultSymbol(void* library, const char* name) { return dlsym(library, name); }
bool DefaultUnload(void* library) { return dlclose(library) == 0; }

bool DefaultCommonAppData(std::string* out)
{
    if (const char* folder = std::getenv("NIGHTRUN_COMMON_APPDATA"); folder != nullptr && *folder != '\0') {
        *out = folder;
        return true;
    }
    *out = "/usr/local/share";
    return true;
}

bool DefaultModulePath(std::string* out)
{
    char buffer[4096];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (n <= 0)
        return false;
    out->assign(buffer, size_t(n));
    return true;
}

const LibraryAccess kDefaultAccess{&DefaultVerify,        &DefaultLoad,       &DefaultSymbol, &DefaultUnload,
                                   &DefaultCommonAppData, &DefaultModulePath, &DefaultOpen,   &DefaultClose};
const LibraryAccess* gAccess = &kDefaultAccess;

std::string InitialSigner()
{
    const char* name = std::getenv("NIGHTRUN_KINET_SIGNER");
    return name != nullptr ? name : "";
}
std::string gExpectedSigner = InitialSigner();

// Folder text with its separator: a folder that does not end in one gets it.
std::string AsFolder(std::string folder)
{
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

// A path over the limit is left out whole; cut short, it would name another file.
void AddCandidate(std::vector<std::string>* out, std::string path)
{
    if (path.size() <= kMaxCandidatePath)
        out->push_back(std::move(path));
}

} // namespace

const LibraryAccess& DefaultLibraryAccess() { return kDefaultAccess; }
// Keeps the pointer, not a copy, so the table must live until it is replaced; the Connection
// destructor still unloads through it at exit.
void SetLibraryAccess(const LibraryAccess* access) { gAccess = access != nullptr ? access : &kDefaultAccess; }
const LibraryAccess& GetLibraryAccess() { return *gAccess; }

void SetExpectedSignerName(const std::string& name) { gExpectedSigner = name; }
const std::string& GetExpectedSignerName() { return gExpectedSigner; }

// Both names need at least kSignerNameLength characters, and just that many are compared. Clearing
// bit 0x20 drops letter case: 'k' (0x6B) and 'K' (0x4B) both give 0x4B.
bool SignerMatches(const std::string& displayName)
{
    if (gExpectedSigner.size() < kSignerNameLength || displayName.size() < kSignerNameLength)
        return false;
    for (size_t i = 0; i < kSignerNameLength; ++i)
        if ((uint8_t(displayName[i]) & ~0x20u) != (uint8_t(gExpectedSigner[i]) & ~0x20u))
            return false;
    return true;
}

// The order matters, as Load keeps the first library that works. A program at /opt/run/game gives
// "/opt/run/" as exeFolder, since cut + 1 keeps the slash.
std::vector<std::string> CandidatePaths(const char* gameName)
{
    std::vector<std::string> out;
    const LibraryAccess& access = GetLibraryAccess();
    std::string folder;
    if (access.commonAppDataFolder(&folder))
        AddCandidate(&out, AsFolder(folder) + "KINET/Gaming/LiveMotion/" + (gameName ? gameName : "") + "/" +
                               kLibraryName);
    std::string module;
    if (access.modulePath(&module)) {
        const size_t cut = module.rfind('/');
        const std::string exeFolder = cut == std::string::npos ? std::string("./") : module.substr(0, cut + 1);
        AddCandidate(&out, exeFolder + "KINET/" + kLibraryName);
        AddCandidate(&out, exeFolder + "Motion/" + kLibraryName);
        AddCandidate(&out, exeFolder + kLibraryName);
    }
    return out;
}

// Two cases move on to the next candidate: no file, or a library whose dependencies are missing.
// Otherwise a failure ends the search: -7 for a refused signature or a failed load, -8 for a
// missing entry point. Running out of candidates also gives -7. An earlier library is unloaded
// first, so a handler taken from it is no longer valid.
int DllEventHandlerFinder::Load(const char* gameName, int32_t buildNumber, const char* apiVersion)
{
    (void)buildNumber, (void)apiVersion;
    Unload();
    const LibraryAccess& access = GetLibraryAccess();
    for (const std::string& path : CandidatePaths(gameName)) {
        std::string signer;
        const int file = access.open(path);
        const host::SignatureCheck check = access.verify(path, file, &signer);
        if (check == host::SignatureCheck::kNotFound) {
            // The descriptor may be -1 here, so a replacement close has to accept that.
            access.close(file);
            continue;
        }
        // A file that is there but not signed by the expected signer ends the search.
        if (check != host::SignatureCheck::kAccepted || !SignerMatches(signer)) {
            access.close(file);
            return -7;
        }
        bool missingModule = false;
        void* library = access.load(path, file, &missingModule);
        // The loader keeps its own mapping of the file.
        access.close(file);
        if (library == nullptr) {
            if (missingModule)
                continue;
            return -7;
        }
        if (access.symbol(library, "GetEventHandler") == nullptr) {
            access.unload(library);
            return -8;
        }
        mLibrary = library;
        mPath = path;
        return 0;
    }
    return -7;
}

int DllEventHandlerFinder::Unload()
{
    if (mLibrary == nullptr)
        return 0;
    // The members are cleared before the unload, so a refused unload (-9) is not tried again and a
    // second call returns 0.
    void* library = mLibrary;
    mLibrary = nullptr;
    mPath.clear();
    return GetLibraryAccess().unload(library) ? 0 : -9;
}

IEventHandler* DllEventHandlerFinder::GetHandler()
{
    if (mLibrary == nullptr)
        return nullptr;
    // The handler comes from the library's code, so it must not be used after Unload.
    auto entry = reinterpret_cast<GetEventHandlerFunction>(GetLibraryAccess().symbol(mLibrary, "GetEventHandler"));
    return entry != nullptr ? entry() : nullptr;
}

} // namespace kinet

namespace {

// The flags nest: engaged implies started, and started implies opened. Close undoes them from the
// inside out and frees the library last, because the handler's calls run code in it.
struct Connection {
    bool opened = false;
    bool started = false;
    bool engaged = false;
    kinet::DllEventHandlerFinder finder;
    kinet::IEventHandler* handler = nullptr;
    // A process exit that skips the game's shutdown still closes the seat and frees the library.
    ~Connection() { Close(); }
    void Close()
    {
        if (handler != nullptr) {
            if (engaged)
                handler->Disengage();
            if (started)
                handler->Stop();
            if (opened)
                handler->Close();
        }
        engaged = started = false;
        finder.Unload();
        handler = nullptr;
        opened = false;
    }
};

Connection& TheConnection()
{
    static Connection connection;
    return connection;
}

bool Ready(const Connection& c) { return c.opened && c.handler != nullptr; }

// What the seat did in this run, for the run report.
struct SeatRun {
    bool created = false;
    bool shutDown = false;
    int loadResult = 1; // 1: never loaded
    bool opened = false;
    std::string library;
    size_t candidates = 0;
    // The car states the game fed the seat, and the engine speed and gear of the last.
    uint64_t states = 0;
    int32_t lastEngine = 0;
    int32_t lastGear = 0;
};
SeatRun gSeatRun;

} // namespace

// The result is 0 even on failure, which shows later as -2 from the calls that test Ready, and in
// gSeatRun. A handler that refuses Open stays set with opened false, so Ready keeps it unused
// until Close.
int MotionSeatOpen(const char* gameName, int32_t buildNumber)
{
    Connection& c = TheConnection();
    gSeatRun.candidates = kinet::CandidatePaths(gameName).size();
    gSeatRun.loadResult = c.finder.Load(gameName, buildNumber, kinet::kApiVersion);
    gSeatRun.library = c.finder.LibraryPath();
    if (gSeatRun.loadResult != 0)
        return 0;
    c.handler = c.finder.GetHandler();
    if (c.handler != nullptr && c.handler->Open(gameName, buildNumber, kinet::kApiVersion) == 0)
        c.opened = true;
    gSeatRun.opened = c.opened;
    return 0;
}

int MotionSeatClose()
{
    TheConnection().Close();
    return 0;
}

// The codes made here and in the functions below are -2 not open, -3 not started, -4 not engaged
// and -5 already started; other values are the handler's own.
int MotionSeatStart()
{
    Connection& c = TheConnection();
    if (!Ready(c))
        return -2;
    const int result = c.handler->Start();
    if (result == 0) {
        c.started = true;
        c.engaged = false;
    }
    return result;
}

int MotionSeatStop()
{
    Connection& c = TheConnection();
    if (!Ready(c))
        return -2;
    if (c.engaged) {
        c.handler->Disengage();
        c.engaged = false;
    }
    const int result = c.handler->Stop();
    // Cleared even when Stop fails, so engaging needs a new Start.
    c.started = false;
    return result;
}

int MotionSeatEngage()
{
    Connection& c = TheConnection();
    if (!Ready(c))
        return -2;
    if (!c.started)
        return -3;
    const int result = c.handler->Engage();
    if (result == 0)
        c.engaged = true;
    return result;
}

int MotionSeatDisengage()
{
    Connection& c = TheConnection();
    if (!Ready(c))
        return -2;
    if (!c.started)
        return -3;
    if (!c.engaged)
        return -4;
    const int result = c.handler->Disengage();
    c.engaged = false;
    return result;
}

int MotionSeatReset()
{
    Connection& c = TheConnection();
    if (!Ready(c))
        return -2;
    if (!c.started)
        return -3;
    if (!c.engaged)
        return c.handler->Reset();
    // The handler is disengaged around the reset, and the answer is that of engaging again. If
    // that fails, the seat stays disengaged until KinetMotion's next attempt.
    MotionSeatDisengage();
    c.handler->Reset();
    return MotionSeatEngage();
}

bool MotionSeatIsEngaged()
{
    const Connection& c = TheConnection();
    return c.handler != nullptr && c.opened && c.started && c.engaged;
}

int MotionSeatRegister(uint32_t id, uint16_t kind, const kinet::FieldDescriptor* fields, uint16_t count)
{
    Connection& c = TheConnection();
    if (!Ready(c))
        return -2;
    if (c.started)
        return -5;
    // The record lives in this stack frame, so its address is good only during the call. Without
    // fields the count becomes 0, as for kOutputEffectEnd.
    const kinet::OutputRegistration record{id, kind, fields != nullptr ? count : uint16_t(0), fields};
    return c.handler->Register(&record);
}

int MotionSeatPost(uint32_t id, const void* data, uint32_t size)
{
    Connection& c = TheConnection();
    if (!Ready(c))
        return -2;
    const kinet::PostRecord record{id, data, data != nullptr ? size : 0u};
    return c.handler->Post(&record);
}

int MotionSeatPostEvent(uint32_t id) { return MotionSeatPost(id, nullptr, 0); }

const std::string& MotionSeatLibraryPath() { return TheConnection().finder.LibraryPath(); }

namespace kinet {
namespace {

constexpr FieldDescriptor kCarSetupFields[] = {
    {0x17, 2, 0}, {0x17, 3, 4}, {0x17, 4, 8}, {0x19, 15, 12}, {0x19, 16, 16}, {0x99, 19, 20}, {0x60, 30, 36}, {0x17, 14, 40},
};
constexpr FieldDescriptor kCarStateFields[] = {
    {0x17, 1, 0},   {0x19, 17, 4},  {0x19, 18, 8},  {0x19, 21, 12}, {0x17, 5, 16},  {0x99, 10, 20}, {0x99, 11, 36},
    {0x99, 12, 52}, {0x99, 20, 68}, {0x99, 13, 84}, {0x99, 38, 100}, {0x89, 8, 116}, {0x89, 9, 128},
};
constexpr FieldDescriptor kEffectLevelFields[] = {{0x19, 24, 0}};
constexpr FieldDescriptor kCollisionFields[] = {{0x19, 24, 0}, {0x19, 25, 4}};

KinetMotion* gSeat = nullptr;

constexpr float kEffectThreshold = 1e-6f;

float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

} // namespace

// Registration stands between open and start because MotionSeatRegister answers -5 once started.
// The counts 8, 13, 1 and 2 are the tables' lengths and must change with them. Results are
// ignored, so the game runs on without a seat.
KinetMotion::KinetMotion()
{
    MotionSeatOpen(kGameName, GetBuildVersion().changelistNumber);
    MotionSeatRegister(kOutputCarSetup, 1, kCarSetupFields, 8);
    MotionSeatRegister(kOutputCarState, 2, kCarStateFields, 13);
    MotionSeatRegister(kOutputEffectLevel, 5, kEffectLevelFields, 1);
    MotionSeatRegister(kOutputEffectEnd, 6);
    MotionSeatRegister(kOutputCollision, 7, kCollisionFields, 2);
    MotionSeatStart();
}

KinetMotion& KinetMotion::Get()
{
    if (gSeat == nullptr) {
        gSeat = new KinetMotion();
        gSeatRun.created = true;
    }
    return *gSeat;
}

// Unlike Get, makes nothing: null before the first Get and after Shutdown.
KinetMotion* KinetMotion::Find() { return gSeat; }

void KinetMotion::Shutdown()
{
    Get();
    MotionSeatStop();
    MotionSeatClose();
    delete gSeat;
    gSeat = nullptr;
    gSeatRun.shutDown = true;
}

// Reads gSeatRun alone, so it still works after Shutdown has closed the connection. "refused the
// open call" also covers a library whose GetEventHandler gave null.
std::string DescribeMotionSeat()
{
    if (!gSeatRun.created)
        return "motion seat: not used";
    std::string text = "motion seat: ";
    if (gSeatRun.loadResult == 0)
        text += "library " + gSeatRun.library + (gSeatRun.opened ? " opened" : " refused the open call");
    else if (gSeatRun.loadResult == -8)
        text += "the library found has no \"GetEventHandler\"; every call answered -2";
    else
        text += "no signed vendor library among " + std::to_string(gSeatRun.candidates) +
                " place(s) searched; every call answered -2";
    if (gSeatRun.states != 0)
        text += "; " + std::to_string(gSeatRun.states) + " car state(s) fed, the last at " +
                std::to_string(gSeatRun.lastEngine) + " rpm in gear " + std::to_string(gSeatRun.lastGear);
    if (gSeatRun.shutDown)
        text += "; stopped and closed at shutdown";
    return text;
}

void KinetMotion::SendCarSetup(const CarSetupRecord& record)
{
    mCarRegistered = true;
    MotionSeatReset();
    MotionSeatPost(kOutputCarSetup, &record, sizeof(record));
}

void KinetMotion::Update(CarStateRecord& record, float level, float dt)
{
    if (!MotionSeatIsEngaged())
        MotionSeatEngage();
    // Writes the velocity into the caller's record from the change in position: 10.0 to 10.5 with
    // dt 0.02 gives 25.
    for (int i = 0; i < 3; ++i) {
        // A step of 0 leaves the velocity at 0 rather than dividing by it.
        record.velocity[i] = dt != 0.0f ? (record.position[i] - mLastPosition[i]) / dt : 0.0f;
        mLastPosition[i] = record.position[i];
    }
    MotionSeatPost(kOutputCarState, &record, sizeof(record));
    ++gSeatRun.states;
    gSeatRun.lastEngine = record.engine;
    gSeatRun.lastGear = record.gear;
    // Posts on crossings only: levels 0, 0.4, 0.9, 0 send 0.4 and then the end event, and 0.9 goes
    // unsent. A level equal to the threshold changes nothing.
    if (level > kEffectThreshold && !mEffectOn) {
        mEffectOn = true;
        const float clamped = Clamp01(level);
        MotionSeatPost(kOutputEffectLevel, &clamped, sizeof(clamped));
    } else if (level < kEffectThreshold && mEffectOn) {
        mEffectOn = false;
        MotionSeatPostEvent(kOutputEffectEnd);
    }
}

void KinetMotion::SendCollision(float intensity, float angle)
{
    // Only the intensity is limited to 0..1; the angle goes out as given.
    const float record[2] = {Clamp01(intensity), angle};
    MotionSeatPost(kOutputCollision, record, sizeof(record));
}

// The library stays loaded and started, so the next Update can engage again without a new open.
void KinetMotion::ReleaseCar()
{
    mCarRegistered = false;
    if (MotionSeatIsEngaged())
        MotionSeatDisengage();
}

void KinetMotion::SetPaused(bool paused)
{
    mSuspended = paused;
    // Taken from the seat's own state, so a repeated pause sends nothing, and a resume that failed
    // to engage is tried again by the next one.
    const bool engaged = MotionSeatIsEngaged();
    if (paused && engaged)
        MotionSeatDisengage();
    else if (!paused && !engaged)
        MotionSeatEngage();
}

} // namespace kinet
