/*
 * Grants a restart unless the previous failure came within windowMs; every failure is recorded.
 */
#include "webview/HelperRestartRule.h"

bool HelperRestartRule::failed (std::int64_t nowMs)
{
    const bool restart = ! lastFailure.has_value() || nowMs - *lastFailure >= windowMs;
    lastFailure = nowMs;
    return restart;
}
