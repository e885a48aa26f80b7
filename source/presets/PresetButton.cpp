/*
 * Puts a preset button beside an anchor component and runs its menu and save dialog. The anchor's
 * listener callbacks and the owner both lead to update(), which splits the anchor's bounds between
 * the two. A click builds a menu from the current name and the stored names, and the chosen ID
 * goes to handleMenuResult(), which calls the save, load and remove functions. Menu and dialog are
 * asynchronous, so their callbacks hold a SafePointer and do nothing once the button is gone.
 */
#include "presets/PresetButton.h"

#include "presets/Platform.h"
#include "presets/PresetFiles.h"

namespace qzpresets
{
namespace
{
juce::String quoted (const juce::String& name) { return "\"" + name + "\""; }
} // namespace

Button::Button (juce::AudioProcessor& p, const juce::String& name)
    : processor (p), pluginName (name)
{
    setButtonText ("SUONI");
    setTooltip ("Salva il suono o richiama un suono salvato (vale in tutte le sessioni)");
    onClick = [this] { showMenu(); };
}

Button::~Button()
{
    // The anchor may outlive the button and would otherwise keep a dangling listener. It is null
    // here if it was destroyed first.
    if (anchor != nullptr)
        anchor->removeComponentListener (this);

    // An open dialog goes with the button; its callback then finds no button.
    dialog.reset();
}

void Button::dockTo (juce::Component& newAnchor, int width)
{
    if (anchor != nullptr && anchor != &newAnchor)
    {
        // The remembered bounds belong to the old anchor. A new one that happened to have the same
        // bounds would be taken for already split and never make room.
        anchor->removeComponentListener (this);
        lastAnchorBounds = {};
    }

    anchor = &newAnchor;
    buttonWidth = width;
    anchor->addComponentListener (this);
    update();
}

void Button::update()
{
    if (anchor == nullptr || updating)
        return;

    // An anchor without a parent is left alone for now; componentParentHierarchyChanged() retries
    // once it is added somewhere.
    auto* parent = anchor->getParentComponent();
    if (parent == nullptr)
        return;

    // Resizing the anchor below calls back into update().
    const juce::ScopedValueSetter<bool> guard (updating, true);

    // The button becomes a sibling of the anchor, so the anchor's bounds and its own share one
    // coordinate space.
    if (getParentComponent() != parent)
    {
        setVisible (true);
        parent->addAndMakeVisible (this);
    }

    const auto bounds = anchor->getBounds();
    if (bounds.getWidth() <= 0 || bounds.getHeight() <= 0 || bounds == lastAnchorBounds)
        return; // nothing to split, or already split: never shrink the anchor twice

    const int w = bounds.getWidth();
    const int h = bounds.getHeight();
    // The button takes at most half the width, and 6 pixels stay free between the two. A 200 wide
    // anchor with buttonWidth 80 becomes 114 wide with the button at x + 120; a 100 wide one gives
    // 44 and 50.
    const int bw = juce::jmin (buttonWidth, w / 2);
    const int aw = juce::jmax (0, w - bw - 6);

    // Remembers the shrunken bounds, not the full ones: finding them unchanged is how the next
    // call knows the split is done.
    lastAnchorBounds = { bounds.getX(), bounds.getY(), aw, h };
    anchor->setBounds (lastAnchorBounds);

    // Taller rows keep a button of 32, centred: a height of 40 puts it 4 pixels down.
    const int bh = juce::jmin (h, 32);
    setBounds (bounds.getX() + w - bw, bounds.getY() + (h - bh) / 2, bw, bh);
    setVisible (anchor->isVisible());
}

juce::PopupMenu Button::buildMenu (const juce::String& current, const juce::StringArray& names)
{
    juce::PopupMenu menu;
    menu.addSectionHeader (current.isNotEmpty() ? "Suono: " + current : juce::String ("I miei suoni"));
    menu.addItem (saveNewId, "Salva come nuovo suono...");

    // The current name can outlive its file, so these items appear only if the listing still holds
    // that exact name, case included.
    if (current.isNotEmpty() && names.contains (current, false))
    {
        menu.addItem (overwriteId, "Sovrascrivi " + quoted (current));
        menu.addItem (deleteId, "Elimina " + quoted (current));
    }

    menu.addSeparator();

    if (names.isEmpty())
        menu.addItem (noPresetsId, "Nessun suono salvato", false, false);

    // The ID carries the position in names: the third name gets 102, and handleMenuResult()
    // subtracts listBaseId again.
    for (int i = 0; i < names.size(); ++i)
        menu.addItem (listBaseId + i, names[i], true, names[i] == current);

    menu.addSeparator();
    menu.addItem (openFolderId, "Apri la cartella dei suoni");
    return menu;
}

void Button::showMenu()
{
    const auto cur = currentName (processor);
    const auto names = listNames (pluginName);

    // cur and names are captured by value, so a result is resolved against the list the user saw,
    // even if the folder has changed since.
    juce::Component::SafePointer<Button> safe (this);
    buildMenu (cur, names)
        .showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withMaximumNumColumns (3),
                        [safe, cur, names] (int result) {
                            if (auto* button = safe.getComponent())
                                button->handleMenuResult (result, cur, names);
                        });
}

void Button::handleMenuResult (int result, const juce::String& cur, const juce::StringArray& names)
{
    switch (result)
    {
        case saveNewId:
            askName (cur);
            return;

        case overwriteId:
            if (cur.isNotEmpty())
                save (processor, pluginName, cur);
            return;

        case deleteId:
            remove (pluginName, cur);
            currentName (processor) = {};
            return;

        case openFolderId:
        {
            const auto folder = folderFor (pluginName);
            // folderFor() creates nothing, so before the first save there may be no folder to
            // show.
            folder.createDirectory();
            platform::openFolder (folder);
            return;
        }

        default:
            break;
    }

    // A dismissed menu returns 0, giving index -100; the test against listBaseId comes first and
    // keeps negative indices away from names.
    const int index = result - listBaseId;
    if (result >= listBaseId && index < names.size() && load (processor, pluginName, names[index]))
    {
        currentName (processor) = names[index];
        if (onPresetLoaded)
            onPresetLoaded();
    }
}

void Button::askName (const juce::String& initialName)
{
    dialog = std::make_unique<juce::AlertWindow> ("Salva suono",
                                                  "Il suono viene salvato sul Mac e lo richiami con SUONI in qualunque sessione.\n"
                                                  "Se il nome esiste gia', viene sostituito.",
                                                  juce::MessageBoxIconType::NoIcon,
                                                  this);
    dialog->addTextEditor ("name", initialName, "Nome:", false);
    dialog->addButton ("SALVA", 1, juce::KeyPress (juce::KeyPress::returnKey));
    dialog->addButton ("Annulla", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    // A replaced dialog still reports back (with 0) later; "which" tells it apart.
    juce::Component::SafePointer<Button> safe (this);
    auto* which = dialog.get();
    // The last argument stops JUCE from deleting the window on dismissal, because the unique_ptr
    // owns it.
    dialog->enterModalState (true,
                             juce::ModalCallbackFunction::create ([safe, which] (int result) {
                                 if (auto* button = safe.getComponent())
                                     button->dialogFinished (result, which);
                             }),
                             false);
}

void Button::dialogFinished (int result, juce::AlertWindow* which)
{
    if (dialog == nullptr || dialog.get() != which)
        return;

    const auto typed = dialog->getTextEditorContents ("name").trim();

    // Never delete the dialog from inside its own callback.
    juce::Component::SafePointer<Button> safe (this);
    // By the time this runs askName() may have opened another dialog, hence the second comparison
    // with which.
    juce::MessageManager::callAsync ([safe, which] {
        if (auto* button = safe.getComponent())
            if (button->dialog.get() == which)
                button->dialog.reset();
    });

    // Keeps the name as save() turns it into a file name, so it matches the listing: "A/B" is
    // stored and ticked as "AB".
    if (result == 1 && typed.isNotEmpty() && save (processor, pluginName, typed))
        currentName (processor) = juce::File::createLegalFileName (typed);
}

void Button::componentMovedOrResized (juce::Component&, bool, bool) { update(); }

void Button::componentParentHierarchyChanged (juce::Component&) { update(); }

void Button::componentVisibilityChanged (juce::Component& component) { setVisible (component.isVisible()); }

void Button::componentBeingDeleted (juce::Component& component)
{
    // An anchor that goes first must not be touched again.
    if (&component == anchor)
        anchor = nullptr;
}
} // namespace qzpresets
