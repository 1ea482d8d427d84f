// `ovra-host screenshot` on Windows: opens the plug-in's editor as a per-monitor DPI-aware host would,
// clicks a page tab with the window messages a user's click sends, and reads back the pixels its window
// shows. Written for wine on an X display, where it is the Windows check's eye.

#include "Screenshot.h"

#include "PluginHost.h"

#include <atomic>
#include <iostream>
#include <vector>

#ifndef NOMINMAX
 #define NOMINMAX
#endif
#include <windows.h>
#include <dxgi.h>

namespace ovra::host
{
namespace
{
    int fail (const juce::String& message)
    {
        std::cerr << "ovra-host: " << message << "\n";
        return 1;
    }

    // Wine 8's IDXGIOutput::WaitForVBlank is a stub that fails at once, and JUCE paints a window's
    // pending repaints only on a vertical blank: under wine an editor would show its first paint and
    // nothing after. Every DXGI output of the process shares one method table, so replacing that one
    // entry (for this test host only) gives the plug-in a 60 Hz blank as a real display would. The
    // blanks are counted, so waits are measured in the plug-in's own frames.
    std::atomic<int> verticalBlanks { 0 };

    HRESULT STDMETHODCALLTYPE waitSixteenMilliseconds (IDXGIOutput*)
    {
        Sleep (16);
        ++verticalBlanks;
        return S_OK;
    }

    bool hookWaitForVBlank (juce::String& error)
    {
        IDXGIFactory* factory = nullptr;
        if (FAILED (CreateDXGIFactory (__uuidof (IDXGIFactory), reinterpret_cast<void**> (&factory))))
        {
            error = "no DXGI factory";
            return false;
        }
        IDXGIAdapter* adapter = nullptr;
        IDXGIOutput* output = nullptr;
        if (SUCCEEDED (factory->EnumAdapters (0, &adapter)))
            adapter->EnumOutputs (0, &output);
        bool hooked = false;
        if (output != nullptr)
        {
            // IUnknown's three entries, IDXGIObject's four, then GetDesc, GetDisplayModeList,
            // FindClosestMatchingMode and WaitForVBlank.
            constexpr int waitForVBlankEntry = 10;
            auto** methods = *reinterpret_cast<void***> (output);
            DWORD protection = 0;
            if (VirtualProtect (&methods[waitForVBlankEntry], sizeof (void*), PAGE_READWRITE, &protection) != 0)
            {
                methods[waitForVBlankEntry] = reinterpret_cast<void*> (&waitSixteenMilliseconds);
                VirtualProtect (&methods[waitForVBlankEntry], sizeof (void*), protection, &protection);
                hooked = true;
            }
            output->Release();
        }
        if (adapter != nullptr)
            adapter->Release();
        factory->Release();
        if (! hooked)
            error = "could not replace IDXGIOutput::WaitForVBlank (no display output?)";
        return hooked;
    }

    // As a DAW declares itself: then Windows reports the display's scale, and JUCE's hosting passes it
    // to the plug-in as its content scale. JUCE sets this only in stand-alone applications.
    void becomePerMonitorDpiAware()
    {
        using SetContext = BOOL (WINAPI*) (HANDLE);
        if (auto* user32 = GetModuleHandleW (L"user32.dll"))
            if (auto set = reinterpret_cast<SetContext> (reinterpret_cast<void*> (GetProcAddress (user32, "SetProcessDpiAwarenessContext"))))
                set (reinterpret_cast<HANDLE> (static_cast<LONG_PTR> (-4))); // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2
    }

    // Paint messages dispatched so far: a round of frames without one left the screen as it was.
    int paints = 0;

    // Dispatches what is queued (the plug-in's timers, its JUCE messages, paints); waits briefly for
    // more when nothing was there.
    void step()
    {
        MSG message {};
        bool any = false;
        while (PeekMessageW (&message, nullptr, 0, 0, PM_REMOVE) != 0)
        {
            paints += message.message == WM_PAINT ? 1 : 0;
            TranslateMessage (&message);
            DispatchMessageW (&message);
            any = true;
        }
        if (! any)
            MsgWaitForMultipleObjects (0, nullptr, FALSE, 2, QS_ALLINPUT);
    }

    void waitFrames (int frames)
    {
        const auto until = verticalBlanks.load() + frames;
        while (verticalBlanks.load() < until)
            step();
    }

    // The largest visible child at each level: the plug-in's own window inside the host's.
    HWND deepestChild (HWND parent)
    {
        struct Search
        {
            HWND parent, largest = nullptr;
            long area = 0;
        } search { parent };
        EnumChildWindows (
            parent,
            [] (HWND child, LPARAM data) -> BOOL
            {
                auto& s = *reinterpret_cast<Search*> (data);
                RECT r {};
                if (GetParent (child) == s.parent && IsWindowVisible (child) != 0 && GetClientRect (child, &r) != 0
                    && (long) r.right * r.bottom > s.area)
                {
                    s.largest = child;
                    s.area = (long) r.right * r.bottom;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM> (&search));
        return search.largest != nullptr ? deepestChild (search.largest) : parent;
    }

    juce::Rectangle<int> screenRect (HWND window)
    {
        RECT r {};
        POINT origin {};
        if (GetClientRect (window, &r) == 0 || ClientToScreen (window, &origin) == 0)
            return {};
        return { origin.x, origin.y, r.right, r.bottom };
    }

    // What a window shows, its child windows (the plug-in's) included, in physical pixels and GDI's BGRA
    // rows: under wine, the very pixels it puts on the X display.
    struct WindowPixels
    {
        juce::Rectangle<int> area;
        std::vector<juce::uint8> bgra;

        bool operator== (const WindowPixels& other) const { return area == other.area && bgra == other.bgra; }

        static WindowPixels read (HWND window)
        {
            const auto area = screenRect (window);
            WindowPixels pixels { area, {} };
            if (area.isEmpty())
                return pixels;
            auto* screen = GetDC (window);
            auto* memory = CreateCompatibleDC (screen);
            BITMAPINFO info {};
            info.bmiHeader.biSize = sizeof (info.bmiHeader);
            info.bmiHeader.biWidth = area.getWidth();
            info.bmiHeader.biHeight = -area.getHeight(); // top-down rows
            info.bmiHeader.biPlanes = 1;
            info.bmiHeader.biBitCount = 32;
            info.bmiHeader.biCompression = BI_RGB;
            void* bits = nullptr;
            if (auto* bitmap = CreateDIBSection (memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0))
            {
                auto* previous = SelectObject (memory, bitmap);
                if (BitBlt (memory, 0, 0, area.getWidth(), area.getHeight(), screen, 0, 0, SRCCOPY) != 0)
                {
                    GdiFlush();
                    const auto* begin = static_cast<const juce::uint8*> (bits);
                    pixels.bgra.assign (begin, begin + 4 * (size_t) area.getWidth() * (size_t) area.getHeight());
                }
                SelectObject (memory, previous);
                DeleteObject (bitmap);
            }
            DeleteDC (memory);
            ReleaseDC (window, screen);
            return pixels;
        }

        bool isValid() const noexcept { return ! bgra.empty(); }

        juce::Image toImage() const
        {
            juce::Image image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);
            juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
            for (int y = 0; y < area.getHeight(); ++y)
                for (int x = 0; x < area.getWidth(); ++x)
                {
                    const auto* p = bgra.data() + 4 * ((size_t) y * (size_t) area.getWidth() + (size_t) x);
                    data.setPixelColour (x, y, juce::Colour (p[2], p[1], p[0]));
                }
            return image;
        }
    };

    // The editor has settled once its pixels stayed the same over `quietRounds` rounds in a row, each
    // a few of the plug-in's frames long (its 33 ms timer ticks in each). Counted in frames, so a slow
    // machine takes longer rather than a different picture. Reading the window costs far more than a
    // frame under wine, so it is read again only after rounds that painted, and once more at the end
    // in case a paint bypassed the queue. An editor that never settles gives up.
    juce::Image settle (HWND host, int quietRounds = 6, int maxRounds = 600)
    {
        auto last = WindowPixels::read (host);
        auto paintsSeen = paints;
        for (int quiet = 0, rounds = 0; rounds < maxRounds; ++rounds)
        {
            waitFrames (3);
            if (paints != paintsSeen || ! last.isValid())
            {
                paintsSeen = paints;
                auto now = WindowPixels::read (host);
                quiet = now.isValid() && now == last ? quiet + 1 : 0;
                last = std::move (now);
            }
            else
                ++quiet;
            if (quiet >= quietRounds)
            {
                auto now = WindowPixels::read (host);
                if (now.isValid() && now == last)
                    return last.toImage();
                quiet = 0;
                last = std::move (now);
            }
        }
        return {};
    }

    // A user's click as the window under the pointer receives it: move, press, release, then the pointer
    // leaves (no hover look stays in the picture). Client coordinates of `window`, in physical pixels.
    void click (HWND window, juce::Point<int> at)
    {
        const auto position = MAKELPARAM (at.x, at.y);
        PostMessageW (window, WM_MOUSEMOVE, 0, position);
        PostMessageW (window, WM_LBUTTONDOWN, MK_LBUTTON, position);
        PostMessageW (window, WM_LBUTTONUP, 0, position);
        PostMessageW (window, WM_MOUSELEAVE, 0, 0);
    }

    int displayScalePercent()
    {
        auto* screen = GetDC (nullptr);
        const auto dpi = GetDeviceCaps (screen, LOGPIXELSX);
        ReleaseDC (nullptr, screen);
        return dpi * 100 / 96;
    }

    // Where a user clicks tab `page` of the tab rail, as on Linux: the rail spans design units (0, 64)
    // to (96, 688) of a 1600-unit-wide editor and its five tabs of 112 units are centred in it.
    juce::Point<int> tabCentre (int editorWidth, int page)
    {
        const auto s = (double) editorWidth / 1600.0;
        return { juce::roundToInt (48.0 * s), juce::roundToInt ((64.0 + 32.0 + 112.0 * (page + 0.5)) * s) };
    }
} // namespace

int takeScreenshot (const ScreenshotRequest& request)
{
    if (request.page < -1 || request.page > 4)
        return fail ("--page must be between 0 and 4");
    if (request.width < 100 || request.width > 8000)
        return fail ("--size must be between 100 and 8000");
    if (request.play || request.toneHz > 0.0 || ! request.drags.isEmpty() || ! request.hovers.isEmpty() || request.hostBypass
        || request.reopen || request.resize != juce::Point<int>())
        return fail ("on Windows, screenshot takes only --size, --page, --click, --set and --each-page");

    if (request.eachPage && (request.page >= 0 || ! request.clicks.isEmpty()))
        return fail ("--each-page clicks the tabs itself: no --page or --click with it");

    becomePerMonitorDpiAware();
    juce::String error;
    if (! hookWaitForVBlank (error))
        return fail (error);
    // The pointer waits outside the editor: a pointer that happens to lie over it would leave a hover look.
    SetCursorPos (GetSystemMetrics (SM_CXVIRTUALSCREEN) - 1, GetSystemMetrics (SM_CYVIRTUALSCREEN) - 1);

    auto loaded = loadPlugin (request.bundle);
    if (! loaded)
        return fail (loaded.error);
    auto& plugin = *loaded.instance;
    if (request.configure != nullptr && ! request.configure (plugin, error))
        return fail (error);

    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());
    if (editor == nullptr)
        return fail ("the plug-in has no editor");
    editor->setTopLeftPosition (0, 0);
    editor->addToDesktop (0);
    editor->setVisible (true);
    // A DPI-aware host tells the plug-in the display's scale once its view is attached, and sizes the
    // window in physical pixels. JUCE's hosting does so only in stand-alone applications; this console
    // host's windows work in physical pixels, so it passes the scale itself.
    const auto scale = (float) displayScalePercent() / 100.0f;
    if (scale != 1.0f)
        editor->setScaleFactor (scale);
    const auto width = juce::roundToInt ((float) request.width * scale);
    if (editor->getWidth() != width)
        editor->setSize (width, width / 2);

    const auto host = static_cast<HWND> (editor->getWindowHandle());
    const auto unsettled = [] { return fail ("the editor did not settle"); };
    // The plug-in's window fills the host's once both have taken the size the display's scale gives.
    juce::Image picture;
    for (;;)
    {
        picture = settle (host);
        if (! picture.isValid())
            return unsettled();
        const auto plugInWindow = deepestChild (host);
        if (plugInWindow != host && screenRect (plugInWindow) == screenRect (host))
            break;
    }
    const auto plugInWindow = deepestChild (host);
    const auto area = screenRect (plugInWindow);
    std::cout << "opened " << area.getWidth() << " x " << area.getHeight() << " pixels at a display scale of "
              << displayScalePercent() << " %\n";

    const auto clickAndSettle = [&] (juce::Point<int> at)
    {
        click (plugInWindow, at);
        picture = settle (host);
        return picture.isValid();
    };
    const auto write = [&] (const juce::File& file, int page)
    {
        file.deleteFile();
        juce::FileOutputStream stream (file);
        if (! stream.openedOk() || ! juce::PNGImageFormat().writeImageToStream (picture, stream))
            return false;
        std::cout << "editor: " << picture.getWidth() << " x " << picture.getHeight();
        if (page >= 0)
            std::cout << ", clicked tab " << page;
        std::cout << "\nwrote " << file.getFullPathName() << "\n";
        return true;
    };

    if (request.eachPage)
    {
        for (int page = 0; page < 5; ++page)
        {
            const auto file = request.output.getSiblingFile (request.output.getFileNameWithoutExtension() + "-page"
                                                             + juce::String (page) + request.output.getFileExtension());
            if (! clickAndSettle (tabCentre (area.getWidth(), page)))
                return unsettled();
            if (! write (file, page))
                return fail ("cannot write " + file.getFullPathName());
        }
        return 0;
    }

    if (request.page >= 0 && ! clickAndSettle (tabCentre (area.getWidth(), request.page)))
        return unsettled();
    for (const auto& designPoint : request.clicks)
        if (! clickAndSettle ((designPoint * ((float) area.getWidth() / 1600.0f)).roundToInt()))
            return unsettled();
    if (! write (request.output, request.page))
        return fail ("cannot write " + request.output.getFullPathName());
    return 0;
}

} // namespace ovra::host
