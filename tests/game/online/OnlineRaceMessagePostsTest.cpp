// The race messages that become typed messages for gameplay and the race flow: the exits, the
// load notices, the pick-up points and the end of arbitration, each on its port.
#include "game/engine/events/EventAllocator.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/PellianHandler.h"
#include "game/engine/events/PellianSystem.h"
#include "game/online/OnlineMessageHandlers.h"
#include "game/online/OnlineMessagePool.h"
#include "game/online/OnlineMessages.h"
#include "game/online/OnlineTransport.h"
#include "game/script/ScriptMessages.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct PostsHeard {
    std::vector<uint32_t> types;
    int32_t point = 0;
    void OnMessage(const Pellian::Message& message)
    {
        types.push_back(message.type);
        if (message.type == GameCore::Lua::Messages::MNotifyPickUpPoint::kType)
            point = reinterpret_cast<const GameCore::Lua::Messages::MNotifyPickUpPoint&>(message).fPointIndex;
    }
};

TEST(OnlineRaceMessagePosts, ExitsLoadsPointsAndArbitrationReachTheirPorts)
{
    namespace M = GameCore::Lua::Messages;
    EventSys::EventAllocator allocator;
    EventSys::Config config;
    config.allocator = &allocator;
    config.queueSize[0] = 0x1000;
    config.queueSize[1] = 256;
    config.queueSize[2] = 256;
    config.queueSize[3] = 256;
    config.postOffice = 1;
    ASSERT_TRUE(EventSys::Init(config));
    InitOnlineMessagePool();
    InstallOnlineMessageHandlers();
    PostsHeard heard;
    std::vector<uint32_t> ids;
    const struct {
        uint32_t type;
        uint32_t port;
    } wanted[] = {
        {M::MNotifyExitEvent::kType, 0x20D60DBFu},       {M::MNotifyExitRound::kType, 0x20D60DBFu},
        {M::MNotifyRaceFinished::kType, 0x20D60DBFu},    {M::MOnlineLoadEventReceived::kType, 0x20D60DBFu},
        {M::MNotifyPickUpPoint::kType, 0x20D60DBFu},     {M::MNotifyExitArbitration::kType, 0x353D9A44u},
    };
    for (const auto& w : wanted)
        ids.push_back(Pellian::Handler::Register(
            Pellian::Handler::ForMember(&heard, &PostsHeard::OnMessage, w.type, 0, true), w.port));

    auto receive = [](IOnlineMessage& message) {
        PacketBitBuffer b;
        message.Serialize(b);
        ReceiveOnlineMessage(1, b.Data(), b.ByteSize());
    };
    OLMSG_ExitEvent exitEvent;
    OLMSG_ExitRound exitRound;
    OLMSG_ExitRace exitRace;
    OLMSG_LoadEvent load; // count 0 still announces the load
    OLMSG_NotifyPickUpPoint point;
    point.value = 6;
    OLMSG_OfficialResults results;
    for (IOnlineMessage* m : std::vector<IOnlineMessage*>{&exitEvent, &exitRound, &exitRace, &load, &point, &results})
        receive(*m);
    ProcessIncomingOnlineMessages();
    while (EventSys::Pump(0)) {
    }
    EXPECT_EQ(heard.types, (std::vector<uint32_t>{M::MNotifyExitEvent::kType, M::MNotifyExitRound::kType,
                                                  M::MNotifyRaceFinished::kType, M::MOnlineLoadEventReceived::kType,
                                                  M::MNotifyPickUpPoint::kType, M::MNotifyExitArbitration::kType}));
    EXPECT_EQ(heard.point, 6);
    for (uint32_t& id : ids)
        Pellian::Handler::Unregister(&id);
    SetOnlineMessageHandler(nullptr);
    EventSys::Shutdown();
}

} // namespace
