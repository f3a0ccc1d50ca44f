/*
 * Paints the badge from four colours found through the look-and-feel: a rectangle in the
 * background colour, a full-size ellipse in the success or failure colour, then a two-stroke mark
 * (tick or cross). setFailed picks the mark and repaints only when the state changes.
 */
#include "ui/editor/CheckmarkIcon.h"

void CheckmarkIcon::setFailed (bool shouldShowFailure)
{
    // Setting the same state again returns early, so repeated calls cause no repaint.
    if (failed == shouldShowFailure)
        return;
    failed = shouldShowFailure;
    repaint();
}

void CheckmarkIcon::paint (juce::Graphics& g)
{
    auto& lf = getLookAndFeel();
    const auto w = (float) getWidth(), h = (float) getHeight();

    g.setColour (lf.findColour (backgroundColourId));
    g.fillRect (0.0f, 0.0f, w, h);
    g.setColour (lf.findColour (failed ? failedColourId : succeededColourId));
    g.fillEllipse (0.0f, 0.0f, w, h);

    juce::Path mark;
    if (failed)
    {
        // The cross joins opposite corners of the middle third of the box: on a 30 × 30 icon,
        // (10,10) to (20,20) and (10,20) to (20,10).
        mark.addLineSegment ({ w / 3.0f, h / 3.0f, 2.0f * w / 3.0f, 2.0f * h / 3.0f }, lineThickness);
        mark.addLineSegment ({ w / 3.0f, 2.0f * h / 3.0f, 2.0f * w / 3.0f, h / 3.0f }, lineThickness);
    }
    else
    {
        // The tick runs from the left third at mid-height down to the centre at two thirds of the
        // height, then up to the right third at one third: on 30 × 30, (10,15) to (15,20) to
        // (20,10).
        mark.addLineSegment ({ w / 3.0f, h / 2.0f, w / 2.0f, 2.0f * h / 3.0f }, lineThickness);
        mark.addLineSegment ({ w / 2.0f, 2.0f * h / 3.0f, 2.0f * w / 3.0f, h / 3.0f }, lineThickness);
    }
    g.setColour (lf.findColour (markColourId));
    g.fillPath (mark);
}
