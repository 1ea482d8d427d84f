#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace ovra::ui
{

// The ten band faders of the EQ page over the response curve of the whole EQ (bands and shelves).
// The page tells the faders where their columns lie, refreshes them from the parameters at every
// tick and passes the EQ switch's glow as their activity.
class EqFaders final : public juce::Component
{
public:
    static constexpr int numFaders = 10;
    static constexpr int numGains = 12; // the ten bands, then the low and the high shelf
    static constexpr float maxGainDb = 12.0f;

    explicit EqFaders (juce::AudioProcessorValueTreeState& state);
    ~EqFaders() override;

    // Everything in the component's own coordinates: the fader columns' centre lines, and the y of
    // +12 dB (top) and of -12 dB (bottom).
    void setGeometry (const std::array<float, numFaders>& columns, float top, float bottom);
    void setActivity (float newActivity);
    void refreshFromParameters();
    void setBandValue (int band, float gainDb);
    int bandAt (juce::Point<float> position) const;
    void updateCurve();

    float getActivity() const noexcept { return activity; }
    float getGain (int index) const noexcept { return bandGains[(size_t) index]; }
    const juce::Path& getCurve() const noexcept { return curvePath; }
    float gainToY (float gainDb) const noexcept;
    float yToGain (float y) const noexcept;
    float spacing() const noexcept { return (columnX[numFaders - 1] - columnX[0]) / 9.0f; }
    // How far left of the first column the faders paint, for a column spacing: the curve starts there
    // and its widest stroke's round end reaches further. The faders' bounds must hold it, or a repaint
    // of the faders alone would leave its pixels behind.
    static float paintReachLeft (float columnSpacing) noexcept { return (curveStartLeft + 0.5f * widestStroke) * columnSpacing; }
    float columnCentre (int band) const noexcept { return columnX[(size_t) band]; }
    juce::Rectangle<float> capBounds (int band) const noexcept;
    // Top edge of the band's value bubble while it is shown.
    float bubbleTop (int band) const noexcept;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;

private:
    // In column spacings.
    static constexpr float curveStartLeft = 0.55f;
    static constexpr float widestStroke = 0.16f;

    float capHeightRatio() const noexcept;
    void endDrag();

    juce::AudioProcessorValueTreeState& valueTreeState;
    std::array<juce::RangedAudioParameter*, numGains> bandParameters {};
    std::array<float, numGains> bandGains {};
    std::array<float, numFaders> columnX {};
    float faderTop = 0.0f, faderBottom = 1.0f, faderCentre = 0.5f;
    float activity = 1.0f;
    int dragBand = -1;
    int hoverBand = -1;
    float grabOffset = 0.0f;
    float lastDragY = 0.0f;
    // The dragged gain before it is rounded to the tenths that are sent: a fine drag moves a quarter
    // of a pixel per pixel, so rounding what is kept would swallow every slow step.
    float dragGain = 0.0f;
    juce::Image capImage, scaledCapImage;
    juce::Path curvePath;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EqFaders)
};

} // namespace ovra::ui
