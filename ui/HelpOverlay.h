#pragma once

// The built-in manual, laid over the whole editor: a dark veil, a centred panel with the title, a
// close button and the scrolling text of eleven sections. It asks to be closed on Escape, on a
// click outside the panel and on its close button; the editor hides it and keeps it for next time.

#include "ui/Buttons.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace ovra::ui
{

class HelpOverlay final : public juce::Component
{
public:
    HelpOverlay();
    ~HelpOverlay() override;

    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

    juce::Rectangle<float> panelBounds() const;

    struct Section
    {
        juce::String title; // shown in upper case
        juce::String body;
    };
    // The manual's text, built once and shared by every overlay.
    static const std::vector<Section>& sections();

    // The scrolled text: one prepared layout per section, drawn as they are.
    class Content final : public juce::Component
    {
    public:
        Content();
        ~Content() override;

        void paint (juce::Graphics& g) override;

        std::vector<juce::TextLayout> blocks;
        std::vector<float> offsets;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Content)
    };

    std::function<void()> onClose;
    std::unique_ptr<Content> content;
    juce::Viewport viewport;
    ArtButton closeButton;

private:
    // The panel and its unit (1 at the design size) in double precision, so that values that land on
    // a half in exact arithmetic round to even as they should.
    struct Panel
    {
        double x, y, w, h, u;
    };
    Panel panel() const;
    void closeAction();
    static void drawCloseButton (juce::Graphics& g, juce::Rectangle<float> r, bool hover);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HelpOverlay)
};

} // namespace ovra::ui
