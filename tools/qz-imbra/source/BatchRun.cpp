#include "BatchRun.h"

#include "AudioFiles.h"
#include "ConsoleOutput.h"
#include "Descriptions.h"
#include "FileAnalysis.h"
#include "Journal.h"
#include "OutputPaths.h"
#include "ParameterSettings.h"
#include "Plot.h"
#include "PluginProcessor.h"
#include "Progress.h"
#include "ProgressEstimate.h"
#include "ReadAhead.h"
#include "Renderer.h"
#include "RunJournal.h"
#include "RunOutput.h"
#include "RunPlan.h"
#include "WorkQueue.h"

#include <atomic>
#include <set>
#include <thread>

namespace qzcli
{
namespace
{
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
    // analyse measures the input as it is; render runs it through the processor.
    const bool analyse = job.processor == nullptr;
    if (analyse)
        job.ok = measureInput (
            *job.reader, job.blockSize, *job.analysis, [&] (long long done) { rj.progress (done, 0); },
            job.measured, error);
    else
        job.ok = renderThrough (*job.processor, *job.reader, rj, job.result, error);

    if (! job.ok)
        job.error = job.result.writeFailed ? error : job.inputName + ": " + error;
    else if (const auto why = truncationOf (*job.reader, analyse ? job.measured.samples : job.result.samples);
             why.isNotEmpty())
    {
        // What was read is not the file: its render is not committed.
        job.ok = false;
        job.error = job.inputName + ": " + why;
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

// Opens the input and the output and sets up the processor: the part of a
// job that runs on this thread. On failure `code` says which exit it is.
bool prepareJob (Job& job, const Input& input, const juce::File& out, const RunPlan& plan, const Console& c,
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
        if (! setUpProcessor (*job.processor, plan, error))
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

// Runs the jobs of inputs 0 .. count - 1 on `workers` threads. `next`
// prepares input i on this thread, or returns nullptr when it has no job
// (done before, or failed and reported); `finish` takes each job back on
// this thread, in the order they finish; `tick` runs at least every 0.1 s.
// Each worker has one job ready behind the one it runs, no more, so memory
// stays that of a few files however many there are. Once `stop` says so no
// job starts, and those in flight finish before it returns.
void runJobs (size_t count, int workers, const std::function<Job*(size_t)>& next, const std::function<void (Job&)>& finish,
              const std::function<void()>& tick, const std::function<bool()>& stop)
{
    const int maxInFlight = 2 * workers;
    Mailbox<Job*> finished;
    WorkQueue queue (workers);
    size_t i = 0;
    int inFlight = 0;
    while ((i < count || inFlight > 0) && ! stop())
    {
        while (i < count && inFlight < maxInFlight && ! stop())
        {
            if (auto* job = next (i++))
            {
                queue.submit ([job, &finished] {
                    runJob (*job);
                    finished.post (job);
                });
                ++inFlight;
            }
        }
        if (inFlight == 0)
            continue;
        for (auto* job : finished.collect (std::chrono::milliseconds (100)))
        {
            finish (*job);
            --inFlight;
        }
        tick();
    }
    while (inFlight > 0)
        inFlight -= (int) finished.collect (std::chrono::milliseconds (100)).size();
}

// Where a run writes its documents; juce::File() for none.
struct Documents
{
    juce::File report, csv, episodesCsv;
};

// What --stats prints.
struct Speed
{
    bool print = false;
    double audioSeconds = 0.0, wallSeconds = 0.0, processSeconds = 0.0;
    int workers = 1;
};

// A lone file: its report on the console, then its documents. False with
// `error` when it failed or a document cannot be written.
bool finishSingle (RunReport& run, FileReport file, const Documents& d, const Speed& speed, const Console& c,
                   ReportTally& tally, juce::String& error)
{
    run.files.push_back (std::move (file));
    const auto& f = run.files.front();
    if (f.failed())
    {
        error = f.error;
        return false;
    }
    std::fputs (run.toText (f).toRawUTF8(), c.out);
    if (speed.print)
        printStats (c, speed.audioSeconds, speed.wallSeconds, speed.processSeconds);
    std::fflush (c.out);
    tally = ReportTally::of (f);
    return (d.report == juce::File() || writeTextFile (d.report, run.toJson(), error))
           && (d.csv == juce::File() || writeTextFile (d.csv, run.toCsv(), error))
           && (d.episodesCsv == juce::File() || writeTextFile (d.episodesCsv, run.toEpisodesCsv(), error));
}

// A batch: the documents from the spool in catalogue order, the total line
// and the speed.
bool finishBatch (RunOutput& output, const std::vector<Input>& inputs, const Documents& d,
                  const Speed& speed, const Console& c, ReportTally& tally, juce::String& error)
{
    const bool written = output.finish (
        [&] (size_t position) {
            return RunOutput::Place { inputs[position].index, keyText (inputs[position].key) };
        },
        d.report, d.csv, d.episodesCsv, tally, error);
    if (speed.print)
    {
        const auto wall = juce::jmax (1.0e-9, speed.wallSeconds);
        printLine (c.out, "stats: " + clockText (speed.audioSeconds) + " of audio in " + juce::String (speed.wallSeconds, 3)
                              + " s with " + juce::String (speed.workers) + (speed.workers == 1 ? " job: " : " jobs: ")
                              + juce::String (speed.audioSeconds / 3600.0 / (wall / 60.0), 2)
                              + " hours of audio per minute (" + juce::String (speed.audioSeconds / wall, 1)
                              + " x real time)");
    }
    std::fflush (c.out);
    return written;
}
} // namespace

int runFiles (const Options& o, const Console& c)
{
    RunPlan plan (o);
    {
        int code = exitFailure;
        juce::String error;
        if (! planRun (plan, code, error))
            return fail (c, error, code);
    }
    const auto& inputs = plan.catalogue.inputs;
    const auto& outputs = plan.outputs;
    const auto& plots = plan.plots;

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
        if (! setUpProcessor (*reference, plan, error))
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
    run.fingerprint = plan.catalogue.fingerprint;
    run.catalogueInputs = (long long) plan.catalogue.wholeCount;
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
        // On a disk, beside what the run writes; the temporary folder only when
        // the working folder cannot take it (a read-only catalogue, say).
        const auto first = reportFile != juce::File()    ? reportFile.getParentDirectory()
                           : plan.outDir != juce::File() ? plan.outDir
                                                         : juce::File::getCurrentWorkingDirectory();
        if (! output.open (first, inputs.size(), error)
            && ! output.open (juce::File::getSpecialLocation (juce::File::tempDirectory), inputs.size(), error))
            return fail (c, error, exitFailure);

        if (! plan.rendering && reportFile != juce::File())
        {
            int code = exitFailure;
            const auto journalFile = reportFile.getSiblingFile (reportFile.getFileName() + ".journal");
            if (o.resume)
                for (const auto& f : { reportFile, csvFile, episodesCsvFile })
                    removeLeftTemporaries (f);
            if (! openJournal (journal, journalFile, journalHeader (run), o.resume, inputs, output, done, progress, code, error))
                return fail (c, error, code);
            if (progress.filesResumed > 0)
                printLine (c.err, juce::String (programName) + ": resuming: " + juce::String (progress.filesResumed) + " of "
                                      + juce::String ((juce::int64) inputs.size()) + " files were done before");
        }
    }

    const int cores = juce::jmax (1, (int) std::thread::hardware_concurrency());
    const int workerCount = juce::jlimit (1, juce::jmax (1, (int) inputs.size()), o.jobs > 0 ? o.jobs : juce::jmin (cores, maxJobs));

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
    runJobs (
        inputs.size(), workerCount, [&] (size_t i) -> Job* {
        if (done[i])
            return nullptr;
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
                return nullptr;
            }
        }
        return jobs[i].get(); }, finish, showProgress, [&] { return outputError.isNotEmpty(); });
    if (! plan.single)
        showProgress();
    bar.finish();
    const double wallSeconds = juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - startTicks);

    if (outputError.isNotEmpty())
        return fail (c, outputError, exitFailure);

    const Documents documents { reportFile, csvFile, episodesCsvFile };
    const Speed speed { o.stats, audioSeconds, wallSeconds, processSeconds, workerCount };
    ReportTally tally;
    juce::String error;
    const bool written = plan.single ? finishSingle (run, std::move (singleReport.front()), documents, speed, c, tally, error)
                                     : finishBatch (output, inputs, documents, speed, c, tally, error)
                                           && (! journal.isOpen() || journal.close (error));
    if (! written)
        return fail (c, error, exitFailure);

    if (tally.failed > 0)
        return exitFailure;
    // analyse is the check: a fault of its own is exit 3. render makes
    // files: its findings are reported, and exit 3 only comes from a gate.
    if ((plan.rendering ? tally.failedGate : tally.faults) > 0)
        return exitGate;
    return exitOk;
}
} // namespace qzcli
