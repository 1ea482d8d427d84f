#pragma once

#include "ui/Dials.h"
#include "ui/Page.h"
#include "ui/Switches.h"

#include <array>
#include <memory>

namespace ovra::ui
{

// The effects after the cabinets: the reverb pedal and the tape delay, whose time dial is bound to
// milliseconds or to a note division as its sync switch says, and whose reels turn while it runs.
class PostPage final : public Page,
                       private juce::Slider::Listener
{
public:
    explicit PostPage (OvraAudioProcessor& processor);
    ~PostPage() override;

    void tick() override;
    void layout() override;
    void loadPictures() override;
    void paintStatic (juce::Graphics&) override {}
    void paintDynamic (juce::Graphics& g) override;

    void bindTimeDial (bool synced);

    bool isTimeDialSynced() const noexcept { return timeDialSynced; }
    // The attachment binding the time dial now; null while a rebind waits for a drag to end.
    const juce::AudioProcessorValueTreeState::SliderAttachment* getTimeAttachment() const noexcept { return dialAttachments[3].get(); }
    double getReelAngle (int index) const noexcept { return reelAngles[(size_t) index]; }
    float getReelSpeed() const noexcept { return reelSpeed; }
    const juce::Image& getReelImage() const noexcept { return reel; }

    LedDial reverbMixDial, springDial, roomDial, timeDial, feedbackDial, delayMixDial;
    FootSwitch reverbSwitch, delaySwitch;
    SlideSwitch syncSwitch;

private:
    void sliderValueChanged (juce::Slider*) override {}
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;
    void attachTimeDial();
    // The page's full height under a unit's unlit picture: all that unit's glow changes.
    juce::Rectangle<int> unitArea (size_t unit) const;
    // Where a reel's picture is drawn at an angle, and the page pixels that drawing touches.
    juce::AffineTransform reelTransform (size_t index, double angle) const;
    juce::Rectangle<int> reelArea (size_t index, double angle) const;
    static float reachOf (const juce::Image& picture);

    bool timeDialSynced = false;
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, 6> dialAttachments;
    juce::Image reverbOffImage, tapeOffImage; // reduced to their drawn size while the page is shown
    juce::Image reel;
    std::array<GlowLabel, 4> titles;
    std::array<double, 2> reelAngles { 0.0, 1.3 };
    float reelReach = 1.0f; // how far the reel's visible part reaches, as a share of its half width
    float reelSpeed = 0.0f;

    // Whether the time dial is being dragged, and whether the new binding waits for that drag to end.
    bool timeDragging = false;
    bool rebindAfterDrag = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PostPage)
};

} // namespace ovra::ui
