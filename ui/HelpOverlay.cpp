#include "ui/HelpOverlay.h"

#include "ui/Page.h"
#include "ui/SystemOpener.h"
#include "ui/Theme.h"

#include <cmath>

namespace ovra::ui
{

namespace
{
constexpr int scrollBarThickness = 8;
} // namespace

const std::vector<HelpOverlay::Section>& HelpOverlay::sections()
{
    static const std::vector<Section> table {
        { "OVRA AMP by ZORVIK",
          "A complete guitar rig in one plug-in: two pedals, a three-channel tube amp, two cabinets, reverb, tape delay "
          "and a graphic EQ, with a gate, compressor, tuner and doubler always at hand at the bottom.\n\nSignal flow: "
          "input - GATE - COMP - OVERDRIVE - VOWEL - AMP - CAB A + CAB B - DOUBLER - (EQ in PRE) - TAPE DELAY - REVERB - "
          "(EQ in POST) - output." },
        { "Getting around",
          "Use the tabs on the left: PRE-FX, AMP, CAB, POST-FX and EQ. Turn a knob by dragging up/down; hold Shift for "
          "fine moves; double-click to return it to its default; the mouse wheel works too. Hover a knob to see its "
          "value." },
        { "Presets",
          "The bar at the top steps through presets with < and >. Click the name for the full list, Save as..., Delete "
          "(your own presets only) and Open presets folder. A * after the name means you changed something since it "
          "was loaded. SAVE stores the current sound as a user preset (.ovrapreset files in "
          "Documents/ZORVIK/OVRA/Presets) - copy those files to share them." },
        { "Bypass and help",
          "The power icon at the top right bypasses the whole plug-in (the dry signal passes untouched). The ? opens "
          "this manual." },
        { "PRE-FX: Overdrive and Vowel",
          "Each pedal has a footswitch and one AMOUNT knob. Off (or at 0 %) the pedal is true bypass.\nOVERDRIVE is a "
          "TS-9 style screamer in front of the amp: tight lows, a mid push and more sustain. Up to about half way it is "
          "the classic setting; the top of the knob drives it much harder and louder.\nVOWEL is an AF-9 style envelope "
          "filter: your pick attack opens it and it glides back as the note rings, so notes 'sing'. Low settings are a "
          "subtle vocal colour, high settings a big, wide wah-like sweep." },
        { "AMP",
          "GAIN sets how hard the preamp is driven, BASS / MID / TREBLE shape the tone, PRESENCE adds bite from the "
          "power amp and MASTER drives the power amp (with sag). The extremes of every knob go a long way - the middle "
          "of the range is where the classic sounds are. Click CLEAN, RHYTHM or LEAD to change channel (green / yellow "
          "/ orange). The IN and OUT meters show your levels: aim for a DI that peaks around -6 dBFS. The amp lights up "
          "as you play and sits dark when it is silent." },
        { "CAB",
          "Two cabinet slots, A and B (B has its own switch). In SIM, choose speaker, enclosure and microphone, then "
          "drag the mic over the speaker in the front view (centre = bright, edge = dark) and in the side view for "
          "distance (close = more bass). In IR, load your own impulse response (WAV/AIFF/FLAC). Each slot has LEVEL and "
          "PAN: pan A left and B right for a wide two-cab sound." },
        { "POST-FX: Reverb and Tape delay",
          "REVERB mixes a SPRING and a ROOM engine: each dial sets that engine's share, MIX sets the overall amount.\n"
          "TAPE DELAY is a ping-pong tape echo with TIME, FEEDBACK and MIX. The FREE / DAW SYNC switch chooses how TIME "
          "works: FREE is in milliseconds, DAW SYNC follows your project tempo and TIME steps through note values (1/1, "
          "1/2, dotted, triplets ... 1/32)." },
        { "EQ",
          "A 10-band graphic EQ (31 Hz to 16 kHz, +-12 dB per band) with a LOW SHELF and HIGH SHELF dial. Drag a fader "
          "(Shift = fine), double-click it for 0 dB or use the mouse wheel. The glowing line shows the resulting curve. "
          "The round button switches the EQ on and off.\nPRE / POST sets where it sits: POST (default) is the very last "
          "thing in the chain, PRE puts it before the delay and reverb, so the echoes and the reverb keep their own "
          "natural tone." },
        { "Footer: Gate, Comp, Tuner, Doubler",
          "GATE silences noise between notes; set the threshold so it closes when you stop playing (the LED shows open "
          "/ closed).\nCOMP is a one-knob compressor in front of the amp: more AMOUNT = more squash and sustain; the bar "
          "shows how much it is working.\nTUNER: click it to tune. The output is muted while it is on.\nDOUBLER turns "
          "the mono amp into a wide double-tracked pair; AMOUNT sets the width." },
        { "Support OVRA",
          juce::String ("OVRA is made by ZORVIK. If you enjoy it, the red DONATE button at the bottom left opens ")
              + donationAddress + ". Thank you!" },
    };
    return table;
}

//==============================================================================
HelpOverlay::Content::Content() = default;
HelpOverlay::Content::~Content() = default;

void HelpOverlay::Content::paint (juce::Graphics& g)
{
    for (size_t i = 0; i < blocks.size(); ++i)
        blocks[i].draw (g, { 0.0f, offsets[i], (float) getWidth(), blocks[i].getHeight() });
}

//==============================================================================
HelpOverlay::HelpOverlay() : content (std::make_unique<Content>())
{
    viewport.setViewedComponent (content.get(), false);
    viewport.setScrollBarsShown (true, false);
    viewport.setScrollBarThickness (scrollBarThickness);
    viewport.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId,
                                               Theme::Colours::accent.withAlpha ((juce::uint8) 0x80));

    closeButton.setTitle ("Close manual");
    closeButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    closeButton.onClick = [this] { closeAction(); };
    closeButton.drawArt = drawCloseButton;

    addAndMakeVisible (viewport);
    addAndMakeVisible (closeButton);
    setWantsKeyboardFocus (true);
}

// Members go in reverse order: the viewport lets go of the content before the content goes.
HelpOverlay::~HelpOverlay() = default;

HelpOverlay::Panel HelpOverlay::panel() const
{
    const auto w = (double) getWidth();
    const auto h = (double) getHeight();
    const auto pw = 0.62 * w;
    const auto ph = 0.84 * h;
    return { w / 2.0 - pw / 2.0, h / 2.0 - ph / 2.0, pw, ph, pw / 992.0 };
}

juce::Rectangle<float> HelpOverlay::panelBounds() const
{
    const auto p = panel();
    return juce::Rectangle<double> (p.x, p.y, p.w, p.h).toFloat();
}

void HelpOverlay::closeAction()
{
    if (onClose)
        onClose();
}

bool HelpOverlay::keyPressed (const juce::KeyPress& key)
{
    const auto modifiers = key.getModifiers();
    if (key.getKeyCode() == juce::KeyPress::escapeKey && ! modifiers.isShiftDown() && ! modifiers.isCtrlDown()
        && ! modifiers.isAltDown() && onClose)
    {
        onClose();
        return true;
    }

    return false;
}

void HelpOverlay::mouseUp (const juce::MouseEvent& event)
{
    const auto area = panelBounds();
    const auto p = event.position;

    if (p.x < area.getX() || p.x >= area.getRight() || p.y < area.getY() || p.y >= area.getBottom())
        closeAction();
}

void HelpOverlay::paint (juce::Graphics& g)
{
    using namespace Theme::Colours;
    const auto area = panelBounds();
    const auto u = area.getWidth() / 992.0f;
    const auto [px, py, pw] = std::tuple (area.getX(), area.getY(), area.getWidth());

    g.fillAll (juce::Colour (0xc7020305));
    drawGlowDot (g, area.getCentre(), 0.6f * pw, accent, 0.06f);

    g.setColour (juce::Colour (0xf20a0e13));
    g.fillRoundedRectangle (area, 14.0f * u);
    g.setColour (accent.withAlpha ((juce::uint8) 0x73));
    g.drawRoundedRectangle (area, 14.0f * u, 1.2f);

    Theme::glowText (g, "OVRA  MANUAL", { px + 46.0f * u, py + 22.0f * u, 500.0f * u, 44.0f * u },
                     Theme::font (24.0f * u, Theme::light, 0.55f), juce::Justification::centredLeft, glow, accent, 0.8f,
                     6.0f * u);

    g.setColour (line);
    g.fillRect (px + 46.0f * u, py + 74.0f * u, pw - 92.0f * u, 1.0f);
}

// The whole text is laid out here only; painting draws the prepared layouts.
void HelpOverlay::resized()
{
    const auto [px, py, pw, ph, u] = panel();
    const auto round = [] (double v) { return juce::roundToInt (v); };
    const auto scrollPosition = viewport.getViewPosition();

    closeButton.setBounds (round (px + pw - 54.0 * u), round (py + 14.0 * u), round (40.0 * u), round (40.0 * u));
    viewport.setBounds (round (px + 46.0 * u), round (py + 86.0 * u), round (juce::jmax (0.0, pw - 92.0 * u)),
                        round (juce::jmax (0.0, juce::jmax (0.0, ph - 86.0 * u) - 30.0 * u)));

    // Room for the scroll bar beside the text, shown or not, so the text never reflows when it comes.
    const auto width = (float) juce::jmax (0, viewport.getWidth() - 14);
    const auto k = width / 900.0f;

    content->blocks.clear();
    content->offsets.clear();
    auto y = 0.0f;

    for (const auto& section : sections())
    {
        juce::AttributedString text;
        text.setLineSpacing (5.0f * k);
        text.setJustification (juce::Justification::topLeft);
        text.setWordWrap (juce::AttributedString::byWord);
        text.append (section.title.toUpperCase() + "\n", Theme::font (15.0f * k, Theme::semiBold, 0.3f),
                     Theme::Colours::accent);
        text.append (section.body, Theme::font (14.5f * k, Theme::regular, 0.02f),
                     Theme::Colours::text.withAlpha ((juce::uint8) 0xeb));

        juce::TextLayout layout;
        layout.createLayout (text, width, 10000000.0f);
        content->offsets.push_back (y);
        y += 26.0f * k + layout.getHeight();
        content->blocks.push_back (std::move (layout));
    }

    // The scroll position survives showing again and resizing (the viewport clamps it to the old
    // text's height while it grows ahead of the text).
    content->setSize ((int) width, (int) std::ceil (y));
    viewport.setViewPosition (scrollPosition);
}

void HelpOverlay::drawCloseButton (juce::Graphics& g, juce::Rectangle<float> r, bool hover)
{
    using namespace Theme::Colours;
    const auto c = r.getCentre();
    const auto d = 0.22f * r.getWidth();

    g.setColour (hover ? glow : textDim);
    g.drawLine (c.x - d, c.y - d, c.x + d, c.y + d, 1.8f);
    g.drawLine (c.x - d, c.y + d, c.x + d, c.y - d, 1.8f);

    if (hover)
    {
        const auto inset = 0.12f * r.getWidth();
        g.setColour (accent.withAlpha ((juce::uint8) 0x59));
        g.drawEllipse (r.getX() + inset, r.getY() + inset, juce::jmax (0.0f, r.getWidth() - 2.0f * inset),
                       juce::jmax (0.0f, r.getHeight() - 2.0f * inset), 1.0f);
    }
}

} // namespace ovra::ui
