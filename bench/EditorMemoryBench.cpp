// The memory of the first editor in a process and the time of each page's first show. The heap is
// glibc's count of bytes in use (arenas and mapped blocks, mallinfo2), taken against the moment before
// the editor is created. A page's show is switching to it and painting what a window repaints then
// (the tab rail and the page), first show and a later show side by side; opening is creating the
// editor and painting all of it. The editor paints into an image of its own size, so no window or
// display is needed and the window system's buffers are not counted. Every run is a fresh process
// (what is measured happens once per process); the figures are medians over the runs.
//
//     EditorMemoryBench [runs]

#include "core/PluginProcessor.h"
#include "ui/PluginEditor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{
using Figures = std::vector<std::pair<std::string, double>>;

double heapMiB()
{
    const auto info = mallinfo2();
    return (double) (info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

double nowMs()
{
    return juce::Time::getMillisecondCounterHiRes();
}

// Paints the editor into `target`, all of it or only `area`, as its window would.
void paintEditor (juce::Component& editor, juce::Image& target, juce::Rectangle<int> area = {})
{
    juce::Graphics g (target);
    if (! area.isEmpty())
        g.reduceClipRegion (area);
    editor.paintEntireComponent (g, true);
}

// Switches to a page and paints what a window repaints for that: the tab rail and the page.
double showPage (OvraAudioProcessorEditor& editor, int page, juce::Image& target)
{
    const auto start = nowMs();
    editor.setPage (page);
    paintEditor (editor, target, editor.tabRail.getBounds().getUnion (editor.pages[(size_t) page]->getBounds()));
    return nowMs() - start;
}

Figures measureOnce()
{
    juce::ScopedJuceInitialiser_GUI juce;
    Figures figures;
    const auto add = [&figures] (std::string name, double value) { figures.emplace_back (std::move (name), value); };

    const char* pageNames[] { "PRE-FX", "AMP", "CAB", "POST-FX", "EQ" };
    constexpr int firstPage = 1; // a new instance opens on the AMP page
    constexpr int order[] { 0, 2, 3, 4 };

    OvraAudioProcessor processor;
    processor.setPlayConfigDetails (2, 2, 48000.0, 512);
    processor.prepareToPlay (48000.0, 512);
    processor.editorPage = firstPage;
    juce::Image small (juce::Image::RGB, 1600, 800, true);
    juce::Image large (juce::Image::RGB, 2560, 1280, true);
    {
        OvraAudioProcessor second;
        second.editorPage = firstPage;
        juce::Image secondTarget (juce::Image::RGB, 1600, 800, true);

        const auto base = heapMiB();
        auto start = nowMs();
        std::unique_ptr<juce::AudioProcessorEditor> created (processor.createEditor());
        auto& editor = dynamic_cast<OvraAudioProcessorEditor&> (*created);
        add ("created, ms", nowMs() - start);
        add ("created, MiB", heapMiB() - base);

        start = nowMs();
        paintEditor (editor, small);
        add (std::string ("first paint, on ") + pageNames[firstPage] + ", ms", nowMs() - start);
        add ("open at 1600 x 800, MiB", heapMiB() - base);

        // Each page's first show, then, back from the AMP page, a later one for comparison.
        for (const auto page : order)
        {
            add (std::string ("first show ") + pageNames[page] + ", ms", showPage (editor, page, small));
            showPage (editor, firstPage, small);
            add (std::string ("later show ") + pageNames[page] + ", ms", showPage (editor, page, small));
        }
        add ("every page shown once, MiB", heapMiB() - base);
        add (std::string ("later show ") + pageNames[firstPage] + ", ms", showPage (editor, firstPage, small));

        // A second instance's editor while the first stays open.
        const auto beforeSecond = heapMiB();
        {
            std::unique_ptr<juce::AudioProcessorEditor> other (second.createEditor());
            paintEditor (*other, secondTarget);
            add ("second editor, open, MiB", heapMiB() - beforeSecond);
        }

        start = nowMs();
        editor.setSize (2560, 1280);
        paintEditor (editor, large);
        add ("resize to 2560 x 1280 and paint, ms", nowMs() - start);
        add ("at 2560 x 1280, MiB", heapMiB() - base);

        start = nowMs();
        editor.setSize (1600, 800);
        paintEditor (editor, small);
        add ("resize to 1600 x 800 and paint, ms", nowMs() - start);
        add ("back at 1600 x 800, MiB", heapMiB() - base);

        // What stays once the editor is gone; the framework's image cache would drop its unused
        // entries on its own a few seconds later.
        created.reset();
        juce::ImageCache::releaseUnusedImages();
        add ("editor closed, MiB", heapMiB() - base);

        // The AMP page's first show in an editor opened on another page.
        second.editorPage = 0;
        std::unique_ptr<juce::AudioProcessorEditor> other (second.createEditor());
        auto& onPre = dynamic_cast<OvraAudioProcessorEditor&> (*other);
        paintEditor (onPre, secondTarget);
        add (std::string ("first show ") + pageNames[firstPage] + ", opened on PRE-FX, ms", showPage (onPre, firstPage, secondTarget));
    }
    return figures;
}

double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    const auto n = values.size();
    return n == 0 ? 0.0 : (n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]));
}

} // namespace

int main (int argc, char** argv)
{
    const int runs = argc > 1 ? std::max (1, std::atoi (argv[1])) : 5;

    std::vector<std::string> names;
    std::map<std::string, std::vector<double>> values;
    for (int run = 0; run < runs; ++run)
    {
        int channel[2];
        if (pipe (channel) != 0)
            return 1;
        const auto child = fork();
        if (child == 0)
        {
            close (channel[0]);
            for (const auto& [name, value] : measureOnce())
                dprintf (channel[1], "%s\t%.6f\n", name.c_str(), value);
            close (channel[1]);
            _exit (0);
        }
        close (channel[1]);
        std::string text;
        char buffer[4096];
        for (ssize_t n; (n = read (channel[0], buffer, sizeof (buffer))) > 0;)
            text.append (buffer, (size_t) n);
        close (channel[0]);
        int status = 0;
        waitpid (child, &status, 0);
        if (! WIFEXITED (status) || WEXITSTATUS (status) != 0)
        {
            std::fprintf (stderr, "run %d failed\n", run + 1);
            return 1;
        }

        size_t at = 0;
        while (at < text.size())
        {
            const auto end = text.find ('\n', at);
            const auto line = text.substr (at, end - at);
            at = end == std::string::npos ? text.size() : end + 1;
            const auto tab = line.find ('\t');
            if (tab == std::string::npos)
                continue;
            const auto name = line.substr (0, tab);
            if (values.find (name) == values.end())
                names.push_back (name);
            values[name].push_back (std::atof (line.c_str() + tab + 1));
        }
    }

    std::printf ("first editor of a process, median of %d runs (heap against the moment before it opened)\n", runs);
    for (const auto& name : names)
    {
        const auto& v = values[name];
        std::printf ("%-42s %9.1f   (%.1f .. %.1f)\n", name.c_str(), median (v), *std::min_element (v.begin(), v.end()),
                     *std::max_element (v.begin(), v.end()));
    }
    return 0;
}
