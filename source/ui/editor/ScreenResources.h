#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

// The pictures the full-view screens show, in one place.
namespace screenresources
{
// The offline screen's icon: white Wi-Fi arcs and dot crossed by a red diagonal, 93 x 79 drawn.
std::unique_ptr<juce::Drawable> offlineIcon();
// The update screen's picture, 494 x 424.
juce::Image updatePicture();
// The header's logotypes (116 x 25 and 84 x 13).
std::unique_ptr<juce::Drawable> largeLogotype();
std::unique_ptr<juce::Drawable> smallLogotype();
} // namespace screenresources
