#include "Screenshot.h"

#include "PluginHost.h"

#include <cmath>
#include <cstring>
#include <map>
#include <iostream>

#if JUCE_LINUX
 #include <X11/Xlib.h>
 #include <X11/Xutil.h>
 #include <X11/extensions/XTest.h>
#endif

#if JUCE_LINUX
namespace juce
{
// JUCE's own step of its Linux message loop (what runDispatchLoopUntil uses where modal loops are
// allowed): dispatches one pending event, or returns false at once when there is none.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce
#endif

namespace ovra::host
{
namespace
{
    int fail (const juce::String& message)
    {
        std::cerr << "ovra-host: " << message << "\n";
        return 1;
    }

   #if JUCE_LINUX
    // Plays a looped riff through the plug-in at the pace of real time, a block whenever one is due.
    class Player
    {
    public:
        Player (juce::AudioPluginInstance& p, double rate, double toneHz)
            : plugin (p), sampleRate (rate), riff (toneHz > 0.0 ? makeTone (rate, toneHz) : makeGuitarDI (rate, 4.0))
        {
        }

        // A steady sine of whole periods, so that it loops without a click.
        static juce::AudioBuffer<float> makeTone (double rate, double hz)
        {
            const auto periods = juce::jmax (1, (int) std::round (hz));
            juce::AudioBuffer<float> tone (1, juce::jmax (1, (int) std::round (periods * rate / hz)));
            for (int i = 0; i < tone.getNumSamples(); ++i)
                tone.setSample (0, i, 0.3f * (float) std::sin (juce::MathConstants<double>::twoPi * periods * i / tone.getNumSamples()));
            return tone;
        }

        void start() { startTime = juce::Time::getMillisecondCounterHiRes(); }

        void catchUp()
        {
            const auto due = (juce::int64) ((juce::Time::getMillisecondCounterHiRes() - startTime) * 0.001 * sampleRate);
            // A slow build (sanitizers) may not keep up: drop the backlog rather than starve the editor.
            played = juce::jmax (played, due - 8 * blockSize);
            while (played + blockSize <= due)
            {
                for (int c = 0; c < block.getNumChannels(); ++c)
                    for (int i = 0; i < blockSize; ++i)
                        block.setSample (c, i, riff.getSample (0, (int) ((played + i) % riff.getNumSamples())));
                processInBlocks (plugin, block, blockSize);
                played += blockSize;
            }
        }

    private:
        static constexpr int blockSize = 512;
        juce::AudioPluginInstance& plugin;
        double sampleRate;
        juce::AudioBuffer<float> riff;
        juce::AudioBuffer<float> block { 2, blockSize };
        double startTime = 0.0;
        juce::int64 played = 0;
    };

    Player* player = nullptr;

    // Runs the message loop (the plug-in's timers, X events and paints come through it) for a while,
    // playing while a player is set.
    void pump (int milliseconds)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
        while (juce::Time::getMillisecondCounter() < end)
        {
            if (player != nullptr)
                player->catchUp();
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (2);
        }
    }

    // Where a user would click tab `page` of the editor's tab rail, relative to the editor. The rail
    // spans design units (0, 64) to (96, 688) of a 1600-unit-wide editor; its five tabs of 112 units
    // are centred in it.
    juce::Point<int> tabCentre (int editorWidth, int page)
    {
        const auto s = (double) editorWidth / 1600.0;
        return { juce::roundToInt (48.0 * s), juce::roundToInt ((64.0 + 32.0 + 112.0 * (page + 0.5)) * s) };
    }

    void press (Display* display, juce::Point<int> screenPoint)
    {
        XTestFakeMotionEvent (display, DefaultScreen (display), screenPoint.x, screenPoint.y, CurrentTime);
        XFlush (display);
        pump (100);
        XTestFakeButtonEvent (display, 1, True, CurrentTime);
        XFlush (display);
        pump (60);
    }

    // Moves away after the release, so no hover state of the spot is left in the picture.
    void releaseAndLeave (Display* display, juce::Point<int> screenPoint)
    {
        XTestFakeButtonEvent (display, 1, False, CurrentTime);
        XFlush (display);
        XTestFakeMotionEvent (display, DefaultScreen (display), screenPoint.x + 4000, screenPoint.y + 4000, CurrentTime);
        XFlush (display);
    }

    void click (Display* display, juce::Point<int> screenPoint)
    {
        press (display, screenPoint);
        releaseAndLeave (display, screenPoint);
    }

    // A press at one design point, a slow move to another and the release there, as a hand would.
    void drag (Display* display, juce::Point<int> from, juce::Point<int> to)
    {
        press (display, from);
        constexpr int steps = 12;
        for (int i = 1; i <= steps; ++i)
        {
            const auto p = from + (to - from) * i / steps;
            XTestFakeMotionEvent (display, DefaultScreen (display), p.x, p.y, CurrentTime);
            XFlush (display);
            pump (30);
        }
        releaseAndLeave (display, to);
    }

    // What the host sees of the user's edits: gestures and value changes per parameter.
    struct EditWatcher final : juce::AudioProcessorListener
    {
        struct Count
        {
            int begins = 0, ends = 0, changes = 0;
        };

        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { ++counts[index].changes; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { ++counts[index].begins; }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ++counts[index].ends; }

        std::map<int, Count> counts;
    };

    bool samePixels (const juce::Image& a, const juce::Image& b)
    {
        if (a.getBounds() != b.getBounds())
            return false;
        const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < a.getHeight(); ++y)
            if (std::memcmp (da.getLinePointer (y), db.getLinePointer (y), (size_t) (a.getWidth() * da.pixelStride)) != 0)
                return false;
        return true;
    }

    // JUCE installs its X error handlers only in stand-alone applications, and Xlib's default one ends
    // the process. Without a window manager some window properties JUCE asks about do not exist yet
    // (their atoms are None): such harmless errors are counted and passed over, as a desktop host does.
    int xErrors = 0;
    int ignoreXError (Display*, XErrorEvent*)
    {
        ++xErrors;
        return 0;
    }

    // The screen's pixels in `area`, as the X server holds them.
    juce::Image grab (Display* display, juce::Rectangle<int> area, juce::String& error)
    {
        const auto root = DefaultRootWindow (display);
        auto* ximage = XGetImage (display, root, area.getX(), area.getY(), (unsigned) area.getWidth(),
                                  (unsigned) area.getHeight(), AllPlanes, ZPixmap);
        if (ximage == nullptr)
        {
            error = "XGetImage failed";
            return {};
        }

        const auto shift = [] (unsigned long mask)
        {
            int bits = 0;
            while (mask != 0 && (mask & 1) == 0)
            {
                mask >>= 1;
                ++bits;
            }
            return bits;
        };
        const auto rs = shift (ximage->red_mask), gs = shift (ximage->green_mask), bs = shift (ximage->blue_mask);

        juce::Image image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);
        {
            juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
            for (int y = 0; y < area.getHeight(); ++y)
                for (int x = 0; x < area.getWidth(); ++x)
                {
                    const auto pixel = XGetPixel (ximage, x, y);
                    data.setPixelColour (x, y, juce::Colour ((juce::uint8) ((pixel & ximage->red_mask) >> rs),
                                                             (juce::uint8) ((pixel & ximage->green_mask) >> gs),
                                                             (juce::uint8) ((pixel & ximage->blue_mask) >> bs)));
                }
        }
        XDestroyImage (ximage);
        return image;
    }
   #endif
} // namespace

int takeScreenshot (const ScreenshotRequest& request)
{
   #if ! JUCE_LINUX
    juce::ignoreUnused (request);
    return fail ("screenshot needs an X11 display and is built on Linux only");
   #else
    if (request.page < -1 || request.page > 4)
        return fail ("--page must be between 0 and 4");
    if (request.width < 100 || request.width > 8000)
        return fail ("--size must be between 100 and 8000");

    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return fail ("screenshot needs an X display (DISPLAY is unset or unreachable; try xvfb-run)");
    const std::unique_ptr<Display, int (*) (Display*)> displayCloser { display, XCloseDisplay };
    XSetErrorHandler (ignoreXError);
    if (DefaultDepth (display, DefaultScreen (display)) < 24)
        return fail ("screenshot needs a 24-bit screen");

    auto loaded = loadPlugin (request.bundle);
    if (! loaded)
        return fail (loaded.error);
    auto& plugin = *loaded.instance;
    juce::String configureError;
    if (request.configure != nullptr && ! request.configure (plugin, configureError))
        return fail (configureError);

    std::unique_ptr<Player> riffPlayer;
    if (request.play || request.toneHz > 0.0)
    {
        if (! setMainLayout (plugin, 2, 2))
            return fail ("the plug-in refused a stereo layout");
        plugin.prepareToPlay (48000.0, 512);
        riffPlayer = std::make_unique<Player> (plugin, 48000.0, request.toneHz);
        riffPlayer->start();
        player = riffPlayer.get();
    }
    const std::unique_ptr<Player*, void (*) (Player**)> stopPlaying { &player, [] (Player** p) { *p = nullptr; } };

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    // A top-level window at the screen's corner, as a host's plug-in window; then the size a user
    // would drag it to.
    const auto open = [&]
    {
        editor.reset (plugin.createEditorIfNeeded());
        if (editor == nullptr)
            return false;
        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (0);
        editor->setVisible (true);
        pump (300);
        return true;
    };
    if (! open())
        return fail ("the plug-in has no editor");
    editor->setSize (request.width, request.width / 2);
    pump (700);
    std::cout << "opened " << editor->getWidth() << " x " << editor->getHeight() << "\n";

    EditWatcher watcher;
    plugin.addListener (&watcher);
    const std::unique_ptr<EditWatcher, std::function<void (EditWatcher*)>> stopWatching {
        &watcher, [&plugin] (EditWatcher* w) { plugin.removeListener (w); }
    };

    if (request.page >= 0)
    {
        click (display, editor->getScreenPosition() + tabCentre (editor->getWidth(), request.page));
        pump (500);
    }

    for (const auto& designPoint : request.clicks)
    {
        click (display, editor->getScreenPosition() + (designPoint * ((float) editor->getWidth() / 1600.0f)).roundToInt());
        pump (500);
    }

    const auto toScreen = [&editor] (juce::Point<float> designPoint)
    { return editor->getScreenPosition() + (designPoint * ((float) editor->getWidth() / 1600.0f)).roundToInt(); };
    for (const auto& [from, to] : request.drags)
    {
        drag (display, toScreen (from), toScreen (to));
        pump (500);
    }

    for (const auto& designPoint : request.hovers)
    {
        const auto p = toScreen (designPoint);
        XTestFakeMotionEvent (display, DefaultScreen (display), p.x, p.y, CurrentTime);
        XFlush (display);
        pump (400);
    }

    if (request.hostBypass)
    {
        auto* bypass = plugin.getBypassParameter();
        if (bypass == nullptr)
            return fail ("the plug-in has no bypass parameter");
        bypass->beginChangeGesture();
        bypass->setValueNotifyingHost (1.0f);
        bypass->endChangeGesture();
        pump (500);
    }

    if (request.reopen)
    {
        const auto width = editor->getWidth();
        editor->removeFromDesktop();
        editor.reset();
        pump (200);
        if (! open())
            return fail ("the editor did not open again");
        editor->setSize (width, width / 2);
        pump (700);
        std::cout << "editor reopened\n";
    }

    if (request.resize != juce::Point<int>())
    {
        editor->setSize (request.resize.x, request.resize.y);
        pump (700);
        std::cout << "host asked " << request.resize.x << " x " << request.resize.y << "\n";
    }

    if (riffPlayer != nullptr)
        pump (1500); // long enough for the riff's notes to light the editor

    // A slow machine may still be painting (the first paint of a page scales its large picture):
    // the picture is taken once two grabs a moment apart agree. A played editor never settles, so
    // there the pump above is the wait.
    const auto area = editor->getScreenBounds();
    juce::String error;
    auto image = grab (display, area, error);
    for (int attempt = 0; attempt < 40 && image.isValid() && riffPlayer == nullptr; ++attempt)
    {
        pump (250);
        auto next = grab (display, area, error);
        if (! next.isValid() || samePixels (image, next))
            break;
        image = next;
    }
    if (! image.isValid())
        return fail (error);

    editor->removeFromDesktop();
    editor.reset();
    plugin.releaseResources();

    const auto& parameters = plugin.getParameters();
    for (const auto& [index, count] : watcher.counts)
        if (juce::isPositiveAndBelow (index, parameters.size()))
            std::cout << "edited " << parameters[index]->getName (64) << ": gestures " << count.begins << " begun, "
                      << count.ends << " ended, " << count.changes << " changes, now " << parameters[index]->getCurrentValueAsText()
                      << "\n";

    request.output.deleteFile();
    juce::FileOutputStream stream (request.output);
    juce::PNGImageFormat png;
    if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
        return fail ("cannot write " + request.output.getFullPathName());

    std::cout << "editor: " << area.getWidth() << " x " << area.getHeight();
    if (request.page >= 0)
        std::cout << ", clicked tab " << request.page;
    std::cout << "\nwrote " << request.output.getFullPathName() << "\n";
    return 0;
   #endif
}

} // namespace ovra::host
