#include "AnalysisReport.h"

#include "sound/GuardTrace.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace qzcli
{
namespace
{
// "82 444": thousands apart, as the table reads them at a glance.
juce::String groupedDigits (long long n)
{
    auto digits = juce::String (n);
    for (int i = digits.length() - 3; i > 0; i -= 3)
        digits = digits.substring (0, i) + " " + digits.substring (i);
    return digits;
}

bool floatOverFullScale (const FileReport& f)
{
    if (! f.floatOutput)
        return false;
    for (const auto& level : f.output)
        if (level.peak > 1.0)
            return true;
    return false;
}

// What a render did to full scale: "", "clipped 82 444 samples" or "over 0 dBFS".
juce::String fullScaleNote (const FileReport& f)
{
    if (f.clippedSamples > 0)
        return "clipped " + groupedDigits (f.clippedSamples) + (f.clippedSamples == 1 ? " sample" : " samples");
    return floatOverFullScale (f) ? "over 0 dBFS" : "";
}
} // namespace

LevelMeter::LevelMeter (int numChannels)
    : peaks ((size_t) numChannels, 0.0), sums ((size_t) numChannels, 0.0)
{
}

void LevelMeter::add (const juce::AudioBuffer<float>& buffer, int numChannels, int numSamples)
{
    const int n = juce::jmin (numChannels, (int) peaks.size(), buffer.getNumChannels());
    for (int ch = 0; ch < n; ++ch)
    {
        const float* x = buffer.getReadPointer (ch);
        double peak = peaks[(size_t) ch], sum = 0.0;
        for (int i = 0; i < numSamples; ++i)
        {
            const double v = x[i];
            peak = juce::jmax (peak, std::abs (v));
            sum += v * v;
        }
        peaks[(size_t) ch] = peak;
        sums[(size_t) ch] += sum;
    }
    count += numSamples;
}

std::vector<ChannelLevel> LevelMeter::result() const
{
    std::vector<ChannelLevel> levels (peaks.size());
    for (size_t ch = 0; ch < peaks.size(); ++ch)
    {
        levels[ch].peak = peaks[ch];
        levels[ch].rms = count > 0 ? std::sqrt (sums[ch] / (double) count) : 0.0;
    }
    return levels;
}

void MeasurementLog::add (const BlockMeasurement& m, int numSamples, double sampleRate)
{
    if (numSamples <= 0)
        return;

    total += numSamples;
    corrSum += (double) m.correlation * numSamples;
    widthSum += (double) m.effectiveWidth * numSamples;
    if (! any || m.correlation < corrMin)
        corrMin = m.correlation;
    if (! any || m.effectiveWidth < widthMin)
        widthMin = m.effectiveWidth;
    any = true;

    if (m.correlation < 0.0f)
        belowZero += numSamples;
    if (m.limiting)
        limiting += numSamples;
    if (ib::guardHoldsBelow (m.effectiveWidth, m.setWidth, m.guarding, false, guardHeldFraction))
        guardHeld += numSamples;
    if (m.signal)
        signal += numSamples;
    if (m.latched && ! latched)
    {
        latched = true;
        latchedAt = sampleRate > 0.0 ? (double) total / sampleRate : 0.0;
    }
}

void MeasurementLog::fill (FileReport& r) const
{
    const double n = (double) juce::jmax (1LL, total);
    r.correlation.mean = any ? corrSum / n : 1.0;
    r.correlation.min = any ? corrMin : 1.0;
    r.correlation.shareBelowZero = (double) belowZero / n;
    r.limitingShare = (double) limiting / n;
    r.guardHeldShare = (double) guardHeld / n;
    r.signalShare = (double) signal / n;
    r.widthMean = any ? widthSum / n : 1.0;
    r.widthMin = any ? widthMin : 1.0;
    r.alarmLatched = latched;
    r.alarmFirstSeconds = latchedAt;
}

juce::String dbfsText (double linear)
{
    if (! (linear > 0.0))
        return "-inf dBFS";
    return juce::String (20.0 * std::log10 (linear), 1) + " dBFS";
}

juce::String clockText (double seconds)
{
    if (! (seconds >= 0.0))
        return "-";
    // Tenths first, so 59.96 s reads 1:00.0 rather than 0:60.0.
    const auto tenths = (long long) std::llround (seconds * 10.0);
    const auto h = tenths / 36000, m = (tenths / 600) % 60;
    const auto s = juce::String ((double) (tenths % 600) / 10.0, 1).paddedLeft ('0', 4);
    if (h > 0)
        return juce::String (h) + ":" + juce::String (m).paddedLeft ('0', 2) + ":" + s;
    return juce::String (m) + ":" + s;
}

namespace
{
juce::String channelName (size_t index, size_t count)
{
    if (count == 1)
        return "M";
    return index == 0 ? "L" : "R";
}

juce::String percentText (double share)
{
    return juce::String (share * 100.0, 1) + " %";
}

juce::String pad (const juce::String& s, int width)
{
    return s.paddedRight (' ', width);
}

juce::var dbfsValue (double linear)
{
    if (! (linear > 0.0))
        return {};
    return 20.0 * std::log10 (linear);
}

juce::var orVoid (const juce::String& s)
{
    return s.isNotEmpty() ? juce::var (s) : juce::var();
}

juce::var levelsJson (const std::vector<ChannelLevel>& levels)
{
    juce::Array<juce::var> list;
    for (size_t i = 0; i < levels.size(); ++i)
    {
        auto* o = new juce::DynamicObject();
        o->setProperty ("channel", channelName (i, levels.size()));
        o->setProperty ("peak", levels[i].peak);
        o->setProperty ("peakDbfs", dbfsValue (levels[i].peak));
        o->setProperty ("rms", levels[i].rms);
        o->setProperty ("rmsDbfs", dbfsValue (levels[i].rms));
        list.add (juce::var (o));
    }
    return list;
}

juce::var figuresJson (const CorrelationFigures& f, double durationSeconds)
{
    auto* o = new juce::DynamicObject();
    o->setProperty ("mean", f.mean);
    o->setProperty ("min", f.min);
    o->setProperty ("shareBelowZero", f.shareBelowZero);
    o->setProperty ("secondsBelowZero", f.shareBelowZero * durationSeconds);
    return juce::var (o);
}

juce::var episodesJson (const std::vector<Episode>& list)
{
    juce::Array<juce::var> out;
    for (const auto& e : list)
    {
        auto* o = new juce::DynamicObject();
        o->setProperty ("start", e.start);
        o->setProperty ("end", e.end);
        o->setProperty ("duration", e.end - e.start);
        o->setProperty ("min", (double) e.minimum);
        out.add (juce::var (o));
    }
    return out;
}

// A scalar as the JSON document writes it, so CSV and JSON agree digit for digit.
juce::String scalarText (const juce::var& v)
{
    if (v.isVoid() || v.isUndefined())
        return {};
    if (v.isString())
        return v.toString();
    return juce::JSON::toString (v, true, 6);
}

juce::String csvField (const juce::String& s)
{
    if (s.containsAnyOf (",\"\r\n"))
        return "\"" + s.replace ("\"", "\"\"") + "\"";
    return s;
}

juce::String csvRow (const juce::StringArray& fields)
{
    juce::StringArray quoted;
    for (const auto& f : fields)
        quoted.add (csvField (f));
    return quoted.joinIntoString (",") + "\n";
}

juce::String episodeListText (const std::vector<Episode>& list, int maxShown)
{
    juce::StringArray parts;
    for (size_t i = 0; i < list.size() && (int) i < maxShown; ++i)
        parts.add (juce::String (list[i].start, 3) + " to " + juce::String (list[i].end, 3) + " s (min "
                   + juce::String (list[i].minimum, 2) + ")");
    if ((int) list.size() > maxShown)
        parts.add ("and " + juce::String ((int) list.size() - maxShown) + " more");
    return parts.joinIntoString (", ");
}
} // namespace

const juce::StringArray& csvColumns()
{
    static const juce::StringArray columns {
        "input",
        "output",
        "status",
        "verdict",
        "error",
        "inputFormat",
        "sampleRate",
        "samples",
        "durationSeconds",
        "correlation.mean",
        "correlation.min",
        "correlation.shareBelowZero",
        "correlation.secondsBelowZero",
        "bands.crossoverHz",
        "bands.low.mean",
        "bands.low.min",
        "bands.low.shareBelowZero",
        "bands.high.mean",
        "bands.high.min",
        "bands.high.shareBelowZero",
        "episodes",
        "gate.episodes",
        "gate.firstSeconds",
        "alarm.latched",
        "alarm.firstSeconds",
        "limitingShare",
        "signalShare",
        "width.mean",
        "width.min",
        "levels.input.0.peakDbfs",
        "levels.input.0.rmsDbfs",
        "levels.input.1.peakDbfs",
        "levels.input.1.rmsDbfs",
        "levels.output.0.peakDbfs",
        "levels.output.0.rmsDbfs",
        "levels.output.1.peakDbfs",
        "levels.output.1.rmsDbfs",
        "clippedSamples",
        "guardHeldShare",
    };
    return columns;
}

juce::var valueAtPath (const juce::var& root, const juce::String& path)
{
    juce::var cur = root;
    for (const auto& key : juce::StringArray::fromTokens (path, ".", ""))
    {
        if (const auto* array = cur.getArray())
        {
            const int index = key.containsOnly ("0123456789") ? key.getIntValue() : -1;
            if (index < 0 || index >= array->size())
                return {};
            cur = (*array)[index];
        }
        else if (cur.isObject())
        {
            cur = cur.getProperty (juce::Identifier (key), {});
        }
        else
        {
            return {};
        }
    }
    if (const auto* array = cur.getArray())
        return array->size();
    return cur;
}

juce::String FileReport::verdict() const
{
    if (failed())
        return "error";
    if (gateChecked && ! gateEpisodes.empty())
        return "fail";
    if (! episodes.empty())
        return "episodes";
    return "ok";
}

juce::var FileReport::toJson() const
{
    auto* o = new juce::DynamicObject();
    o->setProperty ("input", inputPath);
    o->setProperty ("output", orVoid (outputPath));
    o->setProperty ("status", failed() ? "error" : "ok");
    o->setProperty ("error", orVoid (error));
    o->setProperty ("verdict", verdict());
    if (failed())
        return juce::var (o);

    o->setProperty ("inputFormat", inputFormat);
    o->setProperty ("outputFormat", orVoid (outputFormat));
    o->setProperty ("sampleRate", sampleRate);
    o->setProperty ("samples", (juce::int64) samples);
    o->setProperty ("durationSeconds", durationSeconds);

    auto* levels = new juce::DynamicObject();
    levels->setProperty ("input", levelsJson (input));
    levels->setProperty ("output", levelsJson (output));
    o->setProperty ("levels", juce::var (levels));

    o->setProperty ("correlation", figuresJson (correlation, durationSeconds));

    auto* bands = new juce::DynamicObject();
    bands->setProperty ("crossoverHz", crossoverHz);
    bands->setProperty ("low", figuresJson (low, durationSeconds));
    bands->setProperty ("high", figuresJson (high, durationSeconds));
    o->setProperty ("bands", juce::var (bands));

    o->setProperty ("episodes", episodesJson (episodes));
    if (gateChecked)
    {
        auto* gate = new juce::DynamicObject();
        gate->setProperty ("episodes", (int) gateEpisodes.size());
        gate->setProperty ("firstSeconds", gateEpisodes.empty() ? juce::var() : juce::var (gateEpisodes.front().start));
        o->setProperty ("gate", juce::var (gate));
    }
    else
    {
        o->setProperty ("gate", {});
    }

    o->setProperty ("limitingShare", limitingShare);
    o->setProperty ("guardHeldShare", guardHeldShare);
    o->setProperty ("signalShare", signalShare);

    auto* width = new juce::DynamicObject();
    width->setProperty ("mean", widthMean);
    width->setProperty ("min", widthMin);
    o->setProperty ("width", juce::var (width));

    auto* alarm = new juce::DynamicObject();
    alarm->setProperty ("latched", alarmLatched);
    alarm->setProperty ("firstSeconds", alarmLatched ? juce::var (alarmFirstSeconds) : juce::var());
    o->setProperty ("alarm", juce::var (alarm));

    o->setProperty ("clippedSamples", (juce::int64) clippedSamples);
    return juce::var (o);
}

int RunReport::failedCount() const
{
    int n = 0;
    for (const auto& f : files)
        n += f.failed() ? 1 : 0;
    return n;
}

int RunReport::gateFailedCount() const
{
    int n = 0;
    for (const auto& f : files)
        n += f.verdict() == "fail" ? 1 : 0;
    return n;
}

juce::var RunReport::toJsonVar() const
{
    auto* root = new juce::DynamicObject();
    root->setProperty ("reportVersion", reportVersion);
    root->setProperty ("program", "qz-imbra");
    root->setProperty ("version", version);
    root->setProperty ("command", command);
    root->setProperty ("settings", settings);
    root->setProperty ("preset", orVoid (preset));
    root->setProperty ("blockSize", blockSize);

    auto* rule = new juce::DynamicObject();
    rule->setProperty ("below", below);
    rule->setProperty ("minDurationSeconds", minDuration);
    root->setProperty ("episodeRule", juce::var (rule));
    if (gate)
    {
        auto* g = new juce::DynamicObject();
        g->setProperty ("failBelow", failBelow);
        g->setProperty ("minDurationSeconds", minDuration);
        root->setProperty ("gate", juce::var (g));
    }
    else
    {
        root->setProperty ("gate", {});
    }

    juce::Array<juce::var> entries;
    double seconds = 0.0;
    int withEpisodes = 0, episodeCount = 0;
    for (const auto& f : files)
    {
        entries.add (f.toJson());
        seconds += f.failed() ? 0.0 : f.durationSeconds;
        withEpisodes += f.episodes.empty() ? 0 : 1;
        episodeCount += (int) f.episodes.size();
    }
    root->setProperty ("files", entries);

    auto* totals = new juce::DynamicObject();
    totals->setProperty ("files", (int) files.size());
    totals->setProperty ("failed", failedCount());
    totals->setProperty ("durationSeconds", seconds);
    totals->setProperty ("withEpisodes", withEpisodes);
    totals->setProperty ("episodes", episodeCount);
    totals->setProperty ("failedGate", gateFailedCount());
    root->setProperty ("totals", juce::var (totals));
    return juce::var (root);
}

juce::String RunReport::toJson() const
{
    return juce::JSON::toString (toJsonVar(), false, 6) + "\n";
}

juce::String RunReport::toCsv() const
{
    juce::String text = csvRow (csvColumns());
    for (const auto& f : files)
    {
        const auto entry = f.toJson();
        juce::StringArray row;
        for (const auto& column : csvColumns())
            row.add (scalarText (valueAtPath (entry, column)));
        text << csvRow (row);
    }
    return text;
}

juce::String RunReport::toEpisodesCsv() const
{
    juce::String text = csvRow ({ "input", "episode", "start", "end", "duration", "min" });
    for (const auto& f : files)
    {
        const auto entry = f.toJson();
        const auto* list = entry.getProperty ("episodes", {}).getArray();
        if (list == nullptr)
            continue;
        for (int i = 0; i < list->size(); ++i)
        {
            const auto& e = (*list)[i];
            text << csvRow ({ f.inputPath, juce::String (i + 1), scalarText (e["start"]), scalarText (e["end"]),
                              scalarText (e["duration"]), scalarText (e["min"]) });
        }
    }
    return text;
}

juce::String RunReport::toText (const FileReport& f) const
{
    juce::StringArray lines;
    const int w = 14;

    lines.add ("QZ-Imbra " + command + ": " + f.inputPath + (f.outputPath.isNotEmpty() ? " -> " + f.outputPath : juce::String()));
    if (preset.isNotEmpty())
        lines.add (pad ("preset", w) + preset);
    lines.add (pad ("settings", w) + settings);
    lines.add (pad ("duration", w) + juce::String (f.durationSeconds, 3) + " s (" + juce::String (f.samples)
               + " samples at " + juce::String (f.sampleRate, 0) + " Hz, blocks of " + juce::String (blockSize) + ")");
    lines.add (pad ("input", w) + f.inputFormat);
    if (f.outputFormat.isNotEmpty())
        lines.add (pad ("output", w) + f.outputFormat);

    auto addLevels = [&] (const juce::String& label, const std::vector<ChannelLevel>& levels) {
        for (size_t i = 0; i < levels.size(); ++i)
            lines.add (pad (label + " " + channelName (i, levels.size()), w) + "peak "
                       + pad (dbfsText (levels[i].peak), 12) + "  RMS " + dbfsText (levels[i].rms));
    };
    addLevels ("input", f.input);
    addLevels (f.outputPath.isNotEmpty() || command == "snapshot" ? "output" : "measured", f.output);

    auto figuresText = [] (const CorrelationFigures& c) {
        return "mean " + juce::String (c.mean, 2) + ", min " + juce::String (c.min, 2) + ", below 0 for "
               + percentText (c.shareBelowZero) + " of the time";
    };
    lines.add (pad ("correlation", w) + figuresText (f.correlation));
    if (command != "snapshot")
    {
        const auto hz = juce::String (f.crossoverHz, 0) + " Hz";
        lines.add (pad ("below " + hz, w) + figuresText (f.low));
        lines.add (pad ("above " + hz, w) + figuresText (f.high));
    }
    lines.add (pad ("limiting", w) + percentText (f.limitingShare) + " of the time");
    lines.add (pad ("guard", w) + "held the width below 90 % of the set value " + percentText (f.guardHeldShare)
               + " of the time");
    lines.add (pad ("width", w) + "mean " + juce::String (juce::roundToInt (f.widthMean * 100.0)) + " %, min "
               + juce::String (juce::roundToInt (f.widthMin * 100.0)) + " %");
    lines.add (pad ("alarm", w)
               + (f.alarmLatched ? "latched, first at " + juce::String (f.alarmFirstSeconds, 3) + " s"
                                 : juce::String ("never latched")));
    if (command != "snapshot")
    {
        const auto rule = "below " + juce::String (below, 2) + " for " + juce::String (minDuration, 3) + " s or more";
        lines.add (pad ("episodes", w)
                   + (f.episodes.empty() ? "none " + rule
                                         : juce::String ((int) f.episodes.size()) + " " + rule + ": "
                                               + episodeListText (f.episodes, 8)));
        if (gate)
            lines.add (pad ("gate", w)
                       + (f.gateEpisodes.empty() ? "passed: no episode below " + juce::String (failBelow, 2)
                                                 : "FAILED: " + juce::String ((int) f.gateEpisodes.size())
                                                       + " below " + juce::String (failBelow, 2) + ", first at "
                                                       + juce::String (f.gateEpisodes.front().start, 3) + " s"));
    }
    if (f.clippedSamples > 0)
        lines.add (pad ("clipped", w) + juce::String (f.clippedSamples) + " samples above full scale were clipped");
    else if (floatOverFullScale (f))
        lines.add (pad ("clipped", w) + "none: the float output keeps its samples over 0 dBFS");

    return lines.joinIntoString ("\n") + "\n";
}

juce::String RunReport::toTable() const
{
    struct Column
    {
        const char* title;
        bool right;
    };
    const Column columns[] = { { "file", false }, { "duration", true }, { "corr mean", true }, { "corr min", true }, { "below 0", true }, { "episodes", true }, { "first alarm", true }, { "verdict", false } };
    constexpr int numColumns = (int) std::size (columns);

    std::vector<juce::StringArray> rows;
    for (const auto& f : files)
    {
        juce::StringArray row;
        row.add (f.shownName);
        if (f.failed())
        {
            for (int i = 1; i < numColumns - 1; ++i)
                row.add ("-");
            // The row names the file already.
            const auto prefix = f.inputPath + ": ";
            row.add ("error: " + (f.error.startsWith (prefix) ? f.error.substring (prefix.length()) : f.error));
        }
        else
        {
            row.add (clockText (f.durationSeconds));
            row.add (juce::String (f.correlation.mean, 2));
            row.add (juce::String (f.correlation.min, 2));
            row.add (juce::String (f.correlation.shareBelowZero * f.durationSeconds, 1) + " s");
            row.add (juce::String ((int) f.episodes.size()));
            row.add (f.alarmLatched ? juce::String (f.alarmFirstSeconds, 3) + " s" : juce::String ("-"));
            const auto note = fullScaleNote (f);
            row.add (f.verdict() + (note.isEmpty() ? "" : ", " + note));
        }
        rows.push_back (row);
    }

    int widths[numColumns];
    for (int i = 0; i < numColumns; ++i)
        widths[i] = juce::String (columns[i].title).length();
    for (const auto& row : rows)
        for (int i = 0; i < numColumns - 1; ++i) // the verdict is last and left as it is
            widths[i] = juce::jmax (widths[i], row[i].length());

    auto line = [&] (const juce::StringArray& cells) {
        juce::String s;
        for (int i = 0; i < numColumns; ++i)
        {
            if (i > 0)
                s << "  ";
            s << (i == numColumns - 1 ? cells[i]
                  : columns[i].right  ? cells[i].paddedLeft (' ', widths[i])
                                      : cells[i].paddedRight (' ', widths[i]));
        }
        return s.trimEnd() + "\n";
    };

    juce::StringArray titles;
    for (const auto& c : columns)
        titles.add (c.title);
    juce::String text = line (titles);
    for (const auto& row : rows)
        text << line (row);

    double seconds = 0.0;
    int withEpisodes = 0, clipped = 0, over = 0;
    for (const auto& f : files)
    {
        seconds += f.failed() ? 0.0 : f.durationSeconds;
        withEpisodes += f.episodes.empty() ? 0 : 1;
        clipped += ! f.failed() && f.clippedSamples > 0 ? 1 : 0;
        over += ! f.failed() && f.clippedSamples == 0 && floatOverFullScale (f) ? 1 : 0;
    }
    text << "total: " << (int) files.size() << (files.size() == 1 ? " file" : " files") << ", "
         << clockText (seconds) << " of audio, " << withEpisodes << " with episodes";
    if (gate)
        text << ", " << gateFailedCount() << " failed the gate (below " << juce::String (failBelow, 2) << ")";
    if (clipped > 0)
        text << ", " << clipped << " clipped";
    if (over > 0)
        text << ", " << over << " over 0 dBFS";
    const int failed = failedCount();
    if (failed > 0)
        text << ", " << failed << " could not be processed";
    text << "\n";
    return text;
}
} // namespace qzcli
