/*
 * Registers five snapshot views. Each loads the first demo set, builds a sheet of play controls
 * against the view's processor and hands it to Context::capture, so the picture shows only that
 * sheet. moodColours and sampleNames read the active mood and kit, with fixed colours and an empty
 * name list as fallbacks. Each sheet takes its colours from them and stacks its controls with
 * Sheet's addRow and addColumns. The keyboard, output and help views then drive their controls
 * (holding keys, unfolding help) and wait on processor or control state before the picture is
 * taken.
 */
#include "SnapshotView.h"

#include "content/MoodKit.h"
#include "content/MoodKitManager.h"
#include "content/SampleKit.h"
#include "content/SampleKitManager.h"
#include "processor/AudioPluginAudioProcessor.h"
#include "ui/controls/ArtistDescription.h"
#include "ui/controls/KeyboardComponent.h"
#include "ui/controls/OutputBusComponent.h"
#include "ui/controls/XYComponent.h"
#include "ui/controls/XYFilterComponent.h"

#include <optional>

// The play controls on their own, at the play screen's start-size bounds (keyboard 889 x 198,
// effects row 905 x 135 in columns of 169, artist line 280 x 91) on the editor's background, or,
// with a mood, the effects row and artist line on the light band that the demo sets' pictures
// put behind them (in the mood's alternative accent), since the mood's ink is dark for it.
namespace
{
struct MoodColours
{
    // Used when no mood is active.
    juce::Colour accent { 0xFF6C8CFF }, primary { 0xFF151515 }, knobs { 0xFF2A3140 }, keys { 0xFFFFFFFF };
    // Stays empty without a mood, so Sheet paints the editor background instead of a band.
    std::optional<juce::Colour> band;
};

MoodColours moodColours (AudioPluginAudioProcessor& processor)
{
    MoodColours colours;
    if (auto mood = processor.getMoodKitManager().getActiveMoodKit())
    {
        colours.accent = mood->colorAccent;
        colours.primary = mood->colorPrimary;
        colours.knobs = mood->colorKnobs;
        colours.keys = mood->colorKeys;
        colours.band = mood->colorAccentAlt;
    }
    return colours;
}

juce::StringArray sampleNames (AudioPluginAudioProcessor& processor)
{
    juce::StringArray names;
    // Names for keys 1 to 16 in order. An id the kit lacks gets an empty string, so later names
    // keep their places; with no active kit the array is empty.
    if (auto kit = processor.getSampleKitManager().getActiveKit())
        for (int id = 1; id <= 16; ++id)
            names.add (kit->samples.count (id) != 0 ? juce::String (kit->samples.at (id).name) : juce::String());
    return names;
}

// Rows of controls, one under the other, 16 px apart, on the editor's background colour unless
// given another.
class Sheet : public juce::Component
{
public:
    void setBackground (std::optional<juce::Colour> colour) { background = colour; }

    // Places the control at x 16 under the last row, then widens the sheet to at least the row
    // plus 16 px each side. For example, a 198-high keyboard at y 16 leaves nextY at 230 and the
    // sheet 921 x 230.
    void addRow (juce::Component& c, int width, int height)
    {
        addAndMakeVisible (c);
        c.setBounds (16, nextY, width, height);
        nextY += height + 16;
        setSize (juce::jmax (getWidth(), width + 32), nextY);
    }

    // A row of several controls in the effects section's columns (x = 0, 183, 366, 549, 732).
    void addColumns (std::initializer_list<juce::Component*> controls, int height)
    {
        // Columns start at 16 and step 169 plus a 14 px gap. After five controls x is 16 + 5 * 183
        // = 931, so the sheet becomes 947 wide.
        int x = 16;
        for (auto* c : controls)
        {
            addAndMakeVisible (c);
            c->setBounds (x, nextY, 169, height);
            x += 183;
        }
        nextY += height + 16;
        setSize (juce::jmax (getWidth(), x + 16), nextY);
    }

    void paint (juce::Graphics& g) override
    {
        // Without a band colour, the look and feel's window background is used.
        g.fillAll (background.value_or (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId)));
    }

    // Top of the next row; it already includes the 16 px gap under the last one.
    int nextY = 16;
    std::optional<juce::Colour> background;
};

//==============================================================================
struct KeyboardSheet : Sheet
{
    // The idle keyboard has a state of its own: the processor's state lights the playing one.
    explicit KeyboardSheet (AudioPluginAudioProcessor& p) : idle (idleState, p), playing (p.getKeyboardState(), p)
    {
        const auto colours = moodColours (p);
        for (auto* k : { &idle, &playing })
        {
            // 945 / 1080 is 0.875.
            k->setScale (945.0f / 1080.0f); // the play screen's scale at the start size
            k->setKeyLabelsAndColours (sampleNames (p), colours.primary, colours.accent, colours.knobs, colours.keys);
            addRow (*k, 889, 198);
        }
    }

    // Declared before idle, so it exists when idle's constructor takes it.
    juce::MidiKeyboardState idleState;
    KeyboardComponent idle, playing;
};

struct PadsSheet : Sheet
{
    PadsSheet (AudioPluginAudioProcessor& p)
    {
        const auto colours = moodColours (p);
        setBackground (colours.band);
        for (auto* f : { &lowPass, &flat, &highPass })
            f->setColours (colours.accent, colours.keys, colours.knobs);
        for (auto* pad : { &delay, &reverbOff, &lofi, &reverb, &delayFree })
            pad->setColours (colours.accent, colours.keys, colours.knobs);

        // Ranges are set before the values below, so values such as the delay's 103 are not
        // clamped by a narrower range.
        const std::tuple<juce::Slider*, double, double> values[] = {
            { &lowPass.getXSlider(), 0, 100 }, { &flat.getXSlider(), 0, 100 }, { &highPass.getXSlider(), 0, 100 },
            { &delay.getXSlider(), 0, 106 }, { &delayFree.getXSlider(), 0, 106 }, { &lofi.getXSlider(), 0, 100 },
            { &reverb.getXSlider(), 0, 100 }, { &reverbOff.getXSlider(), 0, 100 },
        };
        for (const auto& [slider, low, high] : values)
            slider->setRange (low, high, 0.0);

        lowPass.getXSlider().setValue (30.0);
        lowPass.getYSlider().setValue (70.0);
        flat.getXSlider().setValue (50.0);
        highPass.getXSlider().setValue (75.0);
        highPass.getYSlider().setValue (40.0);
        delay.getXSlider().setValue (103.0);
        delay.getYSlider().setValue (60.0);
        delayFree.getXSlider().setValue (60.0);
        delayFree.getYSlider().setValue (30.0);
        lofi.getXSlider().setValue (60.0);
        lofi.getYSlider().setValue (40.0);
        reverb.getXSlider().setValue (70.0);
        reverb.getYSlider().setValue (60.0);
        reverbOff.getXSlider().setValue (40.0);
        reverbOff.getYSlider().setValue (30.0);
        // Sent synchronously, so whatever reacts to the power button has run before setup returns.
        reverbOff.getPowerButton().setToggleState (false, juce::sendNotificationSync);

        // Two rows: the filters, delay and switched-off reverb, then lo-fi, reverb and free delay.
        addColumns ({ &lowPass, &flat, &highPass, &delay, &reverbOff }, 135);
        addColumns ({ &lofi, &reverb, &delayFree }, 135);
    }

    XYFilterComponent lowPass { "Filter" }, flat { "Filter" }, highPass { "Filter" };
    XYComponent delay { "Delay" }, reverbOff { "Reverb" }, lofi { "LoFi" }, reverb { "Reverb" }, delayFree { "Delay" };
};

struct OutputSheet : Sheet
{
    explicit OutputSheet (AudioPluginAudioProcessor& p) : folded (p), unfolded (p), screenKeys (p.getKeyboardState(), p)
    {
        screenKeys.setSize (1014, 227); // not shown: holds a note while the picture is taken
        const auto colours = moodColours (p);
        setBackground (colours.band);
        auto& tree = p.getParameterManager().getValueTreeState();
        for (auto* section : { &folded, &unfolded })
        {
            section->setColours (colours.accent, colours.primary, colours.knobs, colours.keys);
            // Ties both sections' sliders to the processor's FXMix and Output parameters, so they
            // show the current values.
            attachments.push_back (std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (tree, "FXMix", section->getFxMixSlider()));
            attachments.push_back (std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (tree, "Output", section->getOutputSlider()));
        }
        folded.showHelpFor ("output");
        unfolded.showHelpFor ("output");
        addColumns ({ &folded, &unfolded }, 135);
    }

    // Detaches the sliders in the body, before any member is destroyed.
    ~OutputSheet() override { attachments.clear(); }

    OutputBusComponent folded, unfolded;
    KeyboardComponent screenKeys;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>> attachments;
};

struct HelpSheet : Sheet
{
    explicit HelpSheet (AudioPluginAudioProcessor& p) : modifier (p), effect (p)
    {
        const auto colours = moodColours (p);
        setBackground (colours.band);
        for (auto* section : { &modifier, &effect })
            section->setColours (colours.accent, colours.primary, colours.knobs, colours.keys);
        modifier.getTooltip().showModifierHelp (73);
        effect.showHelpFor ("delay");
        addColumns ({ &modifier, &effect }, 135);
    }

    OutputBusComponent modifier, effect;
};

struct ArtistSheet : Sheet
{
    explicit ArtistSheet (AudioPluginAudioProcessor& p)
    {
        const auto colours = moodColours (p);
        setBackground (colours.band);
        juce::String text ("A producer and multi-instrumentalist who records every loop on vintage gear.");
        juce::String url ("https://orvel.invalid/artists/demo");
        // The sample text and link stay when no kit is active or its fields are empty.
        if (auto kit = p.getSampleKitManager().getActiveKit())
        {
            if (! kit->artistDescription.empty())
                text = kit->artistDescription;
            if (! kit->artistUrl.empty())
                url = kit->artistUrl;
        }
        withUrl.setArtist (text, url);
        // The second copy shows the text with no link.
        withoutUrl.setArtist (text, {});
        for (auto* a : { &withUrl, &withoutUrl })
        {
            a->setTextColour (colours.keys);
            a->setLinkColour (colours.accent);
            addRow (*a, 280, 91);
        }
    }

    ArtistDescription withUrl, withoutUrl;
};

//==============================================================================
template <typename SheetType>
SheetType* show (snapshots::Context& c)
{
    // The context takes ownership and keeps the sheet until the picture is written, so the
    // returned pointer stays valid for setup.
    auto sheet = std::make_unique<SheetType> (c.processor());
    auto* raw = sheet.get();
    c.capture (std::move (sheet));
    return raw;
}

// Sample key 3 and a modifier held from the screen, key 10 hovered; waits until key 3's loop
// has played about a quarter.
bool playKeyboard (snapshots::Context& c, KeyboardSheet& sheet)
{
    auto& keyboard = sheet.playing;
    const auto kw = keyboard.getKeyWidth();
    const auto length = kw - 0.5f;
    // Positions are in key widths, so each pointer lands on the same key at any scale; pointers 0
    // and 1 press, and pointer 2 only hovers.
    keyboard.updateNoteUnderMouse (0, { 2.5f * kw, length + 40.0f }, true);        // sample 3 (note 52)
    keyboard.updateNoteUnderMouse (1, { 8.0f * kw, length * 0.5f }, true);         // double time (note 61)
    keyboard.updateNoteUnderMouse (2, { 9.5f * kw, length + 40.0f }, false);       // hover sample 10
    return c.waitUntil ([&] {
        // Waits until sample 3's progress is between 0.22 and 0.3, with up to 20 s for the loop to
        // get there.
        const auto progress = c.processor().getPadValue (3);
        return progress >= 0.22f && progress <= 0.3f;
    }, "sample 3 at a quarter of its loop", 20000);
}

const snapshots::Registrar registrar {
    { "keyboard", { 945, 770 }, snapshots::Set::demo,
      [] (snapshots::Context& c) {
          auto* sheet = show<KeyboardSheet> (c);
          return playKeyboard (c, *sheet);
      },
      nullptr },
    { "pads", { 945, 770 }, snapshots::Set::demo,
      [] (snapshots::Context& c) {
          show<PadsSheet> (c);
          return true;
      },
      nullptr },
    { "output", { 945, 770 }, snapshots::Set::demo,
      [] (snapshots::Context& c) {
          auto* sheet = show<OutputSheet> (c);
          // triggerClick is posted, not run at once, so the wait below checks that the help has
          // unfolded.
          sheet->unfolded.getTooltip().getHeaderButton().triggerClick();
          sheet->screenKeys.updateNoteUnderMouse (0, { 20.0f, 150.0f }, true); // sample 1, released with the sheet
          // A meter value above -40 shows that the held note is sounding through the output.
          return c.waitUntil ([sheet] { return sheet->unfolded.isHelpExpanded()
                                               && sheet->folded.getMiddleSection().getOutputMeter().getValue() > -40.0f; },
                              "help unfolded and the output meter showing the set");
      },
      nullptr },
    { "help", { 945, 770 }, snapshots::Set::demo,
      [] (snapshots::Context& c) {
          auto* sheet = show<HelpSheet> (c);
          sheet->modifier.getTooltip().getHeaderButton().triggerClick();
          sheet->effect.getTooltip().getHeaderButton().triggerClick();
          // Both clicks are posted; the picture waits until both help panels are unfolded.
          return c.waitUntil ([sheet] { return sheet->modifier.isHelpExpanded() && sheet->effect.isHelpExpanded(); }, "help unfolded");
      },
      nullptr },
    { "artist", { 945, 770 }, snapshots::Set::demo,
      [] (snapshots::Context& c) {
          show<ArtistSheet> (c);
          return true;
      },
      nullptr },
};
} // namespace
