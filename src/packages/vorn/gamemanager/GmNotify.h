#pragma once
// Calls one GameManagerListener operation with its arguments on every listener of a list (the
// list's extra listener last), for the game manager and its games.
#include <tuple>

#include "packages/vorn/base/ListenerList.h"
#include "packages/vorn/gamemanager/GameManagerListener.h"

namespace Vorn {

template <class... P, class... A>
void GmNotifyAll(ListenerList& list, void (GameManagerListener::*op)(P...), A... args)
{
    struct Call {
        void (GameManagerListener::*op)(P...);
        std::tuple<A...> args;
    } call{op, std::tuple<A...>(args...)};
    list.Run(
        [](void* listener, void* context) {
            auto* c = static_cast<Call*>(context);
            std::apply([&](auto&... a) { (static_cast<GameManagerListener*>(listener)->*c->op)(a...); }, c->args);
        },
        &call);
}

} // namespace Vorn
