#include "SnapshotView.h"

// The editor window as it stands, at its start, smallest and largest sizes.
namespace
{
const snapshots::Registrar registrar {
    { "editor", { 945, 770 }, snapshots::Set::none, nullptr, nullptr },
    { "editor-864", { 864, 704 }, snapshots::Set::none, nullptr, nullptr },
    { "editor-1080", { 1080, 880 }, snapshots::Set::none, nullptr, nullptr },
};
} // namespace
