#include "Screenshot.h"

#include "PluginHost.h"

#include <cmath>
#include <map>
#include <iostream>

#if JUCE_LINUX
 #include <X11/Xlib.h>
 #include <X11/Xutil.h>
 #include <X11/extensions/XTest.h>
 #include <X11/extensions/Xdamage.h>
#endif

#if JUCE_LINUX
namespace juce
{
// JUCE's own step of its Linux message loop (what runDispatchLoopUntil uses where modal loops are
// allowed): dispatches one pending event, or returns false at once when there is none.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce
#endif

#if ! JUCE_WINDOWS // ScreenshotWindows.cpp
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
                processed += blockSize;
            }
        }

        // Audio the plug-in has really processed, the dropped backlog left out.
        double secondsProcessed() const noexcept { return (double) processed / sampleRate; }

    private:
        static constexpr int blockSize = 512;
        juce::AudioPluginInstance& plugin;
        double sampleRate;
        juce::AudioBuffer<float> riff;
        juce::AudioBuffer<float> block { 2, blockSize };
        double startTime = 0.0;
        juce::int64 played = 0, processed = 0;
    };

    Player* player = nullptr;

    // One step of the message loop (the plug-in's timers, X events and paints all come through it),
    // playing while a player is set. Sleeps a moment when there was nothing to do.
    void step()
    {
        if (player != nullptr)
            player->catchUp();
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }

    // Waits for the screen to show what was asked of the editor, by conditions rather than by time: a
    // slow or loaded machine (the sanitized builds) takes longer, not a different path.
    //
    // The X server reports every paint on the screen to us (a damage watch on the root window). To know
    // that the plug-in has handled all it was sent and painted all it had to paint as a result, its
    // window is sent an expose of its corner pixel, queued behind the pointer events sent before: the
    // plug-in's framework repaints an exposed area at its next frame, and paints every region pending
    // then in one go, so once that pixel is painted again, the pointer events before it have reached
    // the components under them and every repaint they asked for is on screen. Rounds of this in a row
    // in which nothing else was painted mean the editor has settled; they are counted in the plug-in's
    // own frames, so its timers (value displays, switch animations) get their turns however slowly
    // the machine runs.
    class ScreenWatch
    {
    public:
        explicit ScreenWatch (Display* d) : display (d)
        {
            int errorBase = 0;
            if (XDamageQueryExtension (display, &eventBase, &errorBase) == 0)
                return;
            damage = XDamageCreate (display, DefaultRootWindow (display), XDamageReportRawRectangles);
            XSync (display, False);
        }

        ~ScreenWatch()
        {
            if (damage != 0)
                XDamageDestroy (display, damage);
        }

        bool isWorking() const noexcept { return damage != 0; }
        // What went wrong when the plug-in stopped answering: where the screen was last painted, beside
        // the probed pixels, and the window that did not paint its pixel.
        juce::String stopped() const
        {
            return "the window at " + silentWindow.toString() + " did not paint; the screen was last painted at "
                 + lastPainted.toString();
        }

        // The plug-in's own window: the deepest mapped window inside the host's editor window.
        void follow (::Window hostWindow)
        {
            hostTopWindow = hostWindow;
            pluginWindow = deepestMappedChild (hostWindow);
        }
        ::Window window() const noexcept { return pluginWindow; }

        // Waits until the server has moved the pointer to `screenPoint` with the buttons in `buttonMask`
        // (the fake input is processed, its events are queued for the plug-in), then until the editor
        // has settled. A held button may keep a control painting its pressed look (a foot switch's
        // page repaints at each of its ticks): then the editor's next frames are the wait.
        bool settleAfterPointer (juce::Point<int> screenPoint, unsigned buttonMask)
        {
            const auto giveUpAt = juce::Time::getMillisecondCounter() + giveUpAfterMs;
            for (;;)
            {
                if (juce::Time::getMillisecondCounter() > giveUpAt)
                    return false;
                ::Window rootReturn = 0, childReturn = 0;
                int rx = 0, ry = 0, wx = 0, wy = 0;
                unsigned mask = 0;
                XQueryPointer (display, DefaultRootWindow (display), &rootReturn, &childReturn, &rx, &ry, &wx, &wy, &mask);
                if (rx == screenPoint.x && ry == screenPoint.y && (mask & allButtons) == buttonMask)
                    break;
                step();
            }
            return buttonMask != 0 ? paintFrames (2) : settle();
        }

        // Runs the loop until `quietRounds` rounds in a row painted nothing but the probed pixel. Some
        // looks never stop painting (a played editor; the field under an open menu): once the editor
        // has painted `maxRounds` frames without settling, the latest of them is taken as its look.
        // That is counted in the plug-in's own frames, so a loaded machine does not cut a transition
        // (a switch's glow fades within some 50 of them) short.
        bool settle (int quietRounds = 8, int maxRounds = 150)
        {
            if (player != nullptr)
                return paintFrames (quietRounds);
            for (int quiet = 0, rounds = 0; quiet < quietRounds && rounds < maxRounds; ++rounds)
            {
                bool paintedElsewhere = false;
                if (! probe (paintedElsewhere))
                    return false;
                quiet = paintedElsewhere ? 0 : quiet + 1;
            }
            return true;
        }

        // Waits until the plug-in has painted `frames` frames (an editor that never settles, one played).
        bool paintFrames (int frames)
        {
            for (int i = 0; i < frames; ++i)
            {
                bool paintedElsewhere = false;
                if (! probe (paintedElsewhere))
                    return false;
            }
            return true;
        }

    private:
        static constexpr unsigned allButtons = Button1Mask | Button2Mask | Button3Mask | Button4Mask | Button5Mask;
        // Only a bound for a plug-in (or server) that stops answering, far beyond any slow machine's
        // need: nothing waits for it to pass.
        static constexpr juce::uint32 giveUpAfterMs = 120000;

        // The largest mapped child at each level: the host's helper windows beside it are a pixel wide.
        ::Window deepestMappedChild (::Window parent) const
        {
            ::Window rootReturn = 0, parentReturn = 0, *children = nullptr;
            unsigned count = 0;
            if (XQueryTree (display, parent, &rootReturn, &parentReturn, &children, &count) == 0)
                return parent;
            ::Window largest = 0;
            long largestArea = 0;
            for (unsigned i = 0; i < count; ++i)
            {
                XWindowAttributes attributes {};
                if (XGetWindowAttributes (display, children[i], &attributes) != 0 && attributes.map_state == IsViewable
                    && (long) attributes.width * attributes.height > largestArea)
                {
                    largest = children[i];
                    largestArea = (long) attributes.width * attributes.height;
                }
            }
            if (children != nullptr)
                XFree (children);
            return largest != 0 ? deepestMappedChild (largest) : parent;
        }

        // Windows the plug-in opened beside its editor (a menu, a dialog): top-level, more than the
        // host's one-pixel helpers. Each is probed as the editor is, so its first paint is waited for,
        // but what it keeps painting (a text caret's blink, a menu's own timer) does not count against
        // the editor's settling.
        juce::Array<::Window> otherWindows() const
        {
            juce::Array<::Window> found;
            ::Window rootReturn = 0, parentReturn = 0, *children = nullptr;
            unsigned count = 0;
            if (XQueryTree (display, DefaultRootWindow (display), &rootReturn, &parentReturn, &children, &count) == 0)
                return found;
            for (unsigned i = 0; i < count; ++i)
            {
                XWindowAttributes attributes {};
                if (children[i] != hostTopWindow && XGetWindowAttributes (display, children[i], &attributes) != 0
                    && attributes.map_state == IsViewable && attributes.width > 1 && attributes.height > 1)
                    found.add (deepestMappedChild (children[i]));
            }
            if (children != nullptr)
                XFree (children);
            return found;
        }

        juce::Rectangle<int> screenBounds (::Window window) const
        {
            XWindowAttributes attributes {};
            ::Window child = 0;
            int x = 0, y = 0;
            if (XGetWindowAttributes (display, window, &attributes) == 0
                || XTranslateCoordinates (display, window, DefaultRootWindow (display), 0, 0, &x, &y, &child) == 0)
                return {};
            return { x, y, attributes.width, attributes.height };
        }

        // One round: exposes the corner pixel of the plug-in's window (and of any other it opened) and
        // runs the loop until each is painted again; tells whether the editor painted anything else
        // meanwhile.
        bool probe (bool& paintedElsewhere)
        {
            follow (hostTopWindow);
            struct Probe
            {
                ::Window window;
                juce::Rectangle<int> pixel;
                bool answered;
            };
            juce::Array<Probe> probes;
            juce::RectangleList<int> others;
            probes.add ({ pluginWindow, screenBounds (pluginWindow).withSize (1, 1), false });
            for (const auto window : otherWindows())
            {
                const auto bounds = screenBounds (window);
                others.add (bounds);
                // Once a window has answered, its first paint is on screen: later rounds do not wait for
                // it again (a menu being closed may never answer).
                probes.add ({ window, bounds.withSize (1, 1), answeredWindows.contains (window) });
            }

            // An expose that reaches a window while it is being mapped or resized may be dropped: one not
            // answered after a while of idle loop steps is sent again (the answer is still what is
            // waited for).
            const auto ask = [&]
            {
                for (const auto& p : probes)
                {
                    if (p.answered)
                        continue;
                    XEvent expose {};
                    expose.xexpose.type = Expose;
                    expose.xexpose.display = display;
                    expose.xexpose.window = p.window;
                    expose.xexpose.width = 1;
                    expose.xexpose.height = 1;
                    XSendEvent (display, p.window, False, ExposureMask, &expose);
                }
                XFlush (display);
            };
            ask();

            const auto giveUpAt = juce::Time::getMillisecondCounter() + giveUpAfterMs;
            int waiting = 0;
            for (const auto& p : probes)
                waiting += p.answered ? 0 : 1;
            for (int steps = 1; waiting > 0; ++steps)
            {
                if (steps % 250 == 0)
                    ask();
                while (XPending (display) > 0)
                {
                    XEvent event {};
                    XNextEvent (display, &event);
                    if (event.type != eventBase + XDamageNotify)
                        continue;
                    const auto& area = reinterpret_cast<const XDamageNotifyEvent&> (event).area;
                    const juce::Rectangle<int> painted (area.x, area.y, area.width, area.height);
                    bool isProbe = false;
                    // A paint merged with a probed pixel's still shows the probe answered.
                    for (auto& p : probes)
                        if (painted.contains (p.pixel))
                        {
                            isProbe = isProbe || painted == p.pixel;
                            if (! p.answered)
                                --waiting;
                            p.answered = true;
                            answeredWindows.addIfNotAlreadyThere (p.window);
                        }
                    if (! isProbe && ! others.intersectsRectangle (painted))
                    {
                        paintedElsewhere = true;
                        lastPainted = painted;
                    }
                }
                if (waiting == 0)
                    break;
                if (juce::Time::getMillisecondCounter() > giveUpAt)
                {
                    for (const auto& p : probes)
                        if (! p.answered)
                            silentWindow = screenBounds (p.window);
                    return false;
                }
                step();
            }
            return true;
        }

        Display* display;
        int eventBase = 0;
        Damage damage = 0;
        ::Window hostTopWindow = 0, pluginWindow = 0;
        juce::Rectangle<int> lastPainted, silentWindow;
        juce::Array<::Window> answeredWindows;
    };

    // Where a user would click tab `page` of the editor's tab rail, relative to the editor. The rail
    // spans design units (0, 64) to (96, 688) of a 1600-unit-wide editor; its five tabs of 112 units
    // are centred in it.
    juce::Point<int> tabCentre (int editorWidth, int page)
    {
        const auto s = (double) editorWidth / 1600.0;
        return { juce::roundToInt (48.0 * s), juce::roundToInt ((64.0 + 32.0 + 112.0 * (page + 0.5)) * s) };
    }

    // Pointer input as a user's, each step waited for until the editor shows its result.
    bool moveTo (Display* display, ScreenWatch& watch, juce::Point<int> screenPoint, unsigned buttonMask)
    {
        // The server keeps the pointer on the screen.
        const auto screen = DefaultScreen (display);
        screenPoint = { juce::jlimit (0, DisplayWidth (display, screen) - 1, screenPoint.x),
                        juce::jlimit (0, DisplayHeight (display, screen) - 1, screenPoint.y) };
        XTestFakeMotionEvent (display, DefaultScreen (display), screenPoint.x, screenPoint.y, CurrentTime);
        XFlush (display);
        return watch.settleAfterPointer (screenPoint, buttonMask);
    }

    bool press (Display* display, ScreenWatch& watch, juce::Point<int> screenPoint)
    {
        if (! moveTo (display, watch, screenPoint, 0))
            return false;
        XTestFakeButtonEvent (display, 1, True, CurrentTime);
        XFlush (display);
        return watch.settleAfterPointer (screenPoint, Button1Mask);
    }

    // Moves away after the release, so no hover state of the spot is left in the picture.
    bool releaseAndLeave (Display* display, ScreenWatch& watch, juce::Point<int> screenPoint)
    {
        XTestFakeButtonEvent (display, 1, False, CurrentTime);
        XFlush (display);
        if (! watch.settleAfterPointer (screenPoint, 0))
            return false;
        return moveTo (display, watch, screenPoint + juce::Point<int> (4000, 4000), 0);
    }

    bool click (Display* display, ScreenWatch& watch, juce::Point<int> screenPoint)
    {
        return press (display, watch, screenPoint) && releaseAndLeave (display, watch, screenPoint);
    }

    // A press at one design point, a slow move to another and the release there, as a hand would.
    bool drag (Display* display, ScreenWatch& watch, juce::Point<int> from, juce::Point<int> to)
    {
        if (! press (display, watch, from))
            return false;
        constexpr int steps = 12;
        for (int i = 1; i <= steps; ++i)
            if (! moveTo (display, watch, from + (to - from) * i / steps, Button1Mask))
                return false;
        return releaseAndLeave (display, watch, to);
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
    if (request.eachPage)
        return fail ("--each-page is for the Windows host; here, one --page per picture");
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

    ScreenWatch watch (display);
    if (! watch.isWorking())
        return fail ("screenshot needs the X server's DAMAGE extension");
    const auto unsettled = [&watch]
    { return fail ("the editor stopped answering: " + watch.stopped()); };

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    // Once the editor has the size it settled on, its window and the plug-in's inside it are on screen.
    const auto showsItsSize = [&]
    {
        watch.follow ((::Window) editor->getWindowHandle());
        XWindowAttributes attributes {};
        return watch.window() != (::Window) editor->getWindowHandle()
            && XGetWindowAttributes (display, watch.window(), &attributes) != 0 && attributes.map_state == IsViewable
            && attributes.width == editor->getWidth() && attributes.height == editor->getHeight();
    };
    // Asks the editor for a size and waits until the plug-in has answered (it may keep its own limits)
    // and painted what it answered.
    const auto resizeTo = [&] (int width, int height)
    {
        editor->setSize (width, height);
        for (;;)
        {
            while (! showsItsSize())
                step();
            const auto settledSize = editor->getBounds();
            if (! watch.settle())
                return false;
            if (editor->getBounds() == settledSize && showsItsSize())
                return true;
        }
    };
    // A top-level window at the screen's corner, as a host's plug-in window; then the size a user
    // would drag it to.
    const auto open = [&] (int width)
    {
        editor.reset (plugin.createEditorIfNeeded());
        if (editor == nullptr)
            return false;
        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (0);
        editor->setVisible (true);
        return resizeTo (width, width / 2);
    };
    if (! open (request.width))
        return editor == nullptr ? fail ("the plug-in has no editor") : unsettled();
    std::cout << "opened " << editor->getWidth() << " x " << editor->getHeight() << "\n";

    EditWatcher watcher;
    plugin.addListener (&watcher);
    const std::unique_ptr<EditWatcher, std::function<void (EditWatcher*)>> stopWatching {
        &watcher, [&plugin] (EditWatcher* w) { plugin.removeListener (w); }
    };

    if (request.page >= 0 && ! click (display, watch, editor->getScreenPosition() + tabCentre (editor->getWidth(), request.page)))
        return unsettled();

    const auto toScreen = [&editor] (juce::Point<float> designPoint)
    { return editor->getScreenPosition() + (designPoint * ((float) editor->getWidth() / 1600.0f)).roundToInt(); };

    for (const auto& designPoint : request.clicks)
        if (! click (display, watch, toScreen (designPoint)))
            return unsettled();

    for (const auto& [from, to] : request.drags)
        if (! drag (display, watch, toScreen (from), toScreen (to)))
            return unsettled();

    for (const auto& designPoint : request.hovers)
        if (! moveTo (display, watch, toScreen (designPoint), 0))
            return unsettled();

    if (request.hostBypass)
    {
        auto* bypass = plugin.getBypassParameter();
        if (bypass == nullptr)
            return fail ("the plug-in has no bypass parameter");
        bypass->beginChangeGesture();
        bypass->setValueNotifyingHost (1.0f);
        bypass->endChangeGesture();
        if (! watch.settle())
            return unsettled();
    }

    if (request.reopen)
    {
        const auto width = editor->getWidth();
        editor->removeFromDesktop();
        editor.reset();
        if (! open (width))
            return editor == nullptr ? fail ("the editor did not open again") : unsettled();
        std::cout << "editor reopened\n";
    }

    if (request.resize != juce::Point<int>())
    {
        if (! resizeTo (request.resize.x, request.resize.y))
            return unsettled();
        std::cout << "host asked " << request.resize.x << " x " << request.resize.y << "\n";
    }

    // A played editor never settles: it is pictured once the riff's first notes have been played
    // through the plug-in and the editor has drawn a few frames of them.
    if (riffPlayer != nullptr)
    {
        while (riffPlayer->secondsProcessed() < 1.5)
            step();
        if (! watch.paintFrames (8))
            return unsettled();
    }

    const auto area = editor->getScreenBounds();
    juce::String error;
    const auto image = grab (display, area, error);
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
#endif
