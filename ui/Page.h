#pragma once

// The base of the five editor pages. Each page is drawn over one large picture whose own coordinates
// (artwork units, mapped by the page's ArtFrame) place every control, caption and light. The picture
// and the page's fixed decoration are rendered once into a cache at the screen's physical pixel size;
// the live layer is drawn over it at every paint.
//
// Pictures are decoded only when they are about to be drawn, straight to the size they are drawn at,
// and the decode is released at once: a page that is never shown holds no picture, and a shown page
// holds its cache and its reduced layers only, until the next resize drops them.

#include "ui/ArtLayout.h"

#include <juce_gui_basics/juce_gui_basics.h>

class OvraAudioProcessor;

namespace ovra::ui
{
class DialKnob;

// A text with its glow rendered ahead of time, and where its image's top-left lands on the page.
struct GlowLabel
{
    juce::Image image;
    juce::Point<int> origin;
};

class Page : public juce::Component
{
public:
    Page (OvraAudioProcessor& processor, ArtFrame art, const void* backgroundData, int backgroundSize);
    ~Page() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // One animation and polling step of the editor's 33 ms timer.
    virtual void tick() {}
    // Places the children and renders the layers that depend on the size.
    virtual void layout() {}
    // Fixed decoration, drawn into the cache only when it is rebuilt.
    virtual void paintStatic (juce::Graphics&) {}
    // Reduces the page's other pictures to the size they are drawn at, decoding them afresh: called
    // when the cache is rebuilt (the first paint after a resize or a change of the display's scale),
    // while the page's own picture is decoded on another thread, and before paintStatic. A page drops
    // these layers in its layout.
    virtual void loadPictures() {}
    // The live layer, drawn over the cache at every paint.
    virtual void paintDynamic (juce::Graphics&) {}

    // Brings the cache to `scale` physical pixels per page pixel; true when it was rendered anew.
    bool updateCache (float scale);
    // Physical pixels per page pixel in the context g paints into.
    static float physicalScale (juce::Graphics& g);

    juce::Point<float> artPoint (float x, float y) const;
    juce::Rectangle<float> artRect (float centreX, float centreY, float width, float height) const;
    // The page's full height between the span's two artwork columns.
    juce::Rectangle<float> artStrip (const ArtSpan& span) const;
    void placeAt (juce::Component& child, float x, float y, float size) const;

    // A dial's caption, or its value text while it is hovered or held, centred on the artwork point.
    void drawDialLabel (juce::Graphics& g, DialKnob& dial, const juce::String& caption, float x, float y,
                        float textSize, bool lit, bool withPill) const;

    // Page pixels per artwork unit (both directions use the horizontal scale).
    float artScale() const;

    // An embedded picture reduced to the physical pixels that `area` (page coordinates) covers in the
    // cache; valid inside loadPictures.
    juce::Image loadPictureFor (juce::Rectangle<float> area, const void* data, int size) const;

    OvraAudioProcessor& processor;
    const ArtFrame art;
    // The page's picture as embedded, still compressed; null for a page built without one.
    const void* const backgroundData;
    const int backgroundSize;
    juce::Image cache;
    float cacheScale = 0.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Page)
};

GlowLabel renderGlowLabel (const juce::String& text, juce::Rectangle<float> area, const juce::Font& font,
                           juce::Colour textColour, juce::Colour glowColour, float glowAlpha, float glowRadius);
void drawImageAlpha (juce::Graphics& g, const GlowLabel& label, float alpha);
void drawGlowDot (juce::Graphics& g, juce::Point<float> centre, float radius, juce::Colour colour, float alpha);
juce::Image makeAuraMask (const juce::Image& source);
juce::Image loadImage (const void* data, int size);

} // namespace ovra::ui
