// make_demo_damage: writes the damage data of the demo's racing cars (the player's and the
// opponents', DemoCars.h) into the content folder.
//
//   make_demo_damage <folder>
//
// Each car's source data: its damage geometry as a chunk file and as the text export
// ("CARS\<car>\<car>_KIT00_DAMAGE.HVG" and ".ASE"), the shared "CARS\Damage\SocketDefaults.txt" and
// the panels' settings "CARS\Damage\DemoPanel.mtl". Then the car's damage system is built from that
// data by the game's own source path, reading through the game's file layer rooted at the folder
// (its socket attributes from the demo's attribute database), and written with the image walk as
// the prebuilt image "CARS\Damage\<car>.damage" the program loads.
#include "demo/DemoAttributes.h"
#include "demo/DemoCars.h"
#include "demo/DemoDamageCar.h"
#include "formats/damage/DamageSettingsWriter.h"
#include "formats/damage/HvgWriter.h"
#include "formats/damage/MemImageWriter.h"
#include "game/core/attrib/Vault.h"
#include "game/damage/DamageImage.h"
#include "game/damage/DamageSettings.h"
#include "game/damage/DamageSystem.h"
#include "packages/zt/filesys/DiskDriver.h"
#include "packages/zt/filesys/Manager.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

bool WriteFile(const fs::path& path, const void* data, std::size_t size)
{
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), std::streamsize(size));
    out.close();
    if (!out) {
        std::fprintf(stderr, "make_demo_damage: cannot write %s\n", path.string().c_str());
        return false;
    }
    return true;
}

bool WriteText(const fs::path& path, const std::string& text) { return WriteFile(path, text.data(), text.size()); }

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_demo_damage <folder>\n");
        return 2;
    }
    const fs::path root = fs::absolute(argv[1]);

    const std::vector<HvgNode> nodes = nrtools::DemoDamageNodes();
    const std::vector<uint8_t> chunks = HvgWriter::File({}, nodes);
    DamageSettings panel;
    panel.SetDefaults();
    panel.parametersPresent = 1;
    panel.kr = 0.8f;
    panel.kd = 0.05f;
    panel.steps = 2;
    panel.isDeformable = 1;
    panel.skinMaxDist = 0.3f;
    const fs::path cars = root / "CARS";
    bool ok = WriteText(cars / "Damage" / "SocketDefaults.txt", nrtools::DemoSocketDefaults()) &&
              WriteText(cars / "Damage" / (std::string(nrtools::kDemoPanelSettingsName) + ".mtl"),
                        WriteDamageSettingsText(panel, GetDamageAxisConversion()));
    // Every racing car and police car shares the demo car's damage geometry.
    std::vector<const nrtools::DemoCarType*> damaged = nrtools::DemoRacingCars();
    for (const nrtools::DemoCarType* cop : nrtools::DemoCopCars())
        damaged.push_back(cop);
    for (const nrtools::DemoCarType* type : damaged) {
        const std::string car = type->name;
        ok = ok && WriteFile(cars / car / (car + "_KIT00_DAMAGE.HVG"), chunks.data(), chunks.size()) &&
             WriteText(cars / car / (car + "_KIT00_DAMAGE.ASE"), HvgWriter::Text({}, nodes));
    }
    if (!ok)
        return 1;

    // The source path, through the game's file layer over the folder.
    if (!zt::core::filesys::DiskDriver::Instance().SetRoot(root.string().c_str()) ||
        !zt::core::filesystem::Manager::Get()->SetSearchPath("C:")) {
        std::fprintf(stderr, "make_demo_damage: cannot read from %s\n", root.string().c_str());
        return 1;
    }
    SetDamageSettingsDirectory("CARS\\Damage\\");
    // The car's socket attributes come from the demo's attribute database, as in the program.
    std::vector<uint8_t> attributes = nrtools::WriteDemoAttributesPack();
    if (Attrib::LoadVaultPack(attributes.data(), attributes.size(), "db", nullptr, 0, 0, false) == nullptr) {
        std::fprintf(stderr, "make_demo_damage: the demo attribute database does not load\n");
        return 1;
    }
    size_t bytes = 0;
    for (const nrtools::DemoCarType* type : damaged) {
        const std::string car = type->name;
        AttachSystemInPhysics system(nullptr);
        if (!system.LoadDamageModel(car.c_str())) {
            std::fprintf(stderr, "make_demo_damage: the damage system of %s could not be built from its source\n",
                         car.c_str());
            return 1;
        }
        MemImageWriter writer;
        if (!TransferDamageSystem(system, writer)) {
            std::fprintf(stderr, "make_demo_damage: the damage system of %s does not fit its image\n", car.c_str());
            return 1;
        }
        const std::vector<uint8_t> image = writer.Finish();
        if (!WriteFile(cars / "Damage" / (car + ".damage"), image.data(), image.size()))
            return 1;
        bytes += image.size();
        if (car == nrtools::kDemoPlayerCar)
            std::printf("make_demo_damage: wrote the damage source data and image of %s (%d parts, %zu attachments, "
                        "%zu bytes) under %s\n",
                        car.c_str(), system.Tree().PartCount(), system.Tree().Attachments().size(), image.size(),
                        root.string().c_str());
    }
    std::printf("make_demo_damage: wrote the damage images of %zu racing car(s) and %zu police car(s), %zu bytes in all\n",
                nrtools::DemoRacingCars().size(), nrtools::DemoCopCars().size(), bytes);
    return 0;
}
