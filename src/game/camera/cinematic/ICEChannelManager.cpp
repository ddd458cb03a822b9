/*
 * Keeps the handlers in a doubly linked list and passes take events and update steps to them in
 * turn. The list owns its handlers, and a walk reads next after the call, so a handler must not be
 * deleted from inside one.
 */
#include "game/camera/cinematic/ICEChannelManager.h"

ICEChannelManager::~ICEChannelManager()
{
    for (ICEChannelHandler* h = mHead; h != nullptr;) {
        // Read before the delete, because the handler itself holds the link.
        ICEChannelHandler* next = h->next;
        delete h;
        h = next;
    }
    mHead = mTail = nullptr;
    mCount = 0;
}

void ICEChannelManager::Add(ICEChannelHandler* handler)
{
    if (handler == nullptr)
        return;
    handler->next = nullptr;
    handler->prev = mTail;
    (mTail != nullptr ? mTail->next : mHead) = handler;
    mTail = handler;
    ++mCount;
}

void ICEChannelManager::ResetAll()
{
    for (ICEChannelHandler* h = mHead; h != nullptr; h = h->next)
        h->Reset();
}

void ICEChannelManager::TakeStartAll()
{
    for (ICEChannelHandler* h = mHead; h != nullptr; h = h->next)
        h->OnTakeStart();
}

void ICEChannelManager::TakeRestartAll()
{
    for (ICEChannelHandler* h = mHead; h != nullptr; h = h->next)
        h->OnTakeRestart();
}

void ICEChannelManager::StopAll()
{
    for (ICEChannelHandler* h = mHead; h != nullptr; h = h->next)
        h->OnStop();
}

void ICEChannelManager::UpdateSimAll(ICETake* take, float dt)
{
    // Handlers can therefore count on a take that is not null.
    if (take == nullptr)
        return;
    for (ICEChannelHandler* h = mHead; h != nullptr; h = h->next)
        h->UpdateSim(take, dt);
}

void ICEChannelManager::UpdateCameraAll(ICETake* take, float dt)
{
    if (take == nullptr)
        return;
    for (ICEChannelHandler* h = mHead; h != nullptr; h = h->next)
        h->UpdateCamera(take, dt);
}
