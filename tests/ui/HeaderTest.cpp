#include "ui/XvfbDisplay.h" // first: the save dialogs need a display

#include "core/PluginProcessor.h"
#include "core/PresetManager.h"
#include "support/JuceEnvironment.h"
#include "support/TemporaryHome.h"
#include "ui/ControlTestSupport.h"
#include "ui/Header.h"
#include "ui/PluginEditor.h"
#include "ui/StubOpener.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace ovra::test
{

// Reaches the header's private menu and dialog handlers, which the tests drive without showing
// anything on screen.
struct HeaderProbe
{
    static juce::PopupMenu menu (ui::Header& header) { return header.makePresetMenu(); }
    static void menuResult (ui::Header& header, int result) { header.presetMenuResult (result); }
    static void saveAs (ui::Header& header) { header.savePresetAs(); }
    static juce::AlertWindow* dialog (ui::Header& header) { return header.saveDialog.get(); }
    static juce::AlertWindow* failureBox (ui::Header& header) { return header.saveFailureBox.get(); }
    static juce::String fieldText (ui::Header& header) { return header.presetFieldText(); }
    static juce::String kindTag (ui::Header& header) { return header.presetKindTag(); }
    static juce::String shownName (ui::Header& header)
    {
        return header.presetFieldLayout (header.presetButton.getLocalBounds().toFloat()).name;
    }
};

} // namespace ovra::test

namespace
{

using ovra::test::HeaderProbe;

class HeaderTest : public ::testing::Test
{
protected:
    ovra::test::TemporaryHome home; // first, so nothing resolves the real HOME
    juce::File folder = home.getPresetsFolder();
    std::unique_ptr<OvraAudioProcessor> processor = std::make_unique<OvraAudioProcessor>();
    std::unique_ptr<ovra::ui::Header> header = makeHeader();

    std::unique_ptr<ovra::ui::Header> makeHeader()
    {
        auto made = std::make_unique<ovra::ui::Header> (*processor);
        made->setBounds (0, 0, 1600, 64);
        made->setVisible (true);
        return made;
    }

    ovra::PresetManager& presets() { return *processor->presetManager; }

    void writeUserPreset (const juce::String& name, float gain)
    {
        ASSERT_TRUE (folder.createDirectory().wasOk());
        ASSERT_TRUE (folder.getChildFile (name + ".ovrapreset")
                         .replaceWithText ("<OVRASTATE><PARAM id=\"gain\" value=\"" + juce::String (gain) + "\"/></OVRASTATE>"));
    }

    void setPlain (const char* id, float value)
    {
        auto& parameter = *processor->valueTreeState.getParameter (id);
        parameter.setValueNotifyingHost (parameter.convertTo0to1 (value));
    }

    float plain (const char* id) { return processor->valueTreeState.getRawParameterValue (id)->load(); }

    juce::String typedName() { return HeaderProbe::dialog (*header)->getTextEditorContents ("name"); }

    // Types a name into the open save dialog and presses a key there, then lets the dialog finish.
    void answerDialog (const juce::String& name, int keyCode)
    {
        auto* dialog = HeaderProbe::dialog (*header);
        ASSERT_NE (dialog, nullptr);
        dialog->getTextEditor ("name")->setText (name, false);
        static_cast<juce::Component*> (dialog)->keyPressed (juce::KeyPress (keyCode)); // as a key press reaches it
        for (int i = 0; i < 100 && HeaderProbe::dialog (*header) != nullptr; ++i)
            ovra::test::runMessageLoop (10);
        ASSERT_EQ (HeaderProbe::dialog (*header), nullptr);
    }

    juce::String failureMessage()
    {
        auto* box = HeaderProbe::failureBox (*header);
        return box == nullptr ? juce::String() : box->getDescription().fromFirstOccurrenceOf ("Save preset. ", false, false);
    }
};

//==============================================================================
TEST_F (HeaderTest, ChildrenSitAtTheirScaledPlacesRoundedOneByOne)
{
    using R = juce::Rectangle<int>;
    struct Case
    {
        int width, height;
        R prev, field, next, save, help, power;
    };
    const Case cases[] = {
        { 1600, 64, { 570, 14, 36, 36 }, { 614, 14, 372, 36 }, { 994, 14, 36, 36 }, { 1044, 14, 76, 36 }, { 1476, 8, 48, 48 }, { 1530, 8, 48, 48 } },
        { 1200, 48, { 428, 10, 27, 27 }, { 460, 10, 279, 27 }, { 746, 10, 27, 27 }, { 783, 10, 57, 27 }, { 1107, 6, 36, 36 }, { 1148, 6, 36, 36 } },
        { 2560, 102, { 908, 22, 57, 57 }, { 979, 22, 593, 57 }, { 1584, 22, 57, 57 }, { 1664, 22, 121, 57 }, { 2352, 13, 76, 76 }, { 2438, 13, 76, 76 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        header->setSize (c.width, c.height);
        EXPECT_EQ (header->prevButton.getBounds(), c.prev);
        EXPECT_EQ (header->presetButton.getBounds(), c.field);
        EXPECT_EQ (header->nextButton.getBounds(), c.next);
        EXPECT_EQ (header->saveButton.getBounds(), c.save);
        EXPECT_EQ (header->helpButton.getBounds(), c.help);
        EXPECT_EQ (header->bypassButton.getBounds(), c.power);
    }
}

// The field shows the current name and the kind of the entry at the current index, and the editor's
// next tick marks a change; the header itself is not asked to repaint by a moving parameter.
TEST_F (HeaderTest, PresetFieldFollowsTheCurrentPresetAndItsChanges)
{
    OvraAudioProcessorEditor editor (*processor);
    auto& field = editor.header;

    EXPECT_EQ (HeaderProbe::fieldText (field), "CHAINSAW");
    EXPECT_EQ (HeaderProbe::kindTag (field), "FACTORY");

    editor.timerCallback();
    auto& repaints = ovra::test::recordRepaints (field.presetButton);
    editor.timerCallback();
    EXPECT_TRUE (repaints.areas.empty()) << "no change, no repaint";

    setPlain ("gain", plain ("gain") + 1.0f);
    EXPECT_TRUE (repaints.areas.empty());
    editor.timerCallback();
    EXPECT_EQ (HeaderProbe::fieldText (field), "CHAINSAW *");
    EXPECT_TRUE (repaints.anyWholeRepaint());
    ovra::test::stopRecordingRepaints (field.presetButton);

    // A restored state may name a preset the list does not hold: the name shows, the tag follows the index.
    presets().setCurrentPresetName ("Imported");
    EXPECT_EQ (HeaderProbe::fieldText (field), "IMPORTED");
    EXPECT_EQ (HeaderProbe::kindTag (field), "FACTORY");
    presets().currentIndex = 99;
    EXPECT_EQ (HeaderProbe::kindTag (field), "");
}

TEST_F (HeaderTest, HoverLightsOnlyTheOutlineAndChevronOfTheField)
{
    auto& field = header->presetButton;
    const auto snapshot = [&] { return field.createComponentSnapshot (field.getLocalBounds()); };

    const auto plainImage = snapshot();
    field.mouseEnter (ovra::test::mouseAt (field, { 10.0f, 10.0f }));
    const auto hovered = snapshot();

    const auto isAccentish = [] (juce::Colour c) { return c.getBlue() > 200 && c.getGreen() > 150 && c.getRed() < 160; };
    const int chevronX = field.getWidth() - 18, midY = field.getHeight() / 2;

    // On the chevron's right-hand stroke, just above its tip.
    EXPECT_FALSE (isAccentish (plainImage.getPixelAt (chevronX, midY + 2)));
    EXPECT_TRUE (isAccentish (hovered.getPixelAt (chevronX, midY + 2))) << hovered.getPixelAt (chevronX, midY + 2).toDisplayString (true);
    EXPECT_GT (hovered.getPixelAt (field.getWidth() / 2, 1).getBlue(), plainImage.getPixelAt (field.getWidth() / 2, 1).getBlue() + 40);
    // The text in the middle is drawn the same.
    for (int x = 60; x < field.getWidth() - 60; x += 3)
        ASSERT_EQ (hovered.getPixelAt (x, midY), plainImage.getPixelAt (x, midY)) << x;
}

// Columns of the field's middle rows that hold ink: brighter than `threshold` in `image`, or, with a
// `reference`, changed from it by that much.
juce::Range<int> inkColumns (const juce::Image& image, const juce::Image* reference, juce::Range<int> columns, float threshold)
{
    int first = -1, last = -1;
    const auto middle = image.getHeight() / 2;
    for (int x = columns.getStart(); x < columns.getEnd(); ++x)
        for (int y = middle - image.getHeight() / 5; y <= middle + image.getHeight() / 5; ++y)
        {
            const auto brightness = image.getPixelAt (x, y).getBrightness();
            const auto ink = reference != nullptr ? std::abs (brightness - reference->getPixelAt (x, y).getBrightness()) : brightness;
            if (ink > threshold)
            {
                first = first < 0 ? x : first;
                last = x;
                break;
            }
        }
    return first < 0 ? juce::Range<int>() : juce::Range<int> (first, last + 1);
}

// At every editor size the name stays clear of the FACTORY / USER tag and of the chevron, keeps its
// centre while it fits, and ends in an ellipsis when it does not.
TEST_F (HeaderTest, LongNamesStayClearOfTheTagAndEndInAnEllipsis)
{
    const juce::String longest = juce::String::repeatedString ("W", 48); // the widest a save allows
    writeUserPreset ("My very long preset name for the stage show", 1.0f);
    writeUserPreset (longest, 1.0f);
    HeaderProbe::menu (*header);

    struct Case
    {
        const char* name;
        bool shortened;
    };
    const Case cases[] { { "Chainsaw", false }, { "My very long preset name for the stage show", true }, { longest.toRawUTF8(), true } };
    const juce::String ellipsis = juce::String::charToString ((juce::juce_wchar) 0x2026);

    for (const auto width : { 1200, 1600, 2560 })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (width) + " " + c.name);
            header->setSize (width, width / 25);
            auto& field = header->presetButton;
            const auto s = (float) header->getHeight() / 64.0f;

            const auto& list = presets().presets;
            const auto entry = std::find_if (list.begin(), list.end(), [&] (const auto& preset) { return preset.name == c.name; });
            ASSERT_NE (entry, list.end());
            presets().loadPreset ((int) (entry - list.begin()));
            const auto shown = HeaderProbe::shownName (*header);
            EXPECT_EQ (shown.endsWith (ellipsis), c.shortened) << shown;
            EXPECT_TRUE (juce::String (c.name).toUpperCase().startsWith (shown.dropLastCharacters (c.shortened ? 1 : 0)));
            if (c.shortened)
                EXPECT_GT (shown.length(), 10) << "the room beside the tag is used";

            const auto withName = field.createComponentSnapshot (field.getLocalBounds());
            presets().currentName = {};
            const auto tagOnly = field.createComponentSnapshot (field.getLocalBounds());

            const auto w = field.getWidth();
            const auto chevronLeft = w - juce::roundToInt (23.0f * s);
            const auto tag = inkColumns (tagOnly, nullptr, { 2, w / 3 }, 0.3f);
            const auto name = inkColumns (withName, &tagOnly, { 2, w - 2 }, 0.25f);
            ASSERT_FALSE (tag.isEmpty());
            ASSERT_FALSE (name.isEmpty());
            EXPECT_GE (name.getStart(), tag.getEnd() + juce::roundToInt (4.0f * s)) << "name " << name.getStart() << " tag " << tag.getEnd();
            EXPECT_LE (name.getEnd(), chevronLeft);
            if (! c.shortened)
                EXPECT_NEAR ((float) (name.getStart() + name.getEnd()) / 2.0f, (float) w / 2.0f, 2.0f * s);
        }

    // A shortened name still shows that the preset was changed.
    presets().loadPreset (presets().currentIndex);
    setPlain ("gain", plain ("gain") + 1.0f);
    EXPECT_TRUE (HeaderProbe::shownName (*header).endsWith (ellipsis + " *")) << HeaderProbe::shownName (*header);
}

// "<" and ">" wrap over the list as last scanned; a file added since is not picked up by them.
TEST_F (HeaderTest, PreviousAndNextWrapWithoutRescanning)
{
    for (const auto& name : { "Alpha", "Beta", "Gamma" })
        writeUserPreset (name, 3.0f);
    HeaderProbe::menu (*header); // the menu's rescan finds the three
    ASSERT_EQ (presets().presets.size(), 12u);
    writeUserPreset ("Zeta", 4.0f);

    header->prevButton.onClick();
    EXPECT_EQ (presets().currentIndex, 11);
    EXPECT_EQ (presets().currentName, "Gamma");
    header->nextButton.onClick();
    EXPECT_EQ (presets().currentIndex, 0);
    EXPECT_EQ (presets().currentName, "Chainsaw");
    EXPECT_EQ (presets().presets.size(), 12u);

    presets().presets.clear();
    auto& repaints = ovra::test::recordRepaints (*header);
    header->nextButton.onClick();
    header->prevButton.onClick();
    EXPECT_EQ (repaints.areas.size(), 2u);
    ovra::test::stopRecordingRepaints (*header);
}

// The power button sends one complete gesture; what it shows follows the parameter only, so the host's
// own bypass switch, from any thread, acts the same; the editor's next tick draws the veil.
TEST_F (HeaderTest, PowerButtonAndHostBypassDriveTheSameState)
{
    OvraAudioProcessorEditor editor (*processor);
    auto& bar = editor.header;
    auto& bypass = *processor->getBypassParameter();
    ovra::test::GestureCounter gestures (bypass);

    const auto iconArea = [&bar]
    {
        auto& button = bar.bypassButton;
        return button.createComponentSnapshot (button.getLocalBounds());
    };
    // Between the ring and the glow's edge: lit by the glow only while the plug-in runs.
    const auto glowProbe = [&bar] (const juce::Image& image)
    { return image.getPixelAt (bar.bypassButton.getWidth() / 2 + 18, bar.bypassButton.getHeight() / 2).getBlue(); };
    const auto belowHeader = [&editor]
    { return editor.createComponentSnapshot ({ 40, 700, 1, 1 }).getPixelAt (0, 0).getBrightness(); };

    const auto litGlow = glowProbe (iconArea());
    const auto undimmed = belowHeader();

    bar.bypassButton.onClick();
    EXPECT_EQ (gestures.begins.load(), 1);
    EXPECT_EQ (gestures.ends.load(), 1);
    EXPECT_EQ (bypass.getValue(), 1.0f);
    EXPECT_TRUE (bar.bypassed);
    EXPECT_LT (glowProbe (iconArea()) + 10, litGlow);

    editor.timerCallback();
    EXPECT_TRUE (editor.lastBypassed);
    EXPECT_LT (belowHeader(), undimmed);

    // The host switches back on its own thread; the attachment brings it to the message thread.
    std::thread host ([&bypass] { bypass.setValueNotifyingHost (0.0f); });
    host.join();
    for (int i = 0; i < 100 && bar.bypassed; ++i)
        ovra::test::runMessageLoop (5);
    EXPECT_FALSE (bar.bypassed);
    EXPECT_EQ (glowProbe (iconArea()), litGlow);
    EXPECT_EQ (gestures.begins.load(), 1) << "the host's change is no gesture of ours";

    editor.timerCallback();
    EXPECT_FALSE (editor.lastBypassed);
    EXPECT_EQ (belowHeader(), undimmed);

    // A new header on a bypassed plug-in starts bypassed.
    bypass.setValueNotifyingHost (1.0f);
    EXPECT_TRUE (makeHeader()->bypassed);
}

//==============================================================================
struct MenuRow
{
    int id;
    juce::String text;
    bool enabled = true, ticked = false, header = false, separator = false;

    bool operator== (const MenuRow& other) const
    {
        return std::tie (id, text, enabled, ticked, header, separator)
               == std::tie (other.id, other.text, other.enabled, other.ticked, other.header, other.separator);
    }
    friend std::ostream& operator<< (std::ostream& out, const MenuRow& row)
    {
        return out << row.id << " '" << row.text << "'" << (row.enabled ? "" : " disabled") << (row.ticked ? " ticked" : "")
                   << (row.header ? " header" : "") << (row.separator ? " separator" : "");
    }
};

std::vector<MenuRow> rowsOf (const juce::PopupMenu& menu)
{
    std::vector<MenuRow> rows;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        EXPECT_EQ (item.subMenu, nullptr) << "one flat menu";
        rows.push_back ({ item.itemID, item.text, item.isEnabled, item.isTicked, item.isSectionHeader, item.isSeparator });
    }
    return rows;
}

std::vector<MenuRow> factoryRows (int ticked)
{
    const char* const names[] { "Chainsaw",    "In the lead", "Kinda country",   "Made for chords", "Nasty rhythm",
                                "On the edge", "Overdrive",   "Under the ocean", "Whales lead" };
    std::vector<MenuRow> rows { { 0, "FACTORY", true, false, true } };
    for (int i = 0; i < 9; ++i)
        rows.push_back ({ i + 1, names[i], true, i == ticked });
    return rows;
}

TEST_F (HeaderTest, MenuListsEveryPresetThenTheCommands)
{
    const auto tail = [] (const juce::String& current, bool canDelete)
    {
        return std::vector<MenuRow> { { 0, "", true, false, false, true },
                                      { 10001, "Save as..." },
                                      { 10002, "Delete \"" + current + "\"", canDelete },
                                      { 10003, "Open presets folder" } };
    };

    auto expected = factoryRows (0);
    expected.push_back ({ 0, "USER", true, false, true });
    expected.push_back ({ -1, "(no user presets yet)", false });
    for (auto& row : tail ("Chainsaw", false))
        expected.push_back (row);
    EXPECT_EQ (rowsOf (HeaderProbe::menu (*header)), expected);

    // Files added while the editor is open show at the next opening, in the list's order.
    writeUserPreset ("preset 10", 1.0f);
    writeUserPreset ("preset 2", 2.0f);
    HeaderProbe::menu (*header);
    presets().loadPreset (9);
    expected = factoryRows (-1);
    expected.push_back ({ 0, "USER", true, false, true });
    expected.push_back ({ 10, "preset 2", true, true });
    expected.push_back ({ 11, "preset 10" });
    for (auto& row : tail ("preset 2", true))
        expected.push_back (row);
    EXPECT_EQ (rowsOf (HeaderProbe::menu (*header)), expected);

    // A restored name that no entry holds: the delete item names it as stored but stays disabled
    // while the index points at a factory entry.
    presets().currentIndex = 3;
    presets().currentName = "from a project";
    EXPECT_EQ (rowsOf (HeaderProbe::menu (*header)).back(), (MenuRow { 10003, "Open presets folder" }));
    EXPECT_EQ (rowsOf (HeaderProbe::menu (*header)).end()[-2], (MenuRow { 10002, "Delete \"from a project\"", false }));
}

// A file named with hundreds of letters is listed by a short start of its name, and choosing it loads
// that very preset; so does the delete command name it.
TEST_F (HeaderTest, MenuShortensLongNamesAndStillLoadsThem)
{
    const auto huge = juce::String::repeatedString ("Endless riff ", 16).trimEnd(); // 207 letters
    writeUserPreset (huge, 6.0f);
    writeUserPreset ("Short", 2.0f);

    const auto rows = rowsOf (HeaderProbe::menu (*header));
    const auto row = std::find_if (rows.begin(), rows.end(), [] (const MenuRow& r) { return r.text.startsWith ("Endless"); });
    ASSERT_NE (row, rows.end());
    EXPECT_LE (row->text.length(), 48);
    EXPECT_TRUE (row->text.endsWith ("..."));
    EXPECT_TRUE (huge.startsWith (row->text.dropLastCharacters (3)));
    EXPECT_TRUE (std::any_of (rows.begin(), rows.end(), [] (const MenuRow& r) { return r.text == "Short"; }));

    HeaderProbe::menuResult (*header, row->id);
    EXPECT_EQ (presets().currentName, huge);
    EXPECT_FLOAT_EQ (plain ("gain"), 6.0f);

    const auto deleteRow = rowsOf (HeaderProbe::menu (*header)).end()[-2];
    EXPECT_EQ (deleteRow.id, 10002);
    EXPECT_LE (deleteRow.text.length(), 48 + 9);
    EXPECT_TRUE (deleteRow.enabled);
}

TEST_F (HeaderTest, EveryMenuResultActsThenRepaintsAndDismissalDoesNothing)
{
    ovra::test::StubOpener opener;
    writeUserPreset ("Mine", 2.0f);
    HeaderProbe::menu (*header);

    struct Case
    {
        int result;
        const char* expectName;
        bool dialogOpens, folderOpens;
    };
    const Case cases[] = {
        { 0, "Chainsaw", false, false },   { -1, "Chainsaw", false, false }, { 4, "Made for chords", false, false },
        { 10, "Mine", false, false },      { 10001, "Mine", true, false },   { 10003, "Mine", false, true },
        { 10002, "Chainsaw", false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.result);
        opener.forget();
        const auto counter = presets().changeCounter;
        auto& repaints = ovra::test::recordRepaints (*header);

        HeaderProbe::menuResult (*header, c.result);

        EXPECT_EQ (presets().currentName, c.expectName);
        EXPECT_EQ (HeaderProbe::dialog (*header) != nullptr, c.dialogOpens);
        EXPECT_EQ (repaints.anyWholeRepaint(), c.result != 0);
        if (c.result <= 0)
            EXPECT_EQ (presets().changeCounter, counter);
        if (c.folderOpens)
        {
            EXPECT_TRUE (folder.isDirectory());
            EXPECT_EQ (opener.waitForCall(), juce::StringArray (folder.getFullPathName()));
        }
        ovra::test::stopRecordingRepaints (*header);

        if (c.dialogOpens)
            answerDialog ("", juce::KeyPress::escapeKey);
    }

    // Deleting the current user preset removed its file and kept the sound: the first name shows, changed.
    EXPECT_FALSE (folder.getChildFile ("Mine.ovrapreset").exists());
    EXPECT_EQ (presets().currentIndex, 0);
    EXPECT_FLOAT_EQ (plain ("gain"), 2.0f);
    EXPECT_EQ (HeaderProbe::fieldText (*header), "CHAINSAW *");
}

// A file where the presets folder should be is neither opened nor run.
TEST_F (HeaderTest, OpenFolderOpensNothingButAFolder)
{
    ovra::test::StubOpener opener;
    const auto documents = home.getFile().getChildFile ("Documents/ZORVIK/OVRA");
    ASSERT_TRUE (documents.createDirectory().wasOk());
    ASSERT_TRUE (folder.replaceWithText ("#!/bin/sh\ntouch \"$0.ran\"\n", false, false, "\n"));
    ASSERT_TRUE (folder.setExecutePermission (true));

    HeaderProbe::menuResult (*header, 10003);
    juce::Thread::sleep (200);
    EXPECT_FALSE (opener.wasCalled());
    EXPECT_FALSE (documents.getChildFile ("Presets.ran").exists());
}

//==============================================================================
TEST_F (HeaderTest, SaveDialogProposesANameAndReturnSavesOverTheUsersOwnPreset)
{
    HeaderProbe::saveAs (*header);
    EXPECT_EQ (typedName(), "Chainsaw (my)");
    answerDialog ("Mine", juce::KeyPress::escapeKey);
    EXPECT_FALSE (folder.exists()) << "Escape saves nothing";

    header->saveButton.onClick();
    answerDialog ("Mine", juce::KeyPress::returnKey);
    EXPECT_EQ (presets().currentName, "Mine");
    EXPECT_EQ (HeaderProbe::kindTag (*header), "USER");
    EXPECT_EQ (HeaderProbe::failureBox (*header), nullptr);

    // Unchanged, the proposed name is the preset's own, and Return replaces its file.
    setPlain ("gain", 7.5f);
    HeaderProbe::saveAs (*header);
    EXPECT_EQ (typedName(), "Mine");
    answerDialog (typedName(), juce::KeyPress::returnKey);

    HeaderProbe::menu (*header);
    EXPECT_EQ (presets().presets.size(), 10u);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 1);
    EXPECT_TRUE (folder.getChildFile ("Mine.ovrapreset").loadFileAsString().contains ("id=\"gain\" value=\"7.5\""));
    EXPECT_EQ (HeaderProbe::fieldText (*header), "MINE");
}

// Each cause of a failed save has its own message, naming the text as typed.
TEST_F (HeaderTest, FailedSavesSayWhy)
{
    const auto folderPath = folder.getFullPathName();
    struct Case
    {
        juce::String typed;
        std::function<void()> prepare;
        juce::String message;
    };
    const Case cases[] = {
        { "chainsaw", {}, "Could not save \"chainsaw\". Factory names are reserved." },
        { "   ", {}, "Could not save \"   \". The name is empty once blanks and characters that a file name cannot hold are removed." },
        { "Blocked", [this] { ASSERT_TRUE (folder.getChildFile ("Blocked.ovrapreset/inside").create().wasOk()); },
          "Could not save \"Blocked\". The preset file could not be written in the folder " + folderPath },
        { "Anything", [this] { folder.deleteRecursively(); ASSERT_TRUE (folder.replaceWithText ("not a folder")); },
          "Could not save \"Anything\". The presets folder could not be created: " + folderPath },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed.toStdString());
        if (c.prepare)
            c.prepare();

        HeaderProbe::saveAs (*header);
        answerDialog (c.typed, juce::KeyPress::returnKey);
        EXPECT_EQ (failureMessage(), c.message);
        EXPECT_EQ (presets().currentName, "Chainsaw");

        // The box closes on its button.
        static_cast<juce::Component*> (HeaderProbe::failureBox (*header))->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        for (int i = 0; i < 100 && HeaderProbe::failureBox (*header) != nullptr; ++i)
            ovra::test::runMessageLoop (10);
        EXPECT_EQ (HeaderProbe::failureBox (*header), nullptr);
    }
}

// The dialog and the failure box belong to the header: closing the editor leaves no window behind,
// and their late (cancelled) results find nothing to act on.
TEST_F (HeaderTest, DialogsCloseWithTheHeader)
{
    auto& desktop = juce::Desktop::getInstance();
    const auto windows = desktop.getNumComponents();

    HeaderProbe::saveAs (*header);
    answerDialog ("chainsaw", juce::KeyPress::returnKey);
    ASSERT_NE (HeaderProbe::failureBox (*header), nullptr);
    HeaderProbe::saveAs (*header);
    EXPECT_EQ (desktop.getNumComponents(), windows + 2);

    header.reset();
    EXPECT_EQ (desktop.getNumComponents(), windows);
    ovra::test::runMessageLoop (50);
    EXPECT_EQ (presets().currentName, "Chainsaw");
}

//==============================================================================
// Restored states and loaded presets that the user's settings must survive.
class HeaderRestoreTest : public HeaderTest
{
protected:
    void restore (const juce::String& xml)
    {
        juce::MemoryBlock block;
        OvraAudioProcessor::copyXmlToBinary (*juce::parseXML (xml), block);
        processor->setStateInformation (block.getData(), (int) block.getSize());
    }

    // A response unlike any simulated cabinet: one impulse, late.
    juce::File writeLateImpulse (const juce::String& name, int delay)
    {
        const auto file = home.getFile().getChildFile (name);
        juce::AudioBuffer<float> response (1, 2048);
        response.clear();
        response.setSample (0, delay, 1.0f);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), 48000.0, 1, 32, {}, 0));
        EXPECT_TRUE (writer != nullptr && writer->writeFromAudioSampleBuffer (response, 0, response.getNumSamples()));
        return file;
    }

    // A fresh preparation, then one second of noise.
    static juce::AudioBuffer<float> render (OvraAudioProcessor& target)
    {
        target.prepareToPlay (48000.0, 512);
        juce::AudioBuffer<float> audio (2, 48000);
        juce::Random random (7);
        for (int c = 0; c < 2; ++c)
            for (int n = 0; n < audio.getNumSamples(); ++n)
                audio.setSample (c, n, 0.3f * (2.0f * random.nextFloat() - 1.0f));
        juce::MidiBuffer midi;
        for (int start = 0; start < audio.getNumSamples(); start += 512)
        {
            juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, start, juce::jmin (512, audio.getNumSamples() - start));
            target.processBlock (block, midi);
        }
        return audio;
    }

    static float differenceDb (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        double difference = 0.0, level = 0.0;
        for (int c = 0; c < 2; ++c)
            for (int n = 0; n < a.getNumSamples(); ++n)
            {
                difference += juce::square ((double) a.getSample (c, n) - b.getSample (c, n));
                level += juce::square ((double) a.getSample (c, n));
            }
        return (float) (10.0 * std::log10 (juce::jmax (1.0e-30, difference / level)));
    }

    juce::StringArray userNames()
    {
        juce::StringArray names;
        for (const auto& entry : presets().presets)
            if (! entry.isFactory)
                names.add (entry.name);
        return names;
    }
};

// A user preset made on another machine names an impulse response this one lacks. Loaded from the
// menu over slots that play a file, it leaves them as it leaves a fresh instance: the missing one
// holds nothing, shows the path missing and saves it; the other takes the preset's own file.
TEST_F (HeaderRestoreTest, AUserPresetWithAMissingImpulseResponseSoundsAndSavesAsInAFreshInstance)
{
    const auto before = writeLateImpulse ("Before.wav", 300), own = writeLateImpulse ("Own.wav", 900);
    const auto missing = home.getFile().getChildFile ("other machine/Room.wav").getFullPathName();
    ASSERT_TRUE (folder.createDirectory().wasOk());
    ASSERT_TRUE (folder.getChildFile ("Moved.ovrapreset")
                     .replaceWithText ("<OVRASTATE irPath=\"" + missing + "\" irPathB=\"" + own.getFullPathName()
                                       + "\"><PARAM id=\"cabMode\" value=\"1\"/><PARAM id=\"cabMode2\" value=\"1\"/>"
                                         "<PARAM id=\"cabBOn\" value=\"1\"/></OVRASTATE>"));

    processor->prepareToPlay (48000.0, 512);
    ASSERT_TRUE (processor->loadIR (0, before));
    ASSERT_TRUE (processor->loadIR (1, before));
    const auto playedBefore = render (*processor);

    HeaderProbe::menu (*header);
    HeaderProbe::menuResult (*header, 10);
    ASSERT_EQ (presets().currentName, "Moved");

    OvraAudioProcessor fresh;
    ASSERT_TRUE (fresh.presetManager->loadPreset (9));

    EXPECT_EQ (processor->getIRName (0), "NOT FOUND: Room");
    EXPECT_EQ (processor->getIRFile (1), own);
    const auto saved = processor->copyStateTree();
    EXPECT_EQ (saved["irPath"].toString(), missing);
    EXPECT_EQ (saved["irPathB"].toString(), own.getFullPathName());
    for (int slot = 0; slot < 2; ++slot)
    {
        SCOPED_TRACE (slot);
        EXPECT_EQ (processor->getIRName (slot), fresh.getIRName (slot));
        EXPECT_EQ (processor->hasLoadedIR (slot), fresh.hasLoadedIR (slot));
    }
    EXPECT_TRUE (saved.isEquivalentTo (fresh.copyStateTree()));

    const auto played = render (*processor), freshPlayed = render (fresh);
    EXPECT_LT (differenceDb (freshPlayed, played), -60.0f);
    EXPECT_GT (differenceDb (freshPlayed, playedBefore), -20.0f) << "the file before must sound unlike the preset";
}

// A restored state may name its preset with a million characters. The save dialog proposes the name
// as kept, and accepting it saves a preset that the list reads back.
TEST_F (HeaderRestoreTest, SaveAsProposesARestoredNameBoundedAndSavesAPresetTheListReads)
{
    restore ("<OVRASTATE preset=\"" + juce::String::repeatedString ("i", 1100000) + "\"/>");
    ASSERT_EQ (presets().currentName, juce::String::repeatedString ("i", ovra::PresetManager::maxRestoredNameLength));

    HeaderProbe::saveAs (*header);
    EXPECT_EQ (typedName(), presets().currentName + " (my)");
    answerDialog (typedName(), juce::KeyPress::returnKey);
    EXPECT_EQ (failureMessage(), "");

    const auto saved = juce::String::repeatedString ("i", 48);
    EXPECT_LT (folder.getChildFile (saved + ".ovrapreset").getSize(), 10000);
    HeaderProbe::menu (*header);
    EXPECT_EQ (userNames(), juce::StringArray { saved });
    EXPECT_EQ (presets().currentIndex, 9);
    EXPECT_EQ (HeaderProbe::kindTag (*header), "USER");
}

// What else a restored state carries stays in the live tree and goes into a saved preset. A save whose
// file the list could not read back fails, showing why, and nothing is lost: the preset of that name
// keeps its file, and the list and the current preset stay.
TEST_F (HeaderRestoreTest, ASaveTheListCouldNotReadBackFailsAndKeepsThePresetBefore)
{
    writeUserPreset ("Keep", 2.0f);
    const auto file = folder.getChildFile ("Keep.ovrapreset");
    const auto content = file.loadFileAsString();
    HeaderProbe::menu (*header);
    HeaderProbe::menuResult (*header, 10);
    ASSERT_EQ (presets().currentName, "Keep");

    restore ("<OVRASTATE preset=\"Keep\" notes=\"" + juce::String::repeatedString ("x", 1100000) + "\"/>");
    HeaderProbe::saveAs (*header);
    EXPECT_EQ (typedName(), "Keep");
    answerDialog (typedName(), juce::KeyPress::returnKey);

    EXPECT_EQ (failureMessage(), "Could not save \"Keep\". The preset would be too large for the preset list to read back, so nothing was written.");
    EXPECT_EQ (file.loadFileAsString(), content);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 1);
    HeaderProbe::menu (*header);
    EXPECT_EQ (userNames(), juce::StringArray { "Keep" });
    EXPECT_EQ (presets().currentName, "Keep");
    EXPECT_EQ (presets().currentIndex, 9);
}

// "<" and ">" go on to the next preset that loads: an entry whose file has gone since the menu listed
// it leaves the list, as a rescan would drop it.
TEST_F (HeaderRestoreTest, StepsGoOnPastPresetsWhoseFilesAreGone)
{
    writeUserPreset ("Alpha", 1.5f);
    writeUserPreset ("Beta", 2.5f);
    HeaderProbe::menu (*header);
    HeaderProbe::menuResult (*header, 9); // the last factory preset
    ASSERT_EQ (presets().currentName, "Whales lead");
    ASSERT_TRUE (folder.getChildFile ("Alpha.ovrapreset").deleteFile());

    header->nextButton.onClick();
    EXPECT_EQ (presets().currentName, "Beta");
    EXPECT_EQ (presets().currentIndex, 9);
    EXPECT_FLOAT_EQ (plain ("gain"), 2.5f);
    EXPECT_EQ (userNames(), juce::StringArray { "Beta" });
    EXPECT_EQ (HeaderProbe::fieldText (*header), "BETA");

    header->nextButton.onClick();
    EXPECT_EQ (presets().currentName, "Chainsaw");

    // Backwards from the first entry, past the last one, gone too.
    ASSERT_TRUE (folder.getChildFile ("Beta.ovrapreset").deleteFile());
    header->prevButton.onClick();
    EXPECT_EQ (presets().currentName, "Whales lead");
    EXPECT_EQ (presets().currentIndex, 8);
    EXPECT_TRUE (userNames().isEmpty());
}

// The modified mark compares with the preset as it was loaded, so it reads no file under the lock a
// restore waits for: a file changed on disk since, and listed again, does not mark the preset. A
// restored state naming another user preset is compared with that file, read at the editor's tick.
TEST_F (HeaderRestoreTest, TheModifiedMarkComparesWithThePresetAsLoaded)
{
    writeUserPreset ("Alpha", 1.5f);
    writeUserPreset ("Beta", 2.5f);
    OvraAudioProcessorEditor editor (*processor);
    auto& field = editor.header;
    HeaderProbe::menu (field);
    HeaderProbe::menuResult (field, 10);
    ASSERT_EQ (HeaderProbe::fieldText (field), "ALPHA");

    writeUserPreset ("Alpha", 2.0f);
    HeaderProbe::menu (field);
    editor.timerCallback();
    EXPECT_EQ (HeaderProbe::fieldText (field), "ALPHA");

    restore ("<OVRASTATE preset=\"Beta\"/>");
    editor.timerCallback();
    EXPECT_EQ (HeaderProbe::fieldText (field), "BETA *");
    setPlain ("gain", 2.5f);
    editor.timerCallback();
    EXPECT_EQ (HeaderProbe::fieldText (field), "BETA");
}

} // namespace
