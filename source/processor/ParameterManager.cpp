/*
 * Builds the plug-in's fifteen host parameters and hands them to an AudioProcessorValueTreeState.
 * It also keeps a deduplicated list of changed parameter IDs, which the audio thread drains once
 * per block through the change handler. The constructor keeps raw pointers while the value tree
 * state takes ownership, listens to every ID and queues every ID once, so the first drain applies
 * all values. Saving copies the value tree state to XML, and loading clamps each stored value to
 * its parameter's range before replacing the state.
 */
#include "processor/ParameterManager.h"

#include <cmath>
#include <string>

namespace
{
const char* const delayNoteTexts[] = { "1/16", "1/8", "1/8D", "1/4", "1/4D", "1/2", "1/1" };

juce::NormalisableRange<float> makeDelayXRange()
{
    auto fromNormalised = [] (float, float, float n)
    {
        if (n < 0.4f)
            return n / 0.4f * 100.0f;
        return 100.0f + std::round ((n - 0.4f) / 0.6f * 6.0f);
    };
    auto toNormalised = [] (float, float, float v)
    {
        // Inverse of the mapping above: 103 gives 3 / 6 * 0.6 + 0.4 = 0.7, and 50 gives 0.2.
        const auto n = v >= 100.0f ? (v - 100.0f) / 6.0f * 0.6f + 0.4f : v / 100.0f * 0.4f;
        return juce::jlimit (0.0f, 1.0f, n);
    };
    auto snap = [] (float, float, float v) { return v; };
    return { 0.0f, 106.0f, fromNormalised, toNormalised, snap };
}

juce::String delayXToText (float v, int)
{
    if (v < 100.0f)
        return juce::String (v, 6) + "%"; // JUCE's conversion ignores the C locale, unlike std::to_string
    // Values from 100 up index the note names, so 103.0 gives index 3, "1/4", and anything outside
    // the table shows as "?".
    const auto index = (int) (v - 100.0f);
    return juce::isPositiveAndBelow (index, 7) ? juce::String (delayNoteTexts[index]) : juce::String ("?");
}

// Reads back what delayXToText writes (and plain numbers), so hosts that type values work.
float delayXFromText (const juce::String& text)
{
    const auto trimmed = text.trim();
    for (int i = 0; i < 7; ++i)
        if (trimmed == delayNoteTexts[i])
            return 100.0f + (float) i;
    // Text from the percent sign on is dropped and the number is clamped: "75%" gives 75, "1/4D"
    // (matched above) gives 104, and text with no number reads as 0.
    return juce::jlimit (0.0f, 106.0f, trimmed.upToFirstOccurrenceOf ("%", false, false).getFloatValue());
}

std::unique_ptr<juce::RangedAudioParameter> makeFloat (const char* id, const char* name, float min, float max,
                                                       float step, float defaultValue, const char* label)
{
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, name,
                                                        juce::NormalisableRange<float> (min, max, step),
                                                        defaultValue,
                                                        juce::AudioParameterFloatAttributes().withLabel (label));
}

std::unique_ptr<juce::RangedAudioParameter> makeSwitch (const char* id, const char* name)
{
    // Every switch starts on.
    return std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 1 }, name, true);
}
} // namespace

ParameterManager::ParameterList ParameterManager::createDefaultParameters()
{
    ParameterList list;
    list.push_back (makeFloat ("FilterX", "Filter X", 0.0f, 100.0f, 1.0f, 50.0f, "%"));
    list.push_back (makeFloat ("FilterY", "Filter Y", 0.0f, 100.0f, 1.0f, 0.0f, "%"));
    list.push_back (makeFloat ("LofiX", "Lofi X", 0.0f, 100.0f, 1.0f, 0.0f, "%"));
    list.push_back (makeFloat ("LofiY", "Lofi Y", 0.0f, 100.0f, 1.0f, 0.0f, "%"));
    list.push_back (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { "DelayX", 1 }, "Delay X", makeDelayXRange(), 50.0f,
        juce::AudioParameterFloatAttributes()
            .withStringFromValueFunction (delayXToText)
            .withValueFromStringFunction (delayXFromText)));
    list.push_back (makeFloat ("DelayY", "Delay Y", 0.0f, 100.0f, 1.0f, 0.0f, "%"));
    list.push_back (makeFloat ("ReverbX", "Reverb X", 0.0f, 100.0f, 1.0f, 50.0f, "%"));
    list.push_back (makeFloat ("ReverbY", "Reverb Y", 0.0f, 100.0f, 1.0f, 0.0f, "%"));
    list.push_back (makeFloat ("FXMix", "FX Mix", 0.0f, 100.0f, 1.0f, 100.0f, "%"));
    list.push_back (makeFloat ("Output", "Output", -48.0f, 12.0f, 0.1f, 0.0f, "dB"));
    list.push_back (makeSwitch ("FilterPower", "Filter Power"));
    list.push_back (makeSwitch ("LofiPower", "Lofi Power"));
    list.push_back (makeSwitch ("DelayPower", "Delay Power"));
    list.push_back (makeSwitch ("ReverbPower", "Reverb Power"));
    list.push_back (makeSwitch ("FXMixPower", "FX Mix Power"));
    return list;
}

juce::AudioProcessorValueTreeState::ParameterLayout
    ParameterManager::makeLayout (std::vector<juce::RangedAudioParameter*>& pointers,
                                  const std::function<ParameterList()>& createParameters)
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (auto& parameter : createParameters())
    {
        // The pointer is taken before the move because the layout then owns the parameter. The
        // member parameters is declared before valueTreeState, so the vector already exists when
        // the constructor passes it here.
        pointers.push_back (parameter.get());
        layout.add (std::move (parameter));
    }
    return layout;
}

ParameterManager::ParameterManager (juce::AudioProcessor& p,
                                    ChangeHandler handler,
                                    const juce::String& stateType,
                                    const std::function<ParameterList()>& createParameters)
    : processor (p),
      valueTreeState (p, nullptr, juce::Identifier (stateType), makeLayout (parameters, createParameters)),
      changeHandler (std::move (handler))
{
    // Room for every ID up front: the audio thread empties the list without freeing it.
    pendingChanges.ensureStorageAllocated ((int) parameters.size() + 1);

    // Seeding the queue with every ID makes the first processPendingChanges push all current
    // values through the handler.
    for (auto* parameter : parameters)
    {
        valueTreeState.addParameterListener (parameter->paramID, this);
        pendingChanges.addIfNotAlreadyThere (parameter->paramID);
    }
}

ParameterManager::~ParameterManager()
{
    for (auto* parameter : parameters)
        valueTreeState.removeParameterListener (parameter->paramID, this);
}

void ParameterManager::parameterChanged (const juce::String& parameterID, float)
{
    std::lock_guard<core::RecursivePriorityMutex> lock (pendingLock);
    // Deduplicated, so the list holds at most one entry per parameter and stays within the storage
    // reserved in the constructor.
    pendingChanges.addIfNotAlreadyThere (parameterID);
}

void ParameterManager::processPendingChanges()
{
    // try_to_lock keeps the audio thread from waiting on a message-thread writer; when it fails,
    // the queue is kept and drained in the next block. The handler's return value is not used.
    std::unique_lock<core::RecursivePriorityMutex> lock (pendingLock, std::try_to_lock);
    if (! lock.owns_lock())
        return;

    // An ID the handler does not know is dropped with the rest of the pass.
    for (const auto& id : pendingChanges)
        changeHandler (id);

    // clearQuick keeps the allocated storage for the next round of IDs.
    pendingChanges.clearQuick();
}

juce::RangedAudioParameter* ParameterManager::getParameter (const juce::String& parameterID) const
{
    return valueTreeState.getParameter (parameterID);
}

std::atomic<float>* ParameterManager::getRawParameterValue (const juce::String& parameterID) const
{
    return valueTreeState.getRawParameterValue (parameterID);
}

void ParameterManager::saveState (std::vector<std::unique_ptr<juce::XmlElement>>& elements)
{
    const auto tree = valueTreeState.copyState();
    // An invalid tree is pushed as a null entry, and StateBlock::writeStateXml skips null entries.
    elements.push_back (tree.isValid() ? tree.createXml() : nullptr);
}

bool ParameterManager::loadState (const juce::XmlElement& state)
{
    // The child is looked up by the value tree state's own type name, so a state saved under
    // another type is not found and false is returned.
    const auto* element = state.getChildByName (valueTreeState.state.getType());
    if (element == nullptr)
        return false;

    auto tree = juce::ValueTree::fromXml (*element);
    if (! tree.isValid())
        return false;

    // Hostile blocks may carry "nan" or out-of-range values: keep every value finite and in range.
    for (int i = 0; i < tree.getNumChildren(); ++i)
    {
        auto child = tree.getChild (i);
        if (auto* parameter = getParameter (child.getProperty ("id").toString()))
        {
            // Children whose id names no parameter are left as they are. For example, Output spans
            // -48..12, so a stored 40 becomes 12, while NaN becomes the default converted from
            // 0..1, which is 0 dB.
            const auto value = (double) child.getProperty ("value", parameter->getDefaultValue());
            const auto& range = parameter->getNormalisableRange();
            const auto safe = std::isfinite (value) ? juce::jlimit ((double) range.start, (double) range.end, value)
                                                    : (double) range.convertFrom0to1 (parameter->getDefaultValue());
            child.setProperty ("value", safe, nullptr);
        }
    }

    valueTreeState.replaceState (tree);
    return true;
}
