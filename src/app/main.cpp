// nightrun: the program's entry. For now it starts the event system and runs frames of main
// events; the shell's program entry takes over once it exists.
#include "game/engine/events/EventAllocator.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/MainEventSchedule.h"
#include "game/engine/events/MainEvents.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct FrameReport {
    unsigned frame = 0;
    unsigned fired = 0;
};

void ReportMainEvent(const EventSys::Event& event, void* user)
{
    auto* report = static_cast<FrameReport*>(user);
    ++report->fired;
    std::printf("  frame %u: main event %-16s fired from queue 3 (no work attached yet)\n", report->frame,
                event.GetName());
}

bool ParseFrames(int argc, char** argv, unsigned* frames)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
            char* end = nullptr;
            unsigned long n = std::strtoul(argv[++i], &end, 10);
            if (end == argv[i] || *end != '\0' || n > 1000000) {
                std::fprintf(stderr, "nightrun: --frames needs a number from 0 to 1000000\n");
                return false;
            }
            *frames = unsigned(n);
        } else {
            std::fprintf(stderr, "usage: nightrun [--frames N]\n");
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    unsigned frames = 1;
    if (!ParseFrames(argc, argv, &frames))
        return 2;

    static EventSys::EventAllocator allocator;
    EventSys::Config config = EventSys::GameConfig(&allocator);
    if (!EventSys::Init(config)) {
        std::fprintf(stderr, "nightrun: the event system did not start\n");
        return 1;
    }
    EventSys::ChainGameQueues();
    std::printf("nightrun: event system started: queues 0-3 of %u, %u, %u and %u bytes, chained 3->2->1->0; "
                "post office %s; no event sequencer installed\n",
                config.queueSize[0], config.queueSize[1], config.queueSize[2], config.queueSize[3],
                config.postOffice ? "on" : "off");

    static const char* const kFrameEvents[] = {"EMainIO",    "EMainSimulation", "EMainService",  "EMainUI",
                                               "EMainOnline", "EMainAudio",     "EMainStreamer", "EMainRender"};
    for (const char* name : kFrameEvents)
        if (!AddScheduledMainEvent(name))
            return 1;

    FrameReport report;
    EventSys::SetMainEventHook(&ReportMainEvent, &report);
    std::printf("nightrun: running %u frame(s); each frame fires the frame's main events in schedule order. "
                "Their actions only report themselves for now.\n",
                frames);
    for (unsigned f = 1; f <= frames && !QuitRequested(); ++f) {
        report.frame = f;
        report.fired = 0;
        unsigned fired = RunFrameEvents();
        bool empty = true;
        for (int q = 0; q < EventSys::kQueueCount; ++q)
            if (const EventSys::Internal::Queue* queue = EventSys::Internal::GetQueue(q))
                empty = empty && queue->count == 0 && queue->read == queue->Start();
        std::printf("nightrun: frame %u done: %u events fired, %u of them main events; queues %s\n", f, fired,
                    report.fired, empty ? "empty" : "NOT empty");
    }
    EventSys::SetMainEventHook(nullptr, nullptr);
    EventSys::Shutdown();
    return 0;
}
