/*
 * Marks a waiting load as finished through its context; both overloads end in one write.
 */
#include "game/engine/services/LoadDoneCallback.h"

void bLoadDoneCallback(void* context)
{
    if (context != nullptr)
        static_cast<LoadDoneFlag*>(context)->loaded = true;
}

void bLoadDoneCallback(QueuedFile* file, void* context)
{
    (void)file;
    bLoadDoneCallback(context);
}
