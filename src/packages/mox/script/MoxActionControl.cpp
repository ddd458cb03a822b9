// Control flow: Return ends the running body, leaving what the code pushed last as its result.
#include "packages/mox/script/MoxActionContext.h"

namespace MoxActionHandlers {

void Return(MoxActionInterpreter&, MoxLocalContext& c, const MoxPreparedAction&) { c.bStop = true; }

} // namespace MoxActionHandlers
