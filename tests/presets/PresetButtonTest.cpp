#include <gtest/gtest.h>

#include "PluginProcessor.h"
#include "presets/Platform.h"
#include "presets/PresetButton.h"
#include "presets/PresetFiles.h"
#include "presets/PresetTestEnv.h"
#include "presets/RecordedLaunches.h"
#include "support/MessageLoop.h"
#include "support/TestOutput.h"

#include <memory>
#include <string>
#include <vector>

namespace
{
using Rect = juce::Rectangle<int>;

struct DockCase
{
    const char* label;
    Rect anchorBounds;
    Rect expectAnchor;
    Rect expectButton;
};

// A parent holding the anchor, and the button docked to it as the editor does.
struct DockRig
{
    ImbraProcessor processor;
    juce::Component parent;
    juce::Component anchor;
    qzpresets::Button button { processor, "QZ-Imbra" };

    DockRig()
    {
        parent.setBounds (0, 0, 880, 660);
        parent.addAndMakeVisible (anchor);
    }
};
} // namespace

TEST (PresetButtonDocking, SplitsTheAnchorOnceAndLeavesEmptyAnchorsAlone)
{
    const DockCase cases[] = {
        { "no width", { 10, 10, 0, 30 }, { 10, 10, 0, 30 }, {} },
        { "no height", { 10, 10, 50, 0 }, { 10, 10, 50, 0 }, {} },
        { "10 wide", { 0, 0, 10, 30 }, { 0, 0, 0, 30 }, { 5, 0, 5, 30 } },
        { "200 wide", { 0, 0, 200, 30 }, { 0, 0, 114, 30 }, { 120, 0, 80, 30 } },
        { "editor selector", { 610, 22, 250, 30 }, { 610, 22, 164, 30 }, { 780, 22, 80, 30 } },
        { "taller than a button", { 100, 40, 200, 50 }, { 100, 40, 114, 50 }, { 220, 49, 80, 32 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        DockRig rig;
        rig.anchor.setBounds (c.anchorBounds);
        rig.button.dockTo (rig.anchor, 80);

        EXPECT_EQ (rig.button.getParentComponent(), &rig.parent);
        EXPECT_EQ (rig.anchor.getBounds(), c.expectAnchor);
        EXPECT_EQ (rig.button.getBounds(), c.expectButton);

        // Later calls find the split they made and must not shrink the anchor again.
        rig.button.update();
        rig.button.update();
        EXPECT_EQ (rig.anchor.getBounds(), c.expectAnchor);
        EXPECT_EQ (rig.button.getBounds(), c.expectButton);
    }
}

TEST (PresetButtonDocking, FollowsNewFullBoundsAndVisibilityOfTheAnchor)
{
    DockRig rig;
    rig.anchor.setBounds (610, 22, 250, 30);
    rig.button.dockTo (rig.anchor, 80);
    ASSERT_EQ (rig.button.getBounds(), Rect (780, 22, 80, 30));

    // The owner's resized() hands the anchor its full bounds again.
    rig.anchor.setBounds (366, 13, 150, 18);
    rig.button.update();
    EXPECT_EQ (rig.anchor.getBounds(), Rect (366, 13, 69, 18));
    EXPECT_EQ (rig.button.getBounds(), Rect (441, 13, 75, 18));

    EXPECT_TRUE (rig.button.isVisible());
    rig.anchor.setVisible (false);
    EXPECT_FALSE (rig.button.isVisible());
    rig.anchor.setVisible (true);
    EXPECT_TRUE (rig.button.isVisible());

    // Docking while the anchor is hidden keeps the button hidden.
    rig.anchor.setVisible (false);
    rig.anchor.setBounds (0, 0, 200, 30);
    EXPECT_EQ (rig.button.getBounds(), Rect (120, 0, 80, 30));
    EXPECT_FALSE (rig.button.isVisible());
}

TEST (PresetButtonDocking, WaitsForTheAnchorToHaveAParent)
{
    ImbraProcessor processor;
    juce::Component parent, anchor;
    anchor.setBounds (0, 0, 200, 30);
    qzpresets::Button button (processor, "QZ-Imbra");

    button.dockTo (anchor, 80);
    EXPECT_EQ (button.getParentComponent(), nullptr);
    EXPECT_EQ (anchor.getBounds(), Rect (0, 0, 200, 30));

    // Joining a parent reaches the button through the listener.
    parent.addAndMakeVisible (anchor);
    EXPECT_EQ (button.getParentComponent(), &parent);
    EXPECT_EQ (anchor.getBounds(), Rect (0, 0, 114, 30));
    EXPECT_EQ (button.getBounds(), Rect (120, 0, 80, 30));
}

TEST (PresetButtonDocking, AnAnchorDeletedFirstIsNotTouchedAgain)
{
    ImbraProcessor processor;
    juce::Component parent;
    auto anchor = std::make_unique<juce::Component>();
    parent.addAndMakeVisible (*anchor);
    anchor->setBounds (0, 0, 200, 30);

    auto button = std::make_unique<qzpresets::Button> (processor, "QZ-Imbra");
    button->dockTo (*anchor, 80);
    anchor.reset();
    EXPECT_EQ (button->anchor, nullptr);
    button->update();
    button.reset(); // would unregister from the dead anchor if it still held it
}

TEST (PresetButton, ShowsItsFixedTextAndTooltip)
{
    ImbraProcessor processor;
    qzpresets::Button button (processor, "QZ-Imbra");
    EXPECT_EQ (button.getButtonText(), "SUONI");
    EXPECT_EQ (button.getTooltip(), "Salva il suono o richiama un suono salvato (vale in tutte le sessioni)");
}

namespace
{
const juce::String plugin ("QZ-Imbra");

using qztest::drainMessages;
using qztest::pumpUntil;

std::vector<std::string> describe (const juce::PopupMenu& menu)
{
    std::vector<std::string> out;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator)
            out.push_back ("---");
        else if (item.isSectionHeader)
            out.push_back ("[" + item.text.toStdString() + "]");
        else
            out.push_back (std::to_string (item.itemID) + " " + item.text.toStdString()
                           + (item.isTicked ? " (ticked)" : "") + (item.isEnabled ? "" : " (disabled)"));
    }
    return out;
}

float width (ImbraProcessor& p) { return p.apvts.getRawParameterValue (ib::ids::width)->load(); }

void setWidth (ImbraProcessor& p, float plain)
{
    auto* param = p.apvts.getParameter (ib::ids::width);
    param->setValueNotifyingHost (param->convertTo0to1 (plain));
}

juce::File presetFile (const juce::String& name) { return qzpresets::folderFor (plugin).getChildFile (name + ".qzsuono"); }

void savePreset (const juce::String& name, float w)
{
    ImbraProcessor source;
    setWidth (source, w);
    ASSERT_TRUE (qzpresets::save (source, plugin, name));
}

juce::File outputDir()
{
    const juce::File dir (QZ_TEST_OUTPUT_DIR);
    qztest::makeFolder (dir);
    return dir;
}

// Writes a component's picture and says whether it shows anything but one colour.
bool snapshotShowsSomething (juce::Component& c, const juce::String& fileName)
{
    const auto image = c.createComponentSnapshot (c.getLocalBounds());
    juce::PNGImageFormat png;
    juce::FileOutputStream out (outputDir().getChildFile (fileName));
    if (out.openedOk())
    {
        out.setPosition (0);
        out.truncate();
        png.writeImageToStream (image, out);
    }

    const auto first = image.getPixelAt (0, 0);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y) != first)
                return true;
    return false;
}

// A processor, its folders, and the button in a window of its own.
class PresetMenuTest : public ::testing::Test
{
protected:
    ScopedUserFolders folders;
    ImbraProcessor processor;
    juce::Component window;
    juce::Component anchor;
    std::unique_ptr<qzpresets::Button> button = std::make_unique<qzpresets::Button> (processor, plugin);
    int loadedCalls = 0;

    void SetUp() override
    {
        window.setBounds (20, 20, 320, 80);
        window.addAndMakeVisible (anchor);
        anchor.setBounds (10, 20, 250, 30);
        button->dockTo (anchor, 80);
        button->onPresetLoaded = [this] { ++loadedCalls; };
        window.addToDesktop (0);
        window.setVisible (true);
    }

    void TearDown() override
    {
        button.reset();
        drainMessages();
    }

    juce::String& current() { return qzpresets::currentName (processor); }

    std::vector<std::string> menuNow()
    {
        return describe (qzpresets::Button::buildMenu (current(), qzpresets::listNames (plugin)));
    }

    void choose (int id) { button->handleMenuResult (id, current(), qzpresets::listNames (plugin)); }

    // The newest desktop window that belongs to none of ours: the open menu.
    static juce::Component* openMenuWindow (std::initializer_list<juce::Component*> ours)
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = desktop.getNumComponents(); --i >= 0;)
        {
            auto* c = desktop.getComponent (i);
            if (c->isVisible() && std::find (ours.begin(), ours.end(), c) == ours.end())
                return c;
        }
        return nullptr;
    }
};
} // namespace

TEST_F (PresetMenuTest, ItemsFollowTheCurrentNameAndTheFolder)
{
    struct Case
    {
        const char* label;
        std::vector<const char*> files;
        const char* currentName;
        std::vector<std::string> expected;
    } cases[] = {
        { "missing folder, no current preset", {}, "", { "[I miei suoni]", "1 Salva come nuovo suono...", "---", "-1 Nessun suono salvato (disabled)", "---", "4 Apri la cartella dei suoni" } },
        { "presets, none current", { "Mix 10", "Mix 1" }, "", { "[I miei suoni]", "1 Salva come nuovo suono...", "---", "100 Mix 1", "101 Mix 10", "---", "4 Apri la cartella dei suoni" } },
        { "current preset present", { "Mix 10", "Mix 2", "Mix 1" }, "Mix 2", { "[Suono: Mix 2]", "1 Salva come nuovo suono...", "2 Sovrascrivi \"Mix 2\"", "3 Elimina \"Mix 2\"", "---", "100 Mix 1", "101 Mix 2 (ticked)", "102 Mix 10", "---", "4 Apri la cartella dei suoni" } },
        { "current preset's file removed outside", { "Mix 1" }, "Gone", { "[Suono: Gone]", "1 Salva come nuovo suono...", "---", "100 Mix 1", "---", "4 Apri la cartella dei suoni" } },
        { "current name differs only in case", { "Mix 2" }, "mix 2", { "[Suono: mix 2]", "1 Salva come nuovo suono...", "---", "100 Mix 2", "---", "4 Apri la cartella dei suoni" } },
        { "current preset with an empty name", { "" }, "", { "[I miei suoni]", "1 Salva come nuovo suono...", "---", "100  (ticked)", "---", "4 Apri la cartella dei suoni" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        qzpresets::folderFor (plugin).deleteRecursively();
        for (const char* f : c.files)
            savePreset (f, 1.0f);
        current() = c.currentName;

        EXPECT_EQ (menuNow(), c.expected);
    }
}

TEST_F (PresetMenuTest, ChoosingAListedPresetLoadsItAndMakesItCurrent)
{
    savePreset ("Narrow", 0.4f);
    savePreset ("Wide", 2.6f);
    const auto names = qzpresets::listNames (plugin);
    ASSERT_EQ (names, juce::StringArray ("Narrow", "Wide"));

    button->handleMenuResult (qzpresets::listBaseId + 1, "", names);
    EXPECT_FLOAT_EQ (width (processor), 2.6f);
    EXPECT_EQ (current(), "Wide");
    EXPECT_EQ (loadedCalls, 1);
    EXPECT_EQ (menuNow()[0], "[Suono: Wide]");

    // A file that vanished since the menu was built: nothing changes.
    ASSERT_TRUE (presetFile ("Narrow").deleteFile());
    button->handleMenuResult (qzpresets::listBaseId, "Wide", names);
    EXPECT_FLOAT_EQ (width (processor), 2.6f);
    EXPECT_EQ (current(), "Wide");
    EXPECT_EQ (loadedCalls, 1);
}

TEST_F (PresetMenuTest, OverwriteSavesTheCurrentStateUnderTheCurrentName)
{
    savePreset ("Mine", 0.4f);
    current() = "Mine";
    setWidth (processor, 2.1f);

    choose (qzpresets::overwriteId);

    EXPECT_EQ (current(), "Mine");
    EXPECT_EQ (qzpresets::listNames (plugin), juce::StringArray ("Mine"));
    ImbraProcessor check;
    ASSERT_TRUE (qzpresets::load (check, plugin, "Mine"));
    EXPECT_FLOAT_EQ (width (check), 2.1f);
}

TEST_F (PresetMenuTest, DeleteMovesTheFileToTheTrashAndClearsTheName)
{
    savePreset ("Old", 0.4f);
    savePreset ("Keep", 1.2f);
    current() = "Old";

    choose (qzpresets::deleteId);

    EXPECT_TRUE (current().isEmpty());
    EXPECT_FALSE (presetFile ("Old").exists());
    EXPECT_TRUE (folders.trashFiles().getChildFile ("Old.qzsuono").existsAsFile());
    EXPECT_TRUE (folders.trashInfo().getChildFile ("Old.qzsuono.trashinfo").existsAsFile());
    EXPECT_EQ (menuNow(), (std::vector<std::string> { "[I miei suoni]", "1 Salva come nuovo suono...", "---", "100 Keep", "---",
                                                      "4 Apri la cartella dei suoni" }));
}

TEST_F (PresetMenuTest, OpenFolderCreatesItAndHandsItToXdgOpen)
{
    RecordedLaunches launches;

    ASSERT_FALSE (qzpresets::folderFor (plugin).exists());
    choose (qzpresets::openFolderId);

    EXPECT_TRUE (qzpresets::folderFor (plugin).isDirectory());
    ASSERT_EQ (launches.calls.size(), 1u);
    EXPECT_EQ (launches.calls[0], (std::vector<std::string> { "xdg-open", qzpresets::folderFor (plugin).getFullPathName().toStdString() }));
}

TEST_F (PresetMenuTest, OtherResultsDoNothing)
{
    RecordedLaunches launches;

    savePreset ("Only", 0.3f);
    setWidth (processor, 1.9f);
    current() = "Only";
    const auto names = qzpresets::listNames (plugin);

    for (int id : { 0, (int) qzpresets::noPresetsId, 5, 99, qzpresets::listBaseId + 1, qzpresets::listBaseId + 50, -100 })
    {
        SCOPED_TRACE (id);
        button->handleMenuResult (id, "Only", names);
        EXPECT_EQ (current(), "Only");
        EXPECT_FLOAT_EQ (width (processor), 1.9f);
        EXPECT_EQ (qzpresets::listNames (plugin), names);
        EXPECT_EQ (button->getDialog(), nullptr);
        EXPECT_EQ (loadedCalls, 0);
    }

    // Overwrite with no current name writes nothing.
    current() = "";
    button->handleMenuResult (qzpresets::overwriteId, "", names);
    EXPECT_EQ (qzpresets::listNames (plugin), names);

    EXPECT_TRUE (launches.calls.empty());
}

TEST_F (PresetMenuTest, TheSaveDialogSavesOnReturnAndCancelsOnEscape)
{
    struct Case
    {
        const char* label;
        const char* before; // current name when the dialog opens
        juce::String typed;
        int key;
        const char* fileStem; // nullptr: nothing saved
        const char* after;
    } cases[] = {
        { "Return saves the trimmed name", "", "  Live Mix \t ", juce::KeyPress::returnKey, "Live Mix", "Live Mix" },
        { "Return over the current name replaces it", "Live Mix", "Live Mix", juce::KeyPress::returnKey, "Live Mix", "Live Mix" },
        { "Escape cancels", "Prev", "Other", juce::KeyPress::escapeKey, nullptr, "Prev" },
        { "only spaces saves nothing", "Prev", "    ", juce::KeyPress::returnKey, nullptr, "Prev" },
        { "a slash leaves the file name", "", "A/B", juce::KeyPress::returnKey, "AB", "AB" },
        { "only slashes give the empty-named preset", "", "//", juce::KeyPress::returnKey, "", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        qzpresets::folderFor (plugin).deleteRecursively();
        if (juce::String (c.before).isNotEmpty())
            savePreset (c.before, 0.2f);
        current() = c.before;
        setWidth (processor, 2.3f);

        choose (qzpresets::saveNewId);
        auto* dialog = button->getDialog();
        ASSERT_NE (dialog, nullptr);
        auto* field = dialog->getTextEditor ("name");
        ASSERT_NE (field, nullptr);
        EXPECT_EQ (field->getText(), c.before);
        field->setText (c.typed);

        ASSERT_NE (dialog->getPeer(), nullptr);
        dialog->getPeer()->handleKeyPress (juce::KeyPress (c.key));
        ASSERT_TRUE (pumpUntil ([this] { return button->getDialog() == nullptr; }));

        EXPECT_EQ (current(), c.after);
        if (c.fileStem != nullptr)
        {
            ImbraProcessor check;
            ASSERT_TRUE (qzpresets::load (check, plugin, c.fileStem));
            EXPECT_FLOAT_EQ (width (check), 2.3f);
            EXPECT_EQ (juce::parseXML (presetFile (c.fileStem))->getStringAttribute ("name"), c.typed.trim());
            const auto menu = menuNow();
            EXPECT_NE (std::find (menu.begin(), menu.end(), "100 " + std::string (c.fileStem) + " (ticked)"), menu.end());
        }
        else
        {
            EXPECT_EQ (qzpresets::listNames (plugin).size(), juce::String (c.before).isNotEmpty() ? 1 : 0);
        }
    }
}

TEST_F (PresetMenuTest, TheDialogShowsItsTextsAndPicture)
{
    current() = "Mine";
    choose (qzpresets::saveNewId);
    auto* dialog = button->getDialog();
    ASSERT_NE (dialog, nullptr);

    EXPECT_EQ (dialog->getName(), "Salva suono");
    EXPECT_EQ (dialog->getNumButtons(), 2);
    EXPECT_TRUE (dialog->isCurrentlyModal());
    EXPECT_EQ (dialog->getTextEditorContents ("name"), "Mine");
    EXPECT_TRUE (snapshotShowsSomething (*dialog, "preset-save-dialog.png"));
    EXPECT_TRUE (snapshotShowsSomething (*button, "preset-button.png"));
}

TEST_F (PresetMenuTest, AReplacedDialogDoesNotCloseItsSuccessor)
{
    choose (qzpresets::saveNewId);
    auto* first = button->getDialog();
    button->askName ("second");
    auto* second = button->getDialog();
    ASSERT_NE (second, nullptr);
    ASSERT_NE (second, first);

    // The first dialog reports its end (0) later; it must not take the second one with it.
    drainMessages();
    ASSERT_EQ (button->getDialog(), second);
    EXPECT_TRUE (second->isCurrentlyModal());

    second->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (pumpUntil ([this] { return button->getDialog() == nullptr; }));
    EXPECT_EQ (current(), "second");
}

TEST_F (PresetMenuTest, ClosingTheWindowWithTheDialogOpenSavesNothing)
{
    struct Case
    {
        const char* label;
        bool pressReturnFirst;
    } cases[] = {
        { "dialog open", false },
        { "Return pressed, click not yet delivered", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        button = std::make_unique<qzpresets::Button> (processor, plugin);
        button->dockTo (anchor, 80);
        current() = "";
        button->askName ("Lost");
        ASSERT_NE (button->getDialog(), nullptr);
        if (c.pressReturnFirst)
            button->getDialog()->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));

        button.reset();
        drainMessages();

        EXPECT_FALSE (qzpresets::folderFor (plugin).exists());
        EXPECT_TRUE (current().isEmpty());
    }
}

TEST_F (PresetMenuTest, TheShownMenuLeadsToTheDialog)
{
    savePreset ("Mix 1", 1.0f);
    current() = "Mix 1";

    button->showMenu();
    auto* menu = openMenuWindow ({ &window });
    ASSERT_NE (menu, nullptr);
    EXPECT_TRUE (snapshotShowsSomething (*menu, "preset-menu.png"));

    // Down selects the first item, "Salva come nuovo suono...".
    menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    menu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (pumpUntil ([this] { return button->getDialog() != nullptr; }));
    EXPECT_EQ (button->getDialog()->getTextEditorContents ("name"), "Mix 1");
}

TEST_F (PresetMenuTest, AMenuDismissedOrOutlivingTheButtonDoesNothing)
{
    savePreset ("Mix 1", 1.0f);

    // Dismissed: the result 0 changes nothing.
    button->showMenu();
    ASSERT_NE (openMenuWindow ({ &window }), nullptr);
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    drainMessages();
    EXPECT_EQ (button->getDialog(), nullptr);
    EXPECT_TRUE (current().isEmpty());

    // The button goes while its menu is open, then an item is chosen.
    button->showMenu();
    auto* menu = openMenuWindow ({ &window });
    ASSERT_NE (menu, nullptr);
    juce::Component::SafePointer<juce::Component> menuAlive (menu);
    button.reset();
    if (menuAlive != nullptr)
    {
        menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
        menu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    }
    drainMessages();
    juce::PopupMenu::dismissAllActiveMenus();
    drainMessages();

    EXPECT_TRUE (current().isEmpty());
    EXPECT_EQ (qzpresets::listNames (plugin), juce::StringArray ("Mix 1"));
}
