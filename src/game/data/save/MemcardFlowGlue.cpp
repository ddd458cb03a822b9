/*
 * Forwards calls to the world-map flow that is currently registered, with fixed answers when there
 * is none, and packs a showroom callback with its two pointers into a message handler that it
 * registers.
 */
#include "game/data/save/MemcardFlowGlue.h"

#include "game/engine/events/PellianHandler.h"

#include <cstring>
#include <type_traits>

namespace Qv::Memcard {

namespace {

IWorldMapFlow* gWorldMap = nullptr;
// Gives callers an address they can read and write when no flow is set. It is one shared word, so
// what one caller writes there the next one sees.
int32_t gFallbackStateWord = 0;

} // namespace

void SetWorldMapFlow(IWorldMapFlow* flow) { gWorldMap = flow; }
IWorldMapFlow* GetWorldMapFlow() { return gWorldMap; }

void WorldMapForwardA(int32_t argument)
{
    if (gWorldMap != nullptr)
        gWorldMap->OnForwardA(argument);
}

void WorldMapForwardB(int32_t argument)
{
    if (gWorldMap != nullptr)
        gWorldMap->OnForwardB(argument);
}

const char* WorldMapCurrentText() { return gWorldMap != nullptr ? gWorldMap->GetCurrentText() : nullptr; }

bool WorldMapModeFlag() { return gWorldMap != nullptr ? gWorldMap->GetModeFlag() : true; }

int32_t* WorldMapStateWord() { return gWorldMap != nullptr ? gWorldMap->GetStateWord() : &gFallbackStateWord; }

void SetUpTypedEventRecord(TypedEventRecord& record, uint32_t argument)
{
    record.typeHash = kTypedEventRecordHash;
    record.reserved0 = 0;
    record.size = sizeof(TypedEventRecord);
    record.reserved1 = 0;
    record.argument = argument;
}

uint32_t RegisterShowroomHandler(ShowroomHandlerCallback callback, void* sound, void* showroom, uint32_t port)
{
    // Refused before NewId is called, so a null callback uses up no handler number.
    if (callback == nullptr)
        return 0;
    struct Bound {
        ShowroomHandlerCallback callback;
        void* sound;
        void* showroom;
    };
    // Bound travels as raw bytes inside the handler, so it must fit into callable and must survive
    // memcpy; adding a member with a constructor of its own would break that.
    static_assert(sizeof(Bound) <= sizeof(Pellian::Handler::callable) && std::is_trivially_copyable_v<Bound>);
    Pellian::Handler handler;
    // The sound and showroom pointers are stored as they are, so both objects must outlive the
    // registration.
    const Bound bound{callback, sound, showroom};
    std::memcpy(handler.callable, &bound, sizeof bound);
    // The lambda captures nothing; it copies Bound out of the handler it is given, so it needs no
    // outside state and makes no demand on callable's alignment for Bound.
    handler.invoke = [](const Pellian::Message& message, const Pellian::Handler& self) {
        Bound b;
        std::memcpy(&b, self.callable, sizeof b);
        b.callback(b.sound, b.showroom, message);
    };
    handler.type = kMusicTrackMessageHash;
    handler.id = Pellian::Handler::NewId();
    return Pellian::Handler::Register(handler, port);
}

} // namespace Qv::Memcard
