#pragma once

// The footer's tuner readout: the note, its deviation in cents, the frequency and a scale of 41
// ticks with a lit spot that follows the deviation. It computes nothing about pitch; the footer
// hands it a reading on every editor tick, and it repaints only when something visible changed.
// Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace ovra::ui
{

class TunerDisplay final : public juce::Component
{
public:
    struct Reading
    {
        bool on = false;
        bool hasPitch = false; // meaningful only while on
        juce::String note;
        float cents = 0.0f;
        float hz = 0.0f;
    };

    TunerDisplay();
    ~TunerDisplay() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    void setReading (const Reading& reading);

    // The texts shown for a reading, kept beside the painting so both agree.
    static juce::String frequencyText (float hz);
    static juce::String centsText (float cents);

    // The scale position of the lit spot, 0 (-50 cents or lower) .. 40 (+50 cents or higher).
    static float spotPosition (float needleCents);

    // The in-tune halo round the note reaches above the display. The display paints the part inside
    // its bounds, its parent the part outside (paintHalo clipped to that), and a change of the halo
    // repaints both. The ellipse is in the display's coordinates, kept below the parent's top edge.
    juce::Rectangle<float> haloEllipse() const;
    void paintHalo (juce::Graphics& g, juce::Point<float> origin) const;

    std::function<void()> onClick;

    bool on = false;
    bool hasPitch = false;
    juce::String note;
    float cents = 0.0f;
    float hz = 0.0f;
    float needle = 0.0f;
    float inTuneGlow = 0.0f;
    bool hover = false;

    bool isShowing() const { return on && hasPitch; }
    bool isInTune() const { return isShowing() && std::abs (cents) < 3.0f; }

private:
    float haloStrength() const { return isShowing() && inTuneGlow > 0.01f ? inTuneGlow : 0.0f; }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TunerDisplay)
};

} // namespace ovra::ui
