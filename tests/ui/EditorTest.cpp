// The editor in-process, without a window: layout, size limits, pages, the shared font cache and
// the bypass veil.

#include "core/PluginProcessor.h"
#include "core/PresetManager.h"
#include "support/JuceEnvironment.h"
#include "support/MouseEvents.h"
#include "tests/ui/PageProbes.h"
#include "ui/PluginEditor.h"

#include "BinaryData.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <malloc.h>

namespace
{
using Bounds = juce::Rectangle<int>;

std::unique_ptr<OvraAudioProcessorEditor> openEditor (OvraAudioProcessor& processor)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor { processor.createEditor() };
    auto* ours = dynamic_cast<OvraAudioProcessorEditor*> (editor.get());
    EXPECT_NE (ours, nullptr) << "createEditor must return the plug-in's own editor";
    if (ours == nullptr)
        return {};
    editor.release();
    return std::unique_ptr<OvraAudioProcessorEditor> (ours);
}

TEST (Editor, LayoutRoundsEveryDesignValueOnItsOwn)
{
    OvraAudioProcessor processor;
    auto editor = openEditor (processor);
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 1600);
    EXPECT_EQ (editor->getHeight(), 800);

    struct Case
    {
        int width;
        Bounds header, rail, page, footer;
    };
    const Case cases[] = {
        { 1600, { 0, 0, 1600, 64 }, { 0, 64, 96, 624 }, { 96, 64, 1504, 624 }, { 0, 688, 1600, 112 } },
        { 1200, { 0, 0, 1200, 48 }, { 0, 48, 72, 468 }, { 72, 48, 1128, 468 }, { 0, 516, 1200, 84 } },
        // 102.4, 153.6, 998.4 and 1100.8 round on their own: the row y = 1100 belongs to no child.
        { 2560, { 0, 0, 2560, 102 }, { 0, 102, 154, 998 }, { 154, 102, 2406, 998 }, { 0, 1101, 2560, 179 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        editor->setSize (c.width, c.width / 2);
        EXPECT_EQ (editor->header.getBounds(), c.header);
        EXPECT_EQ (editor->tabRail.getBounds(), c.rail);
        for (auto* page : editor->pages)
            EXPECT_EQ (page->getBounds(), c.page);
        EXPECT_EQ (editor->footer.getBounds(), c.footer);
    }

    // The free row shows the editor's own background.
    const auto shot = editor->createComponentSnapshot ({ 1000, 1095, 10, 10 });
    EXPECT_EQ (shot.getPixelAt (5, 5), ovra::ui::Theme::Colours::background);
}

TEST (Editor, HostAndCornerSizesStayWithinLimitsAtTwoToOne)
{
    OvraAudioProcessor processor;
    auto editor = openEditor (processor);
    ASSERT_NE (editor, nullptr);
    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_TRUE (editor->isResizable());
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 2.0);

    struct Case
    {
        Bounds asked;
        int width, height;
    };
    for (const auto c : { Case { { 0, 0, 800, 400 }, 1200, 600 }, Case { { 0, 0, 4000, 2000 }, 2560, 1280 },
                          Case { { 0, 0, 2000, 1000 }, 2000, 1000 }, Case { { 0, 0, 1800, 800 }, 1800, 900 } })
    {
        SCOPED_TRACE (c.asked.toString());
        constrainer->setBoundsForComponent (editor.get(), c.asked, false, false, false, true);
        EXPECT_EQ (editor->getWidth(), c.width);
        EXPECT_EQ (editor->getHeight(), c.height);
    }
}

TEST (Editor, RemembersItsPageClampedAcrossReopening)
{
    OvraAudioProcessor processor;
    const auto visiblePages = [] (OvraAudioProcessorEditor& editor)
    {
        juce::String shown;
        for (int i = 0; i < 5; ++i)
            if (editor.pages[(size_t) i]->isVisible())
                shown << i;
        return shown;
    };

    struct Case
    {
        int stored, shown;
    };
    for (const auto c : { Case { 1, 1 }, Case { -1, 0 }, Case { 7, 4 }, Case { 3, 3 } })
    {
        SCOPED_TRACE (c.stored);
        processor.editorPage = c.stored;
        auto editor = openEditor (processor);
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->currentPage, c.shown);
        EXPECT_EQ (processor.editorPage, c.shown);
        EXPECT_EQ (editor->tabRail.selectedTab, c.shown);
        EXPECT_EQ (visiblePages (*editor), juce::String (c.shown));
    }

    auto editor = openEditor (processor);
    ASSERT_NE (editor, nullptr);
    for (const auto c : { Case { -5, 0 }, Case { 12, 4 }, Case { 2, 2 }, Case { 2, 2 } })
    {
        SCOPED_TRACE (c.stored);
        editor->setPage (c.stored);
        EXPECT_EQ (processor.editorPage, c.shown);
        EXPECT_EQ (editor->tabRail.selectedTab, c.shown);
        EXPECT_EQ (visiblePages (*editor), juce::String (c.shown));
    }

    // A click on a tab goes through the rail's callback; a reopened editor shows that page.
    editor->tabRail.onTabSelected (3);
    editor.reset();
    EXPECT_EQ (processor.editorPage, 3);
    editor = openEditor (processor);
    EXPECT_EQ (editor->currentPage, 3);
}

// glibc's count of heap bytes in use, in MiB. A sanitizer's allocator bypasses glibc's arenas.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool glibcHeap = false;
#else
constexpr bool glibcHeap = true;
#endif
double heapMiB()
{
    const auto info = mallinfo2();
    return (double) (info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

TEST (Editor, HoldsOnlyThePicturesItDrawsAtTheSizeItDrawsThem)
{
    OvraAudioProcessor processor;
    processor.editorPage = 1;
    // Every unit off: each page also draws its unlit pictures, which must come back after a resize too.
    for (const char* id : { "odOn", "vowelOn", "roomOn", "delayOn", "eqOn" })
        processor.valueTreeState.getParameter (id)->setValueNotifyingHost (0.0f);
    juce::Image window (juce::Image::RGB, 2560, 1280, true);
    const auto paint = [&window] (juce::Component& editor)
    {
        juce::Graphics g (window);
        editor.paintEntireComponent (g, true);
    };

    // Counted from a process with nothing decoded yet, whichever tests ran before.
    juce::ImageCache::releaseUnusedImages();
    const auto heapBefore = heapMiB();
    auto editor = openEditor (processor);
    ASSERT_NE (editor, nullptr);
    paint (*editor);
    // Six page pictures decoded whole come to some 70 MiB; the open editor draws one page at its size.
    if (glibcHeap)
        EXPECT_LE (heapMiB() - heapBefore, 48.0);
    for (int i = 0; i < OvraAudioProcessorEditor::pageCount; ++i)
        EXPECT_EQ (editor->pages[(size_t) i]->cache.isValid(), i == 1) << "page " << i;

    // No picture waits in the framework's image cache, where it would outlive every page.
    const void* pictures[] { BinaryData::page_amp_jpg,   BinaryData::amp_off_jpg,       BinaryData::aura_amp_png,
                             BinaryData::page_pre_jpg,   BinaryData::pre_off_od_jpg,    BinaryData::pre_off_vowel_jpg,
                             BinaryData::page_post_jpg,  BinaryData::post_off_rev_jpg,  BinaryData::post_off_tape_jpg,
                             BinaryData::page_eq_jpg,    BinaryData::eq_off_jpg };
    const auto noneCached = [&pictures]
    {
        for (const auto* data : pictures)
            if (juce::ImageCache::getFromHashCode ((juce::int64) (juce::pointer_sized_int) data).isValid())
                return false;
        return true;
    };
    EXPECT_TRUE (noneCached());

    // Each page as first shown, at the design size.
    std::array<juce::Image, OvraAudioProcessorEditor::pageCount> firstLook;
    for (int i = 0; i < OvraAudioProcessorEditor::pageCount; ++i)
    {
        editor->setPage (i);
        paint (*editor);
        auto& page = *editor->pages[(size_t) i];
        EXPECT_EQ (page.cache.getBounds(), page.getLocalBounds());
        firstLook[(size_t) i] = page.createComponentSnapshot (page.getLocalBounds(), true, 1.0f);
        if (page.backgroundData != nullptr) // the picture is there, not the plain background colour
            EXPECT_NE (firstLook[(size_t) i].getPixelAt (page.getWidth() / 2, page.getHeight() / 2), ovra::ui::Theme::Colours::background);
    }

    // A resize drops every page's pictures; only the page shown decodes again, at the new size.
    editor->setSize (2560, 1280);
    paint (*editor);
    for (int i = 0; i < OvraAudioProcessorEditor::pageCount; ++i)
        EXPECT_EQ (editor->pages[(size_t) i]->cache.isValid(), i == 4) << "page " << i;
    EXPECT_EQ (editor->eqPage->cache.getWidth(), 2406);

    // Back at the design size every page looks as it did, unlit pictures included.
    editor->setSize (1600, 800);
    for (int i = 0; i < OvraAudioProcessorEditor::pageCount; ++i)
    {
        SCOPED_TRACE (i);
        editor->setPage (i);
        paint (*editor);
        auto& page = *editor->pages[(size_t) i];
        const auto look = page.createComponentSnapshot (page.getLocalBounds(), true, 1.0f);
        ASSERT_EQ (look.getBounds(), firstLook[(size_t) i].getBounds());
        // Equal but for a level or two of rounding where layers are drawn at fractional edges.
        int differing = 0;
        for (int y = 0; y < look.getHeight(); ++y)
            for (int x = 0; x < look.getWidth(); ++x)
            {
                const auto a = look.getPixelAt (x, y), b = firstLook[(size_t) i].getPixelAt (x, y);
                differing += std::max ({ std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                                         std::abs (a.getBlue() - b.getBlue()) }) > 3 ? 1 : 0;
            }
        EXPECT_EQ (differing, 0);
    }
    EXPECT_TRUE (noneCached());
}

TEST (Editor, EditorsShareOneFontCacheThatGoesWithTheLast)
{
    OvraAudioProcessor first, second;
    auto a = openEditor (first);
    const auto typeface = ovra::ui::Theme::typeface (2);
    auto b = openEditor (second);
    EXPECT_EQ (ovra::ui::Theme::typeface (2).get(), typeface.get()); // shared, not loaded again

    a.reset();
    EXPECT_EQ (ovra::ui::Theme::typeface (2).get(), typeface.get()); // kept by the second editor
    b.reset();

    // The cache went with the last editor: a font asked for now comes from a new one. (The old
    // typeface's reference count is no measure of that: JUCE's renderer keeps references to typefaces
    // whose glyphs it has drawn, and the AMP page draws its captions at layout.)
    EXPECT_NE (ovra::ui::Theme::typeface (2).get(), typeface.get());
}

TEST (Editor, BypassVeilsAllBelowTheHeaderWithinOneTickButNeverTheManual)
{
    OvraAudioProcessor processor;
    auto editor = openEditor (processor);
    ASSERT_NE (editor, nullptr);
    auto& bypass = *processor.valueTreeState.getParameter ("bypass");

    const auto pixel = [&editor] (int x, int y) { return editor->createComponentSnapshot ({ x, y, 1, 1 }).getPixelAt (0, 0); };
    const juce::Point<int> inPage { 800, 400 }, inFooter { 800, 760 }, inHeader { 800, 10 };
    const auto pageBefore = pixel (inPage.x, inPage.y);
    const auto footerBefore = pixel (inFooter.x, inFooter.y);
    const auto headerBefore = pixel (inHeader.x, inHeader.y);

    bypass.setValueNotifyingHost (1.0f);
    EXPECT_TRUE (editor->header.bypassed);
    editor->timerCallback(); // the next tick
    EXPECT_TRUE (editor->lastBypassed);

    const auto dimmed = [] (juce::Colour before, juce::Colour after)
    {
        // Half of the colour is left, plus half of the veil's own near-black.
        return std::abs ((int) after.getGreen() - ((int) before.getGreen() + 3) / 2) <= 2
               && std::abs ((int) after.getBlue() - ((int) before.getBlue() + 5) / 2) <= 2;
    };
    EXPECT_TRUE (dimmed (pageBefore, pixel (inPage.x, inPage.y))) << pixel (inPage.x, inPage.y).toString();
    EXPECT_TRUE (dimmed (footerBefore, pixel (inFooter.x, inFooter.y)));
    EXPECT_EQ (pixel (inHeader.x, inHeader.y), headerBefore);

    // The manual lies above everything and is never veiled; hidden again, the veil is back.
    editor->showHelp (true);
    const auto manualBypassed = pixel (inPage.x, inPage.y);
    bypass.setValueNotifyingHost (0.0f);
    editor->timerCallback();
    EXPECT_EQ (pixel (inPage.x, inPage.y), manualBypassed);

    auto* overlay = editor->helpOverlay.get();
    editor->showHelp (false);
    editor->showHelp (true);
    EXPECT_EQ (editor->helpOverlay.get(), overlay); // made once, reused
    EXPECT_EQ (overlay->getBounds(), editor->getLocalBounds());
    editor->header.onHelp(); // the manual button toggles it away
    EXPECT_FALSE (overlay->isVisible());

    bypass.setValueNotifyingHost (1.0f);
    editor->timerCallback();
    EXPECT_TRUE (dimmed (pageBefore, pixel (inPage.x, inPage.y)));
    bypass.setValueNotifyingHost (0.0f);
    editor->timerCallback();
    EXPECT_EQ (pixel (inPage.x, inPage.y), pageBefore);
}

TEST (Editor, TickBringsThePresetStatusToTheHeader)
{
    OvraAudioProcessor processor;
    auto editor = openEditor (processor);
    ASSERT_NE (editor, nullptr);
    editor->timerCallback();
    EXPECT_EQ (editor->header.lastChangeCounter, processor.presetManager->changeCounter);
    EXPECT_FALSE (editor->header.lastModified);

    processor.valueTreeState.getParameter ("gain")->setValueNotifyingHost (0.93f);
    editor->timerCallback();
    EXPECT_TRUE (editor->header.lastModified);

    processor.presetManager->loadPreset (1);
    editor->timerCallback();
    EXPECT_EQ (editor->header.lastChangeCounter, processor.presetManager->changeCounter);
    EXPECT_FALSE (editor->header.lastModified);
}

// Every dial in a component, at any depth.
std::vector<ovra::ui::DialKnob*> dialsIn (juce::Component& component)
{
    std::vector<ovra::ui::DialKnob*> found;
    for (auto* child : component.getChildren())
    {
        if (auto* dial = dynamic_cast<ovra::ui::DialKnob*> (child))
            found.push_back (dial);
        else
            for (auto* inner : dialsIn (*child))
                found.push_back (inner);
    }
    return found;
}

juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position, juce::Point<float> downPosition,
                          juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    return ovra::test::syntheticMouseEvent (component, position, mods, 1, downPosition, position != downPosition);
}

TEST (Editor, ClosedInTheMiddleOfDialDragsEndsEveryGesture)
{
    OvraAudioProcessor processor;
    ovra::test::GestureRecorder gestures { processor };
    auto editor = openEditor (processor);
    ASSERT_NE (editor, nullptr);

    // Six on the AMP page, two on the PRE-FX, four in each cabinet slot, six on the POST-FX, two on the
    // EQ page and three in the footer, each on its own parameter.
    const auto dials = dialsIn (*editor);
    ASSERT_EQ (dials.size(), 27u);
    for (auto* dial : dials)
    {
        const auto centre = dial->getLocalBounds().getCentre().toFloat();
        dial->mouseDown (mouseAt (*dial, centre, centre));
        dial->mouseDrag (mouseAt (*dial, centre.translated (0.0f, -30.0f), centre));
    }
    EXPECT_EQ (gestures.total (true), 27);
    EXPECT_EQ (gestures.total (false), 0);

    // The editor goes with every drag still held: no mouse-up will come.
    editor.reset();
    EXPECT_EQ (gestures.total (false), 27);
    gestures.expectBalanced();
}

// The component a press at an editor point reaches, as the window hands it on.
juce::Component* pressTarget (OvraAudioProcessorEditor& editor, juce::Point<float> point)
{
    editor.setVisible (true); // no window here; a hidden editor takes no presses
    return editor.getComponentAt (point.roundToInt());
}

bool shownIn (const juce::Component& top, const juce::Component& component)
{
    for (auto* c = &component; c != &top; c = c->getParentComponent())
        if (c == nullptr || ! c->isVisible())
            return false;
    return true;
}

TEST (Editor, APressOnADialsDiscReachesThatDialOnEveryPageAndSize)
{
    OvraAudioProcessor processor;
    auto editor = openEditor (processor);
    ASSERT_NE (editor, nullptr);
    for (const int width : { 1200, 1600, 2560 })
    {
        editor->setSize (width, width / 2);
        for (int page = 0; page < OvraAudioProcessorEditor::pageCount; ++page)
        {
            editor->setPage (page);
            auto dials = dialsIn (*editor->pages[(size_t) page]);
            for (auto* dial : dialsIn (editor->footer))
                dials.push_back (dial);
            for (auto* dial : dials)
            {
                if (! shownIn (*editor, *dial)) // the cabinet slot that is not shown
                    continue;
                const auto centre = editor->getLocalPoint (dial, dial->getLocalBounds().getCentre().toFloat());
                // Just inside the rim of the disc, all round.
                const auto radius = 0.95f * (float) juce::jmin (dial->getWidth(), dial->getHeight()) / 2.0f;
                for (int degrees = 0; degrees < 360; degrees += 30)
                {
                    const auto theta = juce::degreesToRadians ((float) degrees);
                    const auto point = centre.translated (std::sin (theta) * radius, -std::cos (theta) * radius);
                    EXPECT_EQ (pressTarget (*editor, point), dial)
                        << width << " wide, page " << page << ", " << dial->getTitle() << " at " << degrees << " degrees";
                }
            }
        }
    }
}

TEST (Editor, TimeDialsTopRimTurnsTheDialAndTheSyncSlideAnswersOnItsLabelsAndTrack)
{
    OvraAudioProcessor processor;
    auto editor = openEditor (processor);
    ASSERT_NE (editor, nullptr);
    auto& time = *processor.valueTreeState.getParameter ("delayTime");
    auto& sync = *processor.valueTreeState.getParameter ("delaySync");
    editor->setPage (3);
    auto& page = *editor->postPage;

    const auto press = [&] (juce::Point<float> at, juce::Point<float> to)
    {
        auto* target = pressTarget (*editor, at);
        ASSERT_NE (target, nullptr);
        const auto down = target->getLocalPoint (editor.get(), at), up = target->getLocalPoint (editor.get(), to);
        target->mouseDown (mouseAt (*target, down, down));
        target->mouseDrag (mouseAt (*target, up, down));
        target->mouseUp (mouseAt (*target, up, down, {}));
    };

    for (const int width : { 1200, 1600, 2560 })
    {
        SCOPED_TRACE (width);
        editor->setSize (width, width / 2);
        sync.setValueNotifyingHost (0.0f);
        time.setValueNotifyingHost (0.2f);
        editor->timerCallback();

        // One pixel inside the top of the TIME dial's disc, dragged up.
        const auto dialBounds = editor->getLocalArea (&page.timeDial, page.timeDial.getLocalBounds()).toFloat();
        const juce::Point<float> rim { dialBounds.getCentreX(), dialBounds.getY() + 1.0f };
        press (rim, rim.translated (0.0f, -40.0f));
        EXPECT_GT (time.getValue(), 0.25f);
        EXPECT_EQ (sync.getValue(), 0.0f);

        // The slide's track is centred in its box, 0.62 of its height and 2.1 times as wide as high;
        // the labels sit beside it.
        const auto box = editor->getLocalArea (&page.syncSwitch, page.syncSwitch.getLocalBounds()).toFloat();
        const auto trackWidth = 0.62f * box.getHeight() * 2.1f;
        const auto centre = box.getCentre();
        const auto dawSync = centre.translated (trackWidth / 2.0f + 0.5f * box.getHeight(), 0.0f);
        const auto free = centre.translated (-trackWidth / 2.0f - 0.5f * box.getHeight(), 0.0f);
        press (dawSync, dawSync);
        EXPECT_EQ (sync.getValue(), 1.0f);
        press (free, free);
        EXPECT_EQ (sync.getValue(), 0.0f);
        press (centre, centre);
        EXPECT_EQ (sync.getValue(), 1.0f);
    }
}


//==============================================================================
// What the editor's ticks repaint, counted where its repaints arrive: the window a host would give
// it. Every tick is checked twice: what it repaints lies within the part that moved, and it is enough,
// since the picture shown before with only those areas painted anew is the picture painted whole. The
// pictures are taken at the display's pixel scale, and the areas painted anew as the window paints them.
class TickRepaints
{
public:
    TickRepaints (OvraAudioProcessorEditor& e, float physicalScale) : editor (e), scale (physicalScale)
    {
        window.setSize (editor.getWidth(), editor.getHeight());
        window.setVisible (true);
        window.addAndMakeVisible (editor);
        counter = std::make_unique<ovra::test::RepaintCounter> (window);
        // The first ticks bring the header's preset status and the pages' lights to rest.
        for (int i = 0; i < 2; ++i)
            editor.timerCallback();
        shown = snapshot();
        counter->reset();
    }

    ~TickRepaints()
    {
        counter.reset();
        window.removeChildComponent (&editor);
    }

    // One tick of the editor's timer; the areas it repainted, in the editor's coordinates. Areas
    // repainted since the last tick by other means (a page shown) are painted anew with them.
    std::vector<Bounds> tick()
    {
        auto repainted = counter->areas();
        counter->reset();
        editor.timerCallback();
        const auto areas = counter->areas();
        counter->reset();
        repainted.insert (repainted.end(), areas.begin(), areas.end());

        auto patched = shown.createCopy();
        paintAsTheWindowDoes (patched, repainted);
        shown = snapshot();
        // The renderer steps through a resampled picture from the start of each clipped span, which may
        // round a pixel of a partial repaint a level or two apart from the whole one.
        EXPECT_EQ (differingPixels (patched, shown, 2), 0) << "what the tick repainted leaves stale pixels";
        return areas;
    }

    // The areas repainted since the last tick, by other means than the timer (a press).
    const std::vector<Bounds>& sinceLastTick() const { return counter->areas(); }

    // Ticks unchecked, then takes the picture as it stands.
    void settle (int ticks)
    {
        for (int i = 0; i < ticks; ++i)
            editor.timerCallback();
        shown = snapshot();
        counter->reset();
    }

private:
    // As JUCE's Linux window paints what was asked for: the areas in the display's pixels, rounded out,
    // painted together into a picture whose origin is the corner of all of them (so that the editor's
    // origin lies at a negative offset in it), which is then copied into the window.
    void paintAsTheWindowDoes (juce::Image& window, const std::vector<Bounds>& areas) const
    {
        juce::RectangleList<int> regions;
        for (const auto& area : areas)
            regions.add (area * scale);
        if (regions.isEmpty())
            return;
        const auto total = regions.getBounds();
        const auto corner = total.getPosition();

        juce::Image part (juce::Image::RGB, total.getWidth(), total.getHeight(), true);
        {
            auto inPart = regions;
            inPart.offsetAll (-corner);
            juce::LowLevelGraphicsSoftwareRenderer context (part, -corner, inPart);
            context.addTransform (juce::AffineTransform::scale (scale));
            juce::Graphics g (context);
            editor.paintEntireComponent (g, true);
        }
        juce::Graphics g (window);
        g.reduceClipRegion (regions);
        g.drawImageAt (part, corner.x, corner.y);
    }

    // As a window paints the editor: one uniform scale, whatever the rounding of its size.
    juce::Image snapshot()
    {
        const auto size = (editor.getLocalBounds().toFloat() * scale).toNearestInt();
        juce::Image image (juce::Image::RGB, size.getWidth(), size.getHeight(), true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        editor.paintEntireComponent (g, true);
        return image;
    }

    // Pixels of two pictures further apart than `tolerance` levels in any channel.
    static int differingPixels (const juce::Image& a, const juce::Image& b, int tolerance)
    {
        int n = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
            {
                const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
                n += std::max ({ std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()), std::abs (p.getBlue() - q.getBlue()) })
                             > tolerance
                         ? 1
                         : 0;
            }
        return n;
    }

    OvraAudioProcessorEditor& editor;
    const float scale;
    juce::Component window;
    std::unique_ptr<ovra::test::RepaintCounter> counter;
    juce::Image shown;
};

// A square of `side` page pixels round an artwork point of a page, a few pixels wider, in the
// editor's coordinates.
Bounds squareAround (const ovra::ui::Page& page, float artX, float artY, float side, float margin = 3.0f)
{
    return (juce::Rectangle<float> (side, side).withCentre (page.artPoint (artX, artY)).expanded (margin) + page.getPosition().toFloat())
        .getSmallestIntegerContainer();
}

// The page's full height between two artwork columns, in the editor's coordinates.
Bounds stripOf (const ovra::ui::Page& page, ovra::ui::ArtSpan span)
{
    const auto left = page.artPoint (span.left, 0.0f).x, right = page.artPoint (span.right, 0.0f).x;
    return (juce::Rectangle<float> (left, 0.0f, right - left, (float) page.getHeight()).expanded (1.0f, 0.0f) + page.getPosition().toFloat())
        .getSmallestIntegerContainer();
}

void expectEachWithinOneOf (const std::vector<Bounds>& areas, const std::vector<Bounds>& allowed)
{
    for (const auto& area : areas)
        EXPECT_TRUE (std::any_of (allowed.begin(), allowed.end(), [&] (const Bounds& a) { return a.contains (area); }))
            << area.toString() << " lies outside what moved";
}

void expectCovered (const std::vector<Bounds>& areas, Bounds part)
{
    EXPECT_TRUE (std::any_of (areas.begin(), areas.end(), [&] (const Bounds& a) { return a.contains (part); }))
        << part.toString() << " was not repainted";
}

struct DisplaySize
{
    int width;
    float scale;
};

// At the design size, and under a display scale of 1.5 at a width where the pages lie between whole
// pixels.
constexpr DisplaySize displaySizes[] { { 1600, 1.0f }, { 1650, 1.5f } };

void setParameters (OvraAudioProcessor& processor, std::initializer_list<std::pair<const char*, float>> values)
{
    for (const auto& [id, value] : values)
        processor.valueTreeState.getParameter (id)->setValueNotifyingHost (value);
}

TEST (Editor, TurningReelsRepaintOnlyTheReels)
{
    using namespace ovra::ui::art;
    for (const auto& size : displaySizes)
    {
        SCOPED_TRACE (size.width);
        OvraAudioProcessor processor;
        setParameters (processor, { { "delayOn", 1.0f }, { "roomOn", 0.0f } }); // silence: nothing else moves
        processor.editorPage = 3;
        auto editor = openEditor (processor);
        ASSERT_NE (editor, nullptr);
        editor->setSize (size.width, size.width / 2);
        const auto& page = *editor->postPage;

        std::vector<Bounds> reels;
        for (const auto& reel : post::reels)
            reels.push_back (squareAround (page, reel.x, reel.y, post::reelImageScale * reel.radius * page.artScale() * std::sqrt (2.0f)));

        TickRepaints ticks (*editor, size.scale);
        for (int i = 0; i < 3; ++i)
        {
            const auto areas = ticks.tick();
            expectEachWithinOneOf (areas, reels);
            for (const auto& reel : post::reels)
                expectCovered (areas, squareAround (page, reel.x, reel.y, post::reelImageScale * reel.radius * page.artScale(), 0.0f));
        }
    }
}

// A press and a release repaint what the page draws for the switch; while it is held, nothing changes.
TEST (Editor, APressAndAReleaseRepaintOnlyTheSwitchAndAHeldOneNothing)
{
    using namespace ovra::ui::art;
    using Editor = OvraAudioProcessorEditor;
    struct Case
    {
        const char* name;
        int page;
        std::function<ovra::ui::FootSwitch&(Editor&)> footSwitch;
        ovra::ui::ArtPoint centre;
        float glowRadius, pressedDiameter; // artwork units
    };
    const Case cases[] {
        { "overdrive", 0, [] (Editor& e) -> ovra::ui::FootSwitch& { return e.prePage->odSwitch; },
          { pre::overdrive.footSwitch.x, pre::overdrive.footSwitch.y }, pre::footGlowRadius, pre::footPressedDiameter },
        { "vowel", 0, [] (Editor& e) -> ovra::ui::FootSwitch& { return e.prePage->vowelSwitch; },
          { pre::vowel.footSwitch.x, pre::vowel.footSwitch.y }, pre::footGlowRadius, pre::footPressedDiameter },
        { "reverb", 3, [] (Editor& e) -> ovra::ui::FootSwitch& { return e.postPage->reverbSwitch; },
          { post::reverbSwitch.x, post::reverbSwitch.y }, post::footGlowRadius, post::footPressedDiameter },
        { "tape delay", 3, [] (Editor& e) -> ovra::ui::FootSwitch& { return e.postPage->delaySwitch; },
          { post::delaySwitch.x, post::delaySwitch.y }, post::footGlowRadius, post::footPressedDiameter },
        { "eq", 4, [] (Editor& e) -> ovra::ui::FootSwitch& { return e.eqPage->eqSwitch; },
          { eq::eqSwitch.x, eq::eqSwitch.y }, 2.2f * eq::eqButtonRadius, 1.8f * eq::eqButtonRadius },
    };

    for (const auto& size : displaySizes)
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.name) + " @" + juce::String (size.width));
            OvraAudioProcessor processor;
            // Held while off and while on; the delay off, or its reels would turn.
            setParameters (processor, { { "odOn", 0.0f }, { "vowelOn", 1.0f }, { "roomOn", 1.0f }, { "delayOn", 0.0f }, { "eqOn", 1.0f } });
            processor.vowel.vowelLevel.store (0.0f);
            processor.editorPage = c.page;
            auto editor = openEditor (processor);
            ASSERT_NE (editor, nullptr);
            editor->setSize (size.width, size.width / 2);
            const auto& page = *editor->pages[(size_t) c.page];
            auto& footSwitch = c.footSwitch (*editor);

            TickRepaints ticks (*editor, size.scale);
            const auto glow = squareAround (page, c.centre.x, c.centre.y, 2.0f * c.glowRadius * page.artScale());
            const auto shade = squareAround (page, c.centre.x, c.centre.y, c.pressedDiameter * page.artScale(), 0.0f);
            const auto expectOnlyTheSwitch = [&]
            {
                expectEachWithinOneOf (ticks.sinceLastTick(), { glow });
                expectCovered (ticks.sinceLastTick(), shade);
            };

            const auto centre = footSwitch.getLocalBounds().getCentre().toFloat();
            footSwitch.mouseDown (ovra::test::mouseEventAt (footSwitch, centre, ovra::test::leftButton));
            ASSERT_TRUE (footSwitch.pressed);
            expectOnlyTheSwitch();
            for (int i = 0; i < 2; ++i)
                EXPECT_TRUE (ticks.tick().empty());

            // Released in a corner of its square, outside its circle: nothing flips.
            footSwitch.mouseUp (ovra::test::mouseEventAt (footSwitch, { 1.0f, 1.0f }));
            EXPECT_FALSE (footSwitch.pressed);
            expectOnlyTheSwitch();
            EXPECT_TRUE (ticks.tick().empty());
        }
}

TEST (Editor, TheVowelLightAndAFadingPedalRepaintOnlyTheirOwnParts)
{
    using namespace ovra::ui::art;
    for (const auto& size : displaySizes)
    {
        SCOPED_TRACE (size.width);
        OvraAudioProcessor processor;
        setParameters (processor, { { "odOn", 0.0f }, { "vowelOn", 1.0f }, { "roomOn", 0.0f }, { "delayOn", 0.0f } });
        processor.vowel.vowelLevel.store (0.0f);
        processor.editorPage = 0;
        auto editor = openEditor (processor);
        ASSERT_NE (editor, nullptr);
        editor->setSize (size.width, size.width / 2);
        const auto& prePage = *editor->prePage;
        TickRepaints ticks (*editor, size.scale);

        // The pedal moves: only its light's two flat glows repaint.
        std::vector<Bounds> lights;
        for (const auto& light : pre::vowelLights)
        {
            const float diameter = 2.0f * pre::vowelLightRadius * prePage.artScale();
            const auto glow = juce::Rectangle<float> (diameter, diameter * pre::vowelLightFlatten).withCentre (prePage.artPoint (light.x, light.y));
            lights.push_back ((glow.expanded (3.0f) + prePage.getPosition().toFloat()).getSmallestIntegerContainer());
        }
        processor.vowel.vowelLevel.store (0.6f);
        for (int i = 0; i < 3; ++i)
        {
            const auto areas = ticks.tick();
            EXPECT_FALSE (areas.empty());
            expectEachWithinOneOf (areas, lights);
        }

        // A pedal switched on fades in within its own strip, until it settles and repaints nothing.
        processor.vowel.vowelLevel.store (0.0f);
        ticks.settle (60);
        // A change of the parameters may also change the preset's modified mark in the header.
        const auto presetField = editor->getLocalArea (&editor->header.presetButton, editor->header.presetButton.getLocalBounds());
        setParameters (processor, { { "odOn", 1.0f } });
        const auto strip = stripOf (prePage, pre::overdrive.offSpan);
        for (int i = 0; i < 40 && prePage.odSwitch.glow < 1.0f; ++i)
            expectEachWithinOneOf (ticks.tick(), { strip, presetField });
        EXPECT_EQ (prePage.odSwitch.glow, 1.0f);
        EXPECT_TRUE (ticks.tick().empty());

        // So does the tape delay, its reels starting inside its strip.
        editor->setPage (3);
        const auto& postPage = *editor->postPage;
        ticks.settle (3);
        setParameters (processor, { { "delayOn", 1.0f } });
        const auto tape = stripOf (postPage, post::tapeSpan);
        for (int i = 0; i < 40 && postPage.delaySwitch.glow < 1.0f; ++i)
            expectEachWithinOneOf (ticks.tick(), { tape, presetField });
        EXPECT_EQ (postPage.delaySwitch.glow, 1.0f);
    }
}

// The AMP page lit by playing, then left to fade: whatever its lights, meters and embers repaint lands
// where a full repaint draws it. The IN meter at the page's left edge stays quiet, so that what is
// repainted lies away from the page's origin, as in a window it mostly does.
TEST (Editor, TheAmpPageRepaintsWhilePlayedAndAfterAsAWholeRepaintWould)
{
    for (const auto& size : displaySizes)
    {
        SCOPED_TRACE (size.width);
        OvraAudioProcessor processor;
        processor.editorPage = 1;
        auto editor = openEditor (processor);
        ASSERT_NE (editor, nullptr);
        editor->setSize (size.width, size.width / 2);
        TickRepaints ticks (*editor, size.scale);

        auto& meters = processor.meters;
        for (int i = 0; i < 12; ++i)
        {
            const auto level = i >= 6 ? 0.0f : i % 2 == 0 ? 0.9f : 0.5f;
            meters.outputLevel.store (level);
            meters.outputLowLevel.store (level);
            processor.onsetDetector.onsetCounter.fetch_add (i < 6 ? 1 : 0);
            EXPECT_FALSE (ticks.tick().empty());
        }
    }
}

} // namespace
