/*
 * Keeps one world model at the next checkpoint, creating it on first need, moving it on later
 * calls and dropping it when there is no checkpoint or the event hides markers.
 */
#include "game/gameplay/racestatus/GCheckpointMarker.h"

#include "game/core/math/bMatrix.h"
#include "game/engine/Seam.h"
#include "game/gameplay/public/GameplayInterfaces.h"
#include "game/gameplay/public/GRuntimeInstance.h"
#include "game/gameplay/public/GameplayRecord.h"
#include "game/gameplay/race/GRaceAttributes.h"
#include "game/gameplay/public/IEventParameters.h"
#include "game/render/public/ICarRender.h"
#include "game/render/world/WorldModel.h"

GCheckpointMarker::GCheckpointMarker() = default;
// Defined here, where WorldModel is a complete type, because the unique_ptr member must be able to
// delete it.
GCheckpointMarker::~GCheckpointMarker() = default;

bool GCheckpointMarker::MarkersVisible(IEventParameters* parameters)
{
    if (parameters == nullptr)
        return false;
    if (auto* race = dynamic_cast<GRaceParameters*>(parameters))
        return race->GetBoolAttribute(GRaceKeys::kCheckpointsVisible);
    const Attrib::Gen::gameplay* event = parameters->GetAttributes();
    return event != nullptr && event->GetBool(GRaceKeys::kCheckpointsVisible);
}

void GCheckpointMarker::SetNext(GRuntimeInstance* instance, IEventParameters* parameters)
{
    // Stored before the visibility test, so GetNext still answers when markers are hidden. The
    // pointer is not owned.
    mNext = instance;
    if (instance == nullptr || !MarkersVisible(parameters)) {
        DeleteModel();
        return;
    }
    bVector3 p{0.0f, 0.0f, 0.0f};
    instance->GetPosition(&p);
    // The marker model lives in model axes: engine (x, y, z) is model (z, -x, y).
    const bVector3 placed{p.z, -p.x, p.y};
    if (!mModel)
        mModel.reset(Seam<ICarRender>::Get().CreateWorldModel(kModelNameHash, placed));
    // Creation can yield no model; the next SetNext then tries again.
    if (!mModel)
        return;
    bMatrix4 matrix;
    bIdentityMatrix(&matrix);
    matrix.v3.x = placed.x;
    matrix.v3.y = placed.y;
    matrix.v3.z = placed.z;
    mModel->SetMatrix(matrix);
}

void GCheckpointMarker::DeleteModel() { mModel.reset(); }
