/*
 * Maps the file type bits of a mode to a fixed phrase for messages; types it does not list share
 * the last one.
 */
#include "host/FileKind.h"

#include <sys/stat.h>

namespace host {

const char* FileKindName(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a directory";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "not a regular file";
}

} // namespace host
