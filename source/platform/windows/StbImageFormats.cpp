// PNG and JPEG for builds without libpng and libjpeg (Debian has neither for MinGW): the
// framework's image format classes, implemented on stb_image and stb_image_write.
//
// cmake/WindowsImageFormats.cmake includes this file into the framework's graphics unit in
// place of its own loaders, so it sees that unit's headers and configuration.
//
// Images reach the decoder from outside (project files, embedded resources that a user may have
// replaced), so the decoder bounds the bytes it reads and the pixels it allocates before
// decoding anything.

#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_NO_THREAD_LOCALS
#define STBI_MAX_DIMENSIONS 16384
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wconversion", "-Wsign-conversion", "-Wshadow", "-Wunused-function",
                                     "-Wdouble-promotion", "-Wcast-align", "-Wimplicit-fallthrough",
                                     "-Wmissing-field-initializers", "-Wzero-as-null-pointer-constant",
                                     "-Wuseless-cast", "-Wold-style-cast", "-Wswitch-enum",
                                     "-Wfloat-conversion", "-Wredundant-decls", "-Wmissing-declarations")
#include <stb_image.h>
#include <stb_image_write.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

namespace velnor::stb
{

// No plug-in image comes near these; they only keep a hostile file from exhausting memory.
constexpr juce::int64 maxEncodedBytes = 64 * 1024 * 1024;
constexpr juce::int64 maxPixels = 4096 * 4096;

/** The whole stream, or nothing when it is larger than any image we accept. */
inline juce::MemoryBlock readAll (juce::InputStream& in)
{
    juce::MemoryBlock data;
    const auto total = in.getTotalLength();

    if (total > maxEncodedBytes)
        return {};

    if (total >= 0)
    {
        const auto remaining = total - in.getPosition();
        if (remaining <= 0)
            return {};

        data.setSize ((size_t) remaining);
        if (in.read (data.getData(), (int) remaining) != (int) remaining)
            return {};

        return data;
    }

    // A stream of unknown length: read in chunks up to the limit.
    juce::MemoryOutputStream out (data, false);
    char buffer[65536];

    for (;;)
    {
        const auto n = in.read (buffer, (int) sizeof (buffer));
        if (n <= 0)
            break;
        out.write (buffer, (size_t) n);
        if ((juce::int64) out.getDataSize() > maxEncodedBytes)
            return {};
    }

    out.flush();
    data.setSize (out.getDataSize());
    return data;
}

inline juce::Image decode (juce::InputStream& in)
{
    const auto data = readAll (in);

    if (data.getSize() == 0 || data.getSize() > (size_t) std::numeric_limits<int>::max())
        return {};

    const auto* bytes = static_cast<const stbi_uc*> (data.getData());
    const auto length = (int) data.getSize();
    int width = 0, height = 0, components = 0;

    if (stbi_info_from_memory (bytes, length, &width, &height, &components) == 0
        || width <= 0 || height <= 0 || (juce::int64) width * height > maxPixels)
        return {};

    int decodedWidth = 0, decodedHeight = 0;
    std::unique_ptr<stbi_uc, void (*) (void*)> pixels (stbi_load_from_memory (bytes, length, &decodedWidth, &decodedHeight, &components, 4),
                                                      stbi_image_free);

    // The header was checked above; the decoder must agree with it.
    if (pixels == nullptr || decodedWidth != width || decodedHeight != height)
        return {};

    const auto hasAlpha = components == 2 || components == 4;
    juce::Image image (hasAlpha ? juce::Image::ARGB : juce::Image::RGB, width, height, false);
    const juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < height; ++y)
    {
        const auto* source = pixels.get() + (size_t) y * (size_t) width * 4;

        for (int x = 0; x < width; ++x, source += 4)
        {
            // The framework stores premultiplied pixels.
            juce::PixelARGB pixel (hasAlpha ? source[3] : (juce::uint8) 255, source[0], source[1], source[2]);
            pixel.premultiply();

            if (hasAlpha)
                *reinterpret_cast<juce::PixelARGB*> (bitmap.getPixelPointer (x, y)) = pixel;
            else
                reinterpret_cast<juce::PixelRGB*> (bitmap.getPixelPointer (x, y))->set (pixel);
        }
    }

    return image;
}

/** The image as straight (not premultiplied) RGBA or RGB rows. */
inline std::vector<unsigned char> toBytes (const juce::Image& image, int components)
{
    const auto width = image.getWidth(), height = image.getHeight();
    std::vector<unsigned char> bytes ((size_t) width * (size_t) height * (size_t) components);
    const juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::readOnly);
    auto* destination = bytes.data();

    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            auto pixel = bitmap.getPixelColour (x, y); // unpremultiplied
            *destination++ = pixel.getRed();
            *destination++ = pixel.getGreen();
            *destination++ = pixel.getBlue();
            if (components == 4)
                *destination++ = pixel.getAlpha();
        }
    }

    return bytes;
}

struct StreamSink
{
    juce::OutputStream& out;
    bool ok = true;
};

inline void writeToStream (void* context, void* data, int size)
{
    auto* sink = static_cast<StreamSink*> (context);
    sink->ok = sink->ok && size >= 0 && sink->out.write (data, (size_t) size);
}

inline bool encode (const juce::Image& image, juce::OutputStream& out, bool png, int jpegQuality)
{
    if (! image.isValid() || (juce::int64) image.getWidth() * image.getHeight() > maxPixels)
        return false;

    const auto components = png && image.hasAlphaChannel() ? 4 : 3;
    const auto bytes = toBytes (image, components);
    StreamSink sink { out };

    const auto ok = png ? stbi_write_png_to_func (writeToStream, &sink, image.getWidth(), image.getHeight(), components,
                                                  bytes.data(), image.getWidth() * components)
                        : stbi_write_jpg_to_func (writeToStream, &sink, image.getWidth(), image.getHeight(), components,
                                                  bytes.data(), jpegQuality);

    return ok != 0 && sink.ok;
}

inline bool startsWith (juce::InputStream& in, std::initializer_list<unsigned char> signature)
{
    unsigned char header[8] {};
    const auto size = (int) signature.size();
    return in.read (header, size) == size && std::equal (signature.begin(), signature.end(), header);
}

} // namespace velnor::stb

namespace juce
{

PNGImageFormat::PNGImageFormat() = default;
PNGImageFormat::~PNGImageFormat() = default;

String PNGImageFormat::getFormatName() { return "PNG"; }
bool PNGImageFormat::usesFileExtension (const File& f) { return f.hasFileExtension ("png"); }

bool PNGImageFormat::canUnderstand (InputStream& in)
{
    return velnor::stb::startsWith (in, { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a });
}

Image PNGImageFormat::decodeImage (InputStream& in) { return velnor::stb::decode (in); }

bool PNGImageFormat::writeImageToStream (const Image& image, OutputStream& out)
{
    return velnor::stb::encode (image, out, true, 0);
}

JPEGImageFormat::JPEGImageFormat() : quality (-1.0f) {}
JPEGImageFormat::~JPEGImageFormat() = default;

void JPEGImageFormat::setQuality (float newQuality) { quality = newQuality; }

String JPEGImageFormat::getFormatName() { return "JPEG"; }
bool JPEGImageFormat::usesFileExtension (const File& f) { return f.hasFileExtension ("jpeg;jpg"); }

bool JPEGImageFormat::canUnderstand (InputStream& in)
{
    return velnor::stb::startsWith (in, { 0xff, 0xd8, 0xff });
}

Image JPEGImageFormat::decodeImage (InputStream& in) { return velnor::stb::decode (in); }

bool JPEGImageFormat::writeImageToStream (const Image& image, OutputStream& out)
{
    const auto q = quality < 0.0f ? 85 : jlimit (1, 100, roundToInt (quality * 100.0f));
    return velnor::stb::encode (image, out, false, q);
}

} // namespace juce
