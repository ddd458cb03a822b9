#pragma once
// Render connections that draw simulated objects as single models rather than as cars: a smacked
// world prop ("SmackableRenderConn") and a piece torn off a car ("VehicleFragmentConn", drawn with
// the owner car's model of that part). Each kind keeps a list in creation order; every render
// frame each connection tells its simulation peer whether its model was seen lately and how far it
// is from the nearest player camera (1e8 without one), and places its model when the peer answers.
#include "game/core/math/bMatrix.h"
#include "game/engine/sim/SimConnection.h"

#include <cstdint>
#include <memory>

class eModel;
class eView;
namespace WorldConn {
class BodyRef;
}

// The model a piece connection draws: its key, placement, visibility and the frames it was drawn in.
struct CarPieceModel {
    uint32_t key = 0;
    eModel* model = nullptr;
    bMatrix4 matrix{};
    bool visible = true;
    uint32_t drawnFrame = 0;
    ~CarPieceModel();
    // Drawn within the last two render frames.
    bool SeenLately() const;
};

class SmackableRenderConn final : public Sim::Connection {
public:
    explicit SmackableRenderConn(const Sim::ConnectionData& data);
    ~SmackableRenderConn() override;
    void Update(float dt);
    void Render(eView* view);
    static int LiveCount();
    static void UpdateAll(float dt);
    static void RenderAll(eView* view);
    // This render frame's skinning palette, built by the frame's first view.
    const bMatrix4* FramePalette();

    uint32_t RenderKey = 0;
    uint32_t WorldId = 0; // the prop model's world id (its rig instance's, when it has one)
    // The frame copy of the rig instance's skinning matrices that every view of the render frame
    // `PaletteFrame` draws (null without a rig instance or a skinned model); Rigged: it is drawn
    // skinned (its instance answered then, or its model is skinned: in its bind pose).
    const bMatrix4* Palette = nullptr;
    uint32_t PaletteFrame = ~0u;
    bool Rigged = false;
    std::unique_ptr<WorldConn::BodyRef> Body;
    std::unique_ptr<CarPieceModel> Model; // made on the first accepted service, deleted on a refusal
};

// The pivot of a piece torn off a car: from the model of its part to the piece's body, whose place
// on the car's body is `placeOnBody` (render axes). A part model in the car's model space goes to
// the body's space (less the car's pivot offset), then into the piece's own; a part with a model
// of its own (`ownModel`) keeps the piece's rotation only. The piece is drawn at pivot x body.
bMatrix4 CarFragmentPivot(const bMatrix4& placeOnBody, const bVector4& carPivot, bool ownModel);

class VehicleFragmentConn final : public Sim::Connection {
public:
    explicit VehicleFragmentConn(const Sim::ConnectionData& data);
    ~VehicleFragmentConn() override;
    void Update(float dt);
    void Render(eView* view);
    static int LiveCount();
    static void UpdateAll(float dt);
    static void RenderAll(eView* view);

    uint32_t Owner = 0;     // world id of the car the piece came from
    int32_t Slot = -1;      // the car part slot of the piece's part key, -1 when none
    uint32_t PartKey = 0;
    uint32_t ModelKey = 0;  // 0 until found on the owner's render info
    bool GivenUp = false;   // the owner has no model for the slot: never drawn
    // From the part's model to the piece's body (found with the model): the model is in the owner
    // car's model space, the piece's body where its bounds sat in the car's collision model.
    bMatrix4 Pivot{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    std::unique_ptr<WorldConn::BodyRef> Body;
    std::unique_ptr<CarPieceModel> Model;
};

// A car drawn as its physics body's box (for debugging the simulation): the box solid scaled to the
// body's half extents around its collision centre, placed by the body's matrix. Always ready;
// hidden while its peer refuses the service.
class CarDebugRenderConn final : public Sim::Connection {
public:
    static constexpr uint32_t kBoxSolidKey = 208901544u;

    explicit CarDebugRenderConn(const Sim::ConnectionData& data);
    ~CarDebugRenderConn() override;
    bool IsReady() override { return true; }
    void Update(float dt);
    void Render(eView* view);
    static int LiveCount();
    static void UpdateAll(float dt);
    static void RenderAll(eView* view);

    std::unique_ptr<WorldConn::BodyRef> Body;
    std::unique_ptr<CarPieceModel> Model; // made on the first accepted service
    bMatrix4 BodyMatrix{};
    // The collision model's half extents (forward, sideways, up; 1 while none is known) and centre.
    float Scale[3] = {1.0f, 1.0f, 1.0f};
    float Centre[3] = {0.0f, 0.0f, 0.0f};
};

// The distance from a point to the nearer of the two player cameras; 1e8 when there is none.
float DistanceToNearestPlayerCamera(const bMatrix4& placement);

Sim::Connection* CreateSmackableRenderConn(const Sim::ConnectionData& data);
Sim::Connection* CreateVehicleFragmentConn(const Sim::ConnectionData& data);
