#pragma once

#include "PluginEditor.h"
#include "PluginProcessor.h"

namespace qztest
{
// Opens the editor the way a host does, and closes it the same way.
struct OpenEditor
{
    explicit OpenEditor (ImbraProcessor& p) : proc (p), editor (dynamic_cast<ImbraEditor*> (p.createEditorIfNeeded())) {}

    ~OpenEditor() { close(); }

    OpenEditor (const OpenEditor&) = delete;
    OpenEditor& operator= (const OpenEditor&) = delete;

    void close()
    {
        if (editor != nullptr)
        {
            proc.editorBeingDeleted (editor);
            delete editor;
            editor = nullptr;
        }
    }

    ImbraProcessor& proc;
    ImbraEditor* editor;
};
} // namespace qztest
