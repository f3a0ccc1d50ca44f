#include "content/ImageDecoder.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>

namespace content
{
namespace
{
bool startsWith (const void* data, size_t size, const char* prefix)
{
    const auto length = std::strlen (prefix);
    return size >= length && std::memcmp (data, prefix, length) == 0;
}

// As loose as JUCE's own format checks, so that nothing JUCE's PNG or JPEG reader would take
// reaches it; libpng and libjpeg check the full signatures.
bool isPng (const void* data, size_t size) { return startsWith (data, size, "\x89PNG"); }
bool isJpeg (const void* data, size_t size) { return startsWith (data, size, "\xff\xd8"); }

juce::Image decodePng (const void* data, size_t size)
{
    png_image png {};
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory (&png, data, size) == 0)
    {
        png_image_free (&png);
        return {};
    }

    const auto width = (int) png.width, height = (int) png.height;
    if (width <= 0 || height <= 0 || (juce::int64) png.width * png.height > ImageDecoder::maxPixels)
    {
        png_image_free (&png);
        return {};
    }

    // In memory JUCE's pixels are B, G, R (and A) on this platform.
    const bool alpha = (png.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    png.format = alpha ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;
    juce::Image image (alpha ? juce::Image::ARGB : juce::Image::RGB, width, height, false);
    {
        juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
        if (pixels.pixelStride != (int) PNG_IMAGE_PIXEL_SIZE (png.format)
            || png_image_finish_read (&png, nullptr, pixels.data, pixels.lineStride, nullptr) == 0)
        {
            png_image_free (&png);
            return {};
        }

        // JUCE keeps alpha premultiplied.
        if (alpha)
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (x, y))->premultiply();
    }
    return image;
}
// libjpeg reports fatal errors through error_exit, which must not return: jump back out.
// The frames holding the jump targets keep only plain data, so the jump skips no destructor.
struct JpegError
{
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void jpegFailed (j_common_ptr info) { std::longjmp (reinterpret_cast<JpegError*> (info->err)->jump, 1); }
void jpegQuiet (j_common_ptr) {}

// A warning means corrupt data. libjpeg would go on and fill every missing row with grey, so a
// few hundred bytes claiming millions of pixels would cost seconds: stop at the first one.
void jpegWarned (j_common_ptr info, int level)
{
    if (level < 0)
        jpegFailed (info);
}

bool readJpegHeader (jpeg_decompress_struct& info, const void* data, size_t size)
{
    if (setjmp (reinterpret_cast<JpegError*> (info.err)->jump) != 0)
        return false;
    jpeg_mem_src (&info, static_cast<const unsigned char*> (data), (unsigned long) size);
    if (jpeg_read_header (&info, TRUE) != JPEG_HEADER_OK)
        return false;
    info.out_color_space = JCS_EXT_BGR; // JUCE's RGB pixels are B, G, R in memory
    return true;
}

bool readJpegPixels (jpeg_decompress_struct& info, unsigned char* pixels, int lineStride)
{
    if (setjmp (reinterpret_cast<JpegError*> (info.err)->jump) != 0)
        return false;
    if (! jpeg_start_decompress (&info) || info.output_components != 3)
        return false;
    while (info.output_scanline < info.output_height)
    {
        JSAMPROW row = pixels + (size_t) info.output_scanline * (size_t) lineStride;
        if (jpeg_read_scanlines (&info, &row, 1) != 1)
            return false;
    }
    jpeg_finish_decompress (&info);
    return true;
}

juce::Image decodeJpeg (const void* data, size_t size)
{
    jpeg_decompress_struct info {};
    JpegError error {};
    info.err = jpeg_std_error (&error.manager);
    error.manager.error_exit = jpegFailed;
    error.manager.output_message = jpegQuiet;
    error.manager.emit_message = jpegWarned;
    jpeg_create_decompress (&info);

    juce::Image image;
    if (readJpegHeader (info, data, size) && info.image_width > 0 && info.image_height > 0
        && (juce::int64) info.image_width * info.image_height <= ImageDecoder::maxPixels)
    {
        image = juce::Image (juce::Image::RGB, (int) info.image_width, (int) info.image_height, false);
        juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
        if (pixels.pixelStride != 3 || ! readJpegPixels (info, pixels.data, pixels.lineStride))
            image = {};
    }
    jpeg_destroy_decompress (&info);
    return image;
}
} // namespace

juce::Image ImageDecoder::decode (const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return {};
    if (isPng (data, size))
        return decodePng (data, size);
    if (isJpeg (data, size))
        return decodeJpeg (data, size);

    return {};
}
} // namespace content
