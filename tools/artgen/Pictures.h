#pragma once

// The pictures of the editor as the generator makes them, before they are encoded.

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace ovra::artgen
{
struct Picture
{
    juce::String fileName; // the format follows from the extension; a single-channel image becomes a grey PNG
    juce::Image image;
};

struct PictureSet
{
    std::vector<Picture> pictures;
    void add (const juce::String& fileName, const juce::Image& image) { pictures.push_back ({ fileName, image }); }
};

void renderPages (PictureSet&);   // the page pictures, their unlit versions and the amp's aura
void renderObjects (PictureSet&); // knobs, pointer, reel, fader cap, logo and tab icons
void addPreviews (PictureSet&);   // preview sheets: the pages with their controls laid over them

// Encodes one picture as its file's bytes (JPEG, PNG with alpha, or 8-bit grey PNG).
juce::MemoryBlock encode (const Picture&);

} // namespace ovra::artgen
