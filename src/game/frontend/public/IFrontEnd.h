#pragma once
// What the rest of the game asks of the front end: the UI-runtime host (MoxManager), the
// front-end manager (FEManager) and its requests, screens and their listeners, the loading screen,
// movie preloads, the language manager and the localiser's string table, the black-curtain timer,
// the world map, the button glyphs and the scene message display. Reached through
// Seam<IFrontEnd>; the methods below are the do-nothing default used while the front end is absent:
// nothing exists, nothing is ready or shown, no string is known, the language is unknown (-1).
#include "game/engine/Seam.h"

#include <cstdint>

namespace FE {

// A front-end message handed to the front-end manager. Messages are made with `new`; the manager
// owns a message it receives and deletes it when done.
struct FEMessage {
    virtual ~FEMessage() = default;
    uint32_t type = 0;
    uint32_t size = 0; // bytes of the whole message
};

// Carried by the post-mission request: a kind and a copy of the post-mission text, always
// terminated (a longer text is cut at 511 characters); all zero when no text is given.
struct FEPostMissionFlowMessage : FEMessage {
    static constexpr uint32_t kTextSize = 512;
    uint32_t kind = 0;
    char text[kTextSize] = {};
};

// Asks the front end to play a movie.
struct FEPlayMovieMessage : FEMessage {
    static constexpr uint32_t kNameSize = 512;
    uint32_t kind = 0;
    char movieName[kNameSize] = {}; // always terminated: a longer name is cut at 511 characters
    uint8_t flag = 0;
};

} // namespace FE

// Completion of a UI movie preload; the context is the caller's.
using PreloadDoneCallback = void (*)(void* context);

// A listener of the UI command parser's screen management.
class IScreenListener {
public:
    virtual ~IScreenListener() = default;
    virtual void OnScreenEvent(int32_t a, int32_t b) = 0;
    // A screen of that level was popped.
    virtual void OnScreenPopped(int32_t level) = 0;
    virtual void OnScreenEvent3(int32_t a, int32_t b, int32_t c) = 0;
    // The screen level the listener waits for.
    virtual int32_t GetScreenLevel() = 0;
};

// A player's controller settings in the user profile (its vibration setting and the rest); the
// front end owns and lays out the record.
struct ControllerSettings;

class IFrontEnd {
public:
    static constexpr const char* kSubsystem = "front end";
    virtual ~IFrontEnd() = default;

    // True while a full-screen movie plays.
    virtual bool IsFullScreenMoviePlaying() { return false; }
    // Plays the user-interface sound the current screens' sound tables (else the global table)
    // map the key (the string hash of the sound's name) to; false when none maps it.
    virtual bool PlayUISound(uint32_t soundKey) { (void)soundKey; return false; }
    // True when the front end's online manager exists with its online flag set.
    virtual bool IsOnlineManagerOnline() { return false; }
    // The front end's story flag.
    virtual bool IsStoryFlagSet() { return false; }
    // FEIsMemcardBusy: a save-flow manager runs, or the save manager is busy or has an autosave
    // pending.
    virtual bool IsMemcardBusy() { return false; }
    // The controller port the front end assigned to a player (0 until assigned).
    virtual int GetControllerPort(int player) { (void)player; return 0; }
    // Assigns a player's controller port (255: the player takes no part).
    virtual void SetControllerPort(int player, int port) { (void)player, (void)port; }
    // The controller-settings record of the profile for a player index, null without one.
    virtual const ControllerSettings* GetControllerSettings(int playerIndex)
    {
        (void)playerIndex;
        return nullptr;
    }

    // Start-up: the front-end package manager.
    virtual void CreateFrontEndPackageManager() {}

    // ---- the UI-runtime host and the manager, per frame ----
    // MoxManager: created when missing; whether it exists; ready; MoxManager::Update.
    virtual void CreateUIRuntime() {}
    // Stops the UI runtime for good at the end of the program, once the render thread is done.
    virtual void StopUIRuntime() {}
    virtual bool HasUIHost() { return false; }
    virtual bool UIRuntimeReady() { return false; }
    virtual void UpdateUIHost() {}
    // Clears the UI runtime manager's flag that the front end set when it handed over to a race.
    virtual void ClearHandOverFlag() {}
    // The front-end manager, its game interface and render objects; whether it exists;
    // FEManager::Update and FEManager::UpdateActiveState.
    virtual void InitFrontEnd() {}
    virtual bool HasManager() { return false; }
    virtual void UpdateManager() {}
    virtual void UpdateActiveState() {}
    // FEManager::StartFrontEnd; the front-end state flags; whether message 1 is declined.
    virtual void StartFrontEnd() {}
    virtual void SetStateFlag(int32_t flag, int32_t value) { (void)flag, (void)value; }
    virtual bool DeclinesMessage(int32_t message) { (void)message; return false; }
    virtual void CreateControllerInput() {}
    virtual void CreateAttributeTable() {}

    // ---- the manager's requests ----
    // FEStateManager::DispatchMessage on the front-end manager: its answer to `message` (0 without
    // a manager).
    virtual int32_t DispatchMessage(int32_t message) { (void)message; return 0; }
    // FEManager::GetPauseKind (11: the post-mission flow, during which animation runs in real time).
    virtual int32_t GetPauseKind() { return 0; }
    // FEManager::OnPauseRequest. kind: 6 pause menu, 7 messenger, 11 post-mission flow,
    // 14 milestones, 18 movie, others from callers. The front end takes `message` (null for none)
    // and deletes it when done; without a front end it is deleted at once.
    virtual void OnPauseRequest(uint32_t kind, uint8_t flag, uint32_t value, FE::FEMessage* message)
    {
        (void)kind, (void)flag, (void)value;
        delete message;
    }
    virtual void QueueFlow(uint32_t flowKey, uint32_t a, uint32_t b, uint32_t c)
    {
        (void)flowKey, (void)a, (void)b, (void)c;
    }
    virtual void ShowWorldMap(int mode) { (void)mode; }
    // FEWorldMapStateManager's open request.
    virtual void RequestWorldMapOpen() {}

    // ---- screens ----
    // FEGblPushScreen / FEGblPopScreen, and whether the pushed screen is shown.
    virtual void PushScreen(const char* name, int32_t level) { (void)name, (void)level; }
    virtual bool PushedScreenShown() { return false; }
    // Whether the screen playing `movie` is up: the top of the screen stack, entered, with nothing
    // queued to push over it or take it away.
    virtual bool IsScreenUp(const char* movie) { (void)movie; return false; }
    virtual void PopScreen(int32_t level) { (void)level; }
    // The screen management of the UI command parser.
    virtual bool HasScreenManagement() { return false; }
    virtual void AddScreenListener(IScreenListener* listener) { (void)listener; }
    virtual void RemoveScreenListener(IScreenListener* listener) { (void)listener; }
    virtual void ResetInGameScreens() {}
    // A UI movie preload; the callback runs when it is done (never without a front end).
    virtual void PreloadMovie(const char* name, PreloadDoneCallback callback, void* context)
    {
        (void)name, (void)callback, (void)context;
    }
    // The scene message display: `styleKey` is FEngHashUpper of the style name.
    virtual void ShowSceneMessage(const char* message, uint32_t styleKey) { (void)message, (void)styleKey; }
    // The UI-runtime host's black-curtain timer; false when the host does not run it.
    virtual bool StartBlackCurtain() { return false; }
    virtual void StopBlackCurtain() {}

    // ---- the UI object engine's packages ----
    // Loads the package "FRONTEND\FNG\<name>" (a loaded one is pushed again) with its push flags;
    // false when it cannot be loaded.
    virtual bool PushPackage(const char* name, uint32_t flags)
    {
        (void)name, (void)flags;
        return false;
    }
    virtual bool IsPackageLoaded(const char* name) { (void)name; return false; }
    // Undoes one push; the package goes once every push is undone.
    virtual void PopPackage(const char* name) { (void)name; }

    // ---- the loading screen ----
    // Shows the loading screen of a collection with two parameters; false when refused.
    virtual bool ShowLoadingScreen(uint32_t collectionKey, int32_t p0, int32_t p1)
    {
        (void)collectionKey, (void)p0, (void)p1;
        return false;
    }
    // Tells the loading screen to go away with the monitor's flag (0 when it went idle, 1 when a
    // new screen replaces it).
    virtual void DismissLoadingScreen(int32_t flag) { (void)flag; }
    // The loading screen is up.
    virtual bool LoadingScreenUp() { return false; }

    // ---- languages and texts ----
    // The language manager: started; busy loading; exists; the texts of the front end or the game.
    virtual void StartLanguages() {}
    virtual bool LanguagesBusy() { return false; }
    virtual bool HasLanguageManager() { return false; }
    virtual void LoadLanguageTexts(bool inGame) { (void)inGame; }
    // The language index of the front end; -1 when unknown.
    virtual int32_t GetCurrentLanguage() { return -1; }
    // FELocalizer: the string under `key` (a bStringHash), or null when the table lacks it.
    virtual const char* GetString(uint32_t key) { (void)key; return nullptr; }
    // The controller kind the button glyphs are drawn for, and the glyph of the game action
    // `actionKey` (its attribute key) from the data layer's answer.
    virtual int GetControllerKind() { return 0; }
    virtual uint32_t GlyphFor(int32_t value, uint32_t actionKey, int controllerKind)
    {
        (void)value, (void)actionKey, (void)controllerKind;
        return 0;
    }
};

// The localised text of `key`; "" when the front end has no such string.
inline const char* FELocalize(uint32_t key)
{
    const char* text = Seam<IFrontEnd>::Get().GetString(key);
    return text != nullptr ? text : "";
}
