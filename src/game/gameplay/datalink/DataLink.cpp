#include "game/gameplay/datalink/DataLink.h"

#include "game/gameplay/datalink/DataLinkCarSource.h"
#include "game/gameplay/datalink/DataLinkGameplay.h"
#include "game/gameplay/datalink/DataLinkLiveWorld.h"

namespace DataLink {

void InstallAll()
{
    // Made on first use: installation may run before other objects of this library are constructed.
    static DataLinkGameplay gGameplay;
    static DataLinkLiveWorld gLiveWorld;
    static DataLinkResultWorld gResultWorld;
    static DataLinkCarSource gCarSource;
    static DataLinkCarData gCarData;
    DataLinkGameplay::Install(&gGameplay);
    DataLinkLiveWorld::Install(&gLiveWorld);
    DataLinkResultWorld::Install(&gResultWorld);
    DataLinkCarSource::Install(&gCarSource);
    DataLinkCarData::Install(&gCarData);
    FollowGameDatabase(true);
}

void UninstallAll()
{
    FollowGameDatabase(false);
    DataLinkCarData::Install(nullptr);
    DataLinkCarSource::Install(nullptr);
    DataLinkResultWorld::Install(nullptr);
    DataLinkLiveWorld::Install(nullptr);
    DataLinkGameplay::Install(nullptr);
}

} // namespace DataLink
