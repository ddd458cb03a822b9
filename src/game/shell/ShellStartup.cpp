#include "game/shell/ShellStartup.h"

#include "game/engine/loop/StartupServices.h"
#include "game/input/ActionID.h"
#include "game/shell/PCSettings.h"
#include "host/Thread.h"
#include "packages/jobs/Manager.h"

namespace {

std::string gWindowTitle;

class ShellStartupServices final : public Engine::IStartupServices {
public:
    void PCStartup(int argumentCount, char** arguments) override { ::PCStartup(argumentCount, arguments); }
    void SetProductName(const char* name) override { gWindowTitle = name != nullptr ? name : ""; }
    void CreateInputActionTable() override { ::CreateActionNameTable(); }
};

ShellStartupServices gServices;

} // namespace

void InstallShellStartup()
{
    Engine::StartupServices::Install(&gServices);
}

int PCStartup(int /*argumentCount*/, char** /*arguments*/)
{
    ReadStartupSettings();
    return Qv::Jobs::Manager::Instance().Start(host::ProcessorCount());
}

const std::string& GetWindowTitle()
{
    return gWindowTitle;
}
