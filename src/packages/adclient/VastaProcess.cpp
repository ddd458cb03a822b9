#include "packages/adclient/VastaProcess.h"

namespace VastaAdClient3 {

VastaProcess& Process()
{
    static VastaProcess process;
    return process;
}

} // namespace VastaAdClient3
