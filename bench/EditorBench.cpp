// The editor's own cost in a real X11 window: CPU time of the message thread (timers, layout and
// painting; the audio runs on a thread of its own and is not counted) per second, and the paints per
// second, for a settled editor with silence in and for pages lit by a played signal, at 1600 x 800 and,
// for the AMP page, the page users keep open, also at 2560 x 1280 and under a host's content scale of
// 1.25, 1.5, 1.75 and 2 (the editor scaled as JUCE's VST3 wrapper scales it on Linux and Windows), at
// 1600 x 800 and at 1650 x 825, where the page's origin lands between pixels.
// Starts a private Xvfb unless a display is given (DISPLAY set).
// Usage: EditorBench [seconds] [text] [runs] runs every case, or only those whose name and width
// ("played, AMP page @2560", "host scale 1.5") contain the text; with runs, each case is measured that
// many times in a row and the median is printed with the lowest and highest.

#include "core/PluginProcessor.h"
#include "support/PrivateXvfb.h"
#include "ui/PluginEditor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dlfcn.h>
#include <thread>
#include <vector>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1e-9;
}

// The window the host would give the editor; it counts every paint the window system asks for. As the
// VST3 wrapper's own window, it takes the size of the editor under the editor's transform (a host's
// content scale).
struct CountingWindow final : juce::Component
{
    explicit CountingWindow (juce::Component& editor)
    {
        setOpaque (true);
        addAndMakeVisible (editor);
        const auto area = getLocalArea (&editor, editor.getLocalBounds());
        setSize (area.getWidth(), area.getHeight());
    }
    void paintOverChildren (juce::Graphics&) override { ++paints; }
    int paints = 0;
};

// Plays blocks in real time on a thread of its own: silence, or plucked notes (decaying harmonics,
// a new note every 0.3 s, E2 to E3) at a gain.
class AudioThread
{
public:
    AudioThread (OvraAudioProcessor& p, bool playNotes, float gainToUse = 1.0f) : processor (p), play (playNotes), gain (gainToUse)
    {
        thread = std::thread ([this] { run(); });
    }
    ~AudioThread()
    {
        stop = true;
        thread.join();
    }

private:
    void run()
    {
        constexpr int block = 512;
        constexpr double rate = 48000.0;
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        const double notes[] { 82.41, 110.0, 146.83, 98.0, 123.47, 164.81 };
        long long sample = 0;
        auto next = std::chrono::steady_clock::now();
        while (! stop)
        {
            for (int i = 0; i < block; ++i, ++sample)
            {
                float x = 0.0f;
                if (play)
                {
                    const auto noteIndex = sample / (long long) (0.3 * rate);
                    const auto t = (double) (sample % (long long) (0.3 * rate)) / rate;
                    const auto f = notes[noteIndex % 6];
                    for (int h = 1; h <= 4; ++h)
                        x += (float) (std::exp (-t * 4.0 * h) * std::sin (juce::MathConstants<double>::twoPi * f * h * t) / h);
                    x *= 0.3f * gain;
                }
                buffer.setSample (0, i, x);
                buffer.setSample (1, i, x);
            }
            processor.processBlock (buffer, midi);
            next += std::chrono::microseconds ((long long) (1e6 * block / rate));
            std::this_thread::sleep_until (next);
        }
    }

    OvraAudioProcessor& processor;
    const bool play;
    const float gain;
    std::atomic<bool> stop { false };
    std::thread thread;
};

struct Figures
{
    double cpuPercent, paintsPerSecond;
};

Figures measure (double seconds, CountingWindow& window)
{
    // The loop blocks until a message arrives, as a host's run loop does: polling it would count the
    // loop's own wake-ups as the editor's. A message posted at the end ends the wait on time.
    const auto startPaints = window.paints;
    const auto startCpu = threadCpuSeconds();
    const auto start = juce::Time::getMillisecondCounterHiRes();
    const auto end = start + seconds * 1000.0;
    std::thread alarm ([seconds] {
        std::this_thread::sleep_for (std::chrono::duration<double> (seconds));
        juce::MessageManager::callAsync ([] {});
    });
    while (juce::Time::getMillisecondCounterHiRes() < end)
        juce::dispatchNextMessageOnSystemQueue (false);
    alarm.join();
    const auto elapsed = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
    return { 100.0 * (threadCpuSeconds() - startCpu) / elapsed, (window.paints - startPaints) / elapsed };
}

void settle (double seconds, CountingWindow& window)
{
    measure (seconds, window);
}

} // namespace

int main (int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof (argv[1]) : 5.0;
    const juce::String only = argc > 2 ? juce::String (argv[2]) : juce::String();
    const int runs = argc > 3 ? juce::jmax (1, std::atoi (argv[3])) : 1;
    std::unique_ptr<ovra::test::PrivateXvfb> xvfb;
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        xvfb = std::make_unique<ovra::test::PrivateXvfb> ("3328x1792x24"); // holds the editor at 2x
    if (xvfb != nullptr && xvfb->display.isEmpty())
    {
        std::fprintf (stderr, "EditorBench needs Xvfb or a display\n");
        return 1;
    }
    // A bare Xvfb has no window manager; as a host does, the harmless errors JUCE's queries then get
    // are passed over (Xlib's default handler would end the process).
    if (auto* xlib = ::dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL))
        if (auto* setHandler = reinterpret_cast<void* (*) (int (*) (void*, void*))> (::dlsym (xlib, "XSetErrorHandler")))
            setHandler ([] (void*, void*) { return 0; });

    {
        juce::ScopedJuceInitialiser_GUI juce;
        std::printf ("message thread CPU in %% of one core, over %.0f s each\n", seconds);
        std::printf ("%-50s %11s %8s %10s\n", "case", "size", "cpu %", "paints/s");

        const struct
        {
            const char* name;
            int page;
            bool play, tuner;
            int width;
            float hostScale = 1.0f; // a host's content scale, over the design size
            // Parameters set for the case (an ID, its real value), and the page's first foot switch held
            // down all along.
            std::array<std::pair<const char*, float>, 3> settings {};
            bool held = false;
            float playGain = 1.0f;
        } cases[] { { "no editor (loop and processor)", -1, false, false, 1600 },
                    { "silence, AMP page", 1, false, false, 1600 },
                    { "silence, PRE-FX page", 0, false, false, 1600 },
                    { "silence, POST-FX page (reels)", 3, false, false, 1600 },
                    // The delay on in silence: its reels turn and nothing else moves. A held switch and
                    // the vowel pedal's light beside their pages at rest, the light played softly straight
                    // into the pedal, which louder notes, the compressor or the overdrive hold at its top;
                    // under a display scale at a width where the pages lie between pixels too.
                    { "silence, POST-FX page, delay on", 3, false, false, 1600, 1.0f, { { { "delayOn", 1.0f } } } },
                    { "silence, POST-FX page, delay on, host scale 1.5", 3, false, false, 1650, 1.5f, { { { "delayOn", 1.0f } } } },
                    { "silence, PRE-FX page, host scale 1.5", 0, false, false, 1650, 1.5f },
                    { "silence, PRE-FX page, switch held", 0, false, false, 1600, 1.0f, {}, true },
                    { "silence, PRE-FX page, switch held, host scale 1.5", 0, false, false, 1650, 1.5f, {}, true },
                    { "silence, EQ page", 4, false, false, 1600 },
                    { "silence, EQ page, host scale 1.5", 4, false, false, 1650, 1.5f },
                    { "silence, EQ page, switch held", 4, false, false, 1600, 1.0f, {}, true },
                    { "silence, EQ page, switch held, host scale 1.5", 4, false, false, 1650, 1.5f, {}, true },
                    { "played, PRE-FX page, vowel on", 0, true, false, 1600, 1.0f, { { { "vowelOn", 1.0f }, { "odOn", 0.0f }, { "compOn", 0.0f } } }, false, 0.1f },
                    { "played, PRE-FX page, vowel on, host scale 1.5", 0, true, false, 1650, 1.5f, { { { "vowelOn", 1.0f }, { "odOn", 0.0f }, { "compOn", 0.0f } } }, false, 0.1f },
                    { "played, AMP page", 1, true, false, 1600 },
                    { "played, CAB page", 2, true, false, 1600 },
                    { "played, AMP page, tuner on", 1, true, true, 1600 },
                    { "silence, AMP page", 1, false, false, 2560 },
                    { "played, AMP page", 1, true, false, 2560 },
                    { "played, AMP page, host scale 1.25", 1, true, false, 1600, 1.25f },
                    { "played, AMP page, host scale 1.5", 1, true, false, 1600, 1.5f },
                    { "played, AMP page, host scale 1.75", 1, true, false, 1600, 1.75f },
                    { "played, AMP page, host scale 2", 1, true, false, 1600, 2.0f },
                    // At 1600 x 800 the page's origin (96, 64) lands on whole pixels at these scales; at
                    // 1650 x 825, a size the user dragged to, it lands between pixels, and the page moves
                    // its drawing onto the nearest whole pixel to lay its frame straight in.
                    { "played, AMP page, host scale 1.25", 1, true, false, 1650, 1.25f },
                    { "played, AMP page, host scale 1.5", 1, true, false, 1650, 1.5f },
                    { "played, AMP page, host scale 1.75", 1, true, false, 1650, 1.75f } };

        for (const auto& c : cases)
        {
            if (only.isNotEmpty() && ! (juce::String (c.name) + " @" + juce::String (c.width)).contains (only))
                continue;
            const auto width = c.width;
            const auto height = c.width / 2;
            OvraAudioProcessor processor;
            processor.setPlayConfigDetails (2, 2, 48000.0, 512);
            processor.prepareToPlay (48000.0, 512);
            processor.editorPage = juce::jmax (0, c.page);
            processor.tunerOn = c.tuner;
            for (const auto& [id, value] : c.settings)
                if (auto* parameter = id != nullptr ? processor.valueTreeState.getParameter (id) : nullptr)
                    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
            // The baseline: the same loop and the processor's own timer with an empty window.
            juce::Component empty;
            empty.setSize (width, height);
            std::unique_ptr<juce::AudioProcessorEditor> editor (c.page >= 0 ? processor.createEditor() : nullptr);
            if (editor != nullptr)
            {
                editor->setSize (width, height);
                // As the wrapper applies a host's content scale: a transform on the editor, which keeps
                // its size in its own units, in a window that grows to hold it.
                if (c.hostScale != 1.0f)
                    editor->setScaleFactor (c.hostScale);
                if (c.held)
                    if (auto* ours = dynamic_cast<OvraAudioProcessorEditor*> (editor.get()))
                        for (auto* child : ours->pages[(size_t) c.page]->getChildren())
                            if (auto* footSwitch = dynamic_cast<ovra::ui::FootSwitch*> (child))
                            {
                                footSwitch->pressed = true; // as a press leaves it, until the release
                                break;
                            }
            }
            CountingWindow window (editor != nullptr ? static_cast<juce::Component&> (*editor) : empty);
            window.addToDesktop (0);
            window.setVisible (true);
            {
                AudioThread audio (processor, c.play, c.playGain);
                settle (3.0, window); // first paints, cached page pictures, meters and lights at rest
                std::vector<Figures> figures;
                for (int run = 0; run < runs; ++run)
                    figures.push_back (measure (seconds, window));
                std::sort (figures.begin(), figures.end(), [] (const Figures& a, const Figures& b) { return a.cpuPercent < b.cpuPercent; });
                const auto& median = figures[figures.size() / 2];
                std::printf ("%-50s %5d x %4d %8.2f %10.1f", c.name, width, height, median.cpuPercent, median.paintsPerSecond);
                if (runs > 1)
                    std::printf ("   (%.2f .. %.2f)", figures.front().cpuPercent, figures.back().cpuPercent);
                std::printf ("\n");
                std::fflush (stdout);
            }
            window.removeFromDesktop();
            window.removeAllChildren();
            editor.reset();
            processor.releaseResources();
        }
    }
    return 0;
}
