#pragma once
// The stock completion callback of the game-flow stages that wait for a load: the stage hands
// itself (or anything that starts with a LoadDoneFlag) as the callback's context, and the callback
// sets its `loaded` flag.
struct QueuedFile;

struct LoadDoneFlag {
    bool loaded = false;
};

// Sets ((LoadDoneFlag*)context)->loaded; a null context is ignored. The form for queued files and
// movie preloads, which pass one context argument.
void bLoadDoneCallback(void* context);
// The same as a resource-file completion (the file is not used).
void bLoadDoneCallback(QueuedFile* file, void* context);
