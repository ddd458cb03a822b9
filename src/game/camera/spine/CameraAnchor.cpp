/*
 * Keeps the motion state of a followed body for the camera movers and, separately, a list of
 * objects the cameras avoid. Update derives velocity from successive positions, so it relies on
 * the position and speed left by the call before. The list functions do nothing or return empty
 * results until Create has run.
 */
#include "game/camera/spine/CameraAnchor.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

CameraAnchor::CameraAnchor()
{
    bIdentityMatrix(&mOrientation);
}

void CameraAnchor::Update(float dt, const bMatrix4& matrix, const bVector3& velocity, const bVector3& acceleration)
{
    const bVector3 translation{matrix.At(3, 0), matrix.At(3, 1), matrix.At(3, 2)};
    const float distance = bDistance(&mPosition, &translation);
    mOrientation = matrix;
    // Clearing the translation leaves a pure rotation, as needed to turn the acceleration below.
    mOrientation.At(3, 0) = 0.0f;
    mOrientation.At(3, 1) = 0.0f;
    mOrientation.At(3, 2) = 0.0f;
    mVelocity = velocity;
    // At 60 updates a second the limit is a move of 5 m; a zero step also keeps the given values.
    const bool derived = dt > 0.0f && distance / dt < 300.0f;
    if (derived)
        mVelocity = (translation - mPosition) * (1.0f / dt);
    mPosition = translation;
    const float oldSpeed = mSpeed;
    mSpeed = bLength(mVelocity);
    mAcceleration = acceleration;
    if (derived) {
        const bVector3 along{(mSpeed - oldSpeed) / dt, 0.0f, 0.0f};
        bRotateVector(&along, &mOrientation, &mAcceleration);
    }
}

namespace CameraObstacles {
namespace {
std::unique_ptr<std::vector<const void*>> gObstacles;
}

void Create()
{
    if (!gObstacles)
        gObstacles = std::make_unique<std::vector<const void*>>();
}

void Destroy()
{
    gObstacles.reset();
}

bool Exists()
{
    return gObstacles != nullptr;
}

void Add(const void* object)
{
    if (!gObstacles || object == nullptr)
        return;
    // Refusing duplicates lets a single Remove take an object out completely.
    if (std::find(gObstacles->begin(), gObstacles->end(), object) != gObstacles->end())
        return;
    gObstacles->push_back(object);
}

void Remove(const void* object)
{
    if (!gObstacles)
        return;
    auto it = std::find(gObstacles->begin(), gObstacles->end(), object);
    if (it != gObstacles->end())
        gObstacles->erase(it);
}

int Count()
{
    return gObstacles ? int(gObstacles->size()) : 0;
}

const void* At(int i)
{
    return gObstacles && i >= 0 && i < int(gObstacles->size()) ? (*gObstacles)[size_t(i)] : nullptr;
}

} // namespace CameraObstacles
