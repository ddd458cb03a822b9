/*
 * Keeps the list of showroom cars and draws those that are ready. A slot joins the list when
 * constructed and leaves it when destroyed, and its render info is built on the slot's own ride
 * copy. Replacing the ride hides the slot, so it must be made visible again before it draws.
 */
#include "game/render/cars/ShowroomSlot.h"

#include "game/render/cars/CarLoader.h"
#include "game/render/cars/CarRenderInfo.h"
#include "game/render/device/eRenderThread.h"
#include "game/render/device/eView.h"

#include <algorithm>
#include <vector>

namespace {

std::vector<ShowroomSlot*>& SlotList()
{
    static std::vector<ShowroomSlot*> slots;
    return slots;
}

uint32_t gShowroomCarsDrawn = 0;

} // namespace

ShowroomSlot::ShowroomSlot(const RideInfo* ride, int32_t value) : mValue(value)
{
    bIdentityMatrix(&mAxes);
    for (bMatrix4& w : mWheels)
        bIdentityMatrix(&w);
    SlotList().push_back(this);
    if (ride != nullptr)
        SetRide(ride);
}

ShowroomSlot::~ShowroomSlot()
{
    eWaitForRenderThread();
    mRenderInfo.reset();
    std::vector<ShowroomSlot*>& slots = SlotList();
    slots.erase(std::remove(slots.begin(), slots.end(), this), slots.end());
}

void ShowroomSlot::SetRide(const RideInfo* ride)
{
    // The render thread may still draw the old render info's models.
    eWaitForRenderThread();
    // The render info was built with a pointer to mRide, so it goes before mRide is overwritten.
    mRenderInfo.reset();
    mVisible = false;
    if (ride == nullptr)
        return;
    mRide.CopyFrom(*ride, true);
    mRenderInfo = std::make_unique<CarRenderInfo>(&mRide);
}

void ShowroomSlot::Place(const bVector3& position, const bMatrix4& axes, const bMatrix4* wheels)
{
    mPosition = position;
    mAxes = axes;
    // Only the rotation part is kept. Draw puts the position back into a separate body matrix for
    // PrepareForView, while Render takes the position and the axes apart.
    mAxes.v3 = bVector4{0.0f, 0.0f, 0.0f, 1.0f};
    mHasWheels = wheels != nullptr;
    if (wheels != nullptr)
        std::copy(wheels, wheels + 4, mWheels);
}

bool ShowroomSlot::Draw(eView* view, bool reflection)
{
    if (!mVisible || mRenderInfo == nullptr || view == nullptr)
        return false;
    // Loading is tested on each draw, so a visible slot starts to appear once its models are in.
    if (!CarLoader::Get().IsLoaded(uint32_t(mRide.LoaderHandle)))
        return false;
    bMatrix4 body = mAxes;
    body.v3 = bVector4{mPosition.x, mPosition.y, mPosition.z, 1.0f};
    mRenderInfo->PrepareForView(view, mPosition, body, mAxes, reflection, nullptr);
    const int lod = mRenderInfo->MinLod();
    return mRenderInfo->Render(view, mPosition, mAxes, mHasWheels ? mWheels : nullptr, 0, reflection, lod, lod);
}

int ShowroomSlot::Count() { return int(SlotList().size()); }

int DrawShowroomCars(eView* view, int pass, bool reflection)
{
    (void)pass;
    int drawn = 0;
    for (ShowroomSlot* slot : SlotList())
        if (slot->Draw(view, reflection))
            ++drawn;
    gShowroomCarsDrawn += uint32_t(drawn);
    return drawn;
}

uint32_t ShowroomCarsDrawn() { return gShowroomCarsDrawn; }
