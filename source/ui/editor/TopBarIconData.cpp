/*
 * Each function returns a reference to an SVG string built once, on its first call, into a
 * function-local static. Callers may keep that reference for the rest of the program, and later
 * calls build nothing. Four icons draw white strokes on a 20 x 20 view box; checkMark has its own
 * dark stroke and a 16 x 12 box.
 */
#include "ui/editor/TopBarIconData.h"

namespace topbaricons
{
const juce::String& browse()
{
    static const juce::String svg { R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="20" viewBox="0 0 20 20" fill="none">)"
                                    R"(<circle cx="8.54" cy="8.54" r="5.42" stroke="#FFFFFF" stroke-width="1.5"/>)"
                                    R"(<path d="M12.71 12.71L16.67 16.67" stroke="#FFFFFF" stroke-width="2" stroke-linecap="round"/></svg>)" };
    return svg;
}

const juce::String& play()
{
    static const juce::String svg { R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="20" viewBox="0 0 20 20">)"
                                    R"(<path d="M7.17 6.9Q7.17 6.1 7.9 6.5L13.2 9.6Q13.66 10 13.2 10.4L7.9 13.5Q7.17 13.9 7.17 13.1Z" )"
                                    R"(fill="#FFFFFF" stroke="#FFFFFF" stroke-width="0.5" stroke-linejoin="round"/></svg>)" };
    return svg;
}

const juce::String& help()
{
    static const juce::String svg { R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="20" viewBox="0 0 20 20" fill="none">)"
                                    R"(<circle cx="10.21" cy="10.21" r="6.875" stroke="#FFFFFF" stroke-width="1.5"/>)"
                                    R"(<path d="M8.54 8.06C8.54 7.1 9.3 6.46 10.21 6.46C11.12 6.46 11.88 7.1 11.88 8.06C11.88 9.4 10.21 9.6 10.21 11.25" )"
                                    R"(stroke="#FFFFFF" stroke-width="1.5" stroke-linecap="round"/>)"
                                    R"(<circle cx="10.21" cy="13.75" r="1.04" fill="#FFFFFF"/></svg>)" };
    return svg;
}

const juce::String& settings()
{
    // Eight teeth: an outline alternating between radius 6.8 (tooth) and 5.2 (gap).
    static const juce::String svg = []
    {
        juce::String path;
        const float cx = 10.2f, cy = 10.2f;
        // The 32 outline points step clockwise from the top by 11.25 degrees each. Since i / 2
        // changes every second point, each tooth and each gap is a flat edge between two points at
        // the same radius.
        for (int i = 0; i < 32; ++i)
        {
            // SVG's y axis grows downward, so x adds the sine and y subtracts the cosine. For
            // example, i = 2 gives angle 22.5 degrees and radius 5.2, which is the point (12.19,
            // 5.40).
            const auto angle = juce::MathConstants<float>::twoPi * (float) i / 32.0f;
            const auto radius = ((i / 2) % 2 == 0) ? 6.8f : 5.2f;
            // Each coordinate is written with two decimals. For i = 0 the point is (10.2, 3.4),
            // straight above the centre, and it opens the path with M.
            path << (i == 0 ? "M" : "L") << juce::String (cx + radius * std::sin (angle), 2) << " "
                 << juce::String (cy - radius * std::cos (angle), 2) << " ";
        }
        // Z closes the outline back to the top point.
        path << "Z";
        // The circle drawn after the outline shares the gear's centre and forms its hub.
        return juce::String (R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="20" viewBox="0 0 20 20" fill="none">)")
               + "<path d=\"" + path + R"(" stroke="#FFFFFF" stroke-width="1.5" stroke-linejoin="round"/>)"
               + R"(<circle cx="10.2" cy="10.2" r="2.29" stroke="#FFFFFF" stroke-width="1.5"/></svg>)";
    }();
    return svg;
}

const juce::String& checkMark()
{
    static const juce::String svg { R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="12" viewBox="0 0 16 12" fill="none">)"
                                    R"(<polyline points="1,5.05 5.96774,10 15,1" stroke="#171F2B" stroke-width="2" fill="none"/></svg>)" };
    return svg;
}
} // namespace topbaricons
