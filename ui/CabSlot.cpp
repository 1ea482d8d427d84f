/*
 * Implements one cabinet slot: its selectors, dials and mode switch are bound to that slot's row
 * of parameters, tick repaints only when a watched value changes, and drags over the front and
 * side views become microphone position and distance through the shared cab geometry. dragMode (0
 * none, 1 position, 2 distance) records which change gesture is open, and mouseUp and the
 * destructor both close it. IR loading goes through an asynchronous file chooser whose callback
 * reaches the slot through a SafePointer, so a slot deleted meanwhile is skipped. Only slot B gets
 * an on/off toggle; when it is off, the views are dimmed and veiled but the controls keep working.
 */
#include "ui/CabSlot.h"

#include "core/PluginProcessor.h"
#include "ui/CabGeometry.h"
#include "ui/Page.h"
#include "ui/Theme.h"

namespace ovra::ui
{

namespace
{
    using Theme::medium;
    using Theme::semiBold;

    // Clamps the slot to row 0 or 1 of the ID table; the selectors bind to a reference, so the ID
    // is expected to exist.
    juce::RangedAudioParameter& rowParameter (OvraAudioProcessor& p, int slot, CabColumn column)
    {
        // Every ID of the cabinet rows is in the parameter layout.
        auto* parameter = p.valueTreeState.getParameter (cabParameterIDs[(size_t) juce::jlimit (0, 1, slot)][(size_t) column]);
        jassert (parameter != nullptr);
        return *parameter;
    }

    // Converts a rectangle in the 720-unit design space to pixels; at s = 0.5, design (20, 64,
    // 420, 316) becomes (10, 32, 210, 158).
    juce::Rectangle<float> design (float x, float y, float w, float h, float s) noexcept { return { x * s, y * s, w * s, h * s }; }

    // Same scaling, but x, y, width and height are each rounded on their own for integral
    // component bounds, so an edge can differ by a pixel from a float rectangle made by design.
    juce::Rectangle<int> designBounds (float x, float y, float w, float h, float s) noexcept
    {
        return { juce::roundToInt (x * s), juce::roundToInt (y * s), juce::roundToInt (w * s), juce::roundToInt (h * s) };
    }

    // Colour for an IR name that begins with NOT FOUND, used by both the status line and the plot
    // caption.
    const juce::Colour missingColour { 0xffffb050 };

    // Far more characters than either line can show at any size (the ellipsis replaces the rest), so
    // a name of thousands is never laid out whole at each paint.
    constexpr int maxShownCharacters = 160;

    // Truncates before uppercasing, so the conversion works on at most 160 characters.
    juce::String shownName (const juce::String& name) { return name.substring (0, maxShownCharacters).toUpperCase(); }
} // namespace

// rowParameter takes p rather than the processor member, so binding the selectors does not depend
// on where processor is declared.
CabSlot::CabSlot (OvraAudioProcessor& p, int index)
    : modeSwitch (rowParameter (p, index, cabMode), juce::StringArray { "SIM", "IR" }),
      speakerSelector (rowParameter (p, index, cabSpeaker)),
      cabinetSelector (rowParameter (p, index, cabCabinet)),
      micSelector (rowParameter (p, index, cabMic)),
      loadButton ("LOAD IR"),
      clearButton ("CLEAR"),
      processor (p),
      slotIndex (index),
      handCursor (Theme::grabbingHandCursor())
{
    for (auto* child : std::initializer_list<juce::Component*> { &modeSwitch, &speakerSelector, &cabinetSelector,
                                                                 &micSelector, &loadButton, &clearButton })
        addAndMakeVisible (child);

    speakerSelector.setTitle ("Speaker");
    cabinetSelector.setTitle ("Enclosure");
    micSelector.setTitle ("Microphone");

    // The columns and captions pair up by index, in the left-to-right order that resized places
    // the dials; each dial is passed the dialAttachments entry at the same index.
    static constexpr std::array<CabColumn, 4> dialColumns { cabMicPos, cabMicDist, cabLevel, cabPan };
    static constexpr std::array<const char*, 4> dialCaptions { "MIC POSITION", "MIC DISTANCE", "LEVEL", "PAN" };
    for (size_t i = 0; i < dialColumns.size(); ++i)
        setupDial (*dials()[i], processor.valueTreeState, parameterID (dialColumns[i]), dialCaptions[i], dialAttachments[i], *this);

    // The handlers only repaint; paint reads the mode and cabBOn from the parameters, so the
    // picture follows whatever value they hold.
    modeSwitch.onChange = [this] (int) { onModeChange(); };
    loadButton.onClick = [this] { onLoadClicked(); };
    clearButton.onClick = [this] { clearIR(); };

    // Only slot B gets the toggle, bound to cabBOn when that parameter exists; slot A is always
    // active (see isActive).
    if (slotIndex == 1)
    {
        cabBToggle = std::make_unique<ModuleToggle>();
        cabBToggle->setTitle ("Cab B on/off");
        if (auto* on = processor.valueTreeState.getParameter ("cabBOn"))
            cabBToggle->attach (*on);
        cabBToggle->onChange = [this] (bool) { onCabBToggled(); };
        addAndMakeVisible (*cabBToggle);
    }
}

CabSlot::~CabSlot()
{
    // The host may close the editor with the mouse still down: the host must not be left in a gesture.
    if (dragMode != 0)
        if (auto* dragged = parameter (dragMode == 1 ? cabMicPos : cabMicDist))
            dragged->endChangeGesture();
}

//==============================================================================
const char* CabSlot::parameterID (CabColumn column) const noexcept
{
    // Clamped like rowParameter, so any index other than 0 or 1 reads row 0 or row 1.
    return cabParameterIDs[(size_t) juce::jlimit (0, 1, slotIndex)][(size_t) column];
}

juce::RangedAudioParameter* CabSlot::parameter (CabColumn column) const
{
    // Null when the ID is not in the layout; every caller in this file checks for that.
    return processor.valueTreeState.getParameter (parameterID (column));
}

float CabSlot::parameterValue (const juce::String& id) const
{
    // An unknown ID reads as 0, which means the first choice, SIM mode, and slot B off.
    if (auto* raw = processor.valueTreeState.getRawParameterValue (id))
        return raw->load (std::memory_order_relaxed);
    return 0.0f;
}

void CabSlot::setParameter (const juce::String& id, float value)
{
    if (auto* p = processor.valueTreeState.getParameter (id))
    {
        const auto& range = p->getNormalisableRange();
        // Takes a plain value, snaps it to the range's legal values, then normalises it because
        // setValueNotifyingHost expects 0..1; values from a drag are sent inside the gesture that
        // mouseDown opened.
        p->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (value)));
    }
}

// Rounds and clamps through choiceIndex, so 2.4 gives index 2, 3.7 gives 3, and NaN gives 0.
int CabSlot::choice (CabColumn column) const { return cab::choiceIndex (parameterValue (parameterID (column))); }

// The slot is designed 720 units wide; every layout and paint measure is multiplied by this
// factor.
float CabSlot::scale() const noexcept { return (float) getWidth() / 720.0f; }

// Slot A is always active; slot B follows cabBOn, counting as on at 0.5 and above.
bool CabSlot::isActive() const { return slotIndex == 0 || parameterValue ("cabBOn") >= 0.5f; }

// Index 0 of the mode switch is SIM and 1 is IR; anything below 0.5 counts as SIM.
bool CabSlot::isSimMode() const { return parameterValue (parameterID (cabMode)) < 0.5f; }

// Whether the loaded IR is what plays; hasLoadedIR asks only whether one is loaded, so an IR can
// be loaded while SIM plays.
bool CabSlot::usingUserIR() const { return processor.playsLoadedIR (slotIndex); }

bool CabSlot::hasLoadedIR() const { return processor.hasLoadedIR (slotIndex); }

// The front and side views share the 316-unit height and sit side by side; in IR mode the plot
// spans both, from 20 to 700 units.
juce::Rectangle<float> CabSlot::frontViewBounds() const { return design (20, 64, 420, 316, scale()); }

juce::Rectangle<float> CabSlot::sideViewBounds() const { return design (456, 64, 244, 316, scale()); }

juce::Rectangle<float> CabSlot::speakerBounds() const
{
    // Rebuilt from the current enclosure each call, so the microphone is drawn and dragged over
    // the same top-right speaker.
    return cab::frontGeometry (frontViewBounds(), choice (cabCabinet)).mikedSpeaker();
}

CabSlot::TextLine CabSlot::irLine() const
{
    // Picks one of three colours: missingColour for a NOT FOUND name, the accent when an IR is
    // loaded, and dim text otherwise.
    const auto name = processor.getIRName (slotIndex);
    if (name.startsWith ("NOT FOUND"))
        return { shownName (name), missingColour };
    return { shownName (name), hasLoadedIR() ? Theme::Colours::accent : Theme::Colours::textDim };
}

CabSlot::TextLine CabSlot::plotNameLine() const
{
    // Unlike irLine, the colour depends on whether the IR plays rather than whether one is loaded,
    // and USING SIM is appended when it does not play.
    const auto name = processor.getIRName (slotIndex);
    const bool playing = usingUserIR();
    const auto text = shownName (name) + (playing ? "" : "  -  USING SIM");
    if (name.startsWith ("NOT FOUND"))
        return { text, missingColour };
    return { text, playing ? Theme::Colours::text : Theme::Colours::textDim };
}

//==============================================================================
void CabSlot::tick()
{
    // The IR name plus a 1 or 0 for whether it plays folds both into one compared string; the
    // choice parameters are compared as truncated ints.
    const auto key = processor.getIRName (slotIndex) + (usingUserIR() ? "1" : "0");
    const float micPos = parameterValue (parameterID (cabMicPos));
    const float micDist = parameterValue (parameterID (cabMicDist));
    const int speaker = (int) parameterValue (parameterID (cabSpeaker));
    const int cabinet = (int) parameterValue (parameterID (cabCabinet));
    const int mic = (int) parameterValue (parameterID (cabMic));
    const int mode = (int) parameterValue (parameterID (cabMode));
    const float active = isActive() ? 1.0f : 0.0f;

    // Exact comparisons: a NaN never equals its copy, so it repaints rather than hides a change.
    const bool changed = key != lastIRKey || ! (micPos == lastMicPos) || ! (micDist == lastMicDist) || speaker != lastSpeaker
                         || cabinet != lastCabinet || mic != lastMic || mode != lastMode || active != lastActive;
    if (! changed)
        return;

    // The snapshot is stored before repainting, so the next tick compares against what this paint
    // shows.
    lastIRKey = key;
    lastMicPos = micPos;
    lastMicDist = micDist;
    lastSpeaker = speaker;
    lastCabinet = cabinet;
    lastMic = mic;
    lastMode = mode;
    lastActive = active;
    repaint();
}

//==============================================================================
void CabSlot::onModeChange() { repaint(); }

void CabSlot::onCabBToggled() { repaint(); }

void CabSlot::onLoadClicked() { chooseIR(); }

// launchAsync returns at once, so the chooser is kept in fileChooser to outlive this call; a new
// click replaces the stored chooser.
void CabSlot::chooseIR()
{
    // JUCE's own idea of the Documents folder serves every platform; on Linux the native dialog is
    // zenity or kdialog when installed and JUCE's own dialog otherwise.
    const auto start = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    // The last argument asks JUCE for the platform's native dialog where one is available.
    fileChooser = std::make_unique<juce::FileChooser> ("Load a cabinet IR", start, "*.wav;*.aif;*.aiff;*.flac", true);

    // The callback can run after the slot is gone, so it captures a SafePointer rather than this.
    juce::Component::SafePointer<CabSlot> safeThis (this);
    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [safeThis] (const juce::FileChooser& chooser) { deliverChosenIR (safeThis, chooser.getResult()); });
}

// A deleted slot gives a null component here, and the chosen file is dropped.
void CabSlot::deliverChosenIR (juce::Component::SafePointer<CabSlot> slot, const juce::File& chosen)
{
    if (auto* s = slot.getComponent())
        s->loadChosenIR (chosen);
}

void CabSlot::loadChosenIR (const juce::File& chosen)
{
    // A cancelled dialog gives an empty File, which the first test filters out; a path that no
    // longer names a file is skipped as well, and in both cases the slot still repaints.
    if (chosen.getFullPathName().isNotEmpty() && chosen.existsAsFile())
    {
        // The processor switches the mode to IR on success; the host records it as the user's edit.
        auto* mode = parameter (cabMode);
        // Begin and end are sent only when the mode parameter exists, so each begin is paired with
        // an end.
        if (mode != nullptr)
            mode->beginChangeGesture();
        processor.loadIR (slotIndex, chosen);
        if (mode != nullptr)
            mode->endChangeGesture();
    }
    repaint();
}

void CabSlot::clearIR()
{
    // Uses the same mode-gesture bracket as loadChosenIR, but no file check is needed before
    // calling the processor.
    auto* mode = parameter (cabMode);
    if (mode != nullptr)
        mode->beginChangeGesture();
    processor.clearIR (slotIndex);
    if (mode != nullptr)
        mode->endChangeGesture();
    repaint();
}

//==============================================================================
void CabSlot::mouseMove (const juce::MouseEvent& e)
{
    // Hover uses the same tests as mouseDown, so the hand cursor shows only where a press would
    // start a drag; a repaint happens only when the state flips.
    const bool hover = isSimMode() && isActive()
                       && (frontViewBounds().contains (e.position) || sideViewBounds().contains (e.position));
    if (hover != hovering)
    {
        hovering = hover;
        repaint();
    }
    setMouseCursor (hovering ? handCursor : juce::MouseCursor (juce::MouseCursor::NormalCursor));
}

void CabSlot::mouseDown (const juce::MouseEvent& e)
{
    // Reset first, so a press rejected below leaves nothing for mouseDrag or mouseUp to act on.
    dragMode = 0;
    if (! isSimMode() || ! isActive())
        return;

    if (frontViewBounds().contains (e.position))
        dragMode = 1;
    else if (sideViewBounds().contains (e.position))
        dragMode = 2;
    else
        return;

    // The gesture opens before the first value is written, and mouseDrag runs at once so a plain
    // click moves the microphone.
    if (auto* dragged = parameter (dragMode == 1 ? cabMicPos : cabMicDist))
        dragged->beginChangeGesture();
    mouseDrag (e);
}

void CabSlot::mouseDrag (const juce::MouseEvent& e)
{
    if (dragMode == 1)
    {
        // Only the distance from the speaker's centre counts: a press at the centre gives 0 %, and
        // one at 0.89 of the radius or farther gives 100 %.
        setParameter (parameterID (cabMicPos), cab::positionForPoint (speakerBounds(), e.position));
    }
    else if (dragMode == 2)
    {
        // Rebuilt each move because a deeper enclosure shifts the 0 cm point; x left of the 30 cm
        // mark clamps to 100, and x right of the 1 cm mark clamps to 0.
        const auto side = cab::sideGeometry (sideViewBounds(), choice (cabCabinet), scale());
        setParameter (parameterID (cabMicDist), side.distanceForX (e.position.x));
    }
    else
    {
        return;
    }
    repaint();
}

void CabSlot::mouseUp (const juce::MouseEvent&)
{
    // Ends the gesture that mouseDown began for the same column, then clears dragMode so the
    // destructor does not end it a second time.
    if (dragMode != 0)
        if (auto* dragged = parameter (dragMode == 1 ? cabMicPos : cabMicDist))
            dragged->endChangeGesture();
    dragMode = 0;
}

//==============================================================================
void CabSlot::resized()
{
    // Everything is placed on the 720 by 600 design: the mode switch at top right, the toggle
    // beside the title, and the IR buttons to the right of the dials.
    const float s = scale();
    modeSwitch.setBounds (designBounds (596, 14, 104, 32, s));
    if (cabBToggle != nullptr)
        cabBToggle->setBounds (designBounds (104, 13, 34, 34, s));

    std::array<ChoiceSelector*, 3> selectors { &speakerSelector, &cabinetSelector, &micSelector };
    // Selectors step 233 units apart, at the same x positions as the section captions painted just
    // above them at y 398.
    for (int i = 0; i < 3; ++i)
        selectors[(size_t) i]->setBounds (designBounds (20.0f + 233.0f * (float) i, 418, 214, 40, s));
    // Each dial, 66 units wide at 40 + 104 i, has its centre at 73 + 104 i, which is also the
    // centre of the 120-unit caption and value boxes at 13 + 104 i.
    for (int i = 0; i < 4; ++i)
        dials()[(size_t) i]->setBounds (designBounds (40.0f + 104.0f * (float) i, 506, 66, 66, s));

    loadButton.setBounds (designBounds (468, 500, 136, 36, s));
    clearButton.setBounds (designBounds (612, 500, 88, 36, s));
}

void CabSlot::paint (juce::Graphics& g)
{
    const float s = scale();
    const auto w = (float) getWidth(), h = (float) getHeight();
    const bool active = isActive();

    g.setColour (juce::Colour (0xd9090c11));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 14.0f * s);
    g.setColour (Theme::Colours::line);
    // The outline is inset half a pixel so the 1-pixel stroke lands on whole pixels, and its size
    // is kept non-negative for an empty component.
    g.drawRoundedRectangle (0.5f, 0.5f, std::max (w - 1.0f, 0.0f), std::max (h - 1.0f, 0.0f), 14.0f * s, 1.0f);

    Theme::glowText (g, slotIndex == 0 ? "CAB A" : "CAB B", design (20, 12, 90, 36, s), Theme::font (19.0f * s, medium, 0.4f),
                     juce::Justification::centredLeft, Theme::Colours::text, Theme::Colours::accent, active ? 0.45f : 0.0f, 6.0f * s);

    {
        // The saved state limits the reduced opacity to the views, so the captions drawn after
        // this block stay at full strength.
        juce::Graphics::ScopedSaveState state (g);
        if (! active)
            g.setOpacity (0.32f);

        // SIM mode draws the enclosure front, the side view and the microphone at the current
        // position; IR mode replaces both views with one plot across their combined width.
        if (isSimMode())
        {
            const auto front = frontViewBounds();
            drawCabinet (g, front);
            drawSideView (g, sideViewBounds());
            drawMicrophone (g, cab::micPoint (speakerBounds(), parameterValue (parameterID (cabMicPos))), 19.0f * s, false);
        }
        else
        {
            drawIRPlot (g, design (20, 64, 680, 316, s));
        }
    }

    g.setColour (Theme::Colours::textDim);
    g.setFont (Theme::font (10.5f * s, medium, 0.35f));
    static constexpr std::array<const char*, 3> sections { "SPEAKER", "ENCLOSURE", "MICROPHONE" };
    for (int i = 0; i < 3; ++i)
        g.drawText (sections[(size_t) i], design (20.0f + 233.0f * (float) i, 398, 214, 16, s), juce::Justification::centredLeft,
                    false);
    static constexpr std::array<const char*, 4> dialSections { "POSITION", "DISTANCE", "LEVEL", "PAN" };
    for (int i = 0; i < 4; ++i)
        g.drawText (dialSections[(size_t) i], design (13.0f + 104.0f * (float) i, 482, 120, 16, s), juce::Justification::centred,
                    false);
    g.drawText ("IMPULSE RESPONSE", design (468, 478, 232, 16, s), juce::Justification::centredLeft, false);
}

void CabSlot::paintOverChildren (juce::Graphics& g)
{
    const float s = scale();
    const bool active = isActive();

    g.setFont (Theme::font (11.5f * s, semiBold, 0.15f));
    for (int i = 0; i < 4; ++i)
    {
        auto& dial = *dials()[(size_t) i];
        // A hovered or pressed dial shows its value in the glow colour, whether or not the slot is
        // active.
        g.setColour (dial.hover || dial.pressed ? Theme::Colours::glow : (active ? Theme::Colours::text : Theme::Colours::textDim));
        g.drawText (dial.getTextFromValue (dial.getValue()), design (13.0f + 104.0f * (float) i, 576, 120, 18, s),
                    juce::Justification::centred, false);
    }

    const auto line = irLine();
    g.setFont (Theme::font (11.0f * s, medium, 0.15f));
    g.setColour (line.colour);
    // The last argument turns on the ellipsis, so a long name is cut to fit 232 units after
    // shownName has already limited it to 160 characters.
    g.drawText (line.text, design (468, 546, 232, 18, s), juce::Justification::centredLeft, true);

    if (active)
        return;

    // Slot B switched off: everything below the top strip is veiled, the controls still work.
    const auto w = (float) getWidth(), h = (float) getHeight();
    g.setColour (juce::Colour (0x8c05070a));
    // The veil starts 56 units down, below the title, toggle and mode switch, and its height is
    // clamped so a very short slot gets no negative rectangle.
    g.fillRoundedRectangle (0.0f, 56.0f * s, w, std::max (h - 56.0f * s, 0.0f), 14.0f * s);

    // The pill is centred on the 720-unit width (200 + 320 / 2 = 360), and its 17-unit corner
    // radius, half of its 34-unit height, rounds its ends fully.
    const auto pill = design (200, 205, 320, 34, s);
    g.setColour (juce::Colour (0xf0080b0f));
    g.fillRoundedRectangle (pill, 17.0f * s);
    g.setColour (Theme::Colours::line.brighter (0.3f));
    g.drawRoundedRectangle (pill, 17.0f * s, 1.0f);
    g.setColour (Theme::Colours::text.withAlpha ((juce::uint8) 0xd9));
    g.setFont (Theme::font (11.5f * s, medium, 0.35f));
    g.drawText ("SWITCH ON TO BLEND A SECOND CAB", pill, juce::Justification::centred, false);
}

} // namespace ovra::ui
