#pragma once

// The bar across the top of the editor: logo and title, the preset bar ("<", the preset field that
// opens the preset menu, ">", "SAVE"), the manual button and the bypass power button. Designed at
// 1600 x 64 and scaled by its own height.

#include "ui/Buttons.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class OvraAudioProcessor;

namespace ovra
{
enum class SaveFailure;
}

namespace ovra::test
{
struct HeaderProbe;
}

namespace ovra::ui
{

class Header final : public juce::Component
{
public:
    explicit Header (OvraAudioProcessor& processor);
    ~Header() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // The text of the message box for a save that failed: the name as typed and the reason.
    static juce::String saveFailureMessage (const juce::String& typed, SaveFailure failure);

    PanelButton prevButton { "<" };
    PanelButton nextButton { ">" };
    PanelButton saveButton { "SAVE" };
    ArtButton presetButton; // the preset field; the editor's timer repaints it when the preset status changes
    ArtButton bypassButton;
    ArtButton helpButton;

    std::function<void()> onHelp;

    OvraAudioProcessor& processor;

private:
    juce::ParameterAttachment bypassAttachment;

public:
    bool bypassed = false;

private:
    juce::Image logo;
    juce::Image logoGlow;

public:
    // The preset status at the field's last repaint; written by the editor's timer.
    int lastChangeCounter = -1;
    bool lastModified = false;

private:
    friend struct ovra::test::HeaderProbe;

    float scale() const { return (float) getHeight() / 64.0f; }

    void prevPresetAction();
    void nextPresetAction();
    void bypassAction();
    void bypassChanged (float value);

    // The field's name (upper case, " *" while modified) and the kind of the entry at the current index.
    juce::String presetFieldText() const;
    juce::String presetKindTag() const;
    mutable juce::String shownFieldText, shownKindTag; // as last read, for a paint that finds the lock busy

    // Where the field's tag and name go, and the name as shown: centred in the field while it fits
    // there beside the tag, else in all the room between the tag and the chevron, ended by an
    // ellipsis when even that is too little.
    struct FieldLayout
    {
        juce::String tag, name;
        juce::Rectangle<float> tagArea, nameArea;
        juce::Font tagFont, nameFont;
    };
    FieldLayout presetFieldLayout (juce::Rectangle<float> bounds) const;
    void drawPresetField (juce::Graphics& g, juce::Rectangle<float> bounds, bool hover) const;
    void drawBypassButton (juce::Graphics& g, juce::Rectangle<float> bounds, bool hover) const;
    void drawHelpButton (juce::Graphics& g, juce::Rectangle<float> bounds, bool hover) const;

    // The preset menu: rescans the folder, then shows every preset and the preset commands.
    void showPresetMenu();
    juce::PopupMenu makePresetMenu();
    void presetMenuResult (int result);

    // The save-as dialog, owned here so that it goes with the header.
    void savePresetAs();
    void savePresetDialogResult (juce::AlertWindow* dialog, int result);
    void showSaveFailure (const juce::String& message);

    std::unique_ptr<juce::AlertWindow> saveDialog;
    // The message of a failed save; it too closes with the editor, so no window outlives the plug-in's.
    std::unique_ptr<juce::AlertWindow> saveFailureBox;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Header)
};

} // namespace ovra::ui
