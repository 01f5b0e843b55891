/*
 * Routes commands 32768 to 32899 to an empty handler, so bars show them enabled.
 */
#include "BarsSite.h"

namespace barstest {

BEGIN_MESSAGE_MAP(CommandSite, SiteFrame)
    ON_COMMAND_RANGE(32768, 32899, &CommandSite::OnCommandRange)
END_MESSAGE_MAP()

} // namespace barstest
