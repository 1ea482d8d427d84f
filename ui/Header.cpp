/*
 * Draws the editor's top bar and runs its preset and bypass controls. The constructor wires each
 * button to an action or a draw callback, and it ties the bypass parameter to `bypassChanged`
 * through a ParameterAttachment. `resized` places the children on a 1600 x 64 design grid scaled
 * by the height and renders the logo's glow once; `paint` then draws the background, the logo, the
 * title and the bottom line. The preset field reads the preset manager under the processor's
 * `messageLock`, using a try-lock while painting. The menu is rebuilt for each showing and its
 * choice goes to `presetMenuResult`. The save dialog and the failure box are owned here; their
 * async callbacks check a SafePointer and the window's identity before acting.
 */
#include "ui/Header.h"

#include "BinaryData.h"
#include "core/PluginProcessor.h"
#include "core/PresetManager.h"
#include "ui/Page.h"
#include "ui/SystemOpener.h"
#include "ui/Theme.h"

namespace ovra::ui
{

namespace
{
namespace Ids
{
    // Preset items use ID index + 1, so the commands sit far above them. `noUserPresets` is
    // negative and its item is added disabled, so `presetMenuResult` can never load it as a
    // preset.
    constexpr int noUserPresets = -1;
    constexpr int saveAs = 10001;
    constexpr int deleteCurrent = 10002;
    constexpr int openFolder = 10003;
} // namespace Ids

// A child and its rectangle in design units of the 1600 x 64 bar; `resized` multiplies each value
// by `scale()`.
struct ChildPlace
{
    juce::Component* child;
    float x, y, w, h;
};

// Callers pass the alpha as a byte from 0 to 255, so 242 is about 95 % opacity and 102 is 40 %.
juce::Colour withAlpha (juce::Colour colour, int alpha)
{
    return colour.withAlpha ((juce::uint8) alpha);
}

// False for an index outside the list, such as -1 when no entry is current, and false for factory
// entries. It enables "Delete" and picks the name proposed by Save as.
bool isUserEntry (const PresetManager& presets, int index)
{
    return juce::isPositiveAndBelow (index, (int) presets.presets.size()) && ! presets.presets[(size_t) index].isFactory;
}

// A file may hold a name of hundreds of letters, which would make the menu as wide as the screen. The
// menu shows names as long as a save makes whole, and the start of a longer one ended by "..."; the
// item's ID, not its text, picks the preset.
juce::String menuText (const juce::String& name)
{
    // A 60-letter name keeps its first 45 letters, drops blanks at their end and gains "...", so
    // it is 48 characters at most; a 48-letter name is shown whole.
    constexpr int longestWhole = 48;
    return name.length() <= longestWhole ? name : name.substring (0, longestWhole - 3).trimEnd() + "...";
}

// Curved joints and round caps, for the chevron and the power icon.
juce::PathStrokeType roundStroke (float thickness)
{
    return { thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
}
} // namespace

// The attachment calls `bypassChanged` whenever the parameter changes, from the host or from this
// bar.
Header::Header (OvraAudioProcessor& processorToUse)
    : processor (processorToUse),
      bypassAttachment (*processorToUse.valueTreeState.getParameter ("bypass"), [this] (float value) { bypassChanged (value); })
{
    // If the logo data cannot be decoded the image is invalid, and then `resized` and `paint` skip
    // the logo, its glow and the title.
    logo = juce::ImageCache::getFromMemory (BinaryData::logo_png, BinaryData::logo_pngSize);
    // Pushes the parameter's current value into `bypassed` now; without it a plug-in opened while
    // bypassed would draw as active until the parameter next moved.
    bypassAttachment.sendInitialUpdate();

    prevButton.onClick = [this] { prevPresetAction(); };
    nextButton.onClick = [this] { nextPresetAction(); };
    // The SAVE button opens the same dialog as the menu's "Save as...".
    saveButton.onClick = [this] { savePresetAs(); };
    presetButton.onClick = [this] { showPresetMenu(); };
    // ArtButtons draw nothing themselves: each gets a drawing function and is told whether the
    // mouse is over it.
    presetButton.drawArt = [this] (juce::Graphics& g, juce::Rectangle<float> r, bool hover) { drawPresetField (g, r, hover); };
    bypassButton.onClick = [this] { bypassAction(); };
    bypassButton.drawArt = [this] (juce::Graphics& g, juce::Rectangle<float> r, bool hover) { drawBypassButton (g, r, hover); };
    helpButton.onClick = [this]
    {
        if (onHelp)
            onHelp();
    };
    helpButton.drawArt = [this] (juce::Graphics& g, juce::Rectangle<float> r, bool hover) { drawHelpButton (g, r, hover); };

    // The art buttons have no text, so each gets a title for accessibility and a hand cursor.
    for (auto [button, title] : { std::pair<ArtButton*, const char*> { &presetButton, "Presets" },
                                  { &bypassButton, "Bypass" },
                                  { &helpButton, "Manual" } })
    {
        button->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        button->setTitle (title);
    }

    for (auto* child : std::initializer_list<Component*> { &prevButton, &nextButton, &saveButton, &presetButton,
                                                           &bypassButton, &helpButton })
        addAndMakeVisible (child);

    // `paint` fills every pixel with the gradient, so components behind the bar need not be
    // repainted.
    setOpaque (true);
}

Header::~Header() = default;

//==============================================================================
void Header::resized()
{
    // The scale comes from the height alone: at a height of 48, s = 0.75, so the preset field
    // starts at 614 x 0.75 = 460.5, which rounds to 460. The x positions assume the bar is 25
    // times as wide as it is tall.
    const auto s = scale();
    const ChildPlace places[] = {
        { &prevButton, 570, 14, 36, 36 },   { &presetButton, 614, 14, 372, 36 }, { &nextButton, 994, 14, 36, 36 },
        { &saveButton, 1044, 14, 76, 36 },  { &helpButton, 1476, 8, 48, 48 },    { &bypassButton, 1530, 8, 48, 48 },
    };

    // Each value is rounded on its own (ties to even), as every other part of the editor does.
    for (const auto& p : places)
        p.child->setBounds (juce::roundToInt (p.x * s), juce::roundToInt (p.y * s), juce::roundToInt (p.w * s),
                            juce::roundToInt (p.h * s));

    if (logo.isValid())
    {
        // The logo is 22 units high and keeps its aspect ratio. A margin of 0.6 of that height
        // leaves room for the glow. For a 200 x 50 logo at s = 1: lh 22, lw 88, pad 13, radius 3,
        // giving a glow image of 114 x 48.
        const auto lh = 22.0f * s;
        const auto lw = (float) logo.getWidth() * lh / (float) logo.getHeight();
        const auto pad = juce::roundToInt (lh * 0.6f);
        const auto radius = juce::jmax (2, juce::roundToInt (lh * 0.12f));
        const auto size = juce::Rectangle<int> (juce::jmax (0, juce::roundToInt (lw) + 2 * pad),
                                                juce::jmax (0, juce::roundToInt (lh) + 2 * pad));

        // The glow is rendered once per resize rather than on every paint; `paint` recomputes the
        // same `pad` to put it back over the logo.
        logoGlow = Theme::renderGlow (
            size,
            [this, pad, lw, lh] (juce::Graphics& g)
            {
                g.drawImage (logo, { (float) pad, (float) pad, lw, lh }, juce::RectanglePlacement::stretchToFit, true);
            },
            radius);
    }
}

void Header::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto s = scale();
    using namespace Theme::Colours;

    // A vertical gradient from the panel colour at the top to the background colour at the bottom.
    g.setGradientFill (juce::ColourGradient::vertical (panel, 0.0f, background, h));
    g.fillRect (0.0f, 0.0f, w, h);

    if (logo.isValid())
    {
        const auto lh = 22.0f * s;
        const auto lw = (float) logo.getWidth() * lh / (float) logo.getHeight();
        const auto pad = juce::roundToInt (lh * 0.6f);

        // With the last argument true, `drawImageAt` fills the glow image's alpha with the current
        // colour, so the glow shows in accent at alpha 242.
        g.setColour (withAlpha (accent, 242));
        // The glow image has a `pad` margin on each side, so it is drawn `pad` up and left of the
        // logo's origin at (28, 21) units.
        if (logoGlow.isValid())
            g.drawImageAt (logoGlow, juce::roundToInt (28.0f * s) - pad, juce::roundToInt (21.0f * s) - pad, true);

        // The title starts 16 units right of the logo's right edge.
        Theme::drawGlowImage (g, logo, { 28.0f * s, 21.0f * s, lw, lh }, glow);
        // 160 units wide: at 27 units with this kerning the title takes about 135, and a narrower box
        // drops its last letter.
        Theme::glowText (g, "OVRA", { 28.0f * s + lw + 16.0f * s, 12.0f * s, 160.0f * s, 40.0f * s },
                         Theme::font (27.0f * s, Theme::light, 0.55f), juce::Justification::centredLeft, glow, accent,
                         0.9f, 7.0f * s);
    }

    // A 1-pixel line along the bottom edge: transparent at both ends and accent at alpha 102 in
    // the middle.
    juce::ColourGradient bottom (withAlpha (accent, 0), 0.0f, h - 1.0f, withAlpha (accent, 0), w, h - 1.0f, false);
    bottom.addColour (0.5, withAlpha (accent, 102));
    g.setGradientFill (bottom);
    g.fillRect (0.0f, h - 1.0f, w, 1.0f);
}

//==============================================================================
void Header::drawPresetField (juce::Graphics& g, juce::Rectangle<float> bounds, bool hover) const
{
    using namespace Theme::Colours;
    const auto s = scale();
    const auto [x, y, w, h] = std::tuple (bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight());

    // Inset by one pixel so the 1-pixel outline is not clipped at the bounds; `jmax` keeps the
    // size from going negative in a tiny field.
    const juce::Rectangle<float> box (x + 1.0f, y + 1.0f, juce::jmax (0.0f, w - 2.0f), juce::jmax (0.0f, h - 2.0f));
    // The corner scales with the field's height; a 36-pixel field gets 7.92.
    const auto corner = 0.22f * h;
    g.setColour (juce::Colour (0xff090d12));
    g.fillRoundedRectangle (box, corner);
    // The outline turns accent while the mouse is over the field.
    g.setColour (hover ? withAlpha (accent, 178) : line.brighter (0.2f));
    g.drawRoundedRectangle (box, corner, 1.0f);

    // The layout is recomputed at each paint, so a new name or tag is fitted to the current size.
    const auto field = presetFieldLayout (bounds);
    Theme::glowText (g, field.name, field.nameArea, field.nameFont, juce::Justification::centred, text, accent, 0.25f, 5.0f * s);

    // A small "V" 8 units wide and 4.5 high, its centre 18 units in from the right edge.
    const auto chevronX = x + w - 18.0f * s;
    const auto cy = y + h / 2.0f;
    juce::Path chevron;
    chevron.startNewSubPath (chevronX - 4.0f * s, cy - 2.0f * s);
    chevron.lineTo (chevronX, cy + 2.5f * s);
    chevron.lineTo (chevronX + 4.0f * s, cy - 2.0f * s);
    g.setColour (hover ? accent : textDim);
    g.strokePath (chevron, roundStroke (1.3f * s));

    // No tag is drawn when `presetKindTag` found no valid current index.
    if (field.tag.isNotEmpty())
    {
        g.setFont (field.tagFont);
        g.setColour (textDim);
        g.drawText (field.tag, field.tagArea, juce::Justification::centredLeft, false);
    }
}

Header::FieldLayout Header::presetFieldLayout (juce::Rectangle<float> bounds) const
{
    const auto s = scale();
    // Tag and name come from the try-lock readers, so a paint during a restore shows the last
    // values read.
    FieldLayout layout { presetKindTag(), presetFieldText(), {}, {}, Theme::font (9.0f * s, Theme::semiBold, 0.3f),
                         Theme::font (14.0f * s, Theme::medium, 0.22f) };

    const auto tagLeft = bounds.getX() + 10.0f * s;
    // With no tag, its width is 0 and the name's left limit falls back to 36 units.
    const auto tagWidth = layout.tag.isEmpty() ? 0.0f : layout.tagFont.getStringWidthFloat (layout.tag);
    layout.tagArea = { tagLeft, bounds.getY(), tagWidth, bounds.getHeight() };

    // The name keeps 36 units from each end of the field (the chevron's side) and 8 from the tag.
    const auto left = juce::jmax (bounds.getX() + 36.0f * s, tagLeft + tagWidth + 8.0f * s);
    const auto right = juce::jmax (left, bounds.getRight() - 36.0f * s);
    const auto centre = bounds.getCentreX();
    // This is the distance from the centre to the nearer limit, so a centred name stays between
    // `left` and `right`. For a 372-pixel field at x = 0, s = 1, with a 50-pixel tag: left = 68,
    // right = 336, centre = 186, halfRoom = min(118, 150) = 118. A name up to 236 wide is centred;
    // a wider one gets 68 to 336.
    const auto halfRoom = juce::jmax (0.0f, juce::jmin (centre - left, right - centre));
    // The measured width minus `Theme::trailingSpace` for the font is what is compared with the
    // room.
    const auto nameWidth = layout.nameFont.getStringWidthFloat (layout.name) - Theme::trailingSpace (layout.nameFont);

    if (nameWidth <= 2.0f * halfRoom)
    {
        layout.nameArea = { centre - halfRoom, bounds.getY(), 2.0f * halfRoom, bounds.getHeight() };
    }
    else
    {
        // The name is shortened, never the mark of a modified preset after it.
        const juce::String mark = layout.name.endsWith (" *") ? " *" : "";
        layout.nameArea = { left, bounds.getY(), right - left, bounds.getHeight() };
        layout.name = Theme::fitWithEllipsis (layout.name.dropLastCharacters (mark.length()), layout.nameFont,
                                              right - left - layout.nameFont.getStringWidthFloat (mark))
                      + mark;
    }
    return layout;
}

// A host may restore a state on a thread of its own, which renames the current preset under the
// processor's message lock: read under it too, and while it is busy the field shows what it read last.
juce::String Header::presetFieldText() const
{
    const juce::ScopedTryLock lock (processor.messageLock);
    if (lock.isLocked())
    {
        const auto& presets = *processor.presetManager;
        // The name "warm tape" with unsaved changes shows as "WARM TAPE *".
        shownFieldText = presets.currentName.toUpperCase() + (presets.isModified() ? " *" : "");
    }
    return shownFieldText;
}

// The tag follows the entry at the current index, the name is the current name: after a restore
// that names no list entry the two may disagree. Without a valid index there is no tag.
juce::String Header::presetKindTag() const
{
    const juce::ScopedTryLock lock (processor.messageLock);
    if (lock.isLocked())
    {
        const auto& presets = *processor.presetManager;
        // Cleared first, so an index that has left the list shows no tag rather than the previous
        // one.
        shownKindTag.clear();
        if (juce::isPositiveAndBelow (presets.currentIndex, (int) presets.presets.size()))
            shownKindTag = presets.presets[(size_t) presets.currentIndex].isFactory ? "FACTORY" : "USER";
    }
    return shownKindTag;
}

void Header::drawBypassButton (juce::Graphics& g, juce::Rectangle<float> bounds, bool hover) const
{
    using namespace Theme::Colours;
    const auto s = scale();
    // The icon's radius is 11 units; the glow dot reaches 2.4 times that.
    const auto r = 11.0f * s;
    const auto centre = bounds.getCentre();
    // The icon is dim while bypassed and accent while active; only the active state glows.
    const auto colour = bypassed ? textDim : accent;

    if (! bypassed)
        drawGlowDot (g, centre, 2.4f * r, accent, hover ? 0.4f : 0.25f);

    juce::Path icon;
    // JUCE measures arc angles clockwise from twelve o'clock, so the arc from 0.65 to 2π − 0.65
    // leaves a gap of 1.3 radians at the top.
    icon.addCentredArc (centre.x, centre.y, r, r, 0.0f, 0.65f, juce::MathConstants<float>::twoPi - 0.65f, true);
    // The stem runs from 1.25 r above the centre down to 0.2 r above it, through the gap, making
    // the power symbol.
    icon.startNewSubPath (centre.x, centre.y - 1.25f * r);
    icon.lineTo (centre.x, centre.y - 0.2f * r);

    g.setColour (withAlpha (colour, hover ? 255 : 230));
    g.strokePath (icon, roundStroke (1.8f * s));
}

void Header::drawHelpButton (juce::Graphics& g, juce::Rectangle<float> bounds, bool hover) const
{
    using namespace Theme::Colours;
    const auto s = scale();
    const auto r = 11.0f * s;
    const auto centre = bounds.getCentre();

    // The help button glows only on hover, unlike the bypass button, which glows whenever it is
    // active.
    if (hover)
        drawGlowDot (g, centre, 2.4f * r, accent, 0.3f);

    g.setColour (withAlpha (hover ? accent : textDim, 230));
    g.drawEllipse (centre.x - r, centre.y - r, 2.0f * r, 2.0f * r, 1.5f * s);

    g.setFont (Theme::font (15.0f * s, Theme::semiBold, 0.0f));
    g.setColour (hover ? glow : withAlpha (text, 217));
    // The "?" box is moved down half a unit.
    g.drawText ("?", juce::Rectangle<float> (centre.x - r, centre.y + 0.5f * s - r, 2.0f * r, 2.0f * r),
                juce::Justification::centred, false);
}

//==============================================================================
// The list wraps and is not rescanned: "<" and ">" step through what the menu last showed.
void Header::prevPresetAction()
{
    // The manager changes the current preset; the repaint shows its new name at once.
    processor.presetManager->previousPreset();
    repaint();
}

void Header::nextPresetAction()
{
    processor.presetManager->nextPreset();
    repaint();
}

// The shown state follows the parameter only, so the host's own bypass switch acts the same.
void Header::bypassAction()
{
    // Sent as a complete gesture so the host records it as one change. `bypassed` is not set here:
    // it changes only when `bypassChanged` hears the parameter's new value.
    bypassAttachment.setValueAsCompleteGesture (bypassed ? 0.0f : 1.0f);
}

void Header::bypassChanged (float value)
{
    // Any parameter value of 0.5 or more counts as bypassed.
    bypassed = value >= 0.5f;
    repaint();
}

//==============================================================================
// Rescanned before every showing, so files added or removed outside the plug-in appear.
juce::PopupMenu Header::makePresetMenu()
{
    auto& presets = *processor.presetManager;
    // The rescan happens before the lock is taken; the lock covers only the reading of the list,
    // index and name below.
    presets.refresh();

    // The list, index and name, as a restore on the host's thread could change them meanwhile.
    const juce::ScopedLock lock (processor.messageLock);
    juce::PopupMenu factory, user, menu;

    // IDs are index + 1 because a PopupMenu result of 0 means dismissed. The current entry is
    // ticked. Factory and user entries go to separate menus and keep their list order within each.
    for (size_t i = 0; i < presets.presets.size(); ++i)
        (presets.presets[i].isFactory ? factory : user)
            .addItem ((int) i + 1, menuText (presets.presets[i].name), true, (int) i == presets.currentIndex);

    // Copies each item, with its ID and tick, from a temporary menu into the flat menu under its
    // section header.
    const auto copyItems = [&menu] (const juce::PopupMenu& source)
    {
        for (juce::PopupMenu::MenuItemIterator it (source); it.next();)
            menu.addItem (it.getItem());
    };

    menu.addSectionHeader ("FACTORY");
    copyItems (factory);
    menu.addSectionHeader ("USER");
    // A disabled placeholder, so the USER section never appears empty.
    if (user.getNumItems() == 0)
        menu.addItem (Ids::noUserPresets, "(no user presets yet)", false);
    copyItems (user);
    menu.addSeparator();
    menu.addItem (Ids::saveAs, "Save as...");
    // "Delete" is enabled only while the current index is a user entry.
    menu.addItem (Ids::deleteCurrent, "Delete \"" + menuText (presets.currentName) + "\"", isUserEntry (presets, presets.currentIndex));
    menu.addItem (Ids::openFolder, "Open presets folder");
    return menu;
}

void Header::showPresetMenu()
{
    // The menu is at least as wide as the field. The SafePointer drops the result if the header is
    // deleted while the menu is open.
    makePresetMenu().showMenuAsync (juce::PopupMenu::Options()
                                         .withTargetComponent (&presetButton)
                                         .withMinimumWidth (presetButton.getWidth()),
                                     [safe = SafePointer<Header> (this)] (int result)
                                     {
                                         if (safe != nullptr)
                                             safe->presetMenuResult (result);
                                     });
}

void Header::presetMenuResult (int result)
{
    // 0 means the menu was dismissed without a choice.
    if (result == 0)
        return;

    // The command IDs are checked before the general `result > 0` case, so they are never taken as
    // list indices.
    auto& presets = *processor.presetManager;

    if (result == Ids::saveAs)
    {
        savePresetAs();
    }
    else if (result == Ids::deleteCurrent)
    {
        // A file that can be neither recycled nor deleted leaves everything as it was.
        int current = 0;
        {
            const juce::ScopedLock lock (processor.messageLock);
            // The index is read under the lock and the delete runs after the lock is released.
            current = presets.currentIndex;
        }
        presets.deletePreset (current);
    }
    else if (result == Ids::openFolder)
    {
        // A default File means there is no folder to create; the opener is still called with it.
        const auto folder = PresetManager::getPresetsFolder();
        if (folder != juce::File())
            folder.createDirectory();
        SystemOpener::openFolder (folder);
    }
    else if (result > 0)
    {
        // Undoes the index + 1 of `makePresetMenu`, indexing the list as it was rescanned for that
        // menu.
        presets.loadPreset (result - 1);
    }

    repaint();
}

//==============================================================================
void Header::savePresetAs()
{
    juce::String proposed;
    {
        const juce::ScopedLock lock (processor.messageLock);
        const auto& presets = *processor.presetManager;
        // A user entry proposes its own name. A factory entry, or no entry, proposes the name with
        // " (my)" added, as in "Warm Tape (my)", since factory names are refused on save.
        proposed = isUserEntry (presets, presets.currentIndex) ? presets.currentName : presets.currentName + " (my)";
    }

    // Assigning here destroys any dialog still open; that dialog's callback then carries a pointer
    // that no longer matches.
    saveDialog = std::make_unique<juce::AlertWindow> ("Save preset", "Name for the new preset:",
                                                      juce::MessageBoxIconType::NoIcon, this);
    saveDialog->addTextEditor ("name", proposed, {}, false);
    // Return gives result 1 (save) and Escape gives 0 (cancel).
    saveDialog->addButton ("Save", 1, juce::KeyPress (juce::KeyPress::returnKey));
    saveDialog->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    // The callback names its dialog: a dialog deleted with the header, or replaced by a newer one,
    // still reports a (cancelled) result later, which must not touch the current one.
    auto* dialog = saveDialog.get();
    // The last argument is false because `saveDialog` owns the window and deletes it itself.
    dialog->enterModalState (true,
                             juce::ModalCallbackFunction::create (
                                 [safe = SafePointer<Header> (this), dialog] (int result)
                                 {
                                     if (safe != nullptr)
                                         safe->savePresetDialogResult (dialog, result);
                                 }),
                             false);
}

void Header::savePresetDialogResult (juce::AlertWindow* dialog, int result)
{
    // Ignores results from dialogs that were replaced or already closed.
    if (saveDialog == nullptr || saveDialog.get() != dialog)
        return;

    if (result == 1)
    {
        const auto typed = saveDialog->getTextEditorContents ("name");
        auto failure = SaveFailure::none;

        // `failure` starts as `none`; if the save fails without naming a reason, the message falls
        // back to the file-writing text.
        if (! processor.presetManager->savePreset (typed, &failure))
            showSaveFailure (saveFailureMessage (typed, failure));
    }

    // Reset only after the typed text has been read from the dialog.
    saveDialog.reset();
    repaint();
}

juce::String Header::saveFailureMessage (const juce::String& typed, SaveFailure failure)
{
    const auto folder = PresetManager::getPresetsFolder().getFullPathName();
    juce::String reason;

    switch (failure)
    {
        case SaveFailure::emptyName:
            // For example, typing only blanks gives: Could not save "  ". The name is empty once
            // blanks...
            reason = "The name is empty once blanks and characters that a file name cannot hold are removed.";
            break;
        case SaveFailure::factoryName:
            reason = "Factory names are reserved.";
            break;
        case SaveFailure::folderNotCreated:
            // An empty path means `getPresetsFolder` found no documents folder.
            reason = folder.isEmpty() ? juce::String ("There is no documents folder to hold the presets.")
                                      : "The presets folder could not be created: " + folder;
            break;
        case SaveFailure::tooLarge:
            reason = "The preset would be too large for the preset list to read back, so nothing was written.";
            break;
        case SaveFailure::fileNotWritten:
        // `none` shares the file message, so a failure that gave no reason still gets an
        // explanation.
        case SaveFailure::none:
            reason = "The preset file could not be written in the folder " + folder;
            break;
    }

    return "Could not save \"" + typed + "\". " + reason;
}

void Header::showSaveFailure (const juce::String& message)
{
    // Replaces, and so closes, any failure box still open.
    saveFailureBox = std::make_unique<juce::AlertWindow> ("Save preset", message, juce::MessageBoxIconType::WarningIcon, this);
    saveFailureBox->addButton (TRANS ("OK"), 1, juce::KeyPress (juce::KeyPress::returnKey),
                               juce::KeyPress (juce::KeyPress::escapeKey));

    auto* box = saveFailureBox.get();
    box->enterModalState (true,
                          juce::ModalCallbackFunction::create (
                              [safe = SafePointer<Header> (this), box] (int)
                              {
                                  // Closes only the box this callback belongs to, never a newer
                                  // one.
                                  if (safe != nullptr && safe->saveFailureBox.get() == box)
                                      safe->saveFailureBox.reset();
                              }),
                          false);
}

} // namespace ovra::ui
