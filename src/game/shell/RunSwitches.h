#pragma once
// The program's own switches for recording and replaying a run, and for scripted input devices:
//   --capture-joylog     captures the run's input journal into "CaptureJoylog.jlg"; at the end the
//                        capture is also copied to "ReplayJoylog.jlg", ready to be replayed
//   --replay-joylog      replays "ReplayJoylog.jlg": frame times, device input and random state come
//                        from the journal until it ends, then the run goes on live
//   --fixed-frames       every frame simulates 1/60 s of game time whatever the wall clock
//                        measured, so what an unattended run simulates does not depend on the
//                        machine's speed; every queued read is awaited at its first collection,
//                        so loads also end on the same frames; and the sound runs on a stepped
//                        clock (host/SoundClock.h): each frame's 1/60 s of sound is mixed after it
//   --race NAME          once the game roams free, the race NAME (its event id, "demo_sprint", or
//                        its record name) is started as a quick race; its results are printed
//   --mission NAME       once the game roams free in the career, the mission NAME (its event id,
//                        "demo_rival", or its record name) is started from the current hub and
//                        played by its scripts; the run ends two seconds after it is over
//   --autopilot          the player's car is driven by its own AI in the race (without --race,
//                        in every race the run plays: one the front end starts)
//   --debug-keys         the development keys work (DebugKeys.h): F9 gives the player the next
//                        selectable car, left Ctrl/Alt with F1-F5 save/load a hot position
//   --input-script FILE  the input devices are the ones the script FILE declares, changing as it
//                        says (the host's scripted device source); a script on the game clock
//                        ("clock game") counts the simulation's ticks
//   --pursuit MODE       free roam with the player's car driven by the content's pursuit script
//                        ("pursuit_<MODE>.txt" unless --input-script names
//                        another) past the police; the pursuit is reported once a second and
//                        the run ends after its outcome; "roadblock" drives into the first road
//                        block the police put up; "witness" drives the arrest drive with the
//                        police called in and off, for a 911 caller's report (PursuitRun.h)
//   --drive-to X,Z/...   with --input-script: once the script has made its last change, the run
//                        drives the player's car through its keyboard by way of the points (metres,
//                        x east, z north) to the last, and brings it to a stand there
//                        (DriveToRun.h)
//   --online host|join|login  logs in to our online service and hosts a game or joins the hosted
//                        one, reporting the session once a second, or only stays logged in while
//                        the run plays (OnlineRun.h, with its other "--online-..." switches)
//   --frame-times        measures the wall time of every frame and reports, at the end, the mean
//                        of all frames and the mean, median, 95th percentile and longest of the
//                        race frames (those over which the race clock ran), and in a pursuit
//                        run the same of the pursuit's frames (up to its outcome), and with
//                        --fixed-frames the time the sound mixed after them took, per frame and
//                        per audio frame of 5.33 ms
//   --device gl|null     the graphics device: "gl" draws every call the renderer makes on OpenGL
//                        (host/d3d9/gl/GlDevice.h: a window's context where there is a display,
//                        else offscreen through Mesa's software rasteriser) with the null device's
//                        checks kept; "null" (the default) only checks and counts
//   --pictures DIR       with --device gl: the presented frames --picture-frames lists ("1,60,
//                        120-125", counted from 1) are written into DIR as "frame_NNNNNN.png"
//   --picture-screens    with --pictures (in place of or beside --picture-frames): each front-end
//                        screen the run shows, once it has been on top for ten updates, is
//                        written into DIR as "screen_NN_<movie>.png" (NN counting the screens in
//                        the order first shown; a movie is pictured once), and an online run's
//                        cops-and-robbers round is pictured without and with route guidance
//                        (OnlineRun.h)
//   --front-end          the player plays the front end: after the title its main menu waits for
//                        the player's choice instead of starting the career's free roaming by
//                        itself (played in a window with the keys; not with --pursuit); with
//                        --race NAME that race starts once the player's choice has the game
//                        roaming free
//   --record-cars file|memory|off  the car recorder's switch: "file" records the motion and
//                        controls of every car 30 times a second into "CarAnimRec.raw" in the
//                        working folder (begun afresh whenever the number of cars changes),
//                        "memory" into the recorder's ring of the last 225 frames, "off" leaves
//                        the recorder idle even for a replay scene
// Both journal files live in the working folder (the content root). In a capture or a replay the
// window's frame count ("--frames N") also stops the main loop right after its N-th frame, so the
// two runs end on the same frame.
#include "game/shell/OnlineRun.h"

#include <string>

struct RunSwitches {
    bool captureJoylog = false;
    bool replayJoylog = false;
    bool fixedFrames = false;
    std::string inputScript;
    std::string race;
    std::string mission;
    bool autopilot = false;
    bool debugKeys = false;
    bool frameTimes = false;
    std::string device;        // "gl", "null" or empty (null)
    std::string picturesDir;
    std::string pictureFrames;
    bool pictureScreens = false;
    std::string pursuit;
    std::string driveTo; // the --drive-to points as given
    bool frontEnd = false;
    std::string recordCars;    // "file", "memory", "off" or empty (the recorder's switches off)
    OnlineRun::Switches online;
};

// False, with the reason in *error, for a switch without its argument, an unknown pursuit mode or
// device or car recorder switch, a malformed picture frame list or pictures without the GL device,
// a pursuit or a mission together with a race, a pursuit with a mission, the front end with a
// pursuit, a drive without an input script, or capture and replay together.
bool ParseRunSwitches(int argumentCount, char** arguments, RunSwitches* out, std::string* error);

// Before the game starts: installs the scripted device source and starts the capture or the
// replay. False, with the reason, when the script cannot be read or understood or there is no
// journal to replay.
bool StartRun(const RunSwitches& switches, uint32_t frameLimit, std::string* error);

// Whether the input script's wait for a screen ran past its bound (the run ended there).
bool InputScriptFailed();

// After the game: a capture is written out and copied to the replay file. Returns what the
// journal did and the frame times, for the run report, one line each ("" when none of those
// switches was given).
std::string FinishRun(const RunSwitches& switches);
