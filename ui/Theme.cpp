#include "ui/Theme.h"

#include "BinaryData.h"

#include <array>
#include <cmath>
#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE and size_t declared first
#include <cstring>
#include <vector>

#include <jpeglib.h>

namespace ovra::ui::Theme
{
namespace
{
   #if JUCE_WINDOWS
    // JUCE's Windows typeface for an embedded font goes through GDI (with DirectWrite too: fonts made
    // from data never reach its DirectWrite typeface), which measures a font height on the OS/2 table's
    // usWin line metrics. Montserrat's usWin metrics (1109 + 453 units) span far more than its hhea
    // ones (968 + 251), which FreeType and so the Linux build measure on, and which its typo metrics
    // (flagged for use) repeat: on Windows every text came out at 1219 / 1562 of its height. This
    // typeface hands on GDI's glyphs, widths and outlines rescaled to the hhea height and reports the
    // hhea ascent, so a font height means the same letters on both platforms.
    class HheaLineTypeface final : public juce::Typeface
    {
    public:
        HheaLineTypeface (juce::Typeface::Ptr gdiTypeface, float gdiUnitsPerHeight, float ascender, float descender)
            : juce::Typeface (gdiTypeface->getName(), gdiTypeface->getStyle()),
              inner (std::move (gdiTypeface)),
              scale (gdiUnitsPerHeight / (ascender + descender)),
              ascent (ascender / (ascender + descender))
        {
        }

        float getAscent() const override { return ascent; }
        float getDescent() const override { return 1.0f - ascent; }
        float getHeightToPointsFactor() const override { return inner->getHeightToPointsFactor() * scale; }
        float getStringWidth (const juce::String& text) override { return inner->getStringWidth (text) * scale; }

        void getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets) override
        {
            const auto first = xOffsets.size();
            inner->getGlyphPositions (text, glyphs, xOffsets);
            for (int i = first; i < xOffsets.size(); ++i)
                xOffsets.getReference (i) *= scale;
        }

        // The base class's edge tables are built from these outlines, so the vertical hinting JUCE
        // applies to small text is measured on the rescaled glyphs too.
        bool getOutlineForGlyph (int glyphNumber, juce::Path& path) override
        {
            juce::Path glyph;
            if (! inner->getOutlineForGlyph (glyphNumber, glyph))
                return false;
            glyph.applyTransform (juce::AffineTransform::scale (scale));
            path.addPath (glyph);
            return true;
        }

        bool isHinted() const override { return inner->isHinted(); }

    private:
        juce::Typeface::Ptr inner;
        float scale, ascent;
    };

    // A TrueType table's bytes; empty when the file has no such table or is cut short.
    struct TrueTypeTable
    {
        const juce::uint8* bytes = nullptr;
        size_t size = 0;

        juce::uint32 read16 (size_t at) const { return at + 2 <= size ? (juce::uint32) ((bytes[at] << 8) | bytes[at + 1]) : 0u; }
        juce::uint32 read32 (size_t at) const { return (read16 (at) << 16) | read16 (at + 2); }
    };

    TrueTypeTable findTable (const void* data, size_t size, const char* tag)
    {
        const TrueTypeTable file { static_cast<const juce::uint8*> (data), size };
        for (size_t i = 0, entry = 12; i < file.read16 (4) && entry + 16 <= size; ++i, entry += 16)
        {
            const auto offset = (size_t) file.read32 (entry + 8), length = (size_t) file.read32 (entry + 12);
            if (std::memcmp (file.bytes + entry, tag, 4) == 0 && offset <= size && length <= size - offset)
                return { file.bytes + offset, length };
        }
        return {};
    }

    juce::Typeface::Ptr makeTypeface (const void* data, size_t size)
    {
        auto gdiTypeface = juce::Typeface::createSystemTypefaceFor (data, size);
        const auto hhea = findTable (data, size, "hhea"), os2 = findTable (data, size, "OS/2");
        const auto ascender = (float) (juce::int16) hhea.read16 (4);
        const auto descender = -(float) (juce::int16) hhea.read16 (6);
        const auto winHeight = (float) (os2.read16 (74) + os2.read16 (76)); // usWinAscent + usWinDescent
        if (gdiTypeface == nullptr || ascender <= 0.0f || descender < 0.0f || winHeight <= 0.0f)
            return gdiTypeface;
        return new HheaLineTypeface (std::move (gdiTypeface), winHeight, ascender, descender);
    }
   #else
    juce::Typeface::Ptr makeTypeface (const void* data, size_t size) { return juce::Typeface::createSystemTypefaceFor (data, size); }
   #endif

    struct FontCache
    {
        FontCache()
        {
            const std::pair<const char*, int> files[] = {
                { BinaryData::MontserratLight_ttf, BinaryData::MontserratLight_ttfSize },
                { BinaryData::MontserratRegular_ttf, BinaryData::MontserratRegular_ttfSize },
                { BinaryData::MontserratMedium_ttf, BinaryData::MontserratMedium_ttfSize },
                { BinaryData::MontserratSemiBold_ttf, BinaryData::MontserratSemiBold_ttfSize },
            };
            for (size_t i = 0; i < typefaces.size(); ++i)
                typefaces[i] = makeTypeface (files[i].first, (size_t) files[i].second);
        }

        std::array<juce::Typeface::Ptr, 4> typefaces;
    };

    using SharedFontCache = juce::SharedResourcePointer<FontCache>;

    int clampWeight (FontWeight weight) { return juce::jlimit (0, 3, weight); }
} // namespace

struct FontCacheHolder::Pointer
{
    SharedFontCache cache;
};

FontCacheHolder::FontCacheHolder() : pointer (std::make_unique<Pointer>()) {}
FontCacheHolder::~FontCacheHolder() = default;

juce::Typeface::Ptr typeface (FontWeight weight)
{
    SharedFontCache cache;
    return cache->typefaces[(size_t) clampWeight (weight)];
}

juce::Font font (float height, FontWeight weight, float extraKerning)
{
    auto result = juce::Font (typeface (weight)).withHeight (juce::jmax (height, 1.0f));
    if (extraKerning != 0.0f)
        result.setExtraKerningFactor (extraKerning);
    return result;
}

float trailingSpace (const juce::Font& font)
{
    return font.getExtraKerningFactor() * font.getHeight() * font.getHorizontalScale();
}

juce::Rectangle<float> centredForSpacing (juce::Rectangle<float> area, const juce::Font& font, juce::Justification justification)
{
    if (! justification.testFlags (juce::Justification::horizontallyCentred))
        return area;
    // Widened on the right by that space: JUCE centres letters and space together, and keeps every
    // letter of a line whose letters fit the area.
    return area.withWidth (area.getWidth() + trailingSpace (font));
}

void drawText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, const juce::Font& font,
               juce::Justification justification, bool ellipsis)
{
    g.setFont (font);
    g.drawText (ellipsis ? fitWithEllipsis (text, font, area.getWidth()) : text, centredForSpacing (area, font, justification),
                justification, false);
}

juce::String fitWithEllipsis (const juce::String& text, const juce::Font& font, float width)
{
    // The letters' width, without the space after the last one.
    const auto fits = [&] (const juce::String& candidate) { return font.getStringWidthFloat (candidate) - trailingSpace (font) <= width; };
    if (fits (text))
        return text;

    const auto ellipsis = juce::String::charToString ((juce::juce_wchar) 0x2026);
    const auto shortened = [&] (int length) { return text.substring (0, length).trimEnd() + ellipsis; };

    // A binary search over the length: a name of hundreds of letters is measured a few times only.
    int fitting = 0, tooLong = text.length();
    while (tooLong - fitting > 1)
    {
        const auto middle = (fitting + tooLong) / 2;
        (fits (shortened (middle)) ? fitting : tooLong) = middle;
    }
    if (fitting > 0)
        return shortened (fitting);
    return fits (ellipsis) ? ellipsis : juce::String();
}

void glowText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> textArea, const juce::Font& font,
               juce::Justification justification, juce::Colour textColour, juce::Colour glowColour, float glowAlpha,
               float glowRadius)
{
    const auto area = centredForSpacing (textArea, font, justification);

    if (glowAlpha > 0.0f && glowRadius >= 1.0f)
    {
        const auto pad = (int) std::ceil (3.0f * glowRadius);
        const auto xi = juce::roundToInt (area.getX());
        const auto yi = juce::roundToInt (area.getY());
        const auto wi = juce::roundToInt (area.getWidth());
        const auto hi = juce::roundToInt (area.getHeight());
        const juce::Point<int> origin { xi - pad, yi - pad };
        const auto blur = juce::jmax (1, (int) std::round (glowRadius)); // halves away from zero

        const auto local = area.translated ((float) -origin.x, (float) -origin.y);
        const auto image = renderGlow ({ 0, 0, juce::jmax (0, wi + 2 * pad), juce::jmax (0, hi + 2 * pad) },
                                       [&] (juce::Graphics& glow)
                                       {
                                           glow.setFont (font);
                                           glow.drawText (text, local, justification, false);
                                       },
                                       blur);

        // Only glowAlpha sets the glow's opacity: the glow colour's own alpha is replaced.
        const auto alpha = glowAlpha >= 1.0f ? (juce::uint8) 255 : (juce::uint8) juce::roundToInt (glowAlpha * 255.0f);
        g.setColour (glowColour.withAlpha (alpha));
        g.drawImageTransformed (image, juce::AffineTransform::translation ((float) origin.x, (float) origin.y), true);
    }

    g.setColour (textColour);
    g.setFont (font);
    g.drawText (text, area, justification, false);
}

juce::Image renderGlow (juce::Rectangle<int> size, std::function<void (juce::Graphics&)> draw, int radius)
{
    juce::Image image (juce::Image::SingleChannel, juce::jmax (1, size.getWidth()), juce::jmax (1, size.getHeight()),
                       true, juce::NativeImageType());
    {
        juce::Graphics g (image);
        if (draw)
            draw (g);
    }
    if (radius > 0)
        boxBlur (image, radius);
    return image;
}

namespace
{
    // One box pass along `count` samples spaced `stride` apart, from `in` to `out`.
    void boxPass (const float* in, float* out, int count, int stride, int radius)
    {
        const auto last = count - 1;
        const auto at = [&] (int index) { return in[(size_t) juce::jlimit (0, last, index) * (size_t) stride]; };
        const auto scale = 1.0f / (float) (2 * radius + 1);

        auto sum = 0.0f;
        for (int k = -radius; k <= radius; ++k)
            sum += at (k);

        for (int i = 0; i < count; ++i)
        {
            out[(size_t) i * (size_t) stride] = sum * scale;
            sum += at (i + radius + 1) - at (i - radius);
        }
    }
} // namespace

void boxBlur (juce::Image& image, int radius)
{
    if (radius <= 0 || ! image.isValid())
        return;

    const auto w = image.getWidth();
    const auto h = image.getHeight();
    std::vector<float> buffer ((size_t) w * (size_t) h), second (buffer.size());

    {
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                buffer[(size_t) y * (size_t) w + (size_t) x] = (float) *data.getPixelPointer (x, y);
    }

    for (int pass = 0; pass < 3; ++pass)
    {
        for (int y = 0; y < h; ++y)
            boxPass (buffer.data() + (size_t) y * (size_t) w, second.data() + (size_t) y * (size_t) w, w, 1, radius);
        for (int x = 0; x < w; ++x)
            boxPass (second.data() + x, buffer.data() + x, h, w, radius);
    }

    const juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            *data.getPixelPointer (x, y) = (juce::uint8) juce::jlimit (0, 255, juce::roundToInt (buffer[(size_t) y * (size_t) w + (size_t) x]));
}

void drawGlowImage (juce::Graphics& g, const juce::Image& glow, juce::Rectangle<float> area, juce::Colour colour)
{
    if (! glow.isValid())
        return;
    g.setColour (colour);
    g.drawImage (glow, area, juce::RectanglePlacement::stretchToFit, true);
}

juce::Image rescaleImage (const juce::Image& image, int width, int height)
{
    if (! image.isValid())
        return image;

    const auto tw = juce::jmax (1, width);
    const auto th = juce::jmax (1, height);
    auto current = image;

    // juce::Image::rescaled clears only a picture with alpha: an RGB copy's last partial row and
    // column would blend with whatever the heap held there. Each step draws into a cleared picture.
    const auto resized = [] (const juce::Image& from, int w, int h) {
        juce::Image to (from.getFormat(), w, h, true, *from.getPixelData()->createType());
        juce::Graphics g (to);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImageTransformed (from, juce::AffineTransform::scale ((float) w / (float) from.getWidth(),
                                                                    (float) h / (float) from.getHeight()),
                                false);
        return to;
    };

    while (current.getWidth() / 2 >= tw && current.getHeight() / 2 >= th)
        current = resized (current, current.getWidth() / 2, current.getHeight() / 2);

    if (current.getWidth() != tw || current.getHeight() != th)
        current = resized (current, tw, th);

    return current;
}

namespace
{
    // libjpeg reports a broken stream through error_exit, which must not return: it jumps back into
    // the function that called the library. Only plain data lives in the frames it jumps over.
    struct JpegReader
    {
        jpeg_decompress_struct info {};
        jpeg_error_mgr errors {};
        std::jmp_buf failed {};
        bool created = false;
    };

    [[noreturn]] void jumpOut (j_common_ptr info)
    {
        std::longjmp (static_cast<JpegReader*> (info->client_data)->failed, 1);
    }

    void ignoreMessage (j_common_ptr) {}

    // The framework's RGB pixels are three bytes, blue first on the platforms we build for (asked of
    // the pixel type rather than assumed).
    J_COLOR_SPACE framePixelOrder()
    {
        juce::PixelRGB probe;
        probe.setARGB (255, 1, 2, 3);
        return reinterpret_cast<const juce::uint8*> (&probe)[0] == 3 ? JCS_EXT_BGR : JCS_EXT_RGB;
    }

    // Reads the header and picks the smallest scale that still gives at least width x height. False
    // when the stream is broken or its colours cannot be given as three-byte RGB.
    bool startJpeg (JpegReader& reader, const void* data, int size, int width, int height)
    {
        auto& info = reader.info;
        info.err = jpeg_std_error (&reader.errors);
        info.client_data = &reader;
        reader.errors.error_exit = jumpOut;
        reader.errors.output_message = ignoreMessage;
        if (setjmp (reader.failed) != 0)
            return false;

        jpeg_create_decompress (&info);
        reader.created = true;
        jpeg_mem_src (&info, static_cast<const unsigned char*> (data), (unsigned long) size);
        if (jpeg_read_header (&info, TRUE) != JPEG_HEADER_OK)
            return false;

        // Halvings only: libjpeg-turbo's fast paths, and the same steps rescaleImage would take.
        info.out_color_space = framePixelOrder();
        info.scale_num = 1;
        for (info.scale_denom = 8; info.scale_denom > 1; info.scale_denom /= 2)
        {
            jpeg_calc_output_dimensions (&info);
            if ((int) info.output_width >= width && (int) info.output_height >= height)
                break;
        }
        jpeg_start_decompress (&info);
        return info.output_components == 3;
    }

    bool readJpegLines (JpegReader& reader, const juce::Image::BitmapData& pixels)
    {
        auto& info = reader.info;
        if (setjmp (reader.failed) != 0)
            return false;
        while (info.output_scanline < info.output_height)
        {
            JSAMPROW row = pixels.getLinePointer ((int) info.output_scanline);
            if (jpeg_read_scanlines (&info, &row, 1) != 1)
                return false;
        }
        jpeg_finish_decompress (&info);
        return true;
    }

    juce::Image decodeJpeg (const void* data, int size, int width, int height)
    {
        JpegReader reader;
        juce::Image image;
        if (startJpeg (reader, data, size, width, height))
        {
            image = juce::Image (juce::Image::RGB, (int) reader.info.output_width, (int) reader.info.output_height, false);
            const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
            if (pixels.pixelStride != 3 || ! readJpegLines (reader, pixels))
                image = {};
        }
        if (reader.created)
            jpeg_destroy_decompress (&reader.info);
        return image;
    }

    bool isJpeg (const void* data, int size)
    {
        const auto* bytes = static_cast<const juce::uint8*> (data);
        return size > 3 && bytes[0] == 0xff && bytes[1] == 0xd8 && bytes[2] == 0xff;
    }
} // namespace

juce::Image loadPicture (const void* data, int size, int width, int height)
{
    if (data == nullptr || size <= 0)
        return {};

    const auto tw = juce::jmax (1, width);
    const auto th = juce::jmax (1, height);
    auto decoded = isJpeg (data, size) ? decodeJpeg (data, size, tw, th) : juce::Image();
    // Other formats, and a JPEG whose colours libjpeg cannot give as RGB, take the framework's decoder.
    if (! decoded.isValid())
        decoded = juce::ImageFileFormat::loadFrom (data, (size_t) size);
    return rescaleImage (decoded, tw, th);
}

juce::Image grabbingHandImage()
{
    // 24 x 24, the usual size of an X cursor. A white hand with a black rim shows on any background,
    // and keeps its shape where the server takes only two colours.
    juce::Image image (juce::Image::ARGB, 24, 24, true);
    juce::Graphics g (image);

    // On whole pixels, so the rim stays crisp at this size.
    juce::Path hand;
    hand.addRoundedRectangle (5.0f, 10.0f, 14.0f, 11.0f, 4.0f); // the back of the hand
    for (int finger = 0; finger < 4; ++finger)                  // four knuckles curled over the palm
        hand.addRoundedRectangle (6.0f + 3.0f * (float) finger, 6.0f, 3.0f, 7.0f, 1.5f);
    hand.addRoundedRectangle (2.0f, 12.0f, 7.0f, 4.0f, 2.0f);   // the thumb folded in at the side

    g.setColour (juce::Colours::black);
    g.strokePath (hand, juce::PathStrokeType (2.0f));
    g.setColour (juce::Colours::white);
    g.fillPath (hand);

    g.setColour (juce::Colours::black);
    for (int gap = 1; gap < 4; ++gap)
        g.fillRect (6 + 3 * gap, 7, 1, 3);
    g.fillRect (6, 15, 3, 1); // the thumb's edge over the palm
    return image;
}

juce::MouseCursor grabbingHandCursor()
{
    return { grabbingHandImage(), grabbingHandHotspot.x, grabbingHandHotspot.y };
}

} // namespace ovra::ui::Theme
