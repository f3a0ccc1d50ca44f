#pragma once

namespace sampler
{
// One sample's playback state as the editor's keyboard shows it.
struct PadState
{
    bool active = false;
    int midiChannel = 0;
    float position = 0.0f;   // fraction of the sample's length
    float travelled = 0.0f;  // fraction moved since the previous update, negative backwards
    float lengthSeconds = 0.0f;
};
} // namespace sampler
