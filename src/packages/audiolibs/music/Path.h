#pragma once
// The interactive music library's client interface: C-style functions over library-wide state
// with integer results (0 or more success, negative codes failure). Every function takes the
// library lock unless its comment says otherwise.
#include <cstddef>
#include <cstdint>

namespace Qv::Allocator {
class ICoreAllocator;
}
namespace zt::core::thread {
struct ThreadParameters;
}
namespace raru {
class PathStreamImp;
}

// Result codes.
constexpr int PATH_REFUSED = -1;
constexpr int PATH_BADARG = -8;
constexpr int PATH_EXISTS = -13;
constexpr int PATH_NOPLAYER = -14;
constexpr int PATH_NOLOCK = -18;
constexpr int PATH_NOPOOL = -43;
constexpr int PATH_NOMEMORY = -108;
constexpr int PATH_POOLATTACHED = -188;
constexpr int PATH_BUSY = -9999;

using PathNodeCallback = void (*)(uint32_t mapId, int node);
using PathEventCallback = void (*)(void* event, int reason);
using PathActionCallback = void (*)(uint32_t targetId, int32_t a, int32_t b);

int PATHI_init();
// Registers a map image of `size` bytes (kept, not copied; named values are written in place):
// the map's group 0..3, or -1 when refused (bad header, a table or record outside the image,
// a group tag that differs from the group's, no free slot, no memory).
int PATH_addmapfile(void* image, size_t size);
int PATH_destroy(uint32_t id);
int PATH_shutdown();
int PATH_createstreamtrack(uint32_t id, const char* path, int lookaheadMs);
int PATH_attachstreamimp(uint32_t id, raru::PathStreamImp* player);
// A streaming player for the track of `id` (queue length, seconds of its own stream pool, 0 for
// none), made by the audio binding and attached as by PATH_attachstreamimp; null when no track or
// binding is there or the player cannot be made.
raru::PathStreamImp* PATH_createstreamimp(uint32_t id, int queueLength, float seconds);
raru::PathStreamImp* PATH_detachstreamimp(uint32_t id);
// No lock.
raru::PathStreamImp* PATH_getstreamuserdata(uint32_t id);
int PATH_gain(uint32_t id, float gain);
int PATH_pause(uint32_t id, int flag);
int PATH_stop(uint32_t id);
int PATH_status(uint32_t id, int32_t* out);
int PATH_event(uint32_t id, uint32_t eventId);
int PATH_jump(uint32_t id, int node);
int PATH_clearallevents(uint32_t id);
// No lock.
int PATH_setnamedvalue(uint32_t id, const char* name, int32_t value);
// No lock.
void PATH_setcallbacks(PathNodeCallback node, PathEventCallback event, PathActionCallback action);
// No lock.
void PATH_setallocator(Qv::Allocator::ICoreAllocator* allocator, unsigned value);
// Replaces the file reader (the time base), which runs the service thread.
int PATH_vectortoztfilesystem(const zt::core::thread::ThreadParameters* parameters);
// Replaces the audio binding (its frame listener requests the timer pass).
int PATH_vectortoztaudiocore();
int PATHI_servicetask();
void PATHI_servicetimer();
