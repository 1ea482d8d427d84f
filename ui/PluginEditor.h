#pragma once

// The plug-in's window: header, tab rail, footer, the five pages and the manual, laid out on a
// 1600 x 800 design grid scaled to the window, with one 33 ms timer for all polling and animation.

#include "ui/AmpPage.h"
#include "ui/CabPage.h"
#include "ui/EqPage.h"
#include "ui/Footer.h"
#include "ui/Header.h"
#include "ui/HelpOverlay.h"
#include "ui/PostPage.h"
#include "ui/PrePage.h"
#include "ui/TabRail.h"
#include "ui/Theme.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>

class OvraAudioProcessor;

class OvraAudioProcessorEditor final : public juce::AudioProcessorEditor,
                                       private juce::Timer
{
public:
    explicit OvraAudioProcessorEditor (OvraAudioProcessor& processor);
    ~OvraAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    void setPage (int index);
    void showHelp (bool show);

    // The editor's parts, read by tests and by nothing else outside the editor.
    OvraAudioProcessor& processor;
    std::shared_ptr<ovra::ui::Theme::FontCacheHolder> fontCache;
    ovra::ui::Header header;
    ovra::ui::TabRail tabRail;
    ovra::ui::Footer footer;
    std::unique_ptr<ovra::ui::AmpPage> ampPage;
    std::unique_ptr<ovra::ui::PrePage> prePage;
    std::unique_ptr<ovra::ui::CabPage> cabPage;
    std::unique_ptr<ovra::ui::PostPage> postPage;
    std::unique_ptr<ovra::ui::EqPage> eqPage;
    std::unique_ptr<ovra::ui::HelpOverlay> helpOverlay;
    std::array<ovra::ui::Page*, 5> pages {}; // tab order: PRE-FX, AMP, CAB, POST-FX, EQ
    int currentPage = 1;
    bool lastBypassed = false;

    static constexpr int pageCount = 5;

private:
    void tabSelected (int index);
    void toggleHelp();
    void helpClosed();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OvraAudioProcessorEditor)
};
