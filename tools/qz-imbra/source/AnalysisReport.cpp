#include "AnalysisReport.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace qzcli
{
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
    if (m.signal)
        signal += numSamples;
    if (m.latched && ! latched)
    {
        latched = true;
        latchedAt = sampleRate > 0.0 ? (double) total / sampleRate : 0.0;
    }
}

void MeasurementLog::fill (Report& r) const
{
    const double n = (double) juce::jmax (1LL, total);
    r.correlationMean = any ? corrSum / n : 1.0;
    r.correlationMin = any ? corrMin : 1.0;
    r.correlationBelowZeroShare = (double) belowZero / n;
    r.limitingShare = (double) limiting / n;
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
} // namespace

juce::String Report::toText() const
{
    juce::StringArray lines;
    const int w = 14;

    lines.add ("QZ-Imbra " + command + ": " + inputPath + (outputPath.isNotEmpty() ? " -> " + outputPath : juce::String()));
    if (preset.isNotEmpty())
        lines.add (pad ("preset", w) + preset);
    lines.add (pad ("settings", w) + settings);
    lines.add (pad ("duration", w) + juce::String (durationSeconds, 3) + " s (" + juce::String (samples)
               + " samples at " + juce::String (sampleRate, 0) + " Hz, blocks of " + juce::String (blockSize) + ")");
    lines.add (pad ("input", w) + inputFormat);
    if (outputFormat.isNotEmpty())
        lines.add (pad ("output", w) + outputFormat);

    auto addLevels = [&] (const juce::String& label, const std::vector<ChannelLevel>& levels)
    {
        for (size_t i = 0; i < levels.size(); ++i)
            lines.add (pad (label + " " + channelName (i, levels.size()), w) + "peak "
                       + pad (dbfsText (levels[i].peak), 12) + "  RMS " + dbfsText (levels[i].rms));
    };
    addLevels ("input", input);
    addLevels (outputPath.isNotEmpty() || command == "snapshot" ? "output" : "measured", output);

    lines.add (pad ("correlation", w) + "mean " + juce::String (correlationMean, 2) + ", min "
               + juce::String (correlationMin, 2) + ", below 0 for " + percentText (correlationBelowZeroShare)
               + " of the time");
    lines.add (pad ("limiting", w) + percentText (limitingShare) + " of the time");
    lines.add (pad ("width", w) + "mean " + juce::String (juce::roundToInt (widthMean * 100.0)) + " %, min "
               + juce::String (juce::roundToInt (widthMin * 100.0)) + " %");
    lines.add (pad ("alarm", w)
               + (alarmLatched ? "latched, first at " + juce::String (alarmFirstSeconds, 3) + " s"
                               : juce::String ("never latched")));
    if (clippedSamples > 0)
        lines.add (pad ("clipped", w) + juce::String (clippedSamples) + " samples above full scale were clipped");

    return lines.joinIntoString ("\n") + "\n";
}

juce::String Report::toJson() const
{
    auto* root = new juce::DynamicObject();
    root->setProperty ("command", command);
    root->setProperty ("input", inputPath);
    root->setProperty ("output", outputPath.isNotEmpty() ? juce::var (outputPath) : juce::var());
    root->setProperty ("inputFormat", inputFormat);
    root->setProperty ("outputFormat", outputFormat.isNotEmpty() ? juce::var (outputFormat) : juce::var());
    root->setProperty ("preset", preset.isNotEmpty() ? juce::var (preset) : juce::var());
    root->setProperty ("settings", settings);
    root->setProperty ("sampleRate", sampleRate);
    root->setProperty ("samples", (juce::int64) samples);
    root->setProperty ("blockSize", blockSize);
    root->setProperty ("durationSeconds", durationSeconds);

    auto* levels = new juce::DynamicObject();
    levels->setProperty ("input", levelsJson (input));
    levels->setProperty ("output", levelsJson (output));
    root->setProperty ("levels", juce::var (levels));

    auto* corr = new juce::DynamicObject();
    corr->setProperty ("mean", correlationMean);
    corr->setProperty ("min", correlationMin);
    corr->setProperty ("shareBelowZero", correlationBelowZeroShare);
    root->setProperty ("correlation", juce::var (corr));

    root->setProperty ("limitingShare", limitingShare);
    root->setProperty ("signalShare", signalShare);

    auto* width = new juce::DynamicObject();
    width->setProperty ("mean", widthMean);
    width->setProperty ("min", widthMin);
    root->setProperty ("width", juce::var (width));

    auto* alarm = new juce::DynamicObject();
    alarm->setProperty ("latched", alarmLatched);
    alarm->setProperty ("firstSeconds", alarmLatched ? juce::var (alarmFirstSeconds) : juce::var());
    root->setProperty ("alarm", juce::var (alarm));

    root->setProperty ("clippedSamples", (juce::int64) clippedSamples);

    return juce::JSON::toString (juce::var (root), false, 6) + "\n";
}
} // namespace qzcli
