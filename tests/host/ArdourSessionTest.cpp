// The built OVRA.vst3 in a real DAW: Ardour 7 headless (ardour7-lua on its Dummy backend, Debian's
// `ardour`) puts the plug-in on each kind of track a guitarist makes, sets a few parameters, exports a
// plucked riff through it, saves, and opens the session again in a fresh process. Our own host rides on
// the framework's VST3 hosting and lays buses out as the framework expects; Ardour lays them out its own
// way, as on a user's machine. The session is driven by tests/host/ardour/Session.lua.

#include "PluginHost.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <ostream>

namespace
{
const juce::File bundle { OVRA_VST3_BUNDLE };
const juce::File scripts { OVRA_ARDOUR_SCRIPTS };

// Debian's ardour keeps its helper programs and their libraries here.
const juce::File ardourLibraries { "/usr/lib/ardour7" };

constexpr int exportSamples = 3 * 48000; // Session.lua exports 3 s at 48 kHz through the stereo master bus

struct TrackCase
{
    const char* layout; // as Session.lua names it
    int insertInputs, insertOutputs; // the track's channels at the plug-in (its own buses may be wider)
    int roundTrips;
};

// Ardour 7.3 corrupted its own heap in about one stereo export of four before ARDOUR_FPU_FLAGS kept
// it off its AVX-512 routines: the stereo track goes round several times to show that it holds.
const TrackCase trackCases[] = {
    { "mono-strict", 1, 1, 1 },    // Ardour's default track: mono, strict I/O
    { "mono-to-stereo", 1, 2, 1 }, // mono in, the plug-in widens it
    { "stereo", 2, 2, 5 },
};

void PrintTo (const TrackCase& track, std::ostream* out) { *out << track.layout; }

struct Setting
{
    const char* label;
    double value; // normalised, as Ardour sets a VST3 parameter
};

// The tape delay, the doubler and the reverbs stay off: their LFOs turn from the plug-in's start
// on, so two exports of them differ by how long the engine ran before, and the audio could not be
// compared sample for sample.
const Setting settings[] = {
    { "Gain", 0.3 }, { "Channel", 0.0 }, { "Bass", 0.6 }, { "Treble", 0.4 }, { "Overdrive Amount", 0.5 },
    { "EQ", 1.0 },   { "EQ 1 kHz", 0.65 }, { "Compressor", 0.0 },
};

// The plug-in's gain with these settings, from the pluck to its output, on every kind of track. The
// amp plays clean and the compressor stays off, so that a softer drive shows in the level (1.7 dB
// here for a mono track driven at half level); a driven channel's level hardly follows its input.
constexpr double expectedGainDb = -3.75;

bool onPath (const juce::String& program)
{
    for (const auto& folder : juce::StringArray::fromTokens (juce::String (std::getenv ("PATH")), ":", ""))
        if (juce::File::isAbsolutePath (folder) && juce::File (folder).getChildFile (program).existsAsFile())
            return true;
    return false;
}

struct ArdourRun
{
    int exitStatus = -1; // the shell's: 128 + n for a crash on signal n
    bool done = false;   // the script reached its end
    juce::String output;
    int insertInputs = 0, insertOutputs = 0;
    std::map<juce::String, double> parameters;

    bool succeeded() const noexcept { return exitStatus == 0 && done; }
};

class ArdourSession : public ::testing::TestWithParam<TrackCase>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (onPath ("ardour7-lua")) << "no ardour7-lua (tools/install-deps.sh installs Debian's ardour)";
        ASSERT_TRUE (bundle.isDirectory());

        // Ardour finds VST3 plug-ins in ~/.vst3 and keeps its settings and caches under ~/.config and
        // ~/.cache: all of it lives in a folder of the test's own.
        home = ovra::test::makeTemporaryFolder ("ovra-ardour");
        const auto installed = home.getChildFile (".vst3/OVRA.vst3");
        ASSERT_TRUE (installed.getParentDirectory().createDirectory());
        ASSERT_TRUE (bundle.copyDirectoryTo (installed));

        // A headless Ardour only loads plug-ins its scanner has indexed, and trusts the index only when
        // it is newer than the module to the second; a module copied this very second is not older.
        const auto module = installed.getChildFile ("Contents/x86_64-linux/OVRA.so");
        ASSERT_TRUE (module.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (1)));
        juce::StringArray scan { "env" };
        scan.addArray (environment());
        scan.addArray ({ "LD_LIBRARY_PATH=" + ardourLibraries.getFullPathName(),
                         ardourLibraries.getChildFile ("ardour-vst3-scanner").getFullPathName(), "-q",
                         installed.getFullPathName() });
        juce::ChildProcess scanner;
        ASSERT_TRUE (scanner.start (scan));
        const auto scanned = scanner.readAllProcessOutput();
        ASSERT_TRUE (scanner.waitForProcessToFinish (60000));
        ASSERT_EQ (scanner.getExitCode(), 0u) << "Ardour's VST3 scanner refused the bundle:\n" << scanned;

        const auto config = home.getChildFile (".config/ardour7");
        ASSERT_TRUE (config.getChildFile ("scripts").createDirectory() && config.getChildFile ("export").createDirectory());
        ASSERT_TRUE (scripts.getChildFile ("GuitarPluck.lua").copyFileTo (config.getChildFile ("scripts/GuitarPluck.lua")));
        ASSERT_TRUE (scripts.getChildFile ("FloatWav.preset").copyFileTo (config.getChildFile ("export/FloatWav.preset")));
    }

    void TearDown() override { home.deleteRecursively(); }

    juce::StringArray environment() const
    {
        return { "HOME=" + home.getFullPathName(), "XDG_CONFIG_HOME=" + home.getChildFile (".config").getFullPathName(),
                 "XDG_CACHE_HOME=" + home.getChildFile (".cache").getFullPathName() };
    }

    // One ardour7-lua process on Session.lua. It runs through a shell, which reports a crash as its
    // exit status where juce::ChildProcess would report 0, under a time limit, so that a hung Ardour
    // fails rather than stalls.
    ArdourRun runArdour (const juce::StringArray& arguments) const
    {
        juce::StringArray command { "env" };
        command.addArray (environment());
        // Ardour 7.3's AVX-512 mix and copy routines write past their buffers' ends when the two buffers
        // differ in alignment, which corrupts its heap; these flags keep it on its AVX routines.
        command.add ("ARDOUR_FPU_FLAGS=95");
        command.addArray ({ "sh", "-c", "timeout -s KILL 120 ardour7-lua \"$@\" 2>&1; echo \"ardour7-lua exit status: $?\"",
                            "sh", scripts.getChildFile ("Session.lua").getFullPathName() });
        command.addArray (arguments);

        ArdourRun run;
        juce::ChildProcess ardour;
        if (! ardour.start (command))
            return run;
        run.output = ardour.readAllProcessOutput();
        ardour.waitForProcessToFinish (10000);

        for (const auto& line : juce::StringArray::fromLines (run.output))
        {
            if (line.startsWith ("ardour7-lua exit status: "))
                run.exitStatus = line.fromLastOccurrenceOf (" ", false, false).getIntValue();
            const auto fields = juce::StringArray::fromTokens (line, "\t", "");
            if (fields.size() < 2 || fields[0] != "ovra")
                continue;
            if (fields[1] == "done")
                run.done = true;
            else if (fields[1] == "io" && fields.size() == 4)
            {
                run.insertInputs = fields[2].getIntValue();
                run.insertOutputs = fields[3].getIntValue();
            }
            else if (fields[1] == "param" && fields.size() == 4)
                run.parameters[fields[2]] = fields[3].getDoubleValue();
        }
        return run;
    }

    // The one file an export wrote into `folder`.
    static juce::AudioBuffer<float> readExport (const juce::File& folder)
    {
        const auto files = folder.findChildFiles (juce::File::findFiles, false, "*.wav");
        juce::AudioBuffer<float> audio;
        if (files.size() != 1)
        {
            ADD_FAILURE() << "the export wrote " << files.size() << " WAV files into " << folder.getFullPathName();
            return audio;
        }
        double rate = 0.0;
        juce::String error;
        EXPECT_TRUE (ovra::host::readAudioFile (files[0], audio, rate, error)) << error;
        EXPECT_EQ (rate, 48000.0);
        EXPECT_EQ (audio.getNumChannels(), 2);
        EXPECT_EQ (audio.getNumSamples(), exportSamples);
        return audio;
    }

    juce::File home;
};

// Sound on both sides of the master bus, with no sample at or past full scale (the export is in float,
// so overs would show) and nothing that is not a number.
void expectSoundNotClipped (const juce::AudioBuffer<float>& audio)
{
    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
    {
        SCOPED_TRACE ("channel " + std::to_string (channel));
        const auto* samples = audio.getReadPointer (channel);
        double sum = 0.0;
        float peak = 0.0f;
        bool finite = true;
        for (int n = 0; n < audio.getNumSamples(); ++n)
        {
            finite = finite && std::isfinite (samples[n]);
            peak = std::max (peak, std::abs (samples[n]));
            sum += (double) samples[n] * samples[n];
        }
        const auto rmsDb = 20.0 * std::log10 (std::max (std::sqrt (sum / std::max (audio.getNumSamples(), 1)), 1e-12));
        EXPECT_TRUE (finite);
        EXPECT_GT (rmsDb, -40.0) << "silent";
        EXPECT_LT (peak, 1.0f) << "clipped";
    }
}

// The RMS level of both channels together, in dB.
double levelDb (const juce::AudioBuffer<float>& audio)
{
    double sum = 0.0;
    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        for (int n = 0; n < audio.getNumSamples(); ++n)
            sum += (double) audio.getSample (channel, n) * audio.getSample (channel, n);
    const auto count = (double) std::max (1, audio.getNumChannels() * audio.getNumSamples());
    return 10.0 * std::log10 (std::max (sum / count, 1e-24));
}

// Ardour's panner spreads a track's single channel over the master bus's two at 3 dB under it on
// each side, and leaves two channels as they are.
double pannedDb (int channels) { return channels == 1 ? -3.0 : 0.0; }

// The largest normalised correlation of `processed` with `dry` over lags of up to 10 ms (the cabinet
// delays the sound a little): near 1 when the plug-in passed the dry signal through, or a scaled copy.
double likenessToDry (const juce::AudioBuffer<float>& dry, const juce::AudioBuffer<float>& processed, int channel)
{
    const int length = std::min (dry.getNumSamples(), processed.getNumSamples());
    const auto* x = dry.getReadPointer (channel);
    const auto* y = processed.getReadPointer (channel);
    double best = 0.0;
    for (int lag = 0; lag < 480; ++lag)
    {
        double xy = 0.0, xx = 0.0, yy = 0.0;
        for (int n = 0; n + lag < length; ++n)
        {
            xy += (double) x[n] * y[n + lag];
            xx += (double) x[n] * x[n];
            yy += (double) y[n + lag] * y[n + lag];
        }
        if (xx > 0.0 && yy > 0.0)
            best = std::max (best, std::abs (xy) / std::sqrt (xx * yy));
    }
    return best;
}

float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float largest = 0.0f;
    for (int channel = 0; channel < std::min (a.getNumChannels(), b.getNumChannels()); ++channel)
        for (int n = 0; n < std::min (a.getNumSamples(), b.getNumSamples()); ++n)
            largest = std::max (largest, std::abs (a.getSample (channel, n) - b.getSample (channel, n)));
    return largest;
}

TEST_P (ArdourSession, PlaysExportsSavesAndComesBackInAFreshProcess)
{
    const auto& track = GetParam();
    for (int trip = 1; trip <= track.roundTrips; ++trip)
    {
        SCOPED_TRACE ("round trip " + std::to_string (trip));
        const auto folder = home.getChildFile ("round-trip-" + juce::String (trip));
        const auto session = folder.getChildFile ("session"), dryExport = folder.getChildFile ("dry"),
                   firstExport = folder.getChildFile ("export-1"), secondExport = folder.getChildFile ("export-2");
        ASSERT_TRUE (dryExport.createDirectory() && firstExport.createDirectory() && secondExport.createDirectory());

        juce::StringArray arguments { "create", session.getFullPathName(), track.layout, dryExport.getFullPathName(),
                                      firstExport.getFullPathName() };
        for (const auto& setting : settings)
            arguments.add (juce::String (setting.label) + "=" + juce::String (setting.value));
        const auto created = runArdour (arguments);
        ASSERT_TRUE (created.succeeded()) << "exit status " << created.exitStatus << ":\n" << created.output;
        EXPECT_EQ (created.insertInputs, track.insertInputs);
        EXPECT_EQ (created.insertOutputs, track.insertOutputs);
        EXPECT_EQ (created.parameters.size(), 59u);
        for (const auto& setting : settings)
            EXPECT_NEAR (created.parameters.count (setting.label) ? created.parameters.at (setting.label) : -1.0,
                         setting.value, 1e-6)
                << setting.label;
        const auto dry = readExport (dryExport), first = readExport (firstExport);
        {
            SCOPED_TRACE ("the track without the plug-in");
            expectSoundNotClipped (dry);
        }
        {
            SCOPED_TRACE ("export before the save");
            expectSoundNotClipped (first);
            for (int channel = 0; channel < std::min (dry.getNumChannels(), first.getNumChannels()); ++channel)
                EXPECT_LT (likenessToDry (dry, first, channel), 0.9) << "channel " << channel << " is the dry track";

            // The plug-in's own gain, from the pluck it is fed to what it gives the track (each measured
            // before Ardour's panner), is the same on every kind of track: a mono track drives the amp
            // as hard as a stereo one.
            const auto gainDb = (levelDb (first) - pannedDb (track.insertOutputs)) - (levelDb (dry) - pannedDb (track.insertInputs));
            EXPECT_NEAR (gainDb, expectedGainDb, 0.1);
        }

        const auto reloaded = runArdour ({ "reload", session.getFullPathName(), secondExport.getFullPathName() });
        ASSERT_TRUE (reloaded.succeeded()) << "exit status " << reloaded.exitStatus << ":\n" << reloaded.output;
        EXPECT_EQ (reloaded.insertInputs, track.insertInputs);
        EXPECT_EQ (reloaded.insertOutputs, track.insertOutputs);
        EXPECT_EQ (reloaded.parameters.size(), created.parameters.size());
        for (const auto& [label, value] : created.parameters)
            EXPECT_NEAR (reloaded.parameters.count (label) ? reloaded.parameters.at (label) : -1.0, value, 1e-6) << label;
        const auto second = readExport (secondExport);
        ASSERT_EQ (second.getNumSamples(), first.getNumSamples());
        EXPECT_LE (largestDifference (first, second), 1e-6f) << "the reloaded session exports other audio";
    }
}

INSTANTIATE_TEST_SUITE_P (TrackTypes, ArdourSession, ::testing::ValuesIn (trackCases),
                          [] (const auto& info) { return juce::String (info.param.layout).replace ("-", "_").toStdString(); });

} // namespace
