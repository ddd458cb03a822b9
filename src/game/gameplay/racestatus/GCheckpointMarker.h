#pragma once
// The marker model shown at the race's next checkpoint: remembered with the checkpoint instance
// and shown only when the event makes checkpoint markers visible.
#include <cstdint>
#include <memory>

class GRuntimeInstance;
class IEventParameters;
class WorldModel;

class GCheckpointMarker {
public:
    // The marker's world model (model name hash).
    static constexpr uint32_t kModelNameHash = 0x738B1F9Bu;

    GCheckpointMarker();
    ~GCheckpointMarker();
    GCheckpointMarker(const GCheckpointMarker&) = delete;
    GCheckpointMarker& operator=(const GCheckpointMarker&) = delete;

    // Remembers the instance as the next checkpoint. With an instance and visible markers the
    // model is made once and moved to the instance's position; otherwise it is deleted.
    void SetNext(GRuntimeInstance* instance, IEventParameters* parameters);
    GRuntimeInstance* GetNext() const { return mNext; }
    // Deletes the model (the race status's destruction).
    void DeleteModel();
    WorldModel* GetModel() const { return mModel.get(); }

    // Whether the event shows checkpoint markers; false without parameters.
    static bool MarkersVisible(IEventParameters* parameters);

private:
    GRuntimeInstance* mNext = nullptr;
    std::unique_ptr<WorldModel> mModel;
};
