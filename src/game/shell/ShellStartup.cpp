/*
 * Puts one Shell object behind Seam<IShell>, through which other code reaches the PC start-up, the
 * window title and the benchmark and front-end flags. The free functions work on that same object
 * and on the title string, so a value set on either side is seen by both.
 */
#include "game/shell/ShellStartup.h"

#include "game/shell/BenchmarkHarness.h"
#include "game/shell/public/IShell.h"
#include "game/shell/PCSettings.h"
#include "host/Thread.h"
#include "packages/jobs/Manager.h"

namespace {

std::string gWindowTitle;

class Shell final : public IShell {
public:
    // The leading :: picks the free function further down; without it the call would find this
    // method again and recurse.
    void PCStartup(int argumentCount, char** arguments) override { ::PCStartup(argumentCount, arguments); }
    void SetProductName(const char* name) override { gWindowTitle = name != nullptr ? name : ""; }
    // The benchmark harness's run: the boot flow then starts a race without the front end.
    bool BenchmarkRun() override { return IsBenchmarkRunning(); }
    void ClearBenchmarkRun() override { ClearBenchmarkRunFlag(); }
    bool FrontEndWaitsForPlayer() override { return gFrontEndWaits; }
    bool gFrontEndWaits = false;
};

Shell gShell;

} // namespace

void InstallShellStartup()
{
    Seam<IShell>::Install(&gShell);
}

int PCStartup(int /*argumentCount*/, char** /*arguments*/)
{
    ReadStartupSettings();
    return Qv::Jobs::Manager::Instance().Start(host::ProcessorCount());
}

void SetFrontEndWaitsForPlayer(bool waits)
{
    gShell.gFrontEndWaits = waits;
}

const std::string& GetWindowTitle()
{
    return gWindowTitle;
}
