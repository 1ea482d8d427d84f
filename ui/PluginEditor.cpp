/*
 * Builds the plug-in window from a header, a tab rail, a footer, five pages and a help overlay,
 * all sized from one scale factor taken from the window's width. The constructor restores the page
 * stored in processor.editorPage, and setPage keeps the pages' visibility, that stored index and
 * the tab rail's selection in step. The timer polls the preset state under a try-lock and ticks
 * the footer, the amp page and the visible page. It also repaints the whole editor when the
 * header's bypass flag changes. The help overlay is built on first use and is afterwards only
 * hidden and shown.
 */
#include "ui/PluginEditor.h"

#include "core/PluginProcessor.h"
#include "core/PresetManager.h"

OvraAudioProcessorEditor::OvraAudioProcessorEditor (OvraAudioProcessor& processorToUse)
    : juce::AudioProcessorEditor (processorToUse),
      processor (processorToUse),
      // The typefaces exist before any child is built or painted, and stay while any editor lives.
      fontCache (std::make_shared<ovra::ui::Theme::FontCacheHolder>()),
      header (processorToUse),
      footer (processorToUse)
{
    ampPage = std::make_unique<ovra::ui::AmpPage> (processor);
    prePage = std::make_unique<ovra::ui::PrePage> (processor);
    cabPage = std::make_unique<ovra::ui::CabPage> (processor);
    postPage = std::make_unique<ovra::ui::PostPage> (processor);
    eqPage = std::make_unique<ovra::ui::EqPage> (processor);
    // Index 1 is the AMP page, which matches currentPage's default and the tick skip in
    // timerCallback.
    pages = { prePage.get(), ampPage.get(), cabPage.get(), postPage.get(), eqPage.get() };

    addAndMakeVisible (header);
    addAndMakeVisible (tabRail);
    addAndMakeVisible (footer);
    // Pages are added hidden; only the current page is made visible further down.
    for (auto* page : pages)
        addChildComponent (page);

    tabRail.onTabSelected = [this] (int index) { tabSelected (index); };
    header.onHelp = [this] { toggleHelp(); };

    setResizable (true, true);
    setResizeLimits (1200, 600, 2560, 1280);
    if (auto* bounds = getConstrainer())
        bounds->setFixedAspectRatio (2.0);

    setSize (1600, 800);

    // A stored index outside 0..4, for example 7, is clamped to 4 and written back, so the
    // processor never keeps an index that the editor did not use.
    currentPage = juce::jlimit (0, pageCount - 1, processor.editorPage);
    processor.editorPage = currentPage;
    for (int i = 0; i < pageCount; ++i)
        pages[(size_t) i]->setVisible (i == currentPage);
    tabRail.selectedTab = currentPage;
    tabRail.repaint();

    startTimer (33);
}

OvraAudioProcessorEditor::~OvraAudioProcessorEditor()
{
    // No tick may run on a half-destroyed editor; the members then go in reverse order.
    stopTimer();
}

void OvraAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (ovra::ui::Theme::Colours::background);
}

void OvraAudioProcessorEditor::paintOverChildren (juce::Graphics& g)
{
    // The dimming is skipped while the help overlay is showing, so the manual is never darkened.
    if (! header.bypassed || (helpOverlay != nullptr && helpOverlay->isVisible()))
        return;

    // jmin keeps the dimmed area from starting below the editor's bottom edge.
    const auto top = juce::jmin (getHeight(), header.getBottom());
    g.setColour (juce::Colour (0x80020305));
    g.fillRect (0, top, getWidth(), getHeight() - top);
}

void OvraAudioProcessorEditor::resized()
{
    // At 2560 pixels wide s is 1.6, so the header is R(64) = 102 pixels tall.
    const auto s = (float) getWidth() / 1600.0f;
    const auto R = [s] (float v) { return juce::roundToInt (v * s); };

    header.setBounds (0, 0, R (1600), R (64));
    tabRail.setBounds (0, R (64), R (96), R (624));
    for (auto* page : pages)
        if (page != nullptr)
            page->setBounds (R (96), R (64), R (1504), R (624));
    // The footer takes every row below the scaled 688, whatever the rounding above.
    footer.setBounds (0, R (688), getWidth(), getHeight() - R (688));
    if (helpOverlay != nullptr)
        helpOverlay->setBounds (getLocalBounds());
}

void OvraAudioProcessorEditor::timerCallback()
{
    // A host may restore a state on a thread of its own, which changes the current preset under the
    // message lock: busy, the next tick catches up. The file of a user preset that a restore named is
    // read first, outside the lock.
    processor.presetManager->prepareModifiedCheck();
    if (const juce::ScopedTryLock lock (processor.messageLock); lock.isLocked())
    {
        auto& presets = *processor.presetManager;
        const auto modified = presets.isModified();
        if (presets.changeCounter != header.lastChangeCounter || modified != header.lastModified)
        {
            header.lastChangeCounter = presets.changeCounter;
            header.lastModified = modified;
            header.presetButton.repaint();
        }
    }

    footer.tick();

    // The amp page ticks even while it is hidden; index 1 is skipped below so that it never ticks
    // twice in one step.
    ampPage->tick();
    if (currentPage != 1)
        pages[(size_t) currentPage]->tick();

    if (header.bypassed != lastBypassed)
    {
        lastBypassed = header.bypassed;
        // The whole editor is repainted because paintOverChildren's dimming covers every child
        // below the header.
        repaint();
    }
}

void OvraAudioProcessorEditor::setPage (int index)
{
    currentPage = juce::jlimit (0, pageCount - 1, index);
    processor.editorPage = currentPage;
    for (int i = 0; i < pageCount; ++i)
        pages[(size_t) i]->setVisible (i == currentPage);
    tabRail.selectedTab = currentPage;
    tabRail.repaint();
}

void OvraAudioProcessorEditor::showHelp (bool show)
{
    if (! show)
    {
        if (helpOverlay != nullptr)
            helpOverlay->setVisible (false);
        return;
    }

    if (helpOverlay == nullptr)
    {
        helpOverlay = std::make_unique<ovra::ui::HelpOverlay>();
        helpOverlay->onClose = [this] { helpClosed(); };
        addChildComponent (*helpOverlay);
    }
    // The overlay is resized on each show because the window may have been resized while the
    // overlay was hidden.
    helpOverlay->setBounds (getLocalBounds());
    helpOverlay->setVisible (true);
    // Bringing it to the front puts it above the pages added earlier, and taking focus sends key
    // presses to it.
    helpOverlay->toFront (true);
    helpOverlay->grabKeyboardFocus();
}

void OvraAudioProcessorEditor::tabSelected (int index)
{
    setPage (index);
}

void OvraAudioProcessorEditor::toggleHelp()
{
    showHelp (helpOverlay == nullptr || ! helpOverlay->isVisible());
}

void OvraAudioProcessorEditor::helpClosed()
{
    // This is reached only through the overlay's onClose, so the overlay already exists here.
    helpOverlay->setVisible (false);
}
