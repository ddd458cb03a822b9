#pragma once
// The save package as the game sees it: one object per process, created once, living until the
// process ends. It forwards every request to the disk back end (PCBackEnd.h).
#include "packages/savestorage/GameInterface.h"
#include "packages/savestorage/MessageFormat.h"
#include "packages/savestorage/PCBackEnd.h"

#include <string>

namespace Qv::Allocator {
class ICoreAllocator;
}

namespace Ostmc {

// Settings handed to Create: the game's text callback for message templates and button texts.
struct Settings {
    TextCallback textCallback = nullptr;
    void* textUser = nullptr;
};

class MemcardInterface {
public:
    // Creates the package once; later calls return the same object and ignore their arguments.
    // The allocator is not needed: the package keeps no memory of its own beyond the object.
    static MemcardInterface* Create(Qv::Allocator::ICoreAllocator* allocator, OstmcIface::IGameInterface* game,
                                    const Settings* settings);
    static MemcardInterface* Get();

    bool SetRoot(const char* path) { return mBackEnd.SetRoot(path); }
    bool BootCheck(const char* const* names, int count) { return mBackEnd.BootCheck(names, count); }
    void RequestSpaceInfo(int /*argument*/) { mBackEnd.RequestSpaceInfo(); }
    bool Save(const char* name, const void* block1, const void* block2, BlockSizes sizes, const char16_t* displayName)
    {
        return mBackEnd.Save(name, block1, block2, sizes, displayName);
    }
    bool Load(const char* name, void* block1, void* block2, BlockSizes sizes, LoadOptions options,
              const char16_t* displayName)
    {
        return mBackEnd.Load(name, block1, block2, sizes, options, displayName);
    }
    bool Delete(const char* name) { return mBackEnd.Delete(name); }
    bool Find(const char* pattern, LoadOptions options) { return mBackEnd.Find(pattern, options); }
    bool SetAutosave(bool on) { return mBackEnd.SetAutosave(on); }
    void SetMessageMask(int mode, uint32_t bits) { mBackEnd.SetMessageMask(mode, bits); }
    void Answer(int answer) { mBackEnd.Answer(answer); }
    int Update(int /*argument*/ = 0) { return mBackEnd.Update(); }
    bool IsIdle() const { return mBackEnd.IsIdle(); }

private:
    explicit MemcardInterface(OstmcIface::IGameInterface* game) : mBackEnd(game) {}
    PCBackEnd mBackEnd;
};

// The user's documents folder: $NIGHTRUN_DOCUMENTS when set, else $HOME/Documents (created when
// missing). Empty when neither variable is set or the folder cannot be made.
std::string DocumentsFolder();

} // namespace Ostmc
