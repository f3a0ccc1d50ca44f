#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstddef>

namespace content
{
// Decodes image bytes that came from outside (downloads, cache files). PNG goes through
// libpng's simplified reader: JUCE 7.0.5's own PNG reader, built against the system libpng,
// returns from its error callback and libpng then jumps into a dead frame, so one corrupt PNG
// crashes the host; its JPEG reader crashes inside the system libjpeg on corrupt files, so JPEG
// goes through libjpeg directly. Nothing else is read: JUCE's GIF reader writes past its code
// table for an LZW code size above 11 and sizes its image from the file before any check.
// Images beyond maxPixels are refused.
class ImageDecoder
{
public:
    static constexpr juce::int64 maxPixels = 16 * 1024 * 1024;

    // An invalid image when the bytes are no image this can read.
    static juce::Image decode (const void* data, size_t size);
};
} // namespace content
