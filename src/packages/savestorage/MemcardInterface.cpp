#include "packages/savestorage/MemcardInterface.h"

#include <cstdlib>
#include <sys/stat.h>

namespace Ostmc {
namespace {

MemcardInterface* gInstance = nullptr;

} // namespace

MemcardInterface* MemcardInterface::Create(Qv::Allocator::ICoreAllocator* /*allocator*/,
                                           OstmcIface::IGameInterface* game, const Settings* settings)
{
    if (gInstance != nullptr) {
        return gInstance;
    }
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

std::string DocumentsFolder()
{
    std::string folder;
    if (const char* documents = std::getenv("NIGHTRUN_DOCUMENTS"); documents && documents[0]) {
        folder = documents;
    } else if (const char* home = std::getenv("HOME"); home && home[0]) {
        folder = std::string(home) + "/Documents";
    } else {
        return {};
    }
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0) {
        ::mkdir(folder.c_str(), 0700);
        if (::stat(folder.c_str(), &st) != 0) {
            return {};
        }
    }
    return S_ISDIR(st.st_mode) ? folder : std::string();
}

} // namespace Ostmc
