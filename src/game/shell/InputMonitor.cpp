/*
 * Holds the one monitor queue and builds two report lines from the live input state. The monitor
 * is optional to the report: before CreateInputMonitor has run, the line simply leaves it out.
 */
#include "game/shell/InputMonitor.h"

#include "game/core/attrib/AttribKey.h"
#include "game/input/ActionQueue.h"
#include "game/input/GameDevice.h"
#include "game/input/InputPortTable.h"
#include "game/input/PCInputLayer.h"
#include "game/input/WheelForceGlue.h"

#include <cstdio>

namespace {

ActionQueue* gMonitor = nullptr;

} // namespace

void CreateInputMonitor()
{
    // Later calls keep the first queue, so pointers handed out by GetInputMonitor stay valid;
    // nothing here deletes it.
    if (gMonitor == nullptr)
        gMonitor = new ActionQueue(0, Attrib::StringToKey("debug"), "InputMonitor", true);
}

ActionQueue* GetInputMonitor()
{
    return gMonitor;
}

std::string DescribeInput()
{
    const InputPortTable& table = GetInputPortTable();
    // May be null; the report then says keyboard and mouse are absent and counts 0 controllers.
    const PCInputLayer* layer = PCInputLayer::Get();
    char text[320];
    // The monitor has three wordings: none made, made with a mapping, or made without one. Text
    // beyond 319 characters is cut off, so a longer format needs a larger buffer.
    std::snprintf(text, sizeof text,
                  "input: %d port(s)%s; keyboard %s, mouse %s, %d controller(s); %d action queue(s)%s; "
                  "%u action(s) queued (hash %08X)",
                  table.PortCount(), table.IsEnabled() ? "" : " (not enabled)",
                  layer != nullptr && layer->Keyboard() != nullptr ? "present" : "absent",
                  layer != nullptr && layer->Mouse() != nullptr ? "present" : "absent",
                  layer != nullptr ? layer->ControllerCount() : 0, ActionQueue::LiveCount(),
                  gMonitor == nullptr                 ? ""
                  : gMonitor->Mapping() != nullptr ? ", the monitor mapped by \"debug\""
                                                      : ", the monitor without a \"debug\" configuration",
                  ActionQueue::QueuedTotal(), ActionQueue::QueuedDigest());
    return text;
}

std::string DescribeWheelLayer()
{
    // A replayed run polls no device, so this figure is the live run's own.
    char text[160];
    // The step count is printed even when no wheel layer exists.
    std::snprintf(text, sizeof text, "wheel layer: %s; %d frame step(s) run",
                  LumatecEZWheelWrapper::WheelForceGlue::Instance() != nullptr ? "made on device selection" : "not made",
                  LumatecEZWheelWrapper::WheelForceGlue::FrameStepsRun());
    return text;
}
