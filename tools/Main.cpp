// ovra-host: a console VST3 host for OVRA.vst3 (or any VST3 effect), headless.

#include "PluginHost.h"
#include "Screenshot.h"

#include <iostream>

namespace
{
using namespace ovra::host;

// Prints every command's form and returns 2, which keeps a wrong command line apart from a failed
// run (1, from fail) and from success (0); each command returns it when its count of positional
// words is off.
int usage()
{
    std::cerr << "usage:\n"
                 "  ovra-host info BUNDLE\n"
                 "  ovra-host render BUNDLE IN.wav OUT.wav [--set id=value]... [--rate R] [--block N]\n"
                 "  ovra-host state BUNDLE\n"
                 "  ovra-host state-save BUNDLE FILE [--set id=value]...\n"
                 "  ovra-host state-load BUNDLE FILE\n"
                 "  ovra-host compare A.wav B.wav\n"
                 "  ovra-host compare-pictures A.png B.png [DIFF.png]\n"
                 "  ovra-host demo BUNDLE [OUT.wav] [--set id=value]...\n"
                 "  ovra-host screenshot BUNDLE OUT.png [--size W] [--page N] [--click X,Y]... [--set id=value]... [--play]\n"
                 "      [--drag X1,Y1,X2,Y2]... [--hover X,Y]... [--tone HZ] [--host-bypass] [--reopen] [--resize W,H]\n"
                 "BUNDLE is a .vst3 folder (on Windows the module inside it, Contents/x86_64-win/OVRA.vst3).\n"
                 "--set takes a parameter's ID or name and a value as the plug-in shows it (e.g. --set gain=8\n"
                 "--set channel=LEAD). --rate treats the input as recorded at R Hz.\n"
                 "screenshot opens the editor W pixels wide (default 1600) in an X11 window, clicks tab N (0 PRE-FX ..\n"
                 "4 EQ), then each X,Y (design units of the 1600 x 800 editor), and saves the window's pixels as read\n"
                 "back from the X server; --play plays the demo riff\n"
                 "through the plug-in in real time while the editor is open; --drag presses at one point and\n"
                 "releases at the other; --hover moves the pointer there without a press (the last one stays for the\n"
                 "picture); --tone plays a steady sine of HZ instead of the riff; --host-bypass switches the host's\n"
                 "bypass on; --reopen closes and opens the editor again; --resize asks the host window for W x H\n"
                 "last. Edited parameters are listed with their gestures. On Windows, screenshot takes --size (before\n"
                 "the display's scale, which it passes to the plug-in as a DPI-aware host does), --page, --click,\n"
                 "--set and --each-page (a picture after each of the five tabs, OUT-page0.png .. OUT-page4.png), and\n"
                 "reads back the pixels the editor's window shows.\n"
                 "compare-pictures passes when two pictures of the same size differ visibly (by more than 1/4 in a\n"
                 "colour) in at most 0.15 % of their pixels; DIFF.png shows those pixels red over a dimmed A.\n";
    return 2;
}

// Every error goes to standard error with the tool's name in front and exits 1; state, compare and
// compare-pictures also return 1 when their results disagree, but print that to standard output.
int fail (const juce::String& message)
{
    std::cerr << "ovra-host: " << message << "\n";
    return 1;
}

juce::String levelsText (const Levels& levels)
{
    const auto db = [] (float gain) { return juce::String (juce::Decibels::gainToDecibels (gain, -150.0f), 1) + " dBFS"; };
    return "peak " + db (levels.peak) + ", RMS " + db (levels.rms);
}

// Everything parse collects, with the defaults a command gets when an option is absent; a
// non-empty error means the rest may be incomplete, and main stops there.
struct Options
{
    juce::StringArray positional;
    // settings maps each --set ID to its value text, and settingOrder keeps the IDs in
    // command-line order. A repeated ID is listed twice while the map holds its last value, so
    // --set gain=3 --set gain=8 applies 8 twice.
    juce::StringPairArray settings;
    juce::StringArray settingOrder;
    // 0 means no --rate was given: render then uses the file's rate and demo uses 48000.
    double rate = 0.0;
    int block = 512;
    int size = 1600;
    int page = -1;
    juce::Array<juce::Point<float>> clicks;
    juce::Array<juce::Point<float>> hovers;
    bool play = false;
    double tone = 0.0;
    juce::Array<std::pair<juce::Point<float>, juce::Point<float>>> drags;
    // Stays at 0,0 unless --resize gave two numbers.
    juce::Point<int> resize;
    bool hostBypass = false;
    bool reopen = false;
    bool eachPage = false;
    juce::String error;
};

// Walks the words once. Options that take a value consume the next word, flags set a bool, and
// every other word, an unknown option included, becomes positional, where it upsets the count each
// command checks. The first malformed value returns at once with error set; otherwise the range
// checks at the end run.
Options parse (const juce::StringArray& args)
{
    Options options;
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        if (arg == "--set" || arg == "--rate" || arg == "--block" || arg == "--size" || arg == "--page"
            || arg == "--click" || arg == "--hover" || arg == "--drag" || arg == "--resize" || arg == "--tone")
        {
            // An option in last place has no word left to take as its value.
            if (i + 1 >= args.size())
            {
                options.error = arg + " needs a value";
                return options;
            }
            const auto value = args[++i];
            if (arg == "--set")
            {
                if (! value.containsChar ('='))
                {
                    options.error = "--set needs id=value, not " + value;
                    return options;
                }
                // Splits at the first '=', so drive=a=b sets drive to a=b; an empty ID or value
                // passes here and is left to setParameterFromText.
                options.settingOrder.add (value.upToFirstOccurrenceOf ("=", false, false));
                options.settings.set (options.settingOrder.strings.getLast(), value.fromFirstOccurrenceOf ("=", false, false));
            }
            else if (arg == "--rate")
                options.rate = value.getDoubleValue();
            else if (arg == "--tone")
                options.tone = value.getDoubleValue();
            else if (arg == "--size")
                options.size = value.getIntValue();
            else if (arg == "--page")
                options.page = value.getIntValue();
            else if (arg == "--drag" || arg == "--resize")
            {
                // Splits on commas with no quote characters; a wrong count of numbers is an error,
                // but a part that is not a number reads as 0 through getFloatValue and
                // getIntValue.
                const auto numbers = juce::StringArray::fromTokens (value, ",", {});
                if (arg == "--drag" && numbers.size() == 4)
                    options.drags.add ({ { numbers[0].getFloatValue(), numbers[1].getFloatValue() },
                                         { numbers[2].getFloatValue(), numbers[3].getFloatValue() } });
                else if (arg == "--resize" && numbers.size() == 2)
                    options.resize = { numbers[0].getIntValue(), numbers[1].getIntValue() };
                else
                {
                    options.error = arg + (arg == "--drag" ? " needs x1,y1,x2,y2 in design units, not " : " needs w,h, not ") + value;
                    return options;
                }
            }
            else if (arg == "--click" || arg == "--hover")
            {
                const auto xy = juce::StringArray::fromTokens (value, ",", {});
                if (xy.size() != 2)
                {
                    options.error = arg + " needs x,y in design units, not " + value;
                    return options;
                }
                (arg == "--click" ? options.clicks : options.hovers).add ({ xy[0].getFloatValue(), xy[1].getFloatValue() });
            }
            else
                options.block = value.getIntValue();
        }
        else if (arg == "--play")
            options.play = true;
        else if (arg == "--host-bypass")
            options.hostBypass = true;
        else if (arg == "--reopen")
            options.reopen = true;
        else if (arg == "--each-page")
            options.eachPage = true;
        else
            options.positional.add (arg);
    }
    // Zero passes as unset; any other rate must lie in 8000 to 384000, so 44100 passes and 4000
    // fails.
    if (options.rate < 0.0 || (options.rate > 0.0 && (options.rate < 8000.0 || options.rate > 384000.0)))
        options.error = "--rate must be between 8000 and 384000";
    // Checked after the rate, so when both are out of range this message replaces the rate's.
    if (options.block < 1 || options.block > 65536)
        options.error = "--block must be between 1 and 65536";
    return options;
}

// Resolves a path from the command line against the working directory.
juce::File bundleFrom (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

// Applies the --set values in command-line order and stops at the first one setParameterFromText
// rejects, leaving its message in error; the settings before it stay applied.
bool applySettings (juce::AudioPluginInstance& plugin, const Options& options, juce::String& error)
{
    for (const auto& id : options.settingOrder)
        if (! setParameterFromText (plugin, id, options.settings[id], error))
            return false;
    return true;
}

// Renders mono or stereo input through the plug-in; the output is always stereo.
int renderThrough (const juce::File& bundle, const juce::AudioBuffer<float>& input, double sampleRate,
                   const Options& options, const juce::File& outFile)
{
    // Loaded with the render's rate and block size, which prepareSettled receives again below.
    auto loaded = loadPlugin (bundle, sampleRate, options.block);
    if (! loaded)
        return fail (loaded.error);
    auto& plugin = *loaded.instance;

    // Asks for one input channel for a mono file and two otherwise, with two outputs in both
    // cases.
    if (! setMainLayout (plugin, input.getNumChannels() == 1 ? 1 : 2, 2))
        return fail ("the plug-in refused a " + juce::String (input.getNumChannels() == 1 ? "mono" : "stereo")
                     + "-to-stereo layout");
    juce::String error;
    // The settings go in before prepareSettled, so the plug-in is prepared with them already set.
    if (! applySettings (plugin, options, error))
        return fail (error);
    prepareSettled (plugin, sampleRate, options.block);

    // Cleared first: a mono file fills only the left channel, and the right one must start silent.
    juce::AudioBuffer<float> audio (2, input.getNumSamples());
    audio.clear();
    for (int c = 0; c < input.getNumChannels(); ++c)
        audio.copyFrom (c, 0, input, c, 0, input.getNumSamples());

    // Processed in place, so audio becomes the output that is measured and written below.
    processInBlocks (plugin, audio, options.block);
    plugin.releaseResources();

    std::cout << "plug-in: " << loaded.description.name << " " << loaded.description.version << " by "
              << loaded.description.manufacturerName << "\n"
              << "rendered " << input.getNumSamples() << " samples (" << juce::String (input.getNumSamples() / sampleRate, 2)
              << " s) at " << sampleRate << " Hz in blocks of " << options.block << "\n";
    // Prints the plug-in's own text for each value it now holds, which may differ from the text
    // given; IDs findParameter cannot resolve are skipped.
    for (const auto& id : options.settingOrder)
        if (auto* parameter = findParameter (plugin, id))
            std::cout << "set " << parameter->getName (1024) << " = " << parameter->getCurrentValueAsText() << "\n";
    std::cout << "input:  " << levelsText (measure (input)) << "\n"
              << "output: " << levelsText (measure (audio)) << " (left " << levelsText (measure (audio, 0))
              << "; right " << levelsText (measure (audio, 1)) << ")\n";

    // Written at the rate the render used, which is the --rate value when one was given.
    if (! writeWavFile (outFile, audio, sampleRate, error))
        return fail (error);
    std::cout << "wrote " << outFile.getFullPathName() << "\n";
    return 0;
}

int info (const Options& options)
{
    // info takes exactly two positional words: the command and the bundle.
    if (options.positional.size() != 2)
        return usage();
    // Loaded without a rate or block size, leaving both to loadPlugin.
    auto loaded = loadPlugin (bundleFrom (options.positional[1]));
    if (! loaded)
        return fail (loaded.error);
    std::cout << describe (*loaded.instance, loaded.description);
    return 0;
}

int render (const Options& options)
{
    // render takes the command, the bundle, the input file and the output file.
    if (options.positional.size() != 4)
        return usage();
    juce::AudioBuffer<float> input;
    double fileRate = 0.0;
    juce::String error;
    const auto inFile = juce::File::getCurrentWorkingDirectory().getChildFile (options.positional[2]);
    if (! readAudioFile (inFile, input, fileRate, error))
        return fail (error);
    // --rate relabels the samples without resampling: a 48000 Hz file rendered with --rate 96000
    // is reported as half as long.
    return renderThrough (bundleFrom (options.positional[1]), input, options.rate > 0.0 ? options.rate : fileRate, options,
                          juce::File::getCurrentWorkingDirectory().getChildFile (options.positional[3]));
}

int state (const Options& options)
{
    if (options.positional.size() != 2)
        return usage();
    const auto bundle = bundleFrom (options.positional[1]);
    // Two instances of one bundle: the first has its parameters moved and its state carried to the
    // second.
    auto source = loadPlugin (bundle), target = loadPlugin (bundle);
    if (! source)
        return fail (source.error);
    if (! target)
        return fail (target.error);

    // Move every parameter away from its default so the transfer has something to carry.
    juce::Random random (2024);
    // A fixed seed gives the same normalised values, 0 to 1, on every run, so a difference found
    // once can be reproduced.
    for (auto* parameter : source.instance->getParameters())
        parameter->setValueNotifyingHost (random.nextFloat());

    // One line for each parameter that differs after the transfer; an empty list exits 0, any line
    // exits 1.
    const auto differences = compareAfterStateTransfer (*source.instance, *target.instance);
    std::cout << "state: " << source.instance->getParameters().size() << " parameters transferred, "
              << differences.size() << " differ\n";
    for (const auto& line : differences)
        std::cout << "  " << line << "\n";
    return differences.isEmpty() ? 0 : 1;
}

// Writes the plug-in's state block after applying the --set values, so another build can restore it.
int stateSave (const Options& options)
{
    // state-save takes the command, the bundle and the file to write.
    if (options.positional.size() != 3)
        return usage();
    auto loaded = loadPlugin (bundleFrom (options.positional[1]));
    if (! loaded)
        return fail (loaded.error);
    juce::String error;
    if (! applySettings (*loaded.instance, options, error))
        return fail (error);

    juce::MemoryBlock state;
    loaded.instance->getStateInformation (state);
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (options.positional[2]);
    // An empty state block counts as a failure, as does a failed write.
    if (state.isEmpty() || ! file.replaceWithData (state.getData(), state.getSize()))
        return fail ("cannot write the state to " + file.getFullPathName());
    std::cout << "saved " << state.getSize() << " bytes of state to " << file.getFullPathName() << "\n";
    return 0;
}

// Restores a state block and prints every parameter as the plug-in shows it, one per line.
int stateLoad (const Options& options)
{
    // state-load takes the command, the bundle and the file to read.
    if (options.positional.size() != 3)
        return usage();
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (options.positional[2]);
    juce::MemoryBlock state;
    // The file is read before the plug-in loads, so a missing or empty file fails without loading
    // the bundle.
    if (! file.loadFileAsData (state) || state.isEmpty())
        return fail ("cannot read a state from " + file.getFullPathName());
    auto loaded = loadPlugin (bundleFrom (options.positional[1]));
    if (! loaded)
        return fail (loaded.error);

    loaded.instance->setStateInformation (state.getData(), (int) state.getSize());
    // Tab-separated index, name and value text, one line for each parameter in the plug-in's
    // order.
    for (auto* parameter : loaded.instance->getParameters())
        std::cout << parameter->getParameterIndex() << "\t" << parameter->getName (1024) << "\t"
                  << parameter->getCurrentValueAsText() << "\n";
    return 0;
}

// Two renders of the same input agree when their peak and RMS levels lie within 0.1 dB and their
// difference stays 60 dB under the signal: builds with different compilers and maths libraries round
// differently, but a changed setting or a wrong path shows far above that.
int compare (const Options& options)
{
    // compare takes the command and two WAV files.
    if (options.positional.size() != 3)
        return usage();
    juce::AudioBuffer<float> a, b;
    double rateA = 0.0, rateB = 0.0;
    juce::String error;
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    if (! readAudioFile (cwd.getChildFile (options.positional[1]), a, rateA, error)
        || ! readAudioFile (cwd.getChildFile (options.positional[2]), b, rateB, error))
        return fail (error);
    // Rates must match exactly, and so must the channel counts and lengths; no alignment is
    // attempted.
    if (rateA != rateB || a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return fail ("the files differ in rate, channels or length");

    const auto levelsA = measure (a), levelsB = measure (b);
    // A copy of A minus B, channel by channel.
    juce::AudioBuffer<float> difference (a);
    for (int c = 0; c < a.getNumChannels(); ++c)
        difference.addFrom (c, 0, b, c, 0, b.getNumSamples(), -1.0f);
    const auto db = [] (float gain) { return juce::Decibels::gainToDecibels (gain, -150.0f); };
    const float peakDelta = std::abs (db (levelsA.peak) - db (levelsB.peak));
    const float rmsDelta = std::abs (db (levelsA.rms) - db (levelsB.rms));
    const auto levelsDifference = measure (difference);
    // How far the difference's RMS lies under A's, in dB: with A at -20 dBFS RMS, a difference at
    // -85 is 65 dB under and passes, one at -75 is 55 dB under and fails.
    const float differenceUnder = db (levelsA.rms) - db (levelsDifference.rms);

    std::cout << "A: " << levelsText (levelsA) << "\n"
              << "B: " << levelsText (levelsB) << "\n"
              << "A - B: " << levelsText (levelsDifference) << "\n";
    // The rms > 0 guard lets identical files pass: their difference is silence, which db floors at
    // -150, and for an A at -100 dBFS that would be only 50 dB under.
    if (peakDelta > 0.1f || rmsDelta > 0.1f || (levelsDifference.rms > 0.0f && differenceUnder < 60.0f))
    {
        std::cout << "the renders differ: peak by " << juce::String (peakDelta, 3) << " dB, RMS by "
                  << juce::String (rmsDelta, 3) << " dB, difference " << juce::String (differenceUnder, 1)
                  << " dB under A\n";
        return 1;
    }
    std::cout << "the renders agree: levels within 0.1 dB, difference " << juce::String (differenceUnder, 1)
              << " dB under A\n";
    return 0;
}

// Two pictures of the editor from different builds (Linux and Windows) agree when only a few scattered
// pixels differ visibly: edges antialiased a shade apart pass, a text drawn at another size or place
// does not (its letters alone cover more than the allowed share on every page).
int comparePictures (const Options& options)
{
    // The third path, for the difference picture, is optional.
    if (options.positional.size() != 3 && options.positional.size() != 4)
        return usage();
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto a = juce::ImageFileFormat::loadFrom (cwd.getChildFile (options.positional[1]));
    const auto b = juce::ImageFileFormat::loadFrom (cwd.getChildFile (options.positional[2]));
    if (! a.isValid() || ! b.isValid())
        return fail ("cannot read both pictures");
    if (a.getBounds() != b.getBounds())
        return fail ("the pictures differ in size: " + juce::String (a.getWidth()) + " x " + juce::String (a.getHeight()) + " and "
                     + juce::String (b.getWidth()) + " x " + juce::String (b.getHeight()));

    // Measured between the builds: glows and antialiased edges a shade apart leave under 0.1 % of the
    // pixels off by more than a quarter; the texts at 0.78 of their size left 0.3 % to 1.1 %.
    constexpr int visible = 64;           // of 255, in any of red, green and blue
    constexpr double allowedShare = 0.15; // percent of the pixels
    // Not cleared, since the loop below sets every pixel.
    juce::Image diff (juce::Image::RGB, a.getWidth(), a.getHeight(), false);
    juce::int64 differing = 0, sum = 0;
    int largest = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto pa = a.getPixelAt (x, y), pb = b.getPixelAt (x, y);
            // The largest of the three channel differences; alpha is not compared.
            const auto d = juce::jmax (std::abs (pa.getRed() - pb.getRed()), std::abs (pa.getGreen() - pb.getGreen()),
                                       std::abs (pa.getBlue() - pb.getBlue()));
            sum += d;
            largest = juce::jmax (largest, d);
            // On a 1600 by 800 picture, 1,280,000 pixels, the allowed 0.15 % is 1920 pixels over
            // 64.
            differing += d > visible ? 1 : 0;
            // Pixels over the threshold turn red, all others show A at 0.35 brightness, so the
            // failures stand out.
            diff.setPixelAt (x, y, d > visible ? juce::Colours::red : pa.withMultipliedBrightness (0.35f));
        }
    const auto pixels = (double) a.getWidth() * a.getHeight();
    const auto share = 100.0 * (double) differing / pixels;
    if (options.positional.size() == 4)
    {
        const auto file = cwd.getChildFile (options.positional[3]);
        // Deleted first, because a FileOutputStream opened on an existing file writes from its
        // end, after the old picture's bytes.
        file.deleteFile();
        juce::FileOutputStream stream (file);
        if (! stream.openedOk() || ! juce::PNGImageFormat().writeImageToStream (diff, stream))
            return fail ("cannot write " + file.getFullPathName());
    }
    std::cout << "pictures " << a.getWidth() << " x " << a.getHeight() << ": " << differing << " pixels ("
              << juce::String (share, 3) << " %) differ by more than " << visible << "/255; mean difference "
              << juce::String ((double) sum / pixels, 2) << "/255, largest " << largest << "/255\n";
    // Only a share strictly above 0.15 % fails; exactly 0.15 % passes.
    if (share > allowedShare)
    {
        std::cout << "the pictures differ: more than " << allowedShare << " % of the pixels\n";
        return 1;
    }
    std::cout << "the pictures agree\n";
    return 0;
}

int demo (const Options& options)
{
    // demo takes the command, the bundle and an optional output file.
    if (options.positional.size() < 2 || options.positional.size() > 3)
        return usage();
    const double sampleRate = options.rate > 0.0 ? options.rate : 48000.0;
    const auto di = makeGuitarDI (sampleRate, 6.0);
    // Without an output path the file is ovra-demo.wav in the working directory.
    const auto outFile = juce::File::getCurrentWorkingDirectory().getChildFile (
        options.positional.size() == 3 ? options.positional[2] : juce::String ("ovra-demo.wav"));
    std::cout << "demo: a plucked-string guitar DI riff (E minor, 120 bpm), made in code, through the plug-in\n";
    return renderThrough (bundleFrom (options.positional[1]), di, sampleRate, options, outFile);
}

int screenshot (const Options& options)
{
    if (options.positional.size() != 3)
        return usage();
    // Copies each parsed option into the request; the options not given keep the defaults of
    // Options, such as a width of 1600.
    ScreenshotRequest request;
    request.bundle = bundleFrom (options.positional[1]);
    request.output = juce::File::getCurrentWorkingDirectory().getChildFile (options.positional[2]);
    request.width = options.size;
    request.page = options.page;
    request.clicks = options.clicks;
    request.hovers = options.hovers;
    request.play = options.play;
    request.toneHz = options.tone;
    request.drags = options.drags;
    request.resize = options.resize;
    request.hostBypass = options.hostBypass;
    request.reopen = options.reopen;
    request.eachPage = options.eachPage;
    // Captures options by reference, which stays valid because takeScreenshot returns before this
    // function does; takeScreenshot, not this function, holds the plug-in instance, so the --set
    // values reach it through this callback.
    request.configure = [&options] (juce::AudioPluginInstance& plugin, juce::String& error) {
        return applySettings (plugin, options, error);
    };
    return takeScreenshot (request);
}
} // namespace

int main (int argc, char* argv[])
{
    // Sets up JUCE's GUI side and its message manager for the whole run, which the screenshot's
    // windows and the loaded plug-ins use.
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;
    // Starts at 1 to skip the program name; each word is read as UTF-8.
    for (int i = 1; i < argc; ++i)
        args.add (juce::CharPointer_UTF8 (argv[i]));

    const auto options = parse (args);
    // A parse error is reported with exit 1 before the command is looked at.
    if (options.error.isNotEmpty())
        return fail (options.error);
    if (options.positional.isEmpty())
        return usage();

    const auto command = options.positional[0];
    if (command == "info")
        return info (options);
    if (command == "render")
        return render (options);
    if (command == "state")
        return state (options);
    if (command == "state-save")
        return stateSave (options);
    if (command == "state-load")
        return stateLoad (options);
    if (command == "compare")
        return compare (options);
    if (command == "compare-pictures")
        return comparePictures (options);
    if (command == "demo")
        return demo (options);
    if (command == "screenshot")
        return screenshot (options);
    // An unknown command prints the usage and exits 2.
    return usage();
}
