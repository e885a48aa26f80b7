#include "BatchRun.h"

#include "AudioFiles.h"
#include "CliShared.h"
#include "FileAnalysis.h"
#include "ParameterSettings.h"
#include "Plot.h"
#include "PluginProcessor.h"
#include "Journal.h"
#include "Progress.h"
#include "ProgressEstimate.h"
#include "ReadAhead.h"
#include "Renderer.h"
#include "RunOutput.h"
#include "RunPlan.h"
#include "WorkQueue.h"

#include <atomic>
#include <set>
#include <thread>
#include <unordered_map>

namespace qzcli
{
namespace
{
// A render output keeps its input's name, as WAV when its format is one we
// do not write (Ogg, MP3, AAC, ...).
juce::File outputFor (const juce::File& outDir, const juce::String& relative)
{
    const auto f = outDir.getChildFile (relative);
    return outputFormatFor (f) != nullptr ? f : f.withFileExtension (".wav");
}

struct Job
{
    size_t index = 0;
    std::unique_ptr<juce::AudioFormatReader> reader;
    std::unique_ptr<ImbraProcessor> processor;
    std::unique_ptr<AudioFileWriter> writer;
    std::unique_ptr<FileAnalysis> analysis;
    int blockSize = 512;
    double rate = 0.0;
    juce::String inputName;
    juce::String inputFormat, outputFormat;
    RenderResult result;
    MeasureResult measured; // analyse
    juce::String error;
    bool ok = false;
    bool floatOutput = false;
    bool stamped = false; // size and modification time when it was opened, for the journal
    int64_t size = 0, modified = 0;
    std::atomic<long long>* progress = nullptr; // microseconds of audio done, all jobs
};

void runJob (Job& job)
{
    const double rate = job.reader->sampleRate;
    long long reported = 0;
    RenderJob rj;
    rj.blockSize = job.blockSize;
    rj.writer = job.writer.get();
    rj.analysis = job.analysis.get();
    rj.progress = [&] (long long done, long long) {
        const auto micros = (long long) ((double) done * 1.0e6 / rate);
        job.progress->fetch_add (micros - reported, std::memory_order_relaxed);
        reported = micros;
    };

    juce::String error;
    if (job.processor == nullptr)
    {
        // analyse: the input as it is, no processor.
        job.ok = measureInput (
            *job.reader, job.blockSize, *job.analysis, [&] (long long done) { rj.progress (done, 0); },
            job.measured, error);
        if (! job.ok)
            job.error = job.inputName + ": " + error;
        else if (const auto why = truncationOf (*job.reader, job.measured.samples); why.isNotEmpty())
        {
            job.ok = false;
            job.error = job.inputName + ": " + why;
        }
        job.reader.reset();
        return;
    }
    job.ok = renderThrough (*job.processor, *job.reader, rj, job.result, error);
    if (! job.ok)
        job.error = job.result.writeFailed ? error : job.inputName + ": " + error;
    else if (job.result.truncation.isNotEmpty())
    {
        // What was read is not the file: its render is not committed.
        job.ok = false;
        job.error = job.inputName + ": " + job.result.truncation;
    }
    else if (job.writer != nullptr && ! job.writer->close (error))
    {
        job.ok = false;
        job.error = error;
    }
    // Done with the files: an abandoned output goes now, not at the end of the run.
    job.writer.reset();
    job.reader.reset();
}

// Everything of one run that does not change from file to file.
struct Plan
{
    explicit Plan (const Options& o) : options (o) {}

    const Options& options;
    bool rendering = false;
    bool single = false; // one file named on its own: errors end the run as one line
    juce::File outDir, plotDir, plotFile;
    AnalysisRules rules;
    int plotColumns = 0;
    float crossoverHz = ib::Engine::defaultCrossoverHz; // analyse's split, from the settings
};

// Brings the processor to the run's settings.
bool setUp (ImbraProcessor& p, const Plan& plan, juce::String& error)
{
    if (! plan.rendering)
        applyNeutralSettings (p);
    return applySettings (p, plan.options, error);
}

// Opens the input and the output and sets up the processor: the part of a
// job that runs on this thread. On failure `code` says which exit it is.
bool prepareJob (Job& job, const Input& input, const juce::File& out, const Plan& plan, const Console& c,
                 int& code, juce::String& error)
{
    const auto& o = plan.options;
    code = exitFailure;
    job.inputName = displayName (input.file);
    job.blockSize = o.blockSize;

    if (input.error.isNotEmpty())
    {
        error = input.error;
        return false;
    }
    // Before it is read: a file changed while it is measured is done again on resume.
    job.stamped = stampOf (input.file, job.size, job.modified);
    job.reader = openInput (input.file, error);
    if (job.reader == nullptr)
        return false;
    job.inputFormat = describeFormat (*job.reader);
    job.rate = job.reader->sampleRate;

    juce::AudioFormat* format = nullptr;
    if (plan.rendering)
    {
        // Inside --out-dir the input's subfolders are made as needed; the
        // folder of a lone OUT must exist.
        if (! plan.single && ! out.getParentDirectory().isDirectory() && ! out.getParentDirectory().createDirectory())
        {
            error = displayName (out) + ": the folder " + displayName (out.getParentDirectory()) + " cannot be made";
            return false;
        }
        if (! checkOutputPath (out, input.file, error))
            return false;
        format = outputFormatFor (out);
        if (format == nullptr)
        {
            error = displayName (out) + ": cannot write '" + out.getFileExtension()
                    + "' files (use .wav, .aiff or .flac)";
            code = exitUsage;
            return false;
        }
    }

    float crossover = ib::Engine::defaultCrossoverHz;
    if (plan.rendering)
    {
        job.processor = std::make_unique<ImbraProcessor>();
        if (! setUp (*job.processor, plan, error))
        {
            code = exitUsage;
            return false;
        }
        if (auto* param = job.processor->apvts.getParameter (ib::ids::bassHz))
            crossover = param->convertFrom0to1 (param->getValue());
    }
    else
    {
        crossover = plan.crossoverHz;
    }

    int bits = 0;
    if (plan.rendering)
    {
        juce::String note;
        // A lossy input has no depth to keep: 24 bits hold all it has.
        const int inputBits = isLossy (*job.reader) ? 24 : (int) job.reader->bitsPerSample;
        if (! chooseBitDepth (*format, inputBits, o.bits, bits, note, error))
        {
            code = plan.single ? exitUsage : exitFailure;
            return false;
        }
        if (note.isNotEmpty())
            printLine (c.err, juce::String (programName) + ": note: " + (plan.single ? juce::String() : displayName (out) + ": ") + note);
    }

    const double rate = job.reader->sampleRate;
    if (plan.rendering && ! prepareProcessor (*job.processor, (int) job.reader->numChannels, rate, o.blockSize))
    {
        error = job.inputName + ": the plug-in refuses this channel layout";
        return false;
    }

    if (plan.rendering)
    {
        job.writer = std::make_unique<AudioFileWriter>();
        if (! job.writer->open (out, *format, rate, 2, bits, error))
            return false;
        job.outputFormat = describeOutputFormat (*format, bits, rate);
        job.floatOutput = job.writer->isFloat();
    }

    auto rules = plan.rules;
    rules.plotColumns = plan.plotColumns;
    job.analysis = std::make_unique<FileAnalysis> (rules, rate, crossover, (long long) job.reader->lengthInSamples);
    // A lone file would leave every other core idle: its measuring takes
    // one, and its decoding another.
    if (plan.single && std::thread::hardware_concurrency() > 1)
        job.analysis->useHelperThread();
    if (plan.single && std::thread::hardware_concurrency() > 2)
        job.reader = std::make_unique<ReadAheadReader> (std::move (job.reader));
    return true;
}

FileReport reportOf (Job& job, const Input& input, const juce::File& out)
{
    FileReport r;
    r.inputPath = input.path;
    r.shownName = input.shown;
    if (! job.ok)
    {
        r.error = job.error;
        return r;
    }
    r.outputPath = out != juce::File() ? displayName (out) : juce::String();
    r.inputFormat = job.inputFormat;
    r.outputFormat = job.outputFormat;
    r.sampleRate = job.rate;
    if (job.processor != nullptr)
    {
        const auto& res = job.result;
        r.samples = res.samples;
        r.input = res.input;
        r.output = res.output;
        r.clippedSamples = res.clippedSamples;
        r.floatOutput = job.floatOutput;
        res.log.fill (r);
        r.channels = 2; // the processor's output
    }
    else
    {
        r.samples = job.measured.samples;
        r.input = job.measured.input;
        r.channels = (int) r.input.size();
    }
    r.durationSeconds = r.sampleRate > 0.0 ? (double) r.samples / r.sampleRate : 0.0;
    job.analysis->fill (r);
    return r;
}

juce::String plotName (const juce::String& relative)
{
    return relative + ".png";
}

// What the results of a run depend on, for its journal: a journal written
// with other values is refused by --resume.
JournalHeader journalHeader (const RunReport& run)
{
    juce::StringArray gates;
    for (const auto& g : run.gates)
        gates.add (g.describe());
    return { { "version", run.version },
             { "command", run.command },
             { "settings", run.settings },
             { "preset", run.preset },
             { "blockSize", juce::String (run.blockSize) },
             { "episodeRule", "below " + numberText (run.below) + " for " + numberText (run.minDuration) + " s" },
             { "gates", gates.joinIntoString ("; ") } };
}

// kill -9 leaves the temporaries of the documents being written (AtomicFile
// names them ".NAME.qz-PID-N.part" beside NAME); the interrupt clean-up
// cannot run then, so a resumed run removes them.
void removeLeftTemporaries (const juce::File& target)
{
    if (target == juce::File())
        return;
    for (const auto& f : target.getParentDirectory().findChildFiles (juce::File::findFiles, false,
                                                                     "." + target.getFileName() + ".qz-*.part",
                                                                     juce::File::FollowSymlinks::no))
        f.deleteFile();
}

// The seconds of audio of a spooled entry, for the progress line.
double entrySeconds (const std::string& entry)
{
    juce::var v;
    if (! juce::JSON::parse (juce::String::fromUTF8 (entry.data(), (int) entry.size()), v).wasOk())
        return 0.0;
    return v["seconds"].toString().getDoubleValue();
}
} // namespace

int runFiles (const Options& o, const Console& c)
{
    Plan plan (o);
    plan.rendering = o.command == Command::render;
    plan.rules.below = o.below;
    plan.rules.minDuration = o.minDuration;
    plan.rules.gates = o.gates;
    if (! plan.rendering)
    {
        // analyse's split is the crossover the settings give; their errors come later.
        ImbraProcessor probe;
        juce::String ignored;
        setUp (probe, plan, ignored);
        if (auto* param = probe.apvts.getParameter (ib::ids::bassHz))
            plan.crossoverHz = param->convertFrom0to1 (param->getValue());
    }

    if (o.outDir.isNotEmpty())
    {
        plan.outDir = resolve (o.outDir);
        if (plan.outDir.existsAsFile())
            return fail (c, displayName (plan.outDir) + ": is a file; --out-dir needs a folder", exitFailure);
    }
    if (o.plotDir.isNotEmpty())
    {
        plan.plotDir = resolve (o.plotDir);
        if (plan.plotDir.existsAsFile())
            return fail (c, displayName (plan.plotDir) + ": is a file; --plot-dir needs a folder", exitFailure);
    }

    // render IN OUT is one file whatever IN is; otherwise one name that is
    // not a folder is one file, and anything else a batch.
    const bool renderOne = plan.rendering && o.outDir.isEmpty();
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
        juce::String error;
        if (! collectInputs (o, { plan.outDir, plan.plotDir }, all, error))
            return fail (c, error, exitFailure);
    }

    if (o.plotPath.isNotEmpty())
    {
        if (all.size() != 1 || ! plan.single)
            return fail (c, "--plot draws one file; use --plot-dir DIR for several", exitUsage);
        plan.plotFile = resolve (o.plotPath);
        if (! plan.plotFile.hasFileExtension ("png"))
            return fail (c, displayName (plan.plotFile) + ": the picture is written as PNG; give a name ending in .png", exitUsage);
    }
    if (plan.plotFile != juce::File() || plan.plotDir != juce::File())
        plan.plotColumns = plotColumns();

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
        std::set<juce::String> taken;
        for (const auto& in : all)
            for (const auto& f : { outputOf (in), plotOf (in) })
                if (f != juce::File() && ! taken.insert (f.getFullPathName()).second)
                    return fail (c, "two inputs would write " + displayName (f) + "; give them different names", exitUsage);
    }

    auto catalogue = takeShare (std::move (all), o);
    const auto& inputs = catalogue.inputs;
    std::vector<juce::File> outputs (inputs.size()), plots (inputs.size());
    for (size_t i = 0; i < inputs.size(); ++i)
    {
        outputs[i] = outputOf (inputs[i]);
        plots[i] = plotOf (inputs[i]);
    }

    juce::Array<juce::File> audioFiles;
    for (size_t i = 0; i < inputs.size(); ++i)
        audioFiles.addArray ({ inputs[i].file, outputs[i] });

    // In the order a single run has always checked them: the input, the
    // output, the report, the settings.
    std::vector<std::unique_ptr<Job>> jobs (inputs.size());
    std::vector<bool> prepared (inputs.size(), false);
    std::atomic<long long> progressMicros { 0 };
    RunProgress progress;
    progress.filesTotal = (long long) inputs.size();

    auto prepare = [&] (size_t i, int& code, juce::String& error) {
        jobs[i] = std::make_unique<Job>();
        jobs[i]->index = i;
        jobs[i]->progress = &progressMicros;
        const bool ok = prepareJob (*jobs[i], inputs[i], outputs[i], plan, c, code, error);
        ++progress.filesOpened;
        if (ok)
            progress.audioOpened += (double) jobs[i]->reader->lengthInSamples / jobs[i]->reader->sampleRate;
        return ok;
    };

    if (plan.single)
    {
        int code = exitFailure;
        juce::String error;
        // The single file's errors come before the report's, as they always did.
        if (! prepare (0, code, error))
            return fail (c, error, code);
        prepared[0] = true;
    }

    juce::File reportFile, csvFile, episodesCsvFile, plotCheck;
    {
        juce::String error;
        if (! checkReportPath (o.reportPath, audioFiles, reportFile, error)
            || ! checkReportPath (o.csvPath, audioFiles, csvFile, error)
            || ! checkReportPath (o.episodesCsvPath, audioFiles, episodesCsvFile, error)
            || (plan.plotFile != juce::File() && ! checkReportPath (o.plotPath, audioFiles, plotCheck, error)))
            return fail (c, error, exitFailure);
    }

    // The settings once, so a wrong one stops the run before any file.
    auto reference = std::make_unique<ImbraProcessor>();
    {
        juce::String error;
        if (! setUp (*reference, plan, error))
            return fail (c, error, exitUsage);
    }
    if (plan.outDir != juce::File() && ! plan.outDir.isDirectory() && ! plan.outDir.createDirectory())
        return fail (c, displayName (plan.outDir) + ": cannot be made", exitFailure);
    if (plan.plotDir != juce::File() && ! plan.plotDir.isDirectory() && ! plan.plotDir.createDirectory())
        return fail (c, displayName (plan.plotDir) + ": cannot be made", exitFailure);

    RunReport run;
    run.command = plan.rendering ? "render" : "analyse";
    run.version = programVersion();
    run.settings = describeSettings (*reference);
    run.preset = presetDescription (*reference, o);
    run.blockSize = o.blockSize;
    run.below = o.below;
    run.minDuration = o.minDuration;
    run.gates = o.gates;
    run.hasCatalogue = ! plan.single;
    run.shard = o.hasShard ? o.shard.text() : juce::String();
    run.fingerprint = catalogue.fingerprint;
    run.catalogueInputs = (long long) catalogue.wholeCount;
    reference.reset();

    // A batch: rows as the files finish, entries to a spool beside the
    // report, and a journal of them for --resume (analyse).
    int longestName = 0;
    for (const auto& in : inputs)
        longestName = juce::jmax (longestName, in.shown.length());
    RunOutput output (run, c, longestName);
    JournalWriter journal;
    std::vector<bool> done (inputs.size(), false);
    if (! plan.single)
    {
        juce::String error;
        const auto spoolFolder = reportFile != juce::File() ? reportFile.getParentDirectory()
                                                            : juce::File::getCurrentWorkingDirectory();
        if (! output.open (spoolFolder, inputs.size(), error))
            return fail (c, error, exitFailure);

        if (! plan.rendering && reportFile != juce::File())
        {
            const auto journalFile = reportFile.getSiblingFile (reportFile.getFileName() + ".journal");
            const auto header = journalHeader (run);
            if (o.resume)
            {
                for (const auto& f : { reportFile, csvFile, episodesCsvFile })
                    removeLeftTemporaries (f);
                std::unordered_map<std::string, size_t> positions;
                positions.reserve (inputs.size());
                for (size_t i = 0; i < inputs.size(); ++i)
                    if (inputs[i].error.isEmpty())
                        positions.emplace (keyText (inputs[i].key).toStdString(), i);
                JournalScan scan;
                const bool resumed = journal.resume (journalFile, header, scan, error, [&] (const JournalRecord& r) {
                    const auto it = positions.find (r.key.toStdString());
                    if (it == positions.end() || done[it->second])
                        return true;
                    // The same contents as when it was done: the same size and modification time.
                    int64_t size = 0, modified = 0;
                    if (! stampOf (inputs[it->second].file, size, modified) || size != r.size || modified != r.modifiedNanoseconds)
                        return true;
                    const auto entry = r.entry.toStdString();
                    juce::String spoolError;
                    if (! output.addDone (it->second, entry, spoolError))
                        return false;
                    done[it->second] = true;
                    ++progress.filesResumed;
                    progress.audioResumed += entrySeconds (entry);
                    return true;
                });
                if (! resumed)
                    return fail (c, error, exitUsage);
                if (progress.filesResumed > 0)
                    printLine (c.err, juce::String (programName) + ": resuming: " + juce::String (progress.filesResumed)
                                          + " of " + juce::String ((juce::int64) inputs.size())
                                          + " files were done before");
            }
            else if (! journal.start (journalFile, header, error))
                return fail (c, error, exitFailure);
        }
    }

    const int cores = juce::jmax (1, (int) std::thread::hardware_concurrency());
    const int workerCount = juce::jlimit (1, juce::jmax (1, (int) inputs.size()), o.jobs > 0 ? o.jobs : juce::jmin (cores, maxJobs));
    // Each worker has one job ready behind the one it runs; no more, so the
    // memory stays that of a few files however many there are.
    const int maxInFlight = 2 * workerCount;

    const auto startTicks = juce::Time::getHighResolutionTicks();
    double processSeconds = 0.0, audioSeconds = 0.0;
    ProgressBar bar (c.err, c.progress, plan.rendering ? "rendering" : "analysing");
    auto showProgress = [&] {
        // Whole when every file is done: the count in microseconds rounds each block down.
        progress.audioDone = progress.filesDone + progress.filesResumed == progress.filesTotal
                                 ? progress.audioOpened
                                 : (double) progressMicros.load (std::memory_order_relaxed) * 1.0e-6;
        progress.elapsed = juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - startTicks);
        bar.show (progressFigures (progress).fraction, progressText (progress));
    };

    std::vector<FileReport> singleReport (plan.single ? 1 : 0);
    juce::String outputError;
    auto record = [&] (size_t i, const FileReport& r, const Job* job) {
        if (plan.single)
        {
            singleReport[0] = r;
            return;
        }
        bar.clear();
        std::string entry;
        if (outputError.isEmpty() && ! output.add (i, r, entry, outputError))
            return;
        if (journal.isOpen() && job != nullptr && job->stamped && outputError.isEmpty())
            journal.append ({ keyText (inputs[i].key), job->size, job->modified,
                              juce::String::fromUTF8 (entry.data(), (int) entry.size()) },
                            outputError);
    };

    auto finish = [&] (Job& job) {
        const auto i = job.index;
        auto report = reportOf (job, inputs[i], outputs[i]);
        processSeconds += job.processor != nullptr ? job.result.processSeconds : job.measured.totalSeconds;
        if (job.ok)
            audioSeconds += report.durationSeconds;
        if (job.ok && plots[i] != juce::File())
        {
            juce::String error;
            if (! plots[i].getParentDirectory().isDirectory())
                plots[i].getParentDirectory().createDirectory();
            if (! writePlot (job.analysis->timeline(), report, run.below, plots[i], error))
                report.error = error;
        }
        ++progress.filesDone;
        record (i, report, &job);
        jobs[i].reset(); // the processor goes on the thread that made it
    };

    if (! plan.single)
        output.printHeader();
    {
        // The workers run the jobs and hand them back when done.
        Mailbox<Job*> finished;
        WorkQueue workers (workerCount);
        auto submit = [&] (Job* job) {
            workers.submit ([job, &finished] {
                runJob (*job);
                finished.post (job);
            });
        };
        size_t next = 0;
        int inFlight = 0;
        while ((next < inputs.size() || inFlight > 0) && outputError.isEmpty())
        {
            while (next < inputs.size() && inFlight < maxInFlight)
            {
                const auto i = next++;
                if (done[i])
                    continue;
                if (! prepared[i])
                {
                    int code = exitFailure;
                    juce::String error;
                    if (! prepare (i, code, error))
                    {
                        FileReport failed;
                        failed.inputPath = inputs[i].path;
                        failed.shownName = inputs[i].shown;
                        failed.error = error;
                        ++progress.filesDone;
                        record (i, failed, jobs[i].get());
                        jobs[i].reset();
                        continue;
                    }
                }
                submit (jobs[i].get());
                ++inFlight;
            }
            if (inFlight == 0)
                continue;
            for (auto* job : finished.collect (std::chrono::milliseconds (100)))
            {
                finish (*job);
                --inFlight;
            }
            showProgress();
        }
        // On a write error the jobs in flight still finish before the workers go.
        while (inFlight > 0)
            inFlight -= (int) finished.collect (std::chrono::milliseconds (100)).size();
    }
    if (! plan.single)
        showProgress();
    bar.finish();
    const double wallSeconds = juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - startTicks);

    if (outputError.isNotEmpty())
        return fail (c, outputError, exitFailure);

    ReportTally tally;
    if (plan.single)
    {
        run.files = std::move (singleReport);
        const auto& f = run.files.front();
        if (f.failed())
            return fail (c, f.error, exitFailure);
        std::fputs (run.toText (f).toRawUTF8(), c.out);
        if (o.stats)
            printStats (c, audioSeconds, wallSeconds, processSeconds);
        std::fflush (c.out);

        juce::String error;
        if ((reportFile != juce::File() && ! writeTextFile (reportFile, run.toJson(), error))
            || (csvFile != juce::File() && ! writeTextFile (csvFile, run.toCsv(), error))
            || (episodesCsvFile != juce::File() && ! writeTextFile (episodesCsvFile, run.toEpisodesCsv(), error)))
            return fail (c, error, exitFailure);
        tally = ReportTally::of (f);
    }
    else
    {
        juce::String error;
        const bool written = output.finish (
            [&] (size_t position) {
                return RunOutput::Place { inputs[position].index, keyText (inputs[position].key) };
            },
            reportFile, csvFile, episodesCsvFile, tally, error);
        if (o.stats)
            printLine (c.out, "stats: " + clockText (audioSeconds) + " of audio in " + juce::String (wallSeconds, 3)
                                  + " s with " + juce::String (workerCount) + (workerCount == 1 ? " job: " : " jobs: ")
                                  + juce::String (audioSeconds / 3600.0 / juce::jmax (1.0e-9, wallSeconds / 60.0), 2)
                                  + " hours of audio per minute ("
                                  + juce::String (audioSeconds / juce::jmax (1.0e-9, wallSeconds), 1) + " x real time)");
        std::fflush (c.out);
        if (! written || (journal.isOpen() && ! journal.close (error)))
            return fail (c, error, exitFailure);
    }

    if (tally.failed > 0)
        return exitFailure;
    // analyse is the check: a fault of its own is exit 3. render makes
    // files: its findings are reported, and exit 3 only comes from a gate.
    if ((plan.rendering ? tally.failedGate : tally.faults) > 0)
        return exitGate;
    return exitOk;
}
} // namespace qzcli
