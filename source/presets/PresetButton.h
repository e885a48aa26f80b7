#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace qzpresets
{
// Menu result IDs. Stored presets are listBase + their index in the listing.
enum MenuId
{
    saveNewId = 1,
    overwriteId = 2,
    deleteId = 3,
    openFolderId = 4,
    listBaseId = 100,
    noPresetsId = -1
};

// The "SUONI" button: saves, recalls, overwrites and deletes the user presets
// through a popup menu. It docks itself to the right end of its anchor,
// shrinking the anchor to make room, and follows the anchor's bounds and
// visibility. The owner calls dockTo (anchor, width) once and update() after
// every time it gives the anchor its full bounds; it neither adds the button
// to a parent nor sets its bounds.
class Button : public juce::TextButton, private juce::ComponentListener
{
public:
    Button (juce::AudioProcessor& processor, const juce::String& pluginName);
    ~Button() override;

    // Called after a user preset was loaded.
    std::function<void()> onPresetLoaded;

    juce::Component* anchor = nullptr;
    juce::Rectangle<int> lastAnchorBounds;
    int buttonWidth = 80;

    // Sets the anchor and the wanted width, follows the anchor (registering
    // twice leaves one registration) and docks.
    void dockTo (juce::Component& newAnchor, int width = 80);

    // Docks the button to its anchor.
    void update();

    // Builds the menu from the current name and the stored presets and shows
    // it asynchronously at the button.
    void showMenu();

    // Opens the save dialog with its name field holding initialName.
    void askName (const juce::String& initialName);

    // The menu for a current preset name and the listed names.
    static juce::PopupMenu buildMenu (const juce::String& current, const juce::StringArray& names);

    // Carries out a menu result; current and names are those the menu was built from.
    void handleMenuResult (int result, const juce::String& current, const juce::StringArray& names);

    // The save dialog while it is open, else null.
    juce::AlertWindow* getDialog() const noexcept { return dialog.get(); }

private:
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void componentParentHierarchyChanged (juce::Component&) override;
    void componentVisibilityChanged (juce::Component&) override;
    void componentBeingDeleted (juce::Component&) override;

    void dialogFinished (int result, juce::AlertWindow* which);

    bool updating = false;
    juce::AudioProcessor& processor;
    juce::String pluginName;
    std::unique_ptr<juce::AlertWindow> dialog;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Button)
};
} // namespace qzpresets
