#pragma once

#include <juce_core/juce_core.h>
#include <memory>
#include <vector>

// A persistent part of the plug-in state: it appends its element when the state is
// saved and finds its element in the "State" root when it is restored.
class Manager
{
public:
    virtual void saveState (std::vector<std::unique_ptr<juce::XmlElement>>& elements) = 0;
    virtual bool loadState (const juce::XmlElement& state) = 0;

protected:
    ~Manager() = default;
};
