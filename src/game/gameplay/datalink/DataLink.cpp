#include "game/gameplay/datalink/DataLink.h"

#include "game/gameplay/datalink/DataLinkCarSource.h"

namespace DataLink {

void InstallAll()
{
    // Made on first use: installation may run before other objects of this library are constructed.
    static DataLinkCarSource gCarSource;
    static DataLinkCarData gCarData;
    DataLinkCarSource::Install(&gCarSource);
    DataLinkCarData::Install(&gCarData);
    FollowGameDatabase(true);
}

void UninstallAll()
{
    FollowGameDatabase(false);
    DataLinkCarData::Install(nullptr);
    DataLinkCarSource::Install(nullptr);
}

} // namespace DataLink
