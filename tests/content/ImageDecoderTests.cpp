#include "content/ImageDecoder.h"

#include <gtest/gtest.h>

namespace
{
juce::MemoryBlock makeJpeg (int width, int height)
{
    juce::Image image (juce::Image::RGB, width, height, true);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelAt (x, y, juce::Colour ((juce::uint8) (x * 7), (juce::uint8) (y * 11), (juce::uint8) ((x ^ y) * 5)));

    juce::MemoryOutputStream out;
    juce::JPEGImageFormat format;
    format.setQuality (0.9f);
    EXPECT_TRUE (format.writeImageToStream (image, out));
    return out.getMemoryBlock();
}

// Rewrites the frame size in the baseline start-of-frame segment.
void claimSize (juce::MemoryBlock& jpeg, int width, int height)
{
    auto* bytes = static_cast<juce::uint8*> (jpeg.getData());
    for (size_t i = 0; i + 8 < jpeg.getSize(); ++i)
    {
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xC0)
        {
            bytes[i + 5] = (juce::uint8) (height >> 8);
            bytes[i + 6] = (juce::uint8) height;
            bytes[i + 7] = (juce::uint8) (width >> 8);
            bytes[i + 8] = (juce::uint8) width;
            return;
        }
    }
    ADD_FAILURE() << "no start-of-frame segment";
}
} // namespace

TEST (ImageDecoder, JpegWithCorruptOrMissingDataIsRefusedNotFilledIn)
{
    const auto whole = makeJpeg (64, 48);
    const auto image = content::ImageDecoder::decode (whole.getData(), whole.getSize());
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 64);
    EXPECT_EQ (image.getHeight(), 48);

    // Cut short (a half-written cache file): libjpeg alone would pad the rest with grey.
    const juce::MemoryBlock cut (whole.getData(), whole.getSize() * 6 / 10);
    EXPECT_FALSE (content::ImageDecoder::decode (cut.getData(), cut.getSize()).isValid());

    // A few kilobytes claiming 4000 x 4000 pixels: refused at the first missing row instead of
    // decoding sixteen million pixels of filler.
    auto bomb = whole;
    claimSize (bomb, 4000, 4000);
    EXPECT_FALSE (content::ImageDecoder::decode (bomb.getData(), bomb.getSize()).isValid());
}

TEST (ImageDecoder, GifIsNotRead)
{
    // 1 x 1 with an LZW code size of 12: JUCE's reader would write past its code table.
    const unsigned char gif[] = { 'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0,
                                  ',', 0, 0, 0, 0, 1, 0, 1, 0, 0, 12, 1, 0, 0, ';' };
    EXPECT_FALSE (content::ImageDecoder::decode (gif, sizeof (gif)).isValid());
}
