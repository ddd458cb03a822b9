// The shell's part of the start-up: job threads and the product name.
#include "game/shell/public/IShell.h"
#include "game/shell/ShellStartup.h"
#include "host/Registry.h"
#include "host/Thread.h"
#include "packages/jobs/Manager.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(ShellStartup, StartsOneJobThreadFewerThanThereAreProcessors)
{
    char pattern[] = "/tmp/nr-shellstart-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    host::registry::SetStoreFile(std::string(pattern) + "/registry");
    // One processor still gives one thread: 4 gives 3 and 2 gives 1, but 1 gives 1 and not 0.
    struct Case {
        int processors;
        int threads;
    } cases[] = {{4, 3}, {2, 1}, {1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.processors);
        host::SetProcessorCountOverride(c.processors);
        EXPECT_EQ(PCStartup(0, nullptr), c.threads);
        // The manager is reached through Instance(), so workers left running would carry over into
        // the next case.
        Qv::Jobs::Manager::Instance().StopWorkers();
    }
    host::SetProcessorCountOverride(0);
    host::registry::SetStoreFile("");
}

TEST(ShellStartup, TheProductNameBecomesTheWindowTitle)
{
    InstallShellStartup();
    // The space ends the hex escape; a hex digit straight after \x99 would be read as part of it.
    Seam<IShell>::Get().SetProductName("Skarda\x99 Nightrun");
    EXPECT_EQ(GetWindowTitle(), "Skarda\x99 Nightrun");
    Seam<IShell>::Install(nullptr);
}
