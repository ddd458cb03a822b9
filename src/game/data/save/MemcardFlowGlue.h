#pragma once
// Small front-end operations the save unit carries for the world map and the game flow: the
// world-map forwarders and getters (with their answers while no world-map flow runs), the
// typed event record that the race-now manager and the world map send, and the registration of
// the showroom's handler of the music-track message.
#include <cstdint>

namespace Pellian {
struct Message;
}

namespace Qv::Memcard {

// The running world-map flow as these operations reach it (the world-map screens register it).
class IWorldMapFlow {
public:
    virtual ~IWorldMapFlow() = default;
    virtual void OnForwardA(int32_t argument) = 0;
    virtual void OnForwardB(int32_t argument) = 0;
    virtual const char* GetCurrentText() = 0;
    virtual bool GetModeFlag() = 0;
    virtual int32_t* GetStateWord() = 0;
};

// Null: no world-map flow runs.
void SetWorldMapFlow(IWorldMapFlow* flow);
IWorldMapFlow* GetWorldMapFlow();

// Pass their argument to the world-map flow when one runs; otherwise nothing.
void WorldMapForwardA(int32_t argument);
void WorldMapForwardB(int32_t argument);
// The flow's current text (null without a flow); its mode flag (true without a flow); the address
// of its state word (a fallback word of the save unit without a flow).
const char* WorldMapCurrentText();
bool WorldMapModeFlag();
int32_t* WorldMapStateWord();

// The typed event record: type hash 0xC3D0D13B, 0, size 20, 0, the argument.
struct TypedEventRecord {
    uint32_t typeHash = 0;
    uint32_t reserved0 = 0;
    uint32_t size = 0;
    uint32_t reserved1 = 0;
    uint32_t argument = 0;
};
static_assert(sizeof(TypedEventRecord) == 20);
inline constexpr uint32_t kTypedEventRecordHash = 0xC3D0D13Bu;
void SetUpTypedEventRecord(TypedEventRecord& record, uint32_t argument);

// The showroom's handler of the music-track message (MNotifyMusicFlow,
// type 0x91B06A6A): a handler record holding `callback`, the sound object and the showroom, the next
// handler number of the process-wide sequence and the common dispatch, registered for `port`.
// The dispatch calls callback(sound, showroom, message). The registration's id (0 when nothing
// was registered: no post office, no callback); Pellian::Handler::Unregister removes it.
inline constexpr uint32_t kMusicTrackMessageHash = 0x91B06A6Au;
using ShowroomHandlerCallback = void (*)(void* sound, void* showroom, const Pellian::Message& message);
uint32_t RegisterShowroomHandler(ShowroomHandlerCallback callback, void* sound, void* showroom, uint32_t port);

} // namespace Qv::Memcard
