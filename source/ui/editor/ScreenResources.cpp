/*
 * Makes the full-view screens' pictures in code rather than from embedded files. The icon and the
 * logotypes parse inline SVG strings into a new drawable on every call, and the update picture is
 * painted once into a static image.
 */
#include "ui/editor/ScreenResources.h"

namespace screenresources
{
namespace
{
std::unique_ptr<juce::Drawable> fromSvg (const char* svg)
{
    // The length comes from strlen, which holds because each argument is a null-terminated
    // literal.
    return juce::Drawable::createFromImageData (svg, std::strlen (svg));
}
} // namespace

std::unique_ptr<juce::Drawable> offlineIcon()
{
    return fromSvg (R"(<svg xmlns="http://www.w3.org/2000/svg" width="93" height="80" viewBox="0 0 93 80">
<rect x="0" y="0" width="93" height="79" fill="#FFFFFF" fill-opacity="0"/>
<g fill="none" stroke="#FFFFFF" stroke-width="6" stroke-linecap="round">
<path d="M4 28 C28 4 65 4 89 28"/><path d="M16 41 C34 23 59 23 77 41"/><path d="M28 54 C40 43 53 43 65 54"/></g>
<circle cx="46.5" cy="68" r="6" fill="#FFFFFF"/>
<path d="M12 1 L81 78" stroke="#FF0000" stroke-width="2"/></svg>)");
}

juce::Image updatePicture()
{
    // The lambda runs once; later calls hand back the same reference-counted image.
    static const juce::Image picture = []
    {
        juce::Image image (juce::Image::ARGB, 494, 424, true);
        juce::Graphics g (image);
        const juce::Colour cyan (0xFF31C6C6);
        // Radii 200, 190, ... 100 give eleven discs of 3% alpha stacked on one centre, so the
        // middle gets eleven layers and the rim only one, which makes a soft glow.
        for (float r = 200.0f; r > 90.0f; r -= 10.0f)
        {
            g.setColour (cyan.withAlpha (0.03f));
            g.fillEllipse (juce::Rectangle<float> (2 * r, 2 * r).withCentre ({ 247.0f, 212.0f }));
        }
        g.setColour (cyan);
        g.drawEllipse (juce::Rectangle<float> (180.0f, 180.0f).withCentre ({ 200.0f, 212.0f }), 8.0f);
        g.drawEllipse (juce::Rectangle<float> (180.0f, 180.0f).withCentre ({ 294.0f, 212.0f }), 8.0f);
        return image;
    }();
    return picture;
}

std::unique_ptr<juce::Drawable> largeLogotype()
{
    return fromSvg (R"(<svg xmlns="http://www.w3.org/2000/svg" width="116" height="25" viewBox="0 0 116 25">
<text x="0" y="20" font-size="20" font-weight="bold" fill="#FFFFFF">ORVEL</text></svg>)");
}

std::unique_ptr<juce::Drawable> smallLogotype()
{
    return fromSvg (R"(<svg xmlns="http://www.w3.org/2000/svg" width="84" height="13" viewBox="0 0 84 13">
<text x="0" y="11" font-size="11" fill="#FFFFFF">TESSIVANE</text></svg>)");
}
} // namespace screenresources
