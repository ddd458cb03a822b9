/*
 * Keeps the one MemcardInterface of the process: Create makes it on the first call and Get hands
 * it out, giving null until then.
 */
#include "packages/savestorage/MemcardInterface.h"

#include "host/UserFolders.h"

#include <cstdlib>
#include <sys/stat.h>

namespace Ostmc {
namespace {

MemcardInterface* gInstance = nullptr;

} // namespace

MemcardInterface* MemcardInterface::Create(Qv::Allocator::ICoreAllocator* /*allocator*/,
                                           OstmcIface::IGameInterface* game, const Settings* settings)
{
    // Later calls return the first instance and ignore their game and settings arguments.
    if (gInstance != nullptr) {
        return gInstance;
    }
    // Null settings leave the text callback as it was.
    if (settings != nullptr) {
        SetTextCallback(settings->textCallback, settings->textUser);
    }
    // Lives until the process ends, like the package itself.
    gInstance = new MemcardInterface(game);
    return gInstance;
}

MemcardInterface* MemcardInterface::Get()
{
    return gInstance;
}

std::string DocumentsFolder() { return host::UserDocumentsFolder(); }

} // namespace Ostmc
