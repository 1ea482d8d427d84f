// Preview sheets for looking at the artwork: each page picture with its knobs, dials, reels and fader
// caps laid over it where the pages place them, and one sheet of the small pictures.

#include "Parts.h"
#include "Pictures.h"

namespace ovra::artgen
{
namespace
{
    // Returns the first picture whose file name matches exactly. When none matches, it returns one
    // shared empty image instead.
    const Image& find (const PictureSet& set, const juce::String& name)
    {
        for (const auto& p : set.pictures)
            if (p.fileName == name)
                return p.image;
        static const Image none;
        return none;
    }

    // Moves the image's centre to the origin and scales it so its width becomes `size`, keeping
    // its aspect. It then turns it by `angle` radians and places the centre at `c`. For example, a
    // 200 px wide image at size 50 is scaled by 0.25.
    void drawTurned (Graphics& g, const Image& image, Point<float> c, float size, float angle)
    {
        const auto w = (float) image.getWidth();
        g.drawImageTransformed (image, juce::AffineTransform::translation (-w * 0.5f, -(float) image.getHeight() * 0.5f).scaled (size / w).rotated (angle).translated (c));
    }

    // The base is laid unturned and the pointer is turned over it. Proportion 0 gives −135°, 1
    // gives +135°, and 0.6 gives −135 + 162 = 27°, converted to radians.
    void ledDial (Graphics& g, const PictureSet& set, Point<float> c, float size, float proportion)
    {
        drawTurned (g, find (set, "ovra_dial2_base.png"), c, size, 0.0f);
        const auto angle = (-135.0f + 270.0f * proportion) * pi / 180.0f;
        drawTurned (g, find (set, "ovra_dial2_pointer.png"), c, size, angle);
    }
    // Roughly the texts a page draws over its picture, to judge the picture under them.
    void caption (Graphics& g, const juce::String& text, Point<float> centre, float height, Colour colour, float kerning)
    {
        auto f = legendFont (height, false);
        f.setExtraKerningFactor (kerning);
        g.setFont (f);
        g.setColour (colour);
        // The text is centred in a box 1000 wide and twice the height tall around `centre`, so a
        // long caption is not cut short by a narrow box.
        g.drawText (text, Rectangle<float> (centre.x - 500.0f, centre.y - height, 1000.0f, height * 2.0f), juce::Justification::centred, false);
    }
} // namespace

void addPreviews (PictureSet& set)
{
    // The sheets are collected apart from `set` so the small versions below can be found among the
    // sheets alone. They are added to `set` only at the end.
    PictureSet sheets;
    {
        // createCopy gives a separate image, so drawing over it leaves the page picture in `set`
        // as it was. The detail crops below are copied for the same reason.
        auto page = find (set, "page_amp.jpg").createCopy();
        Graphics g (page);
        const Mapper m { ui::pageArtRects::amp };
        for (const auto kx : ui::art::amp::knobX)
            drawTurned (g, find (set, "ovra_dial.png"), m (kx, ui::art::amp::knobY), m.len (ui::art::amp::knobSize), 0.6f);
        const char* names[] { "GAIN", "BASS", "MID", "TREBLE", "PRESENCE", "MASTER" };
        // The names pair with knobX by index, and the loop reads six of its entries.
        for (int i = 0; i < 6; ++i)
            caption (g, names[i], m (ui::art::amp::knobX[i], ui::art::amp::captionY), m.len (30.0f), Colour (0xebdde5ec), 0.28f);
        sheets.add ("preview_amp.png", page);
        sheets.add ("preview_amp_detail.png", page.getClippedImage ({ 1900, 150, 1000, 900 }).createCopy());
    }
    {
        auto page = find (set, "page_pre.jpg").createCopy();
        Graphics g (page);
        const Mapper m { ui::pageArtRects::pre };
        for (const auto& p : { ui::art::pre::overdrive, ui::art::pre::vowel })
        {
            ledDial (g, set, m (p.dial.x, p.dial.y), m.len (p.dial.size), 0.6f);
            caption (g, "OVRA", m (p.titleX, ui::art::pre::productTitleY), m.len (84.0f), Colour (0xffbfeeff), 0.62f);
            // The title is chosen by position: a title centred left of x 1500 is the overdrive
            // one, and any other is the vowel one.
            caption (g, p.titleX < 1500.0f ? "OVERDRIVE" : "VOWEL", m (p.titleX, ui::art::pre::nameTitleY), m.len (45.0f), Colour (0xffeef3f7), 0.42f);
            caption (g, "AMOUNT", m (p.dialLabel), m.len (27.0f), Colour (0xebdde5ec), 0.32f);
        }
        sheets.add ("preview_pre.png", page);
        sheets.add ("preview_pre_detail.png", page.getClippedImage ({ 775, 0, 750, 1328 }).createCopy());
    }
    {
        auto page = find (set, "page_post.jpg").createCopy();
        Graphics g (page);
        const Mapper m { ui::pageArtRects::post };
        namespace p = ui::art::post;
        for (const auto& d : { p::reverbMix, p::spring, p::room, p::delayTime, p::feedback, p::delayMix })
            ledDial (g, set, m (d.disc.x, d.disc.y), m.len (d.disc.size), 0.4f);
        for (const auto& d : { p::reverbMix, p::spring, p::room, p::delayTime, p::feedback, p::delayMix })
            caption (g, "LABEL", m (d.label), m.len (31.0f), Colour (0xebdde5ec), 0.32f);
        for (const auto x : { p::reverbTitleX, p::tapeTitleX })
        {
            caption (g, "OVRA", m (x, p::productTitleY), m.len (90.0f), Colour (0xffbfeeff), 0.62f);
            caption (g, x < 1500.0f ? "REVERB" : "TAPE DELAY", m (x, p::nameTitleY), m.len (43.0f), Colour (0xffeef3f7), 0.45f);
        }
        for (const auto& reel : p::reels)
            drawTurned (g, find (set, "reel.png"), m (reel.x, reel.y), m.len (reel.radius) * p::reelImageScale, 0.4f);
        sheets.add ("preview_post.png", page);
        sheets.add ("preview_post_detail.png", page.getClippedImage ({ 1634, 0, 1018, 1328 }).createCopy());
    }
    {
        auto page = find (set, "page_eq.jpg").createCopy();
        Graphics g (page);
        const Mapper m { ui::pageArtRects::eq };
        namespace e = ui::art::eq;
        // The spacing is the mapped span from the first to the tenth column divided by its nine
        // gaps.
        const auto spacing = m.len (e::faderColumnX[9] - e::faderColumnX[0]) / 9.0f;
        for (int i = 0; i < 10; ++i)
        {
            const auto& cap = find (set, "eq_fader.png");
            // The cap is 55% of a column gap wide and 1.365 times as tall as it is wide. For
            // example, a spacing of 40 gives 22 by about 30.
            const auto w = spacing * 0.55f, h = w * 1.365f;
            // sin(i) scatters the ten caps above and below the centre line by up to 30% of the
            // fader's travel, so they do not all sit level.
            const auto y = m.py (e::faderCentreY) - std::sin ((float) i) * m.len (e::faderBottomY - e::faderTopY) * 0.3f;
            g.drawImage (cap, { m.px (e::faderColumnX[i]) - w * 0.5f, y - h * 0.5f, w, h });
        }
        for (const auto& d : { e::lowShelf, e::highShelf })
            ledDial (g, set, m (d.x, d.y), m.len (d.size), 0.5f);
        sheets.add ("preview_eq.png", page);
    }
    {
        // A cleared 2200 by 560 sheet holds two rows. The dial, reel and fader pictures sit at
        // their own size from x 20 with 20 px gaps. The logo and icons are drawn 100 tall at y
        // 440, every 140 px.
        Image sheet (Image::ARGB, 2200, 560, true, juce::SoftwareImageType());
        Graphics g (sheet);
        g.fillAll (Colour (0xff1a2028));
        float x = 20.0f;
        for (const auto* name : { "ovra_dial.png", "ovra_dial2_base.png", "ovra_dial2_pointer.png", "reel.png", "eq_fader.png" })
        {
            const auto& im = find (set, name);
            g.drawImageAt (im, (int) x, 20);
            x += (float) im.getWidth() + 20.0f;
        }
        // With the last argument of drawImage set to true, each icon's alpha is filled with this
        // accent colour.
        g.setColour (accent);
        x = 20.0f;
        for (const auto* name : { "logo.png", "icon_pre.png", "icon_amp.png", "icon_cab.png", "icon_post.png", "icon_eq.png" })
        {
            const auto& im = find (set, name);
            g.drawImage (im, { x, 440.0f, 100.0f * (float) im.getWidth() / (float) im.getHeight(), 100.0f }, juce::RectanglePlacement::stretchToFit, true);
            x += 140.0f;
        }
        sheets.add ("preview_objects.png", sheet);
    }
    // the pages as a 1200 px wide editor shows them
    for (const auto* name : { "preview_amp.png", "preview_pre.png", "preview_post.png", "preview_eq.png" })
        sheets.add (juce::String (name).replace ("preview_", "small_"), find (sheets, name).rescaled (1128, 468, Graphics::highResamplingQuality));
    for (auto& s : sheets.pictures)
        set.pictures.push_back (s);
}

} // namespace ovra::artgen
