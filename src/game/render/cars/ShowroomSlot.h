#pragma once
// The front end's showroom cars. A showroom slot owns a copy of a ride and the render info built
// from that copy, where the showroom stands the car (position, body axes, wheel matrices) and
// whether it shows. Every slot is on one program-wide list; outside the race the renderer's car
// view callback draws the list's visible slots (DrawShowroomCars) in place of the render
// connections' cars.
#include "game/core/math/bMatrix.h"
#include "game/core/math/bVector.h"
#include "game/render/cars/RideInfo.h"

#include <cstdint>
#include <memory>

class CarRenderInfo;
class eView;

class ShowroomSlot {
public:
    // A slot of the ride (null: none yet, so no render info), with the showroom's value.
    ShowroomSlot(const RideInfo* ride, int32_t value);
    ~ShowroomSlot();
    ShowroomSlot(const ShowroomSlot&) = delete;
    ShowroomSlot& operator=(const ShowroomSlot&) = delete;

    // Waits for the render thread to finish its frame, deletes the old render info and hides the
    // slot; with a ride, copies it (paints included) and builds a new render info from the copy.
    void SetRide(const RideInfo* ride);
    void SetVisible(bool visible) { mVisible = visible; }
    bool IsVisible() const { return mVisible; }
    // Where the car stands: its position, its body's axes (the translation is ignored) and the
    // four wheel matrices in car space (null: the wheels sit at the body).
    void Place(const bVector3& position, const bMatrix4& axes, const bMatrix4* wheels);

    CarRenderInfo* GetRenderInfo() const { return mRenderInfo.get(); }
    const RideInfo& GetRide() const { return mRide; }
    int32_t Value() const { return mValue; }
    const bVector3& Position() const { return mPosition; }

    // Prepares and draws the car in the view (blend 1, the render info's MinLod as both LOD
    // bounds); false when it is hidden, has no render info, its ride's models are not loaded or
    // the render info drew nothing (the first player's camera inside the car, say).
    bool Draw(eView* view, bool reflection);

    // The slots on the program-wide list.
    static int Count();

private:
    RideInfo mRide;
    std::unique_ptr<CarRenderInfo> mRenderInfo;
    int32_t mValue = 0;
    bool mVisible = false;
    bVector3 mPosition{};
    bMatrix4 mAxes;
    bMatrix4 mWheels[4];
    bool mHasWheels = false;
};

// The front end's car view callback: every visible showroom slot with a render info whose ride's
// models are loaded is prepared for the view and drawn. Returns the number of cars drawn.
int DrawShowroomCars(eView* view, int pass, bool reflection);
// Cars drawn by the callback since the start (for the program's report).
uint32_t ShowroomCarsDrawn();
