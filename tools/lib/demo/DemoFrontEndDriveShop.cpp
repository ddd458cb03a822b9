#include "demo/DemoFrontEndDriveShop.h"

#include "demo/DemoRaces.h"
#include "formats/GameDbImageWriter.h"
#include "game/core/attrib/AttribKey.h"

#include <cstring>
#include <string>

namespace nrtools {

void AddDemoShowroomRecords(std::vector<GameplayRecord>& resident)
{
    GameplayRecord list;
    list.name = kDemoShowroomsRecord;
    list.children = {kDemoShowroomRecord};
    resident.push_back(list);

    GameplayRecord shop;
    shop.name = kDemoShowroomRecord;
    shop.texts.push_back({"ShopName", kDemoShopName});
    float map[2] = {0.0f, 0.0f};
    DemoGroundToMap(kDemoShopGroundX, kDemoShopGroundY, map[0], map[1]);
    GameplayRecord::TypedArray position;
    position.attribute = "TrackPosition";
    position.type = "float";
    position.bytes.resize(sizeof map);
    std::memcpy(position.bytes.data(), map, sizeof map);
    shop.arrays.push_back(std::move(position));
    resident.push_back(shop);
}

void AddDemoShowroomUnlocks(GameDbImageWriter& writer)
{
    const std::string key = std::to_string(Attrib::StringToKey(kDemoShopName));
    writer.Exec("INSERT INTO CareerUnlocks (Key, Type, State) VALUES (" + key + ", 3, 1)");
    // The career's current car (data value 6003): the first car of the car database (handle 0,
    // what a career without the row reads too), in a row the career can change (the owned car
    // once the garage works on it).
    writer.UserInt(kDemoCurrentCarUserKey, 0);
    // The career's starting cash, in the row the garage's purchases are paid from.
    writer.UserInt(kDemoCashUserKey, kDemoStartingCash);
}

} // namespace nrtools
