// Host-migration timing and choices.
#include "packages/vorn/gamemanager/GmMigration.h"

namespace Vorn {

bool GmHostLostWait::LinkLost(uint32_t now, bool migratable)
{
    if (!migratable) {
        m_deadline.Disarm();
        return true;
    }
    m_deadline.Arm(now, kGmHostLostWaitMs);
    return false;
}

bool GmHostLostWait::Frame(uint32_t now, bool migrating)
{
    if (!m_deadline.Armed())
        return false;
    if (migrating) {
        m_deadline.Disarm();
        return false;
    }
    if (!m_deadline.Reached(now))
        return false;
    m_deadline.Disarm();
    return true;
}

GmRejoinWindow::Step GmRejoinWindow::Frame(uint32_t now, int rejoined, int players)
{
    if (!m_deadline.Armed())
        return kClosed;
    if (rejoined < players && !m_deadline.Reached(now))
        return kWaiting;
    m_deadline.Disarm();
    return kFinish;
}

int32_t GmTransferCandidate(int32_t given, int32_t hostId, bool givenIsObserver)
{
    if (given < 0 || given == hostId || givenIsObserver)
        return -1;
    return given;
}

int32_t GmHandOverCheck(bool migratable, bool toObserver)
{
    if (!migratable)
        return kGmHandOverNotMigratable;
    if (toObserver)
        return kGmHandOverToObserver;
    return 0;
}

} // namespace Vorn
