#pragma once
// Handler effects of the world (mostly sounds): the simulation side's effect records name
// categories; the dispatcher turns each category into an effect request for the handler that game
// audio registered for the request's attribute class. One-shot effects arrive through the world
// service "World_OneShotEffect".
#include "game/core/attrib/Instance.h"
#include "game/core/math/bMatrix.h"
#include "game/core/math/bVector.h"
#include "game/engine/events/PellianMessage.h"
#include "game/engine/sim/SimConnection.h"

#include <cstdint>

namespace WorldEffect {

// Kind flags of the records a packet names.
enum : uint32_t {
    kParticle = 0x8000,       // effect record of the class "effects"
    kHandler = 0x10000,       // effect record of the handler class
    kVehicleSource = 0x10000000,
    kSmackableSource = 0x20000000,
    kSurface = 0x1000000,
    kOtherSurface = 0x2000000,
};
constexpr uint32_t kHandlerClass = 0xFBFFB107;
constexpr uint32_t kSurfaceClass = 0xFB111FEF;
constexpr uint32_t kCategoriesKey = 0xCEDC9574; // list of category numbers
constexpr uint32_t kRangeKey = 0xA5A64DEF;      // handler effects' range
constexpr uint32_t kAudibleRangeKey = 0x1A2F2B1B;
constexpr uint32_t kEmitterKey = 0xABA86E60;       // the particle effect's emitter definition
constexpr uint32_t kIntensityCurveKey = 0xA9402C33; // a + b s + c s^2 + e s^3 of the speed
constexpr uint32_t kVelocityShareKey = 0x0099CB26;  // share of the body's velocity the emitter takes

// What a handler gets.
struct Request {
    bVector3 position{0, 0, 0}; // world frame
    bVector3 direction{0, 0, 0};
    float intensity = 0.0f;
    uint32_t classKey = 0;      // the request's attribute reference
    uint32_t collectionKey = 0;
    int32_t value = 0;
    int32_t value2 = 0;
};

// What a handler makes of a request: an object that can be updated and is released by its holder.
class IHandler {
public:
    virtual ~IHandler() = default;
    virtual void Update(const bVector3& position, const bVector3& direction, const bVector3& velocity, float intensity) = 0;
    virtual void Release() = 0;
};

using HandlerCreate = IHandler* (*)(const Request& request);
// One entry of the handler table (game audio registers its entries statically).
struct Registration {
    Registration(uint32_t classKey, HandlerCreate create);
    ~Registration();
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;
    uint32_t classKey;
    HandlerCreate create;
    Registration* next = nullptr;
};
// The first registration of the request's class makes the handler; null when none or it declines.
IHandler* Send(const Request& request);

// Bits 1 << (v mod 32) of every non-negative value v of the record's category list.
uint32_t CategoryBits(const Attrib::Instance& record);
// The kind flags of an effect, source and surface record.
uint32_t Classify(const Attrib::Collection* effect, const Attrib::Collection* source, const Attrib::Collection* surface);

// One request per category bit; answers the handler of category 0x40 (the surface), the others
// are released at once.
IHandler* Dispatch(const bVector3& direction, uint32_t categories, uint32_t kinds, const bMatrix4* body,
                   const bVector3& position, float intensity, int32_t value, int32_t value2,
                   const Attrib::Collection* surface, const Attrib::Collection* smackable);

// The "World_OneShotEffect" service (its handler effects; particle effects belong to the renderer).
int32_t OneShot(const Sim::Packet& packet, void* user);

} // namespace WorldEffect

namespace WorldEffect {
// The vehicles' damage messages on the world's message port, from the connection server's start
// to its end: glass that broke or cracked, and damaged parts (their indexes checked against the
// vehicle's damage system).
void RegisterDamageHandlers();
void RemoveDamageHandlers();
void OnGlassDamage(const Pellian::Message& message, void* user);
void OnCarDamage(const Pellian::Message& message, void* user);
constexpr uint32_t kDamageSoundClass = 0xF2D73A3C;
constexpr uint32_t kPartTypesKey = 0x81257090;
} // namespace WorldEffect

// The world end of a continuous effect: every frame it asks its source for the effect's place
// and velocity; while answered and within range it keeps a handler effect going (made once, not
// retried after a refusal), and stops it once when the answers end. The open packet's other
// record is the surface record.
class WorldEffectConn final : public Sim::Connection {
public:
    explicit WorldEffectConn(const Sim::ConnectionData& data);
    ~WorldEffectConn() override;

    // One frame of every effect connection (after the body connections).
    static void UpdateAll(float dt);
    static int LiveCount();
    void Service(float dt);

    bool IsStopped() const { return fStopped; }
    bool HandlerFailed() const { return fHandlerFailed; }
    bool HasHandler() const { return fHandler != nullptr; }
    bool HasParticleEffect() const { return fParticles != nullptr; }
    uint32_t GetKinds() const { return fKinds; }

private:
    const Attrib::Collection* fEffect = nullptr;
    const Attrib::Collection* fSurface = nullptr;
    uint32_t fBodyKey = 0;
    int32_t fValue = 0;
    uint32_t fKinds = 0;
    bool fStopped = false;
    bool fHandlerFailed = false;
    WorldEffect::IHandler* fHandler = nullptr;
    class IParticleEffect* fParticles = nullptr;
    WorldEffectConn* fPrev = nullptr;
    WorldEffectConn* fNext = nullptr;
};
