#include "BatchRun.h"

#include "AudioFiles.h"
#include "CliShared.h"
#include "FileAnalysis.h"
#include "ParameterSettings.h"
#include "Plot.h"
#include "PluginProcessor.h"
#include "Progress.h"
#include "ReadAhead.h"
#include "Renderer.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <thread>

namespace qzcli
{
namespace
{
struct Input
{
    juce::File file;
    juce::String shown;    // as typed, or the folder as typed and the path inside it
    juce::String relative; // the name under an output folder
    juce::String error;    // a folder with nothing to take
};

// The names a folder's audio files go by: audio-only containers. Video
// containers (.mp4, .mkv, .webm, .mov) are left out of a folder walk, as a
// catalogue's videos are not its music; named one by one they are read for
// their audio.
bool isAudioName (const juce::File& f)
{
    for (const auto* ext : { ".wav", ".wave", ".aif", ".aiff", ".aifc", ".flac", ".ogg", ".oga", ".opus", ".mp3",
                             ".m4a", ".aac", ".caf", ".wv", ".ape", ".mka", ".wma" })
        if (f.hasFileExtension (ext))
            return true;
    return false;
}

bool isInside (const juce::File& f, const juce::Array<juce::File>& folders)
{
    for (const auto& folder : folders)
        if (folder != juce::File() && (f == folder || f.isAChildOf (folder)))
            return true;
    return false;
}

// FILE... and DIR... in the order given; a folder's audio files (and with
// `recursive` those of its subfolders) sorted by their path inside it.
// Hidden files and folders are left out, and so are the folders the run
// writes into.
std::vector<Input> collectInputs (const juce::StringArray& args, bool recursive, const juce::Array<juce::File>& skip)
{
    std::vector<Input> inputs;
    for (const auto& arg : args)
    {
        const auto f = resolve (arg);
        if (! f.isDirectory())
        {
            inputs.push_back ({ f, arg, f.getFileName(), {} });
            continue;
        }

        std::vector<Input> found;
        bool hasFolders = false;
        for (const auto& child : f.findChildFiles (juce::File::findFilesAndDirectories, recursive, "*",
                                                   juce::File::FollowSymlinks::noCycles))
        {
            const auto relative = child.getRelativePathFrom (f);
            bool hidden = false;
            for (const auto& part : juce::StringArray::fromTokens (relative, "/", ""))
                hidden = hidden || part.startsWithChar ('.');
            if (hidden || isInside (child, skip))
                continue;
            if (child.isDirectory())
            {
                hasFolders = true;
                continue;
            }
            if (isAudioName (child))
                found.push_back ({ child, (arg.endsWithChar ('/') ? arg : arg + "/") + relative, relative, {} });
        }
        std::sort (found.begin(), found.end(), [] (const Input& a, const Input& b) { return a.relative < b.relative; });

        if (found.empty())
            inputs.push_back ({ f, arg, {}, displayName (f) + ": no audio files in this folder" + (hasFolders && ! recursive ? juce::String (" (--recursive takes its subfolders)") : juce::String()) });
        inputs.insert (inputs.end(), found.begin(), found.end());
    }
    return inputs;
}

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

// The workers take jobs from a queue and hand them back when done.
class WorkerPool
{
public:
    explicit WorkerPool (int count)
    {
        for (int i = 0; i < count; ++i)
            threads.emplace_back ([this] { work(); });
    }

    ~WorkerPool()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            closing = true;
        }
        wake.notify_all();
        for (auto& t : threads)
            t.join();
    }

    void submit (Job* job)
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            todo.push_back (job);
        }
        wake.notify_one();
    }

    // The jobs done since the last call; waits up to `timeout` for one.
    std::vector<Job*> collect (std::chrono::milliseconds timeout)
    {
        std::unique_lock<std::mutex> lock (mutex);
        doneSignal.wait_for (lock, timeout, [this] { return ! done.empty(); });
        std::vector<Job*> out;
        out.swap (done);
        return out;
    }

private:
    void work()
    {
        for (;;)
        {
            Job* job = nullptr;
            {
                std::unique_lock<std::mutex> lock (mutex);
                wake.wait (lock, [this] { return closing || ! todo.empty(); });
                if (todo.empty())
                    return;
                job = todo.front();
                todo.pop_front();
            }
            runJob (*job);
            {
                const std::lock_guard<std::mutex> lock (mutex);
                done.push_back (job);
            }
            doneSignal.notify_one();
        }
    }

    std::mutex mutex;
    std::condition_variable wake, doneSignal;
    std::deque<Job*> todo;
    std::vector<Job*> done;
    bool closing = false;
    std::vector<std::thread> threads;
};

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
    r.inputPath = displayName (input.file);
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
    plan.single = renderOne || (o.inputs.size() == 1 && ! resolve (o.inputs[0]).isDirectory());
    const auto inputs = renderOne ? std::vector<Input> { { resolve (o.input), o.input, resolve (o.input).getFileName(), {} } }
                                  : collectInputs (o.inputs, o.recursive, { plan.outDir, plan.plotDir });

    if (o.plotPath.isNotEmpty())
    {
        if (inputs.size() != 1 || ! plan.single)
            return fail (c, "--plot draws one file; use --plot-dir DIR for several", exitUsage);
        plan.plotFile = resolve (o.plotPath);
        if (! plan.plotFile.hasFileExtension ("png"))
            return fail (c, displayName (plan.plotFile) + ": the picture is written as PNG; give a name ending in .png", exitUsage);
    }
    if (plan.plotFile != juce::File() || plan.plotDir != juce::File())
        plan.plotColumns = plotColumns();

    // Where each file goes; two inputs may not share an output.
    std::vector<juce::File> outputs (inputs.size()), plots (inputs.size());
    {
        std::set<juce::String> taken;
        for (size_t i = 0; i < inputs.size(); ++i)
        {
            if (inputs[i].error.isNotEmpty())
                continue;
            if (plan.rendering)
                outputs[i] = plan.single ? resolve (o.output) : outputFor (plan.outDir, inputs[i].relative);
            if (plan.plotDir != juce::File())
                plots[i] = plan.plotDir.getChildFile (plotName (inputs[i].relative));
            else if (plan.plotFile != juce::File())
                plots[i] = plan.plotFile;
            for (const auto& f : { outputs[i], plots[i] })
                if (f != juce::File() && ! taken.insert (f.getFullPathName()).second)
                    return fail (c, "two inputs would write " + displayName (f) + "; give them different names", exitUsage);
        }
    }

    juce::Array<juce::File> audioFiles;
    for (size_t i = 0; i < inputs.size(); ++i)
        audioFiles.addArray ({ inputs[i].file, outputs[i] });

    // In the order a single run has always checked them: the input, the
    // output, the report, the settings.
    std::vector<std::unique_ptr<Job>> jobs (inputs.size());
    std::vector<FileReport> reports (inputs.size());
    std::vector<bool> prepared (inputs.size(), false);
    std::atomic<long long> progressMicros { 0 };

    auto prepare = [&] (size_t i, int& code, juce::String& error) {
        jobs[i] = std::make_unique<Job>();
        jobs[i]->index = i;
        jobs[i]->progress = &progressMicros;
        return prepareJob (*jobs[i], inputs[i], outputs[i], plan, c, code, error);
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
    reference.reset();

    // The progress bar runs over the audio of all files, read from their headers.
    long long totalMicros = 0;
    if (c.progress)
    {
        for (size_t i = 0; i < inputs.size(); ++i)
        {
            if (prepared[i])
            {
                const auto& r = *jobs[i]->reader;
                totalMicros += (long long) ((double) r.lengthInSamples * 1.0e6 / r.sampleRate);
                continue;
            }
            juce::String ignored;
            if (inputs[i].error.isEmpty())
                if (auto r = openInput (inputs[i].file, ignored))
                    totalMicros += (long long) ((double) r->lengthInSamples * 1.0e6 / r->sampleRate);
        }
    }

    const int cores = juce::jmax (1, (int) std::thread::hardware_concurrency());
    const int workerCount = juce::jlimit (1, juce::jmax (1, (int) inputs.size()), o.jobs > 0 ? o.jobs : juce::jmin (cores, maxJobs));
    // Each worker has one job ready behind the one it runs; no more, so the
    // memory stays that of a few files however many there are.
    const int maxInFlight = 2 * workerCount;

    const auto startTicks = juce::Time::getHighResolutionTicks();
    double processSeconds = 0.0, audioSeconds = 0.0;
    ProgressBar bar (c.err, c.progress && totalMicros > 0, plan.rendering ? "rendering" : "analysing");

    auto finish = [&] (Job& job) {
        const auto i = job.index;
        reports[i] = reportOf (job, inputs[i], outputs[i]);
        processSeconds += job.processor != nullptr ? job.result.processSeconds : job.measured.totalSeconds;
        if (job.ok)
            audioSeconds += reports[i].durationSeconds;
        if (job.ok && plots[i] != juce::File())
        {
            juce::String error;
            if (! plots[i].getParentDirectory().isDirectory())
                plots[i].getParentDirectory().createDirectory();
            if (! writePlot (job.analysis->timeline(), reports[i], run.below, plots[i], error))
                reports[i].error = error;
        }
        jobs[i].reset(); // the processor goes on the thread that made it
    };

    {
        WorkerPool pool (workerCount);
        size_t next = 0;
        int inFlight = 0;
        while (next < inputs.size() || inFlight > 0)
        {
            while (next < inputs.size() && inFlight < maxInFlight)
            {
                const auto i = next++;
                if (! prepared[i])
                {
                    int code = exitFailure;
                    juce::String error;
                    if (! prepare (i, code, error))
                    {
                        reports[i].inputPath = displayName (inputs[i].file);
                        reports[i].shownName = inputs[i].shown;
                        reports[i].error = error;
                        jobs[i].reset();
                        continue;
                    }
                }
                pool.submit (jobs[i].get());
                ++inFlight;
            }
            if (inFlight == 0)
                continue;
            for (auto* job : pool.collect (std::chrono::milliseconds (100)))
            {
                finish (*job);
                --inFlight;
            }
            bar.update (progressMicros.load (std::memory_order_relaxed), totalMicros);
        }
    }
    bar.finish();
    const double wallSeconds = juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - startTicks);

    run.files = std::move (reports);

    if (plan.single)
    {
        const auto& f = run.files.front();
        if (f.failed())
            return fail (c, f.error, exitFailure);
        std::fputs (run.toText (f).toRawUTF8(), c.out);
        if (o.stats)
            printStats (c, audioSeconds, wallSeconds, processSeconds);
    }
    else
    {
        std::fputs (run.toTable().toRawUTF8(), c.out);
        if (o.stats)
            printLine (c.out, "stats: " + clockText (audioSeconds) + " of audio in " + juce::String (wallSeconds, 3)
                                  + " s with " + juce::String (workerCount) + (workerCount == 1 ? " job: " : " jobs: ")
                                  + juce::String (audioSeconds / 3600.0 / juce::jmax (1.0e-9, wallSeconds / 60.0), 2)
                                  + " hours of audio per minute ("
                                  + juce::String (audioSeconds / juce::jmax (1.0e-9, wallSeconds), 1) + " x real time)");
    }
    std::fflush (c.out);

    juce::String error;
    if ((reportFile != juce::File() && ! writeTextFile (reportFile, run.toJson(), error))
        || (csvFile != juce::File() && ! writeTextFile (csvFile, run.toCsv(), error))
        || (episodesCsvFile != juce::File() && ! writeTextFile (episodesCsvFile, run.toEpisodesCsv(), error)))
        return fail (c, error, exitFailure);

    if (run.failedCount() > 0)
        return exitFailure;
    // analyse is the check: a fault of its own is exit 3. render makes
    // files: its findings are reported, and exit 3 only comes from a gate.
    if ((plan.rendering ? run.gateFailedCount() : run.faultCount()) > 0)
        return exitGate;
    return exitOk;
}
} // namespace qzcli
