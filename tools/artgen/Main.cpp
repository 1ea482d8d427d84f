// ovra-artgen OUTDIR [--preview DIR]
// Paints every picture of the editor and writes them into OUTDIR under their asset file names. The
// output is the same byte for byte on every run. With --preview, every picture is also written as a PNG
// into DIR, for looking at the JPEGs in tools that show only PNGs.

#include "Parts.h"
#include "Pictures.h"

#include <png.h>

#include <iostream>

namespace ovra::artgen
{
juce::Font legendFont (float height, bool semiBold)
{
    // Loaded once; the typefaces stay alive with the program.
    static const auto load = [] (const char* name)
    {
        juce::MemoryBlock data;
        juce::File (juce::String (OVRA_ARTGEN_FONT_DIR)).getChildFile (name).loadFileAsData (data);
        return juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
    };
    static const juce::Typeface::Ptr medium = load ("Montserrat-Medium.ttf");
    static const juce::Typeface::Ptr bold = load ("Montserrat-SemiBold.ttf");
    return juce::Font (semiBold ? bold : medium).withHeight (height);
}

namespace
{
    // JUCE's PNG writer makes only RGB and RGBA files; the aura mask is an 8-bit grey PNG.
    juce::MemoryBlock encodeGrey (const Image& image)
    {
        juce::MemoryBlock out;
        auto* png = png_create_write_struct (PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        auto* info = png_create_info_struct (png);
        if (png == nullptr || info == nullptr || setjmp (png_jmpbuf (png)))
        {
            png_destroy_write_struct (&png, &info);
            return {};
        }
        png_set_write_fn (png, &out, [] (png_structp p, png_bytep data, png_size_t size)
                          { static_cast<juce::MemoryBlock*> (png_get_io_ptr (p))->append (data, size); }, nullptr);
        const auto w = image.getWidth(), h = image.getHeight();
        png_set_IHDR (png, info, (png_uint_32) w, (png_uint_32) h, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_compression_level (png, 9);
        png_write_info (png, info);
        std::vector<png_byte> row ((size_t) w);
        const Image::BitmapData data (image, Image::BitmapData::readOnly);
        for (int y = 0; y < h; ++y)
        {
            for (int x = 0; x < w; ++x)
                row[(size_t) x] = *data.getPixelPointer (x, y);
            png_write_row (png, row.data());
        }
        png_write_end (png, nullptr);
        png_destroy_write_struct (&png, &info);
        return out;
    }
} // namespace

juce::MemoryBlock encode (const Picture& picture)
{
    if (picture.image.getFormat() == Image::SingleChannel)
        return encodeGrey (picture.image);
    juce::MemoryOutputStream stream;
    if (picture.fileName.endsWithIgnoreCase (".jpg"))
    {
        juce::JPEGImageFormat jpeg;
        jpeg.setQuality (0.88f);
        jpeg.writeImageToStream (picture.image.convertedToFormat (Image::RGB), stream);
    }
    else
    {
        juce::PNGImageFormat png;
        png.writeImageToStream (picture.image, stream);
    }
    return stream.getMemoryBlock();
}

} // namespace ovra::artgen

int main (int argc, char** argv)
{
    if (argc != 2 && ! (argc == 4 && juce::String (argv[2]) == "--preview"))
    {
        std::cerr << "usage: ovra-artgen OUTDIR [--preview DIR]\n";
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI juce; // typefaces need the message manager's platform setup
    const juce::File outDir = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    if (! outDir.createDirectory())
    {
        std::cerr << "cannot create " << outDir.getFullPathName() << "\n";
        return 1;
    }
    ovra::artgen::PictureSet set;
    ovra::artgen::renderObjects (set);
    ovra::artgen::renderPages (set);
    const auto count = set.pictures.size();
    for (const auto& picture : set.pictures)
    {
        const auto bytes = ovra::artgen::encode (picture);
        if (bytes.isEmpty() || ! outDir.getChildFile (picture.fileName).replaceWithData (bytes.getData(), bytes.getSize()))
        {
            std::cerr << "cannot write " << picture.fileName << "\n";
            return 1;
        }
    }
    if (argc == 4)
    {
        const auto preview = juce::File::getCurrentWorkingDirectory().getChildFile (argv[3]);
        preview.createDirectory();
        ovra::artgen::addPreviews (set);
        for (const auto& picture : set.pictures)
        {
            auto image = picture.image;
            if (image.getFormat() == juce::Image::SingleChannel) // show a mask as grey, not as alpha
            {
                juce::Image grey (juce::Image::RGB, image.getWidth(), image.getHeight(), true);
                for (int y = 0; y < image.getHeight(); ++y)
                    for (int x = 0; x < image.getWidth(); ++x)
                        grey.setPixelAt (x, y, juce::Colour::greyLevel (image.getPixelAt (x, y).getFloatAlpha()));
                image = grey;
            }
            const auto file = preview.getChildFile (picture.fileName.upToLastOccurrenceOf (".", false, false) + ".png");
            file.deleteFile();
            juce::FileOutputStream stream (file);
            juce::PNGImageFormat().writeImageToStream (image, stream);
        }
    }
    std::cout << count << " pictures written to " << outDir.getFullPathName() << "\n";
    return 0;
}
