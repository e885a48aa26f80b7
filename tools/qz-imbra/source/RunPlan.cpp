/*
 * Turns the options into the files a run works on and the paths it writes. planRun() settles the
 * rules and folders first, then the inputs, then each input's output and plot. collectInputs()
 * joins folder walks, names and a name list, and replaces the provisional keys once the list is
 * complete. A name that cannot be used stays in the list with its `error` set and gets neither
 * output nor plot. takeShare() comes last because it moves the inputs out, and the check for
 * clashing outputs needs the whole list.
 */
#include "RunPlan.h"

#include "OutputPaths.h"

#include "FolderWalk.h"
#include "NameList.h"
#include "Options.h"
#include "AudioFiles.h"
#include "ParameterSettings.h"
#include "Plot.h"
#include "PluginProcessor.h"

#include <algorithm>
#include <set>

namespace qzcli
{
namespace
{
// The names a folder's audio files go by: audio-only containers. Video
// containers (.mp4, .mkv, .webm, .mov) are left out of a folder walk, as a
// catalogue's videos are not its music; named one by one they are read for
// their audio.
bool isAudioName (const std::string& name)
{
    // The last dot has to be in the file name itself: in "set.wav/notes" a slash follows it, so
    // the name is refused.
    const auto dot = name.rfind ('.');
    if (dot == std::string::npos || name.find ('/', dot) != std::string::npos)
        return false;
    auto ext = name.substr (dot);
    // The comparison ignores case, so "take1.WAV" matches ".wav". The unsigned char matters:
    // tolower is undefined for negative values, which bytes above 127 can be as plain char.
    std::transform (ext.begin(), ext.end(), ext.begin(), [] (unsigned char c) { return (char) std::tolower (c); });
    for (const auto* audio : { ".wav", ".wave", ".aif", ".aiff", ".aifc", ".flac", ".ogg", ".oga", ".opus", ".mp3",
                               ".m4a", ".aac", ".caf", ".wv", ".ape", ".mka", ".wma" })
        if (ext == audio)
            return true;
    return false;
}

juce::String textOf (const std::string& bytes)
{
    // The length is passed on, so the bytes need no terminating zero.
    return juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
}

std::string fileNameOf (const std::string& path)
{
    const auto slash = path.rfind ('/');
    return slash == std::string::npos ? path : path.substr (slash + 1);
}

// A file given by name: its key is found once every loose name is known.
Input looseInput (const std::string& workingFolder, const std::string& bytes, const juce::String& shown)
{
    Input in;
    const auto absolute = absoluteName (workingFolder, bytes);
    // Root 0 is for names given one by one or in a list; folder arguments have roots from 1.
    in.key.root = 0;
    in.key.path = absolute; // made relative by catalogueKeys
    in.shown = shown;
    // Without valid UTF-8 no juce::File is made, as a juce::String cannot hold such bytes
    // unchanged. The key keeps the raw bytes, while the row shows a printable form.
    if (! isUtf8 (absolute.data(), absolute.size()))
    {
        in.path = printableName (absolute);
        in.error = printableName (bytes) + ": name is not UTF-8";
        return in;
    }
    in.file = juce::File (textOf (absolute));
    in.path = in.file.getFullPathName();
    // Just the file name for now; collectInputs() puts a longer path here for names from a list.
    in.relative = textOf (fileNameOf (absolute));
    return in;
}

void addFolder (const std::string& workingFolder, const juce::String& arg, int root, const Options& o,
                const std::vector<std::string>& skip, std::vector<Input>& inputs)
{
    const auto folderName = absoluteName (workingFolder, arg.toStdString());
    // One slash in either case: "music" and "music/" both show "music/a.wav".
    const auto shownFolder = arg.endsWithChar ('/') ? arg : arg + "/";
    FolderContents contents;
    juce::String error;
    // Stands for the folder itself, and is added only when the walk fails or finds nothing to
    // report.
    Input folderRow;
    folderRow.key.root = root;
    folderRow.file = juce::File (textOf (folderName));
    folderRow.path = folderRow.file.getFullPathName();
    folderRow.shown = arg;
    if (! walkFolder (folderName, o.recursive, skip, contents, error))
    {
        folderRow.error = error;
        inputs.push_back (folderRow);
        return;
    }

    size_t found = 0;
    for (const auto& relative : contents.files)
    {
        if (! isAudioName (relative))
            continue;
        // Counted before the UTF-8 test, so a folder holding only unusable names is not also
        // reported as having no audio.
        ++found;
        Input in;
        in.key = { root, relative };
        const auto full = folderName + "/" + relative;
        // Only the part below the folder is tested, because the folder's own name has already been
        // through a juce::String.
        if (! isUtf8 (relative.data(), relative.size()))
        {
            in.path = printableName (full);
            in.shown = shownFolder + printableName (relative);
            in.error = in.path + ": name is not UTF-8";
        }
        else
        {
            in.file = juce::File (textOf (full));
            in.path = in.file.getFullPathName();
            in.shown = shownFolder + printableName (relative);
            in.relative = textOf (relative);
        }
        inputs.push_back (std::move (in));
    }
    // A subfolder that cannot be read is a row of its own: its files are not silently missing.
    for (const auto& unreadable : contents.unreadable)
    {
        Input in;
        // The text before the first colon is the subfolder: "live: reason" gives the key "live/".
        // The closing slash keeps it apart from file keys, which end in an audio extension.
        in.key = { root, unreadable.upToFirstOccurrenceOf (":", false, false).toStdString() + "/" };
        in.path = folderRow.path + "/" + unreadable.upToFirstOccurrenceOf (":", false, false);
        in.shown = shownFolder + unreadable.upToFirstOccurrenceOf (":", false, false);
        in.error = folderRow.path + "/" + unreadable;
        inputs.push_back (std::move (in));
    }
    // With unreadable subfolders there are already rows that explain the gap, so this one is left
    // out.
    if (found == 0 && contents.unreadable.isEmpty())
    {
        folderRow.error = folderRow.path + ": no audio files in this folder"
                          + (contents.hasSubfolders && ! o.recursive ? juce::String (" (--recursive takes its subfolders)")
                                                                     : juce::String());
        inputs.push_back (folderRow);
    }
}
// A render output keeps its input's name, as WAV when its format is one we
// do not write (Ogg, MP3, AAC, ...).
juce::File outputFor (const juce::File& outDir, const juce::String& relative)
{
    // Changing the extension can make two inputs meet: "a.mp3" and "a.ogg" both become "a.wav" if
    // neither format can be written. planRun() refuses such a list.
    const auto f = outDir.getChildFile (relative);
    return outputFormatFor (f) != nullptr ? f : f.withFileExtension (".wav");
}

juce::String plotName (const juce::String& relative)
{
    // The audio extension stays in the name, so "a.wav" and "a.flac" in one folder get separate
    // pictures, "a.wav.png" and "a.flac.png".
    return relative + ".png";
}

} // namespace

juce::String keyText (const CatalogueKey& key)
{
    // For example "2:live/a.wav". The journal's records are matched to inputs by this text, so a
    // change of form would keep older records from matching.
    return juce::String (key.root) + ":" + printableName (key.path);
}

bool collectInputs (const Options& o, const std::vector<juce::File>& skip, std::vector<Input>& inputs,
                    juce::String& error)
{
    const auto workingFolder = juce::File::getCurrentWorkingDirectory().getFullPathName().toStdString();
    std::vector<std::string> skipNames;
    // A folder that was not asked for is an empty File and has no name to skip.
    for (const auto& f : skip)
        if (f != juce::File())
            skipNames.push_back (f.getFullPathName().toStdString());

    for (int i = 0; i < o.inputs.size(); ++i)
    {
        const auto& arg = o.inputs[i];
        // The root is the argument's place counted from 1, loose names included, so two folder
        // arguments never share one.
        if (resolve (arg).isDirectory())
            addFolder (workingFolder, arg, i + 1, o, skipNames, inputs);
        else
            inputs.push_back (looseInput (workingFolder, arg.toStdString(), arg));
    }

    // Everything from this position on comes from the list, which the last loop relies on.
    const auto listedFrom = inputs.size();
    if (o.filesFrom.isNotEmpty())
    {
        std::vector<ListedName> names;
        // A list that cannot be read ends the run, whereas a bad name inside it only becomes a row
        // with an error.
        if (! readNameList (o.filesFrom, o.nullSeparated ? NameSeparator::nul : NameSeparator::newline, names, error))
            return false;
        for (const auto& name : names)
        {
            // find lists the folders too: a list names files.
            if (name.error.isEmpty() && resolve (name.path).isDirectory())
                continue;
            // A table row is one line: a newline in a name is shown as \n.
            auto in = looseInput (workingFolder, name.bytes, printableName (name.bytes));
            if (name.error.isNotEmpty())
                in.error = name.error;
            inputs.push_back (std::move (in));
        }
    }

    std::vector<InputOrigin> origins;
    origins.reserve (inputs.size());
    for (const auto& in : inputs)
        origins.push_back ({ in.key.root, in.key.path });
    // Done after all inputs are gathered, since the key of a loose name depends on the others. The
    // keys are taken back by position, so `origins` must follow the order of `inputs`.
    const auto keys = catalogueKeys (origins);
    for (size_t i = 0; i < inputs.size(); ++i)
        inputs[i].key = keys[i];
    // A list is a catalogue's files from many folders: under --out-dir and
    // --plot-dir they keep their folders below the one that holds them all.
    for (size_t i = listedFrom; i < inputs.size(); ++i)
        if (inputs[i].error.isEmpty())
            inputs[i].relative = textOf (inputs[i].key.path);
    return true;
}

Catalogue takeShare (std::vector<Input> all, const Options& o)
{
    std::vector<CatalogueKey> keys;
    keys.reserve (all.size());
    for (const auto& in : all)
        keys.push_back (in.key);

    Catalogue c;
    c.wholeCount = all.size();
    // Taken over the whole list before the share is cut, so it describes the catalogue and not the
    // share.
    c.fingerprint = catalogueFingerprint (keys);
    const auto order = catalogueOrder (keys);
    const auto shard = o.hasShard ? o.shard : Shard {};
    // Every count-th place of the ordered list, starting at index - 1: share 2 of 3 takes places
    // 1, 4 and 7 of 8 files. The shares never overlap and together cover the list.
    for (size_t p = (size_t) (shard.index - 1); p < order.size(); p += (size_t) shard.count)
    {
        auto& in = all[order[p]];
        // The place in the whole catalogue, not in this share, so reports of different shares can
        // be put side by side.
        in.index = p;
        c.inputs.push_back (std::move (in));
    }
    return c;
}
bool setUpProcessor (ImbraProcessor& p, const RunPlan& plan, juce::String& error)
{
    // The neutral settings go first so that the options applied after them have the last word.
    if (! plan.rendering)
        applyNeutralSettings (p);
    return applySettings (p, plan.options, error);
}

bool planRun (RunPlan& plan, int& code, juce::String& error)
{
    const auto& o = plan.options;
    auto failWith = [&] (const juce::String& message, int exitCode) {
        error = message;
        code = exitCode;
        return false;
    };
    // Set before the probe below, because setUpProcessor() reads it to choose the starting
    // settings.
    plan.rendering = o.command == Command::render;
    plan.rules.below = o.below;
    plan.rules.minDuration = o.minDuration;
    plan.rules.gates = o.gates;
    if (! plan.rendering)
    {
        // analyse's split is the crossover the settings give; their errors come later.
        ImbraProcessor probe;
        juce::String ignored;
        setUpProcessor (probe, plan, ignored);
        // getValue() is the normalised 0 to 1 position, which convertFrom0to1 turns into the
        // parameter's own unit. If there is no such parameter the plan keeps the value it had.
        if (auto* param = probe.apvts.getParameter (ib::ids::bassHz))
            plan.crossoverHz = param->convertFrom0to1 (param->getValue());
    }

    if (o.outDir.isNotEmpty())
    {
        plan.outDir = resolve (o.outDir);
        // A path that does not exist yet is accepted; only an existing file is refused.
        if (plan.outDir.existsAsFile())
            return failWith (displayName (plan.outDir) + ": is a file; --out-dir needs a folder", exitFailure);
    }
    if (o.plotDir.isNotEmpty())
    {
        plan.plotDir = resolve (o.plotDir);
        if (plan.plotDir.existsAsFile())
            return failWith (displayName (plan.plotDir) + ": is a file; --plot-dir needs a folder", exitFailure);
    }

    // render IN OUT is one file whatever IN is; otherwise one name that is
    // not a folder is one file, and anything else a batch.
    const bool renderOne = plan.rendering && o.outDir.isEmpty();
    // A name list or a shard makes a batch even when it comes down to one file.
    plan.single = renderOne
                  || (o.inputs.size() == 1 && o.filesFrom.isEmpty() && ! o.hasShard && ! resolve (o.inputs[0]).isDirectory());
    std::vector<Input> all;
    if (plan.single)
    {
        const auto name = renderOne ? o.input : o.inputs[0];
        Input in;
        in.file = resolve (name);
        in.path = displayName (in.file);
        in.shown = name;
        in.relative = in.file.getFileName();
        all.push_back (in);
    }
    else
    {
        // Both result folders are handed over to be skipped, so pictures and renders inside an
        // input folder are not walked as inputs.
        if (! collectInputs (o, { plan.outDir, plan.plotDir }, all, error))
            return failWith (error, exitFailure);
    }

    if (o.plotPath.isNotEmpty())
    {
        if (all.size() != 1 || ! plan.single)
            return failWith ("--plot draws one file; use --plot-dir DIR for several", exitUsage);
        plan.plotFile = resolve (o.plotPath);
        if (! plan.plotFile.hasFileExtension ("png"))
            return failWith (displayName (plan.plotFile) + ": the picture is written as PNG; give a name ending in .png", exitUsage);
    }
    if (plan.plotFile != juce::File() || plan.plotDir != juce::File())
        plan.plotColumns = plotColumns();

    // An empty File means nothing to write. The clash check and the final paths both use these two
    // functions, so what was checked is what gets written.
    auto outputOf = [&] (const Input& in) {
        return ! plan.rendering || in.error.isNotEmpty() ? juce::File()
               : plan.single                             ? resolve (o.output)
                                                         : outputFor (plan.outDir, in.relative);
    };
    auto plotOf = [&] (const Input& in) {
        return in.error.isNotEmpty()           ? juce::File()
               : plan.plotDir != juce::File()  ? plan.plotDir.getChildFile (plotName (in.relative))
               : plan.plotFile != juce::File() ? plan.plotFile
                                               : juce::File();
    };

    // Two inputs may not share an output: checked over the whole list, so
    // that shares on other machines cannot write the same name either.
    if (plan.rendering || plan.plotDir != juce::File())
    {
        // Outputs and plots share one set, so a picture cannot land on a render either. Empty
        // paths are passed over, or two failed inputs would count as a clash.
        std::set<juce::String> taken;
        for (const auto& in : all)
            for (const auto& f : { outputOf (in), plotOf (in) })
                if (f != juce::File() && ! taken.insert (f.getFullPathName()).second)
                    return failWith ("two inputs would write " + displayName (f) + "; give them different names", exitUsage);
    }

    // `all` is moved from here and must not be read afterwards. `outputs` and `plots` run parallel
    // to the share's inputs: entry i of each belongs to input i.
    plan.catalogue = takeShare (std::move (all), o);
    const auto& inputs = plan.catalogue.inputs;
    plan.outputs.resize (inputs.size());
    plan.plots.resize (inputs.size());
    for (size_t i = 0; i < inputs.size(); ++i)
    {
        plan.outputs[i] = outputOf (inputs[i]);
        plan.plots[i] = plotOf (inputs[i]);
    }
    return true;
}
} // namespace qzcli
