/*
 * Keeps the view list in a function-local static, built on first use, so Registrar objects built
 * during other files' static initialisation can append to it in any order.
 */
#include "SnapshotView.h"

namespace snapshots
{
std::vector<View>& registry()
{
    static std::vector<View> views;
    return views;
}

Registrar::Registrar (std::initializer_list<View> views)
{
    for (const auto& view : views)
        registry().push_back (view);
}
} // namespace snapshots
