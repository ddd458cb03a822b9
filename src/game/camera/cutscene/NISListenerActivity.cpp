/*
 * Turns messages from the Pellian ports into calls on an NISListener and answers that listener's
 * questions from the running game. Building an activity registers three handlers and a per-tick
 * task; an arrest message adds a fourth handler for the end of the scene, which is taken off again
 * once that message comes. The handlers do little beyond unpacking the filter word, so the
 * decisions are left to NISListener, which reaches the game through one shared services object.
 */
#include "game/camera/cutscene/NISListenerActivity.h"

#include "game/camera/public/ICameras.h"
#include "game/camera/cutscene/CNISChooser.h"
#include "game/camera/spine/Camera.h"
#include "game/core/UCrc32.h"
#include "game/engine/events/PellianHandler.h"
#include "game/gameplay/public/GameplayInterfaces.h"
#include "game/gameplay/public/IGameplay.h"

namespace {

int gLive = 0;
int gArrests = 0;

class GameListenerServices final : public NISListenerServices {
public:
    int PlayingSceneKind() override
    {
        INIS* scene = Seam<ICameras>::Get().PlayingScene();
        if (scene == nullptr || scene->IsFinished())
            return -1;
        // The kind-four test wins over GetKind. The -1 above covers both no scene and a scene that
        // has finished but is still returned.
        return scene->IsKindFour() ? 4 : scene->GetKind();
    }
    void StopPlayingScene() override
    {
        if (INIS* scene = Seam<ICameras>::Get().PlayingScene())
            scene->End();
    }
    bool IsOnline() override { return CNISChooser::Get().Services().IsOnline(); }
    void PlayScene(const std::string& name) override
    {
        if (INIS* scene = Seam<ICameras>::Get().CreateSceneActivity())
            scene->Start(name.c_str(), -1, 0, 0);
    }
    // The camera message's flag: while set, the render cameras keep their matrices.
    void SetCameraFreeze(bool frozen) override { CameraFrozen = frozen; }
    bool GameStatusIsZero() override
    {
        // A missing status answers false, so it is never mistaken for mode 0.
        const IGameStatus* status = Seam<IGameplay>::Get().GameStatus();
        return status != nullptr && status->GetMode() == 0;
    }
};

GameListenerServices gGameListenerServices;

const Sim::ActivityFactory::Prototype gListenerPrototype(NISListenerActivity::kClassName,
                                                         [](Sim::Param) -> Sim::IActivity* {
                                                             if (!Sim::Activity::CanCreate())
                                                                 return nullptr;
                                                             return new NISListenerActivity(
                                                                 &NISListenerActivity::GameServices());
                                                         });

} // namespace

NISListenerServices& NISListenerActivity::GameServices() { return gGameListenerServices; }
int NISListenerActivity::LiveCount() { return gLive; }
int NISListenerActivity::ArrestCount() { return gArrests; }

NISListenerActivity::NISListenerActivity(NISListenerServices* services) : Sim::Activity(0), mListener(services)
{
    ++gLive;
    // The handlers are bound to this object's address, so each handle is kept for the destructor
    // to unregister.
    mArrestHandler = Pellian::Handler::Register(
        Pellian::Handler::ForMember(this, &NISListenerActivity::OnArrestMessage, kArrestType, 0, true), kArrestPort);
    mCameraHandler = Pellian::Handler::Register(
        Pellian::Handler::ForMember(this, &NISListenerActivity::OnCameraMessage, kCameraType, 0, true),
        UCrc32::Constant("CameraMessagePort"));
    mIgnoredHandler = Pellian::Handler::Register(
        Pellian::Handler::ForMember(this, &NISListenerActivity::OnIgnored, kIgnoredType, 0, true), kArrestPort);
    mTask = AddTask(21, 0.5f, 0.0f, Sim::TASK_PER_TICK);
}

NISListenerActivity::~NISListenerActivity()
{
    RemoveTask(mTask);
    Pellian::Handler::Unregister(&mArrestHandler);
    Pellian::Handler::Unregister(&mCameraHandler);
    Pellian::Handler::Unregister(&mIgnoredHandler);
    Pellian::Handler::Unregister(&mSceneEndHandler);
    --gLive;
}

bool NISListenerActivity::OnTask(int32_t task, float dt)
{
    (void)dt;
    // Claims its own task and does no work in it. The zero test keeps a task id of 0 from matching
    // an mTask that is 0.
    return task != 0 && task == mTask;
}

void NISListenerActivity::OnArrestMessage(const Pellian::Message& message)
{
    ++gArrests;
    mListener.OnArrest(int32_t(message.FilterWord()));
    // A further arrest while the end handler is registered is still counted and passed on, but
    // adds no second handler, so one end message gives one OnArrestSceneEnded.
    if (mSceneEndHandler == 0)
        mSceneEndHandler = Pellian::Handler::Register(
            Pellian::Handler::ForMember(this, &NISListenerActivity::OnSceneEnd, kSceneEndType, 0, true),
            kSceneEndPort);
}

void NISListenerActivity::OnCameraMessage(const Pellian::Message& message)
{
    // Only the low byte counts: a filter word of 0x101 arrives as 1.
    mListener.OnCameraMessage(uint8_t(message.FilterWord() & 0xFF));
}

void NISListenerActivity::OnSceneEnd(const Pellian::Message& message)
{
    (void)message;
    mListener.OnArrestSceneEnded();
    // Unregister takes the handle's address; OnArrestMessage registers again only when it finds 0
    // there.
    Pellian::Handler::Unregister(&mSceneEndHandler);
}
