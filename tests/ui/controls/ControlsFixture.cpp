/*
 * Builds the test fixtures for the control tests. PlayingProcessor saves three user settings,
 * points the artwork service at a local port and downloads at a fresh temp folder, and writes a
 * 16-loop kit into that folder. It then prepares a processor, loads the kit by id and waits until
 * a note actually sounds. Its destructor puts the saved settings back. DesktopWindow places a
 * component on the desktop and feeds it mouse events through its peer, with timestamps that only
 * move forward.
 */
#include "ControlsFixture.h"

#include "foundation/Preferences.h"
#include "foundation/ServiceEnvironment.h"
#include "foundation/SharedConstants.h"
#include "support/AllocationCounter.h"
#include "support/ContentBuilder.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace controls_test
{
PlayingProcessor::PlayingProcessor (const std::function<void (content_builder::KitBuilder&)>& customise)
{
    // Kit loads ask the artwork service: here a refused port on this machine. The settings go
    // back as they were afterwards, so the tests that follow in this program see their own.
    auto* settings = Preferences::getInstance()->getUserSettings();
    // A key with no stored value is saved as an empty string, which the destructor turns back into
    // a removal.
    for (const auto& key : { SettingsKeys::customUrl, SettingsKeys::customUrlApi, SettingsKeys::downloadLocation })
        savedSettings.set (juce::Identifier (key), settings->getValue (key));
    settings->setValue (SettingsKeys::customUrl, "http://127.0.0.1:9");
    settings->setValue (SettingsKeys::customUrlApi, "http://127.0.0.1:9/sampleinstrument/api/v1");
    // Runs after the URL settings change, and again in the destructor once they are restored, so
    // the environment URLs follow the current settings.
    initEnvironmentUrls();

    folder = testing_support::makeTempFolder ("controls");
    // The kit is written into this same folder below and then loaded by id, so the processor finds
    // it here.
    settings->setValue (SettingsKeys::downloadLocation, folder.getFullPathName());

    content_builder::KitBuilder builder ("kit-sines", "Sines");
    for (int i = 0; i < 16; ++i)
    {
        // Gives the names loop01.wav through loop16.wav.
        const auto name = juce::String::formatted ("loop%02d.wav", i + 1).toStdString();
        // Frequencies rise in 48 Hz steps: loop 1 is 480 Hz and loop 16 is 480 + 48 × 15 = 1200
        // Hz, each one second long at 48 kHz.
        builder.audio[name] = content_builder::Entry { content_builder::makeTinyWav (480.0 + 48.0 * i, (int) sampleRate, (int) sampleRate), 9 };
        builder.samples["samples"][(size_t) i]["bpm"] = 120;
    }
    // FXMix and Output start at 0 in the kit; the wait on FXMix further down shows that the kit's
    // parameters have reached the host side.
    builder.parameters["parameters"] = { { "FXMix", { { "value", 0 } } }, { "Output", { { "value", 0 } } } };
    // Runs after the defaults and before write(), so a test can override any entry set above.
    if (customise)
        customise (builder);
    builder.write (folder);

    processor = std::make_unique<AudioPluginAudioProcessor>();
    // The rate and block size are set before prepareToPlay, which receives the same values.
    processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);

    EXPECT_NE (processor->getSampleKitManager().loadSampleKitById ("kit-sines", true), nullptr);
    // Parameter updates arrive through the message loop, so messages are pumped until the host
    // sees the kit's FXMix value or 10 s pass.
    EXPECT_TRUE (testing_support::pumpUntil ([this] { return hostValue ("FXMix") == 0.0f; }, 10000));

    // Ready once a note sounds (notes are dropped while the samples still convert); then the
    // note off and half a second for the tail, so each test starts from a quiet instrument.
    bool sounded = false;
    const auto giveUpAt = juce::Time::getMillisecondCounter() + (juce::uint32) testing_support::waitLimit (5000);
    while (! sounded && juce::Time::getMillisecondCounter() < giveUpAt)
    {
        juce::MidiBuffer noteOn;
        noteOn.addEvent (juce::MidiMessage::noteOn (1, 48, (juce::uint8) 100), 0);
        // The note-on is sent again on each try. The || stops early: when the first block already
        // peaks above 1e-3, the four extra blocks are not rendered.
        sounded = render (1, noteOn) > 1.0e-3f || render (4) > 1.0e-3f;
        testing_support::pumpMessages (20);
    }
    EXPECT_TRUE (sounded) << "the set never sounded";
    juce::MidiBuffer noteOff;
    noteOff.addEvent (juce::MidiMessage::noteOff (1, 48), 0);
    render (1, noteOff);
    // Integer division gives 48000 / 512 = 93, then / 2 = 46 blocks, which is 23552 samples or
    // about 0.49 s.
    render ((int) sampleRate / blockSize / 2);
}

PlayingProcessor::~PlayingProcessor()
{
    processor->releaseResources();
    processor.reset();

    auto* settings = Preferences::getInstance()->getUserSettings();
    for (const auto& entry : savedSettings)
    {
        // An empty saved value stands for a key that was unset, so the key is removed rather than
        // set to an empty string.
        if (entry.value.toString().isEmpty())
            settings->removeValue (entry.name);
        else
            settings->setValue (entry.name.toString(), entry.value);
    }
    initEnvironmentUrls();
}

// The buffer is cleared before each block, so each peak reflects only that block's output. With
// zero or fewer blocks the result is 0.
float PlayingProcessor::render (int blocks, const juce::MidiBuffer& hostMidi)
{
    float peak = 0.0f;
    for (int block = 0; block < blocks; ++block)
    {
        juce::MidiBuffer midi;
        if (block == 0)
            midi = hostMidi;
        buffer.clear();
        processor->processBlock (buffer, midi);
        // getMagnitude looks across all channels of the buffer for the block's samples.
        peak = juce::jmax (peak, buffer.getMagnitude (0, blockSize));
    }
    return peak;
}

std::size_t PlayingProcessor::countAllocations (int blocks)
{
    // Reserves room up front, so MIDI written into the buffer during processBlock (up to this
    // size) need not grow it inside the counted span.
    blockMidi.ensureSize (4096);
    std::size_t total = 0;
    for (int block = 0; block < blocks; ++block)
    {
        blockMidi.clear();
        buffer.clear();
        // The counter spans only processBlock. Clearing the buffers happens before it starts and
        // is not counted.
        testing_support::AllocationCounter counter;
        processor->processBlock (buffer, blockMidi);
        counter.stop();
        total += counter.count();
    }
    return total;
}

float PlayingProcessor::hostValue (const juce::String& id)
{
    auto* parameter = processor->getParameterManager().getParameter (id);
    // Returns the plain value, not the normalised one, so tests compare in parameter units such as
    // 50 or -12.5.
    return parameter->convertFrom0to1 (parameter->getValue());
}

void PlayingProcessor::setHostValue (const juce::String& id, float plainValue)
{
    auto* parameter = processor->getParameterManager().getParameter (id);
    // The plain value is converted to the 0–1 range that setValueNotifyingHost expects.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

//==============================================================================
DesktopWindow::DesktopWindow (juce::Component& c, int width, int height) : content (c)
{
    content.setBounds (40, 40, width, height);
    content.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    content.setVisible (true);
    // Waits up to 20 s for the component to report it is showing before events are sent.
    testing_support::pumpUntil ([this] { return content.isShowing(); }, 20000);
}

DesktopWindow::~DesktopWindow()
{
    content.removeFromDesktop();
}

juce::ComponentPeer& DesktopWindow::peer()
{
    // A peer exists only while the component is on the desktop, that is, between this object's
    // constructor and destructor.
    return *content.getPeer();
}

void DesktopWindow::mouse (juce::Point<float> position, bool buttonDown)
{
    // Each event is stamped 20 ms after the previous one, on top of the current time, so a fast
    // series of calls still carries increasing timestamps.
    time += 20;
    // When the button is down, the left-button modifier is sent; otherwise no modifiers are sent,
    // which makes the event a move or a release.
    const auto mods = buttonDown ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys();
    peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::Time::currentTimeMillis() + time);
}
} // namespace controls_test
