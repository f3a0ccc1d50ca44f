/*
 * Provides one shared dialog look and feel, made on the first getInstance call on the message
 * thread; the destructor clears that shared pointer so a later call builds a new one. The
 * constructor fills the colour table the drawing methods read. Buttons reuse the base class's
 * shape with 6-pixel corners and no outline. Only editable labels get a fill and a frame. Square
 * progress bars become a clock-driven spinner, and any other shape falls back to JUCE's stock bar.
 */
#include "ui/editor/DialogLookAndFeel.h"

// Set by getInstance and cleared by the destructor; while it is null, the next getInstance call
// builds a new instance.
DialogLookAndFeel* DialogLookAndFeel::instance = nullptr;

DialogLookAndFeel::DialogLookAndFeel()
{
    setColour (juce::TextButton::buttonColourId, juce::Colour (0xFFDFE3E8));
    setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xFF31C6C6));
    setColour (juce::TextButton::textColourOffId, juce::Colour (0xFF142838));
    setColour (juce::TextButton::textColourOnId, juce::Colour (0xFFFFFFFF));
    setColour (juce::Label::textColourId, juce::Colour (0xFF142838));
    setColour (juce::Label::backgroundColourId, juce::Colour (0xFFF3F6F8));
    setColour (juce::Label::outlineColourId, juce::Colour (0xFFF3F6F8));
    setColour (juce::TextEditor::textColourId, juce::Colour (0xFF8E97A1));
    setColour (juce::TextEditor::outlineColourId, juce::Colour (0x00000000));
    setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
    setColour (juce::ProgressBar::foregroundColourId, juce::Colour (0xFF171F2B));
    setColour (juce::ProgressBar::backgroundColourId, juce::Colour (0xFFD1D6D9));
}

DialogLookAndFeel::~DialogLookAndFeel()
{
    // The constructor is public, so other instances can exist; destroying one of them leaves the
    // shared pointer alone.
    if (instance == this)
        instance = nullptr;
}

DialogLookAndFeel* DialogLookAndFeel::getInstance()
{
    // The null check and creation take no lock, so every call must come from the message thread;
    // the assertion checks this in debug builds.
    JUCE_ASSERT_MESSAGE_THREAD
    if (instance == nullptr)
        instance = new DialogLookAndFeel();
    return instance;
}

void DialogLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                              bool highlighted, bool down)
{
    // Same shape as the base text button, but with a smaller corner and the outline switched off.
    drawButtonShape (g, button, backgroundColour, highlighted, down, 6.0f, false);
}

void DialogLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // Read-only labels draw only their text over whatever lies behind them; editable ones also get
    // the background fill and an outline frame.
    const bool editable = label.isEditableOnSingleClick() || label.isEditableOnDoubleClick();
    if (editable)
        g.fillAll (label.findColour (juce::Label::backgroundColourId));

    // While editing, the label's own editor shows the text, so drawing it here too would double
    // it; the fill above is still drawn.
    if (label.isBeingEdited())
        return;

    // Disabled labels are drawn at half opacity, for both the text and the outline.
    const auto alpha = label.isEnabled() ? 1.0f : 0.5f;
    const auto font = getLabelFont (label);
    const auto textArea = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());

    g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (alpha));
    g.setFont (font);
    // The line count is the area height divided by the font height, truncated and at least 1: a
    // 40-pixel area with a 16-pixel font allows 2 lines.
    g.drawFittedText (label.getText(), textArea, label.getJustificationType(),
                      juce::jmax (1, (int) ((float) textArea.getHeight() / font.getHeight())),
                      label.getMinimumHorizontalScale());

    if (editable)
    {
        g.setColour (label.findColour (juce::Label::outlineColourId).withMultipliedAlpha (alpha));
        g.drawRect (label.getLocalBounds());
    }
}

void DialogLookAndFeel::drawProgressBar (juce::Graphics& g, juce::ProgressBar& bar, int width, int height, double progress,
                                         const juce::String& textToShow)
{
    // Only an exactly square bar becomes the spinner, which ignores progress: 24x24 spins, while
    // 200x8 is drawn as the stock bar.
    if (width == height)
        drawCircularProgressBar (g, bar, textToShow);
    else
        juce::LookAndFeel_V4::drawProgressBar (g, bar, width, height, progress, textToShow);
}

void DialogLookAndFeel::drawCircularProgressBar (juce::Graphics& g, juce::ProgressBar& bar, const juce::String& textToShow)
{
    // A spinner: the progress value is ignored, the clock turns it once every 3.6 s.
    const auto background = bar.findColour (juce::ProgressBar::backgroundColourId);
    const auto foreground = bar.findColour (juce::ProgressBar::foregroundColourId);

    // The 2-pixel inset keeps the 2-pixel stroke, centred on the ellipse, inside the component.
    const auto area = bar.getLocalBounds().reduced (2).toFloat();
    const auto centre = area.getCentre();
    const auto radiusX = area.getWidth() * 0.5f, radiusY = area.getHeight() * 0.5f;

    // One degree per 10 ms, so rotation runs 0..359 and turn runs from 0 to just under 1 over each
    // 3.6 s cycle.
    const auto rotation = (int) ((juce::Time::getMillisecondCounter() / 10) % 360);
    const auto turn = (float) rotation / 360.0f;

    auto start = (float) rotation;
    auto end = start + 22.5f;
    // In the first quarter the arc stays 22.5 degrees long. In the second quarter its end grows:
    // at turn 0.375 (rotation 135), end = 135 + 22.5 + 157.5 = 315. In the second half the end
    // holds while the start catches up, leaving 22.5 degrees again at turn 1.
    if (turn >= 0.25f && turn < 0.5f)
    {
        end = start + 22.5f + 315.0f * (4.0f * turn - 1.0f);
    }
    else if (turn >= 0.5f && turn <= 1.0f)
    {
        end = start + 22.5f + 315.0f;
        start = end - 22.5f - 315.0f * (1.0f - (2.0f * turn - 1.0f));
    }

    juce::Path ring;
    // The full ellipse is the track that the moving arc is drawn over.
    ring.addCentredArc (centre.x, centre.y, radiusX, radiusY, 0.0f, 0.0f, juce::MathConstants<float>::twoPi, true);
    g.setColour (background);
    g.strokePath (ring, juce::PathStrokeType (2.0f));

    juce::Path arc;
    arc.addCentredArc (centre.x, centre.y, radiusX, radiusY, 0.0f,
                       juce::degreesToRadians (start), juce::degreesToRadians (end), true);
    // The arc also spins 2.25 pi radians per cycle about the centre, on top of its own start
    // angle.
    arc.applyTransform (juce::AffineTransform::rotation (turn * juce::MathConstants<float>::pi * 2.25f, centre.x, centre.y));
    g.setColour (foreground);
    g.strokePath (arc, juce::PathStrokeType (2.0f));

    if (textToShow.isNotEmpty())
    {
        // The caption uses the button text colour from the constructor, in 12-point italic, and is
        // clipped without an ellipsis.
        g.setColour (bar.findColour (juce::TextButton::textColourOffId));
        g.setFont (juce::Font (12.0f, juce::Font::italic));
        g.drawText (textToShow, area, juce::Justification::centred, false);
    }
}
