// The vinyl editor's flows and screens on a garage car: the layer list and a layer's edit menu,
// moving and deleting layers, the vinyl option, the catalogue (warning, preview, cancel, buy), the
// transform and paint flows with their screens, against stand-ins for the vinyl data, the rides of
// the stored car and the thumbnail packs.
#include "game/core/string/bStringHash.h"
#include "game/data/db/SqlQuery.h"
#include "game/data/dal/FEPlayerCarDB.h"
#include "game/frontend/framework/FEDialog.h"
#include "game/frontend/framework/FEScreenManager.h"
#include "game/frontend/garage/CustomizationSession.h"
#include "game/frontend/garage/FECarHeaven.h"
#include "game/frontend/garage/FECarsStateManager.h"
#include "game/frontend/garage/FEVinylEditFlows.h"
#include "game/frontend/garage/FEVinylStateManager.h"
#include "game/frontend/garage/GarageScreens.h"
#include "game/frontend/garage/VinylScreenNatives.h"
#include "game/frontend/garage/VinylSelectablePart.h"
#include "game/frontend/framework/FEngHash.h"
#include "game/frontend/framework/MoxMenuScreen.h"
#include "game/render/cars/CarPartDatabase.h"
#include "game/render/cars/RideInfo.h"
#include "tests/game/frontend/FrameworkTestSupport.h"
#include "tests/game/frontend/GarageTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Drives the vinyl editor from the garage menu down to its catalogue, transform and paint flows,
// and checks what ends up in the car's record. Open() pushes the garage, enters the editor and
// writes the starting layers; tests then send menu choices and pad events straight to the state
// managers. Frames() lets pushes, pops and dialogs take effect, and Ready() finishes loads and
// session work, so both are needed between steps. The record's vinyl indexes tie everything
// together: they are rows of the vinyl table and also positions in the render's own table, so the
// two must keep the same order.
constexpr int32_t kEditorCar = 845;
constexpr uint32_t kEditorPlain = 0xE1;      // two colour areas, mirror allowed, category 1
constexpr uint32_t kEditorFullBody = 0xE2;   // full body, no colour areas, category 1
constexpr uint32_t kEditorOneColour = 0xE3;  // one colour area, category 2 (aspect locked)
constexpr uint32_t kEditorBlackWhite = 0xE4; // category 3 (black and white)
constexpr uint32_t kEditorPriced = 0xE5;     // category 4, priced 400
// Two words make a row, with the key first, so these ten words are the 5 rows passed to
// SetVinylTable. Row 2 is kEditorOneColour, which is why layers given as 2 below have one colour
// area.
constexpr uint32_t kEditorVinylRows[10] = {kEditorPlain, 0, kEditorFullBody, 0, kEditorOneColour, 0,
                                           kEditorBlackWhite, 0, kEditorPriced, 0};

// The key is what identifies the vinyl: EditorVinylData finds attributes and category through
// partKey.
CarPart EditorVinyl(uint32_t key)
{
    CarPart p;
    p.valid = 1;
    p.partKey = key;
    return p;
}

class EditorVinylData : public IVinylData {
public:
    // An unknown category returns false and leaves the caller's record untouched.
    bool GetGroupRecord(int category, VinylGroupRecord* out) override
    {
        auto it = records.find(category);
        if (it == records.end())
            return false;
        *out = it->second;
        return true;
    }
    // The first argument is ignored: a test's list is offered whichever key is asked for.
    void GetVinyls(uint32_t, std::vector<CarPart>* out) override { *out = vinyls; }
    float GetVinylHeatFactor() override { return 1.5f; }
    // The fallback covers two cases, a vinyl with no attributes and a vinyl lacking this one.
    // kEditorPriced is never given attributes, so a query for it returns the caller's fallback.
    int32_t GetAttribute(const CarPart& vinyl, uint32_t key, int32_t fallback) override
    {
        auto part = attributes.find(vinyl.partKey);
        if (part == attributes.end())
            return fallback;
        auto it = part->second.find(key);
        return it == part->second.end() ? fallback : it->second;
    }
    // Unlisted vinyls fall into category 0, for which the fixture makes no record, as its records
    // start at 1.
    int GetCategory(const CarPart& vinyl) override
    {
        auto it = categories.find(vinyl.partKey);
        return it == categories.end() ? 0 : it->second;
    }
    std::map<int, VinylGroupRecord> records;
    std::vector<CarPart> vinyls;
    std::map<uint32_t, std::map<uint32_t, int32_t>> attributes;
    std::map<uint32_t, int> categories;
};

// Both members are running balances, not call counts. Three keys requested and the same three
// released bring held back to 0, so a release that is missed or done twice leaves a remainder the
// tests can see.
class EditorThumbPacks : public IThumbnailPacks {
public:
    void Request(const std::vector<uint32_t>& keys) override { held += static_cast<int>(keys.size()); }
    void Release(const std::vector<uint32_t>& keys) override { held -= static_cast<int>(keys.size()); }
    void LoadPack(const char* name) override { packs[name] += 1; }
    void UnloadPack(const char* name) override { packs[name] -= 1; }
    int held = 0;
    std::map<std::string, int> packs;
};

// The stored car's rides carry its vinyl layers: the record's vinyl index names a stand-in vinyl.
class EditorRender : public garagetest::Render {
public:
    // The base class builds the car first, and its failure is passed on before a layer is added. A
    // missing record still counts as success, giving a car without vinyls. The record is read at
    // each call, so a ride built after a change shows the new layers.
    bool BuildCarRide(int32_t carHandle, RideInfo* out) override
    {
        if (!garagetest::Render::BuildCarRide(carHandle, out))
            return false;
        const CustomizationSession& session = CustomizationSession::Get();
        const FECustomizationRecord* record = session.GetCustomization();
        if (record == nullptr)
            return true;
        // The count comes from the record, so the loop also stops at 20 layers, whatever number is
        // stored there.
        for (int i = 0; i < record->data.vinylCount && i < 20; ++i) {
            out->InsertVinylLayer(i);
            const int16_t index = record->data.vinylLayers[i].vinylIndex;
            // The layer is inserted even when its index has no vinyl here; it then gets no part.
            // The priced vinyl is row 4 of the vinyl table while this table has 4 entries, 0 to 3,
            // so a layer with index 4 takes that path.
            if (index >= 0 && static_cast<size_t>(index) < table.size())
                out->SetVinylLayerPart(i, &table[static_cast<size_t>(index)]);
        }
        ++builds;
        return true;
    }
    // Rides are handed addresses of these entries. SetUp fills the table once, and resizing it
    // later would move the entries and leave such addresses dangling.
    std::vector<CarPart> table;
    int builds = 0;
};

class GarageVinylEditor : public FrameworkFixture {
protected:
    // The render, the vinyl data and the thumbnail packs are put in place first, since the screens
    // and the car scene set up at the end work through them. Cash starts at 1000, the figure the
    // purchase tests subtract from.
    void SetUp() override
    {
        FrameworkFixture::SetUp();
        env = std::make_unique<garagetest::Environment>();
        SetShowroomRender(&render);
        previousData = Seam<IVinylData>::Install(&data);
        previousPacks = Seam<IThumbnailPacks>::Install(&packs);
        env->AddCareerCar(kEditorCar, 0xCA845, garagetest::CarInfo{"mako", 2, 5000, 0});
        env->values.ints[GarageScreens::kValueCash] = 1000;
        env->values.ints[GarageScreens::kValueCurrentCar] = kEditorCar;

        auto& plain = data.attributes[kEditorPlain];
        plain[bStringHash("VINYLLANGUAGEHASH")] = 0x1001;
        plain[bStringHash("MIRROR")] = 1;
        // Colour areas are named by number, so the keys are the hashes of COLOR0LANGUAGEHASH and
        // COLOR1LANGUAGEHASH. A vinyl has as many areas as it has these attributes: two here, none
        // for the full-body vinyl.
        plain[FEngHashPrintf("COLOR%dLANGUAGEHASH", 0)] = 0x2000;
        plain[FEngHashPrintf("COLOR%dLANGUAGEHASH", 1)] = 0x2001;
        data.attributes[kEditorFullBody][bStringHash("FULLBODY")] = 1;
        data.attributes[kEditorFullBody][bStringHash("VINYLLANGUAGEHASH")] = 0x1002;
        data.attributes[kEditorOneColour][FEngHashPrintf("COLOR%dLANGUAGEHASH", 0)] = 0x2000;
        data.attributes[kEditorOneColour][bStringHash("COLOR0ID")] = 0x0000FF; // red
        data.attributes[kEditorBlackWhite][FEngHashPrintf("COLOR%dLANGUAGEHASH", 0)] = 0x2000;
        data.categories = {{kEditorPlain, 1}, {kEditorFullBody, 1}, {kEditorOneColour, 2},
                           {kEditorBlackWhite, 3}, {kEditorPriced, 4}};
        for (int c = 1; c <= 4; ++c) {
            // The record is zeroed first, so groups 1 to 3 keep price 0 and are free, and just
            // group 4 gets a price below.
            VinylGroupRecord r{};
            r.category = static_cast<uint8_t>(c);
            r.displayOrder = static_cast<uint8_t>(c);
            data.records[c] = r;
        }
        // These changes come after the loop because it assigns whole records and would overwrite
        // them.
        data.records[2].aspectLocked = 1;
        data.records[3].blackAndWhite = 1;
        data.records[4].price = 400;
        render.table = {EditorVinyl(kEditorPlain), EditorVinyl(kEditorFullBody), EditorVinyl(kEditorOneColour),
                        EditorVinyl(kEditorBlackWhite)};
        // The sorted vinyl table: its rows in the render stand-in's order, then the priced vinyl.
        CarPartDatabase::SetVinylTable(kEditorVinylRows, 5);

        FE::RegisterVinylScreens(); // what the garage's installer does at start-up
        FECarHeaven::Create();
        render.FinishLoads();
    }
    // The managers are destroyed first, while the vinyl data and packs they work with are still
    // installed. The seams get their previous objects back before this fixture's members are
    // destroyed, or they would keep pointers to dead objects.
    void TearDown() override
    {
        FEManager::Destroy();
        CarPartDatabase::SetVinylTable(nullptr, 0);
        CustomizationSession::Get().End();
        // The query cache is static and outlives the fixture. Without this erase, a later test
        // would find the warning already answered and go straight to the catalogue.
        SqlQuery::integerCache["UserData"].erase(bStringHash(FEVinylStateManager::kWarningShownName));
        // The other tests push these screens as plain screens.
        FEScreenTable::Register(FE::FEVinylSelectScreen::kScreenId, FE::FEVinylSelectScreen::kMovie, nullptr);
        FEScreenTable::Register(FE::FEVinylTransformScreen::kScreenId, FE::FEVinylTransformScreen::kMovie, nullptr);
        FEScreenTable::Register(FE::FEVinylPaintScreen::kScreenId, FE::FEVinylPaintScreen::kMovie, nullptr);
        Seam<IThumbnailPacks>::Install(previousPacks);
        Seam<IVinylData>::Install(previousData);
        env.reset();
        FrameworkFixture::TearDown();
    }
    FEManager& Root() { return FEManager::GetOrCreate(); }

    // Makes the session idle and the car complete. Finishing loads, the session and the scene take
    // turns, so work begun in one round can be completed in the next. A failed assertion here
    // returns from Ready alone; the calling test goes on.
    void Ready()
    {
        FECarHeaven* scene = FECarHeaven::Get();
        ASSERT_NE(scene, nullptr);
        for (int i = 0; i < 3; ++i) {
            render.FinishLoads();
            CustomizationSession::Get().Update(1.0f);
            scene->Update(0.0f);
        }
    }
    // The stored car's layers: vinyl indexes into the render stand-in's table.
    void SetLayers(std::vector<int16_t> layers)
    {
        // The session must already have a customization record. The fixture's SetUp does not begin
        // one, so this works only after the garage has been opened.
        FECustomizationRecord* record = CustomizationSession::Get().GetCustomization();
        ASSERT_NE(record, nullptr);
        record->data.vinylCount = static_cast<int32_t>(layers.size());
        for (size_t i = 0; i < layers.size(); ++i) {
            // The layer is reset before its index is set, so nothing of an earlier layer in this
            // slot, such as its placement or mirroring, carries over.
            record->data.vinylLayers[i] = FEVinylLayer{};
            record->data.vinylLayers[i].vinylIndex = layers[i];
            // 255 in the first component marks a colour area as unset, and the paint screen then
            // shows the vinyl's own default colour. The default-colour test depends on this.
            for (auto& c : record->data.vinylLayers[i].colours)
                c[0] = 255;
        }
        // The record was changed directly, behind the session's back. Releasing the installed ride
        // keeps one built from the former layers from being used again.
        CustomizationSession::Get().ReleaseInstalledRide();
    }
    // Returns the vinyl indexes from the bottom layer up. A missing record also gives an empty
    // list, so an empty result alone does not prove that a record exists.
    std::vector<int16_t> StoredLayers() const
    {
        std::vector<int16_t> out;
        const FECustomizationRecord* record = CustomizationSession::Get().GetCustomization();
        for (int i = 0; record != nullptr && i < record->data.vinylCount; ++i)
            out.push_back(record->data.vinylLayers[i].vinylIndex);
        return out;
    }
    // Reads the ids in the order shown, which lets a test check contents and order at once.
    // Without a tree or a top level the result is empty.
    std::vector<int32_t> TopIds() const
    {
        std::vector<int32_t> ids;
        FE::MoxMenuTree* tree = GarageScreens::Tree();
        if (tree != nullptr && tree->TopLevel() != nullptr)
            for (const FE::FETreeDataNode& n : *tree->TopLevel())
                ids.push_back(n.id);
        return ids;
    }
    // Goes through the real menu path, so the editor runs as a child of the garage. The layers are
    // written last, since the record is reached through the session that the garage uses. The
    // result can be null if a step failed, so callers assert on it before going on.
    FEVinylStateManager* Open(std::vector<int16_t> layers)
    {
        garage = new FECarsStateManager(0);
        Root().PushChildManager(garage, 0);
        Frames(Root(), 4); // the panel goes up and enters, then the menu
        EXPECT_TRUE(garage->IsMenuReady());
        Ready();
        // The car has to be loaded and the session idle before the vinyl item is chosen, hence the
        // Ready call above.
        garage->OnOptionSelected(FECarsStateManager::kItemVinyls, 0, 0);
        Frames(Root(), 2);
        SetLayers(std::move(layers));
        return FEVinylStateManager::Get();
    }
    // The meaning of a button depends on the dialog: 0 cancels a deletion but confirms a purchase,
    // and 1 deletes a layer, declines a purchase or agrees to discard changes. The frames
    // afterwards let the dialog close and its answer reach the flow that asked.
    void Answer(int32_t button)
    {
        ASSERT_NE(FEDialogScreenActive(), nullptr);
        ASSERT_TRUE(FEDialogAnswer(button));
        Frames(Root(), 6);
    }

    std::unique_ptr<garagetest::Environment> env;
    EditorRender render;
    EditorVinylData data;
    EditorThumbPacks packs;
    IVinylData* previousData = nullptr;
    IThumbnailPacks* previousPacks = nullptr;
    // Set by Open and replaced by the next Open. It is a plain pointer, not to be used once
    // FEManager::Destroy has run.
    FECarsStateManager* garage = nullptr;
};

} // namespace

// Layer 0 is the bottom one, so three layers are listed as 2, 1, 0. Menu ids are layer numbers and
// not row positions, which is why highlighting id 1 makes layer 1 current.
TEST_F(GarageVinylEditor, TheLayerListRunsFromTheTopLayerDownAndKeepsItsThumbnailsLoaded)
{
    FEVinylStateManager* vinyls = Open({0, 2, 0});
    ASSERT_NE(vinyls, nullptr);
    EXPECT_EQ(packs.packs[IThumbnailPacks::kThumbnailPack], 1);
    vinyls->OnOptionSelected(FEVinylStateManager::kItemEditLayers, 0, 0);
    EXPECT_EQ(vinyls->GetState(), FEVinylStateManager::kStateLayers);
    EXPECT_EQ(TopIds(), (std::vector<int32_t>{2, 1, 0}));
    // Requests are made per layer, not per distinct vinyl: vinyl 0 is used twice and counts twice,
    // giving 3 and not 2.
    EXPECT_EQ(packs.held, 3);
    vinyls->OnOptionHighlighted(1, 0);
    EXPECT_EQ(vinyls->CurrentLayer(), 1);
    ASSERT_NE(vinyls->CurrentLayerPart(), nullptr);

    // Back to the main menu releases them; leaving the editor unloads the pack.
    vinyls->OnPadBack();
    EXPECT_EQ(vinyls->GetState(), FEVinylStateManager::kStateMain);
    EXPECT_EQ(packs.held, 0);
    // Checked before the second back, so a session still at work is reported here and not as an
    // editor that failed to close.
    ASSERT_FALSE(CustomizationSession::Get().IsBusy());
    vinyls->OnPadBack();
    Frames(Root(), 4);
    EXPECT_EQ(FEVinylStateManager::Get(), nullptr);
    EXPECT_EQ(packs.packs[IThumbnailPacks::kThumbnailPack], 0);
}

TEST_F(GarageVinylEditor, ALayersEditMenuOffersWhatItsVinylAllows)
{
    struct Case {
        int16_t vinyl;
        std::vector<int32_t> items; // empty: the cannot-edit message
    };
    // The first number is an index into the render's table. The plain vinyl gets the full run of
    // seven rows, 158 to 164; vinyl 2 lacks 161 and 163, and vinyl 1 gets no menu at all.
    const Case cases[] = {
        {0, {158, 159, 160, 161, 162, 163, 164}}, // mirror allowed, colour areas
        {2, {158, 159, 160, 162, 164}},           // aspect locked: no skew; no mirror
        {1, {}},                                  // full body without colour areas
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vinyl);
        FEVinylStateManager* vinyls = Open({c.vinyl});
        ASSERT_NE(vinyls, nullptr);
        vinyls->OnOptionSelected(FEVinylStateManager::kItemEditLayers, 0, 0);
        // The 0 is the id of the only layer, since the list uses layer numbers as ids.
        vinyls->OnOptionSelected(0, 0, 0);
        if (c.items.empty()) {
            EXPECT_EQ(vinyls->GetState(), FEVinylStateManager::kStateCannotEdit);
            Answer(0);
            EXPECT_EQ(vinyls->GetState(), FEVinylStateManager::kStateLayers);
        } else {
            EXPECT_EQ(vinyls->GetState(), FEVinylStateManager::kStateLayerEdit);
            EXPECT_EQ(TopIds(), c.items);
        }
        // Open pushes a new garage for each case, so the managers, the session and the screen
        // stack are cleared here. Otherwise the next case would start on top of this one.
        FEManager::Destroy();
        CustomizationSession::Get().End();
        FEScreenManager::Get().Clear();
    }
}

TEST_F(GarageVinylEditor, MovingSwapsNeighboursAndStopsAtTheEnds)
{
    FEVinylStateManager* vinyls = Open({0, 1, 2});
    ASSERT_NE(vinyls, nullptr);
    vinyls->OnOptionSelected(FEVinylStateManager::kItemEditLayers, 0, 0);
    // Layer 2 is the last of three and therefore the top one.
    vinyls->OnOptionHighlighted(2, 0);
    vinyls->OnPadRTrigger(); // the top layer cannot go up
    EXPECT_EQ(StoredLayers(), (std::vector<int16_t>{0, 1, 2}));
    EXPECT_EQ(vinyls->CurrentLayer(), 2);
    // Layers 2 and 1 change places, turning 0, 1, 2 into 0, 2, 1, and the selection follows the
    // moved vinyl to layer 1. The next press swaps 1 and 0, giving 2, 0, 1 with layer 0 current.
    vinyls->OnPadLTrigger();
    EXPECT_EQ(StoredLayers(), (std::vector<int16_t>{0, 2, 1}));
    EXPECT_EQ(vinyls->CurrentLayer(), 1);
    vinyls->OnPadLTrigger();
    EXPECT_EQ(StoredLayers(), (std::vector<int16_t>{2, 0, 1}));
    vinyls->OnPadLTrigger(); // the bottom layer cannot go down
    EXPECT_EQ(StoredLayers(), (std::vector<int16_t>{2, 0, 1}));
    EXPECT_EQ(vinyls->CurrentLayer(), 0);
    EXPECT_TRUE(garage->IsCarChanged());
}

// After a deletion the selection has to land on a layer that still exists: with layer 1 gone,
// layer 0 becomes current. When layer 0 goes as well there is nothing left to list, so the editor
// leaves the layer list by itself.
TEST_F(GarageVinylEditor, DeletingTheLastLayerReturnsToTheMainMenuWithOnlyAddLayer)
{
    FEVinylStateManager* vinyls = Open({0, 1});
    ASSERT_NE(vinyls, nullptr);
    vinyls->OnOptionSelected(FEVinylStateManager::kItemEditLayers, 0, 0);
    vinyls->OnOptionHighlighted(1, 0);
    vinyls->OnPadButton4();
    EXPECT_EQ(vinyls->GetState(), FEVinylStateManager::kStateDeleteConfirm);
    Answer(0); // cancel
    EXPECT_EQ(vinyls->GetState(), FEVinylStateManager::kStateLayers);
    EXPECT_EQ(StoredLayers().size(), 2u);

    vinyls->OnPadButton4();
    Answer(1);
    EXPECT_EQ(StoredLayers(), (std::vector<int16_t>{0}));
    EXPECT_EQ(vinyls->GetState(), FEVinylStateManager::kStateLayers);
    EXPECT_EQ(vinyls->CurrentLayer(), 0);
    EXPECT_EQ(TopIds(), (std::vector<int32_t>{0}));

    vinyls->OnPadButton4();
    Answer(1);
    EXPECT_TRUE(StoredLayers().empty());
    EXPECT_EQ(vinyls->GetState(), FEVinylStateManager::kStateMain);
    EXPECT_EQ(TopIds(), (std::vector<int32_t>{FEVinylStateManager::kItemAddLayer}));
}

// The values are written as soon as a row is chosen, before the menu is left. The cases run in
// rising order so that 2 is the stored value when the menu is opened once more at the end.
TEST_F(GarageVinylEditor, TheVinylOptionIsStoredInTheCarsRecord)
{
    FEVinylStateManager* vinyls = Open({0});
    ASSERT_NE(vinyls, nullptr);
    const struct {
        int32_t item;
        int32_t value;
    } cases[] = {{FEVinylStateManager::kItemOption0, 0}, {FEVinylStateManager::kItemOption1, 1},
                 {FEVinylStateManager::kItemOption2, 2}};
    for (const auto& c : cases) {
        vinyls->OnOptionSelected(FEVinylStateManager::kItemOption, 0, 0);
        ASSERT_EQ(vinyls->GetState(), FEVinylStateManager::kStateOption);
        vinyls->OnOptionSelected(c.item, 0, 0);
        EXPECT_EQ(CustomizationSession::Get().GetVinylOption(), c.value);
        vinyls->OnPadBack();
        EXPECT_EQ(vinyls->GetState(), FEVinylStateManager::kStateMain);
    }
    // The option menu opens on the row of the stored value (2 -> row 0).
    vinyls->OnOptionSelected(FEVinylStateManager::kItemOption, 0, 0);
    EXPECT_EQ(GarageScreens::Tree()->Selected(), 0);
}

TEST_F(GarageVinylEditor, TheCatalogueCancelledDropsThePreviewAndBoughtKeepsIt)
{
    // One vinyl each in groups 1, 4 and 40. Groups 2 and 3 have records but no vinyl in this list,
    // so the catalogue comes out as 1 and 4.
    data.vinyls = {EditorVinyl(kEditorPlain), EditorVinyl(kEditorPriced), EditorVinyl(0xE9)};
    data.categories[0xE9] = 40; // outside the catalogue
    FEVinylStateManager* vinyls = Open({});
    ASSERT_NE(vinyls, nullptr);
    vinyls->OnOptionSelected(FEVinylStateManager::kItemAddLayer, 0, 0);
    // Without a stored answer the online warning comes first; its answer opens the catalogue.
    EXPECT_EQ(vinyls->GetState(), FEVinylStateManager::kStateOnlineWarning);
    Answer(0);
    Frames(Root(), 4);
    FEVinylSelectStateManager* select = FEVinylSelectStateManager::Get();
    ASSERT_NE(select, nullptr);
    EXPECT_EQ(vinyls->GetState(), FEVinylStateManager::kStateCatalogue);
    FE::FEVinylSelectScreen* screen = FE::FEVinylSelectScreen::Get();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->BuildCatalogue(), (std::vector<int>{1, 4}));
    // A refused group must leave the former choice standing, so a valid group is chosen first and
    // has to survive 40 and -1.
    screen->SelectGroup(4);
    screen->SelectGroup(40); // ignored
    screen->SelectGroup(-1); // ignored
    EXPECT_EQ(screen->SelectedGroup(), 4);
    ASSERT_EQ(screen->ShowGroup().size(), 1u);
    // The index counts within the group just shown, not within the full vinyl list: the priced
    // vinyl is second in data.vinyls but item 0 of group 4.
    screen->HighlightVinyl(0);
    // The editor itself keeps the last group and item; they are read from it and not from the
    // catalogue screen.
    EXPECT_EQ(vinyls->LastCatalogueGroup(), 4);
    EXPECT_EQ(vinyls->LastCatalogueItem(), 0);
    screen->PreviewHighlighted();
    ASSERT_NE(CustomizationSession::Get().GetPreviewTop(0), nullptr);

    // A priced vinyl asks first; cancelling the catalogue rebuilds the car without it.
    select->ChooseVinyl();
    EXPECT_EQ(select->GetState(), FEVinylSelectStateManager::kStateConfirm);
    Answer(1);
    EXPECT_EQ(select->GetState(), FEVinylSelectStateManager::kStateBrowse);
    select->Back();
    Frames(Root(), 4);
    EXPECT_EQ(FEVinylSelectStateManager::Get(), nullptr);
    EXPECT_EQ(vinyls->GetState(), FEVinylStateManager::kStateMain);
    EXPECT_EQ(CustomizationSession::Get().GetPreviewTop(0), nullptr);
    EXPECT_NE(CustomizationSession::Get().GetDelay(), 0); // the delayed rebuild
    EXPECT_TRUE(StoredLayers().empty());

    // Buying the priced one charges it and adds the layer.
    Ready();
    vinyls->OnOptionSelected(FEVinylStateManager::kItemAddLayer, 0, 0);
    if (vinyls->GetState() == FEVinylStateManager::kStateOnlineWarning)
        Answer(0);
    Frames(Root(), 4);
    // The first visit's flow has ended, so the earlier pointers are no longer usable and both are
    // fetched again.
    screen = FE::FEVinylSelectScreen::Get();
    select = FEVinylSelectStateManager::Get();
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(select, nullptr);
    screen->BuildCatalogue();
    screen->SelectGroup(4);
    screen->ShowGroup();
    screen->HighlightVinyl(0);
    screen->PreviewHighlighted();
    select->ChooseVinyl();
    Answer(0);
    Frames(Root(), 4);
    // 1000 less the group's price of 400 leaves 600.
    EXPECT_EQ(env->values.Int(GarageScreens::kValueCash), 600);
    EXPECT_EQ(StoredLayers().size(), 1u);
    EXPECT_EQ(FEVinylSelectStateManager::Get(), nullptr);
    EXPECT_EQ(vinyls->GetState(), FEVinylStateManager::kStateMain);
    // With a layer present the main menu has three rows, while a car without layers is offered
    // just the one for adding.
    EXPECT_EQ(TopIds(), (std::vector<int32_t>{155, 156, 157}));
}

// A vinyl the sorted vinyl table does not hold is offered, but choosing it stores nothing: the
// catalogue says it could not be applied and ends as a cancelled choice (the car is rebuilt from
// its stored layers), free or priced, and nothing is charged.
TEST_F(GarageVinylEditor, AVinylMissingFromTheTableEndsTheCatalogueAsCancelledAndKeepsTheLayers)
{
    constexpr uint32_t kUnlisted = 0xE9; // no name attributes: its key is said as FFFFFFFF
    data.vinyls = {EditorVinyl(kUnlisted)};
    FEVinylStateManager* vinyls = Open({0, 2});
    ASSERT_NE(vinyls, nullptr);
    for (const int category : {1, 4}) { // free, then priced 400
        SCOPED_TRACE(category);
        // The same vinyl is moved from a free group to the priced one, so both ways to the failed
        // apply are covered, without and with the confirmation dialog.
        data.categories[kUnlisted] = category;
        const FECustomizationRecord* record = CustomizationSession::Get().GetCustomization();
        ASSERT_NE(record, nullptr);
        // A copy of the record's raw bytes reveals a change in any field, not just in the vinyl
        // layers.
        std::vector<uint8_t> before(sizeof record->data);
        std::memcpy(before.data(), &record->data, before.size());
        vinyls->OnOptionSelected(FEVinylStateManager::kItemAddLayer, 0, 0);
        if (vinyls->GetState() == FEVinylStateManager::kStateOnlineWarning)
            Answer(0);
        Frames(Root(), 4);
        FE::FEVinylSelectScreen* screen = FE::FEVinylSelectScreen::Get();
        FEVinylSelectStateManager* select = FEVinylSelectStateManager::Get();
        ASSERT_NE(screen, nullptr);
        ASSERT_NE(select, nullptr);
        screen->BuildCatalogue();
        screen->SelectGroup(category);
        ASSERT_EQ(screen->ShowGroup().size(), 1u);
        screen->HighlightVinyl(0);
        screen->PreviewHighlighted();
        ASSERT_NE(CustomizationSession::Get().GetPreviewTop(0), nullptr);
        // Capturing starts after the preview, so the text checked below comes from the choice
        // itself and the frames that follow it.
        testing::internal::CaptureStdout();
        select->ChooseVinyl();
        if (category == 4) {
            EXPECT_EQ(select->GetState(), FEVinylSelectStateManager::kStateConfirm);
            Answer(0); // buy
        }
        Frames(Root(), 4);
        const std::string said = testing::internal::GetCapturedStdout();
        // Layers 0 and 1 are taken, so the new vinyl would have become layer 2. The two kept
        // layers are the ones passed to Open.
        EXPECT_NE(said.find("garage: vinyl FFFFFFFF could not be applied on layer 2: nothing stored or charged (2 layer(s) kept)"),
                  std::string::npos)
            << said;
        EXPECT_EQ(said.find("applied on layer 2 for"), std::string::npos) << said;
        EXPECT_EQ(FEVinylSelectStateManager::Get(), nullptr);
        EXPECT_EQ(vinyls->GetState(), FEVinylStateManager::kStateMain);
        EXPECT_EQ(CustomizationSession::Get().GetPreviewTop(0), nullptr);
        EXPECT_NE(CustomizationSession::Get().GetDelay(), 0); // rebuilt as stored
        EXPECT_EQ(StoredLayers(), (std::vector<int16_t>{0, 2}));
        EXPECT_EQ(std::memcmp(&record->data, before.data(), before.size()), 0);
        // In the priced round the purchase was confirmed, yet the cash is still 1000: the charge
        // depends on the layer being stored.
        EXPECT_EQ(env->values.Int(GarageScreens::kValueCash), 1000);
        // Finishes the rebuild so that the second round opens the catalogue with an idle session.
        Ready();
    }
}

// Flipping or mirroring a stored layer writes it back at once; when it cannot be written (here the
// vinyl table went away, so its vinyl has no row) the layer stays as stored, both in the record
// and in the edited part, and the car is not marked changed.
TEST_F(GarageVinylEditor, AFlipOrMirrorThatCannotBeStoredLeavesTheLayerAsItWas)
{
    FEVinylStateManager* vinyls = Open({0});
    ASSERT_NE(vinyls, nullptr);
    vinyls->OnOptionSelected(FEVinylStateManager::kItemEditLayers, 0, 0);
    vinyls->OnOptionSelected(0, 0, 0);
    ASSERT_EQ(vinyls->GetState(), FEVinylStateManager::kStateLayerEdit);
    const VinylSelectablePart* part = vinyls->CurrentLayerPart();
    ASSERT_NE(part, nullptr);
    // SetLayers writes to the record directly and does not mark the car as changed, so the flag
    // starts clear and the later checks on it mean something.
    ASSERT_FALSE(garage->IsCarChanged());
    const FECustomizationRecord* record = CustomizationSession::Get().GetCustomization();
    ASSERT_NE(record, nullptr);
    std::vector<uint8_t> before(sizeof record->data);
    std::memcpy(before.data(), &record->data, before.size());
    // Taken by value, because the part is the live one being edited and could change under a
    // reference.
    const VinylTransform transform = part->GetTransform();
    const uint8_t mirror = part->GetMirror();
    // The table is removed after the edit menu has opened, so the layer and its part are intact
    // and only the write back to the record can fail.
    CarPartDatabase::SetVinylTable(nullptr, 0);
    for (const int32_t item : {FEVinylStateManager::kItemFlip, FEVinylStateManager::kItemMirror}) {
        SCOPED_TRACE(item);
        vinyls->OnOptionSelected(item, 0, 0);
        EXPECT_EQ(part->GetTransform(), transform);
        EXPECT_EQ(part->GetMirror(), mirror);
        // The part and the record are compared separately: a flip undone in one but not in the
        // other would leave the screen and the stored car in disagreement.
        EXPECT_EQ(std::memcmp(&record->data, before.data(), before.size()), 0);
        EXPECT_FALSE(garage->IsCarChanged());
    }
    // With its row back the flip is stored.
    CarPartDatabase::SetVinylTable(kEditorVinylRows, 5);
    vinyls->OnOptionSelected(FEVinylStateManager::kItemFlip, 0, 0);
    EXPECT_NE(std::memcmp(&record->data, before.data(), before.size()), 0);
    EXPECT_TRUE(garage->IsCarChanged());
}

TEST_F(GarageVinylEditor, NotEnoughCashStaysInTheCatalogue)
{
    data.vinyls = {EditorVinyl(kEditorPriced)};
    // One less than the price of 400, the highest amount that is still too little.
    env->values.ints[GarageScreens::kValueCash] = 399;
    FEVinylStateManager* vinyls = Open({});
    ASSERT_NE(vinyls, nullptr);
    vinyls->OnOptionSelected(FEVinylStateManager::kItemAddLayer, 0, 0);
    if (vinyls->GetState() == FEVinylStateManager::kStateOnlineWarning)
        Answer(0);
    Frames(Root(), 4);
    FE::FEVinylSelectScreen* screen = FE::FEVinylSelectScreen::Get();
    FEVinylSelectStateManager* select = FEVinylSelectStateManager::Get();
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(select, nullptr);
    screen->BuildCatalogue();
    screen->SelectGroup(4);
    screen->ShowGroup();
    screen->HighlightVinyl(0);
    screen->PreviewHighlighted();
    select->ChooseVinyl();
    // The cash is checked when the purchase is confirmed: the first answer agrees to buy and leads
    // to the no-cash message, the second closes that message.
    Answer(0);
    EXPECT_EQ(select->GetState(), FEVinylSelectStateManager::kStateNoCash);
    Answer(0);
    EXPECT_EQ(select->GetState(), FEVinylSelectStateManager::kStateBrowse);
    EXPECT_EQ(env->values.Int(GarageScreens::kValueCash), 399);
    EXPECT_TRUE(StoredLayers().empty());
}

TEST_F(GarageVinylEditor, HeldLeftRepeatsAtMostEveryHalfSecond)
{
    // The manager is created on its own, without being pushed, since the repeat timer needs
    // neither a screen nor a car.
    FEVinylSelectStateManager select;
    EXPECT_FLOAT_EQ(select.RepeatTimer(), -0.5f);
    select.OnPadLeftRepeat(); // too early: nothing
    EXPECT_FLOAT_EQ(select.RepeatTimer(), -0.5f);
    // At 0.1 s a frame the timer climbs from -0.5 to about 0 in five updates, or six if rounding
    // leaves it just below. Thirty frames therefore give six repeats or five, which is the range
    // accepted at the end.
    GarageScreens::SetFrameSeconds(0.1f);
    int sent = 0;
    for (int frame = 0; frame < 30; ++frame) { // 3 s of frames, the repeat asked every frame
        select.Update();
        // The value is read between Update and the repeat because an accepted repeat sets the
        // timer back to -0.5, hiding that it had been due.
        const float before = select.RepeatTimer();
        select.OnPadLeftRepeat();
        if (before >= 0.0f) {
            ++sent;
            EXPECT_FLOAT_EQ(select.RepeatTimer(), -0.5f);
        }
    }
    // The frame length is shared by later tests, so the usual 1/60 s is restored before the
    // checks.
    GarageScreens::SetFrameSeconds(1.0f / 60.0f);
    EXPECT_GE(sent, 5);
    EXPECT_LE(sent, 6);
}

TEST_F(GarageVinylEditor, TransformStepsFollowTheModeAndAcceptWritesTheLayer)
{
    FEVinylStateManager* vinyls = Open({0});
    ASSERT_NE(vinyls, nullptr);
    vinyls->OnOptionSelected(FEVinylStateManager::kItemEditLayers, 0, 0);
    vinyls->OnOptionSelected(0, 0, 0);
    ASSERT_EQ(vinyls->GetState(), FEVinylStateManager::kStateLayerEdit);
    vinyls->OnOptionSelected(FEVinylStateManager::kItemMove, 0, 0);
    // The flow and its screen exist only after these frames; asking for them sooner could give
    // null.
    Frames(Root(), 4);
    FEVinylTransformStateManager* flow = FEVinylTransformStateManager::Get();
    FE::FEVinylTransformScreen* screen = FE::FEVinylTransformScreen::Get();
    ASSERT_NE(flow, nullptr);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(vinyls->GetState(), FEVinylStateManager::kStateTransform);
    // This is the part the flow is editing. Steps change it, while the record keeps the old layer
    // until Accept.
    VinylSelectablePart* part = FEVinylLayerFlow::Part();
    ASSERT_NE(part, nullptr);

    // Outside the four names: move, and "up".
    screen->SelectTransform("twist");
    EXPECT_EQ(screen->Mode(), 0);
    const VinylTransform before = part->GetTransform();
    screen->StepTransform("sideways");
    // What "up" means depends on the side the car is seen from, so the step is looked up for the
    // current view. Component 0 changes x, otherwise y, by the sign given, and the test works for
    // whichever view is active.
    const VinylSteps::Step up = VinylSteps::Lookup(screen->View(), 0, 0);
    VinylTransform expected = before;
    if (up.component == 0)
        expected.x = static_cast<int16_t>(expected.x + up.sign);
    else
        expected.y = static_cast<int16_t>(expected.y + up.sign);
    EXPECT_EQ(part->GetTransform(), expected);
    EXPECT_EQ(part->GetInPlaceWord(), 1);
    EXPECT_TRUE(FECarHeaven::Get()->IsCustomizing());

    // Accept waits for the entered screen and an idle session, then stores the moved layer.
    flow->Accept();
    EXPECT_EQ(FEVinylTransformStateManager::Get(), flow);
    flow->OnEnterComplete();
    EXPECT_EQ(flow->GetFlagByte(), 1) << "raised once the screen has entered";
    Ready();
    flow->Accept();
    Frames(Root(), 4);
    EXPECT_EQ(FEVinylTransformStateManager::Get(), nullptr);
    EXPECT_EQ(vinyls->GetState(), FEVinylStateManager::kStateLayerEdit);
    const FECustomizationRecord* record = CustomizationSession::Get().GetCustomization();
    EXPECT_EQ(record->data.vinylLayers[0].placementX, expected.x);
    EXPECT_EQ(record->data.vinylLayers[0].placementY, expected.y);
    // The moved layer now lives in the record, so the preview that showed it must be gone; left in
    // place, it would be a second source for the same layer.
    EXPECT_EQ(CustomizationSession::Get().GetPreviewTop(0), nullptr);
}

TEST_F(GarageVinylEditor, BackAfterAChangeAsksAndYesDropsIt)
{
    FEVinylStateManager* vinyls = Open({0});
    ASSERT_NE(vinyls, nullptr);
    vinyls->OnOptionSelected(FEVinylStateManager::kItemEditLayers, 0, 0);
    vinyls->OnOptionSelected(0, 0, 0);
    vinyls->OnOptionSelected(FEVinylStateManager::kItemRotate, 0, 0);
    Frames(Root(), 4);
    FEVinylTransformStateManager* flow = FEVinylTransformStateManager::Get();
    ASSERT_NE(flow, nullptr);
    flow->OnEnterComplete();
    // One step is enough to count as a change, and that is what makes Back ask a question and not
    // simply leave.
    FE::FEVinylTransformScreen::Get()->StepTransform("up");
    Ready();
    // A copy, not a reference: the record is compared with itself later, and a reference would
    // match whatever happened to it.
    const FEVinylLayer stored = CustomizationSession::Get().GetCustomization()->data.vinylLayers[0];
    flow->Back();
    EXPECT_EQ(flow->GetState(), FEVinylTransformStateManager::kStateDiscard);
    Answer(1);
    Frames(Root(), 4);
    EXPECT_EQ(FEVinylTransformStateManager::Get(), nullptr);
    const FEVinylLayer after = CustomizationSession::Get().GetCustomization()->data.vinylLayers[0];
    EXPECT_EQ(after.placement[0], stored.placement[0]);
    // Stepping put the scene into its customizing mode, and dropping the change has to end that as
    // well.
    EXPECT_FALSE(FECarHeaven::Get()->IsCustomizing());
}

TEST_F(GarageVinylEditor, ThePaintScreenListsAreasIgnoresOthersAndRoundTripsItsColour)
{
    FEVinylStateManager* vinyls = Open({0, 2, 3});
    ASSERT_NE(vinyls, nullptr);
    struct Case {
        int32_t layer;
        size_t areas;
        const char* type;
    };
    // Area counts are those the screen lists, not the vinyl's own number: one colour area gives an
    // empty list, as there is nothing to choose between, and the black and white vinyl lists two
    // although it has one colour attribute.
    const Case cases[] = {{0, 2, "area"}, {1, 0, ""}, {2, 2, "black_white"}};
    vinyls->OnOptionSelected(FEVinylStateManager::kItemEditLayers, 0, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layer);
        vinyls->OnOptionSelected(c.layer, 0, 0);
        ASSERT_EQ(vinyls->GetState(), FEVinylStateManager::kStateLayerEdit);
        vinyls->OnOptionSelected(FEVinylStateManager::kItemPaint, 0, 0);
        Frames(Root(), 4);
        FEVinylPaintStateManager* flow = FEVinylPaintStateManager::Get();
        FE::FEVinylPaintScreen* screen = FE::FEVinylPaintScreen::Get();
        ASSERT_NE(flow, nullptr);
        ASSERT_NE(screen, nullptr);
        const std::vector<FE::FEVinylPaintScreen::Area> areas = screen->GetAreas();
        ASSERT_EQ(areas.size(), c.areas);
        for (const auto& a : areas)
            EXPECT_STREQ(a.type, c.type);
        // Values outside the areas are ignored.
        screen->SelectArea(7);
        // 7 is past the end and -1 before the start, also for the layer that lists no areas; the
        // selection stays at 0.
        screen->SelectArea(-1);
        EXPECT_EQ(screen->SelectedArea(), 0);
        // Area 1 is selected just for the vinyl with two real colour areas, so the colour below is
        // written to its second area and to area 0 in the other cases.
        if (c.areas == 2 && std::string(c.type) == "area") {
            screen->SelectArea(1);
            EXPECT_EQ(screen->SelectedArea(), 1);
        }
        screen->PreviewHue(0.3f, 0.6f, 0.2f);
        float h = 0, s = 0, v = 0;
        ASSERT_TRUE(screen->GetAreaColour(&h, &s, &v));
        // Hue may be off by up to 1/69, while saturation and value must agree within 1/255: the
        // colour is held in steps, and those of the hue are coarser.
        EXPECT_NEAR(h, 0.3f, 1.0f / 69.0f);
        EXPECT_NEAR(s, 0.6f, 1.0f / 255.0f);
        EXPECT_NEAR(v, 0.2f, 1.0f / 255.0f);
        // Without a change Back drops nothing and returns to the edit menu.
        flow->OnEnterComplete();
        Ready();
        flow->Back();
        Frames(Root(), 4);
        EXPECT_EQ(FEVinylPaintStateManager::Get(), nullptr);
        EXPECT_EQ(vinyls->GetState(), FEVinylStateManager::kStateLayerEdit);
        // Returns from the edit menu to the layer list, where the next case picks its layer.
        vinyls->OnPadBack();
        ASSERT_EQ(vinyls->GetState(), FEVinylStateManager::kStateLayers);
    }
}

TEST_F(GarageVinylEditor, AnUnsetAreaShowsTheVinylsDefaultColour)
{
    // Vinyl 2 has a default of red, and SetLayers has marked the layer's areas as unset, so the
    // colour shown can only be that default.
    FEVinylStateManager* vinyls = Open({2});
    ASSERT_NE(vinyls, nullptr);
    vinyls->OnOptionSelected(FEVinylStateManager::kItemEditLayers, 0, 0);
    vinyls->OnOptionSelected(0, 0, 0);
    vinyls->OnOptionSelected(FEVinylStateManager::kItemPaint, 0, 0);
    Frames(Root(), 4);
    FE::FEVinylPaintScreen* screen = FE::FEVinylPaintScreen::Get();
    ASSERT_NE(screen, nullptr);
    float h = 0, s = 0, v = 0;
    ASSERT_TRUE(screen->GetAreaColour(&h, &s, &v));
    // Pure red: hue 0, saturation 1, value 1, shown the other way round.
    EXPECT_FLOAT_EQ(h, 1.0f);
    // The three numbers are one minus the usual ones: 1 - 0 for hue, 1 - 1 for saturation and 1 -
    // 1 for value.
    EXPECT_FLOAT_EQ(s, 0.0f);
    EXPECT_FLOAT_EQ(v, 0.0f);
}

TEST_F(GarageVinylEditor, TheOnlineVinylWarningIsShownOnlyTheFirstTime)
{
    // An explicit 0 is stored here, where the other tests have no entry at all; both lead to the
    // warning.
    SqlQuery::integerCache["UserData"][bStringHash(FEVinylStateManager::kWarningShownName)] = 0;
    FEVinylStateManager* vinyls = Open({});
    ASSERT_NE(vinyls, nullptr);
    vinyls->OnOptionSelected(FEVinylStateManager::kItemAddLayer, 0, 0);
    EXPECT_EQ(vinyls->GetState(), FEVinylStateManager::kStateOnlineWarning);
    // The flag is already 1 while the dialog is still open, so it records that the warning was
    // shown and does not wait for the answer.
    EXPECT_EQ(SqlQuery::SelectInt("UserData", "UDKey", "UDValue", bStringHash("ONLINE_VINYL_WARNING_SHOWN")), 1);
    Answer(0);
    Frames(Root(), 4);
    ASSERT_NE(FEVinylSelectStateManager::Get(), nullptr);
    FEVinylSelectStateManager::Get()->Back();
    Frames(Root(), 4);
    ASSERT_EQ(vinyls->GetState(), FEVinylStateManager::kStateMain);

    vinyls->OnOptionSelected(FEVinylStateManager::kItemAddLayer, 0, 0);
    EXPECT_EQ(vinyls->GetState(), FEVinylStateManager::kStateCatalogue);
    // No dialog was opened on the way, so the catalogue is there without an Answer call.
    EXPECT_EQ(FEDialogScreenActive(), nullptr);
    EXPECT_NE(FEVinylSelectStateManager::Get(), nullptr);
}

// Decals and vinyls go into separate lists on the ride. The test applies a decal, reads it back
// from the ride and then applies a plain vinyl, to show that the lists stay apart while the
// in-place word is shared by the ride.
TEST_F(GarageVinylEditor, ADecalReachesTheRidesLiveryListWithItsInPlaceWord)
{
    constexpr uint32_t kDecal = 0xED;
    data.attributes[kDecal][bStringHash("ISDECAL")] = 1;
    // The decal is also marked full body, and it must still be treated as a decal and not go into
    // the vinyl list.
    data.attributes[kDecal][bStringHash("FULLBODY")] = 1;
    VinylSelectablePart decal(2, EditorVinyl(kDecal));
    ASSERT_TRUE(decal.IsDecal());
    VinylTransform t;
    t.x = -40;
    t.y = 12;
    t.rotation = 9;
    decal.SetTransform(t);
    decal.SetMirror(1);
    decal.SetColour(0, VinylColour{30, 40, 50});
    decal.SetInPlaceWord(1);

    RideInfo ride;
    ASSERT_TRUE(decal.ApplyToRide(&ride));
    // The decal sits at index 2, so the list grows to 3 entries, with 0 and 1 unfilled.
    EXPECT_EQ(ride.GetLiveryLayerCount(), 3);
    EXPECT_EQ(ride.GetVinylLayerCount(), 0);
    ASSERT_NE(ride.GetLiveryLayerPart(2), nullptr);
    EXPECT_EQ(ride.GetLiveryLayerPart(2)->partKey, kDecal);
    EXPECT_EQ(ride.GetLiveryLayerPart(0), nullptr); // the entries below stay empty
    EXPECT_TRUE(ride.IsLiveryMirrored(2));
    EXPECT_EQ(ride.GetInPlaceWord(), 1);

    // Read back from the ride, the decal is the same layer (the in-place word is not kept).
    VinylSelectablePart back(2, ride, true);
    EXPECT_EQ(back.GetTransform(), t);
    EXPECT_EQ(back.GetMirror(), 1);
    EXPECT_EQ(back.GetColour(0), (VinylColour{30, 40, 50}));
    EXPECT_EQ(back.GetInPlaceWord(), 0);

    // A plain layer clears the word again.
    VinylSelectablePart plain(0, EditorVinyl(kEditorPlain));
    // This part's own in-place word is 0, and applying it overwrites the 1 left by the decal. The
    // word thus reflects the part applied last.
    ASSERT_TRUE(plain.ApplyToRide(&ride));
    EXPECT_EQ(ride.GetInPlaceWord(), 0);
    EXPECT_EQ(ride.GetVinylLayerCount(), 1);
}

// The pad's accept buys the highlighted vinyl and its back leaves the catalogue without it, as the
// movie's "SelectVinyl" and "Back" do.
TEST_F(GarageVinylEditor, ThePadsAcceptBuysTheHighlightedVinylAndItsBackLeavesWithoutIt)
{
    // The vinyl belongs to the free group 1, so accepting it buys at once, with no confirmation to
    // answer.
    data.vinyls = {EditorVinyl(kEditorPlain)};
    FEVinylStateManager* vinyls = Open({});
    ASSERT_NE(vinyls, nullptr);
    // Leaving comes first, so the car still has no layers when the buying round starts and the
    // expected counts are simply 0 and then 1.
    for (bool buy : {false, true}) {
        SCOPED_TRACE(buy);
        vinyls->OnOptionSelected(FEVinylStateManager::kItemAddLayer, 0, 0);
        if (vinyls->GetState() == FEVinylStateManager::kStateOnlineWarning)
            Answer(0);
        Frames(Root(), 4);
        FE::FEVinylSelectScreen* screen = FE::FEVinylSelectScreen::Get();
        FEVinylSelectStateManager* select = FEVinylSelectStateManager::Get();
        ASSERT_NE(screen, nullptr);
        ASSERT_NE(select, nullptr);
        const std::vector<int> groups = screen->BuildCatalogue();
        ASSERT_FALSE(groups.empty());
        screen->SelectGroup(groups[0]);
        ASSERT_FALSE(screen->ShowGroup().empty());
        screen->HighlightVinyl(0);
        screen->PreviewHighlighted();
        if (buy)
            select->OnPadAccept();
        else
            select->OnPadBack();
        Frames(Root(), 4);
        EXPECT_EQ(FEVinylSelectStateManager::Get(), nullptr);
        EXPECT_EQ(vinyls->GetState(), FEVinylStateManager::kStateMain);
        EXPECT_EQ(StoredLayers().size(), buy ? 1u : 0u);
        // Works off the rebuild the round left behind before the catalogue is opened again.
        Ready();
    }
}
