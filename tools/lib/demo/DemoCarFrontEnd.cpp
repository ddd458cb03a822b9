#include "demo/DemoCarFrontEnd.h"

#include "demo/DemoCars.h"
#include "game/core/attrib/AttribKey.h"

#include <cstring>
#include <string_view>
#include <vector>

namespace nrtools {

int32_t DemoCarFrontEndPrice(const DemoCarType& car)
{
    if (car.carClass == nullptr)
        return 0;
    const std::string_view cls = car.carClass;
    if (cls == "tuner")
        return 30000;
    if (cls == "muscle")
        return 40000;
    return cls == "exotic" ? 60000 : 0;
}

void AddDemoCarFrontEndRecords(VaultWriter& w)
{
    constexpr uint8_t kDefLayout = 0x02;
    VaultClass frontend;
    frontend.key = Attrib::StringToKey(kDemoCarFrontEndClass);
    frontend.collectionSlots = 16;
    frontend.layoutSize = DemoCarFrontEndLayout::kSize;
    frontend.definitions = {{Attrib::StringToKey("price"), Attrib::StringToKey("int32_t"), DemoCarFrontEndLayout::kPrice,
                             4, 0, kDefLayout}};
    w.AddClass(frontend);
    for (const DemoCarType* car : DemoRacingCars()) {
        std::vector<uint8_t> layout(DemoCarFrontEndLayout::kSize, 0);
        const int32_t price = DemoCarFrontEndPrice(*car);
        std::memcpy(&layout[DemoCarFrontEndLayout::kPrice], &price, 4);
        VaultCollection c;
        c.key = Attrib::StringToKey(car->name);
        c.classKey = frontend.key;
        c.hasLayout = true;
        c.layoutOffset = w.AddData(layout.data(), layout.size());
        w.AddCollection(c);
    }
}

void AddDemoPurchaseButtonTexts(LanguagePack& pack)
{
    pack.texts[kDemoBuyTextKey] = "Buy";
    pack.texts[kDemoCancelTextKey] = "Cancel";
}

} // namespace nrtools
