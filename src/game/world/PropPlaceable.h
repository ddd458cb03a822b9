#pragma once
// Props the game creates by name and places at run time (the police's road-block pieces). Placing
// one turns it at once into a "Smackable" physics object, so a placed placeable is always a live
// physics prop; it never ages out; its owner places, unplaces and releases it.
#include "game/world/PropModel.h"

namespace Props {

class Placeable final : public BaseModel {
public:
    static constexpr int kMaxPlaceables = 13;

    Placeable(uint32_t renderKey, const scgBounds* collision, Attrib::Collection* collection,
              const PropPartsRecord* parts);
    ~Placeable() override;

    bool TickLifetime(float) override { return false; }
    uint32_t GetGroupMask() const override { return 0; }
    // The model stays for its owner.
    void Release() override { Unplace(); }

    void Unplace();
    bool Place(const bMatrix4& matrix, bool snapToGround);
    // The owner lets go: the model goes to the garbage list.
    void Discard() { Sim::Model::Release(); }

    IPlaceableScenery* GetInterface() { return &fInterface; }
    static int Count();

private:
    // The placeable interface on the model's object (its Release is the owner's, not the model's).
    class Interface final : public IPlaceableScenery {
    public:
        Interface(UCOM::Object* owner, Placeable* model) : IPlaceableScenery(owner), fModel(model) {}
        void Unplace() override { fModel->Unplace(); }
        bool Place(const bMatrix4& matrix, bool snap) override { return fModel->Place(matrix, snap); }
        void Release() override { fModel->Discard(); }

    private:
        Placeable* fModel;
    };
    Interface fInterface;
};

// A placeable by name (its render key the upper-case string hash of the name, its collision model
// found by the name hash); null when the model list is full, 13 placeables exist, or the name has
// no collision model.
IPlaceableScenery* CreatePlaceable(const char* name, Attrib::Collection* collection);

} // namespace Props
