#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace qzcli
{
// Peak and RMS of one channel.
struct ChannelLevel
{
    double peak = 0.0; // linear, absolute
    double rms = 0.0;  // linear
};

// What the processor published at the end of one block.
struct BlockMeasurement
{
    float correlation = 1.0f;
    float effectiveWidth = 1.0f;
    bool limiting = false;
    bool latched = false;
    bool signal = false;
};

struct Report
{
    juce::String command;      // "render", "analyse", "snapshot"
    juce::String inputPath;
    juce::String outputPath;   // empty for analyse
    juce::String inputFormat;  // "WAV 24-bit"
    juce::String outputFormat;
    juce::String settings;     // the parameters' own texts
    juce::String preset;       // factory preset or user preset, if chosen

    double sampleRate = 0.0;
    long long samples = 0;
    int blockSize = 0;
    double durationSeconds = 0.0;

    std::vector<ChannelLevel> input, output;

    double correlationMean = 1.0;
    double correlationMin = 1.0;
    double correlationBelowZeroShare = 0.0;
    double limitingShare = 0.0;
    double signalShare = 0.0;
    double widthMean = 1.0;
    double widthMin = 1.0;
    bool alarmLatched = false;
    double alarmFirstSeconds = -1.0; // end of the first block that latched
    long long clippedSamples = 0;

    juce::String toText() const;
    juce::String toJson() const;
};

// Peak and mean square per channel, fed block by block.
class LevelMeter
{
public:
    explicit LevelMeter (int numChannels = 2);
    void add (const juce::AudioBuffer<float>& buffer, int numChannels, int numSamples);
    std::vector<ChannelLevel> result() const;

private:
    std::vector<double> peaks, sums;
    long long count = 0;
};

// Statistics of the per-block measurements, each block weighted by its length.
class MeasurementLog
{
public:
    void add (const BlockMeasurement& m, int numSamples, double sampleRate);
    void fill (Report& report) const;

private:
    long long total = 0, belowZero = 0, limiting = 0, signal = 0;
    double corrSum = 0.0, widthSum = 0.0;
    double corrMin = 1.0, widthMin = 1.0;
    bool any = false;
    bool latched = false;
    double latchedAt = -1.0;
};

// 0.5 -> "-6.0 dBFS"; 0 -> "-inf dBFS".
juce::String dbfsText (double linear);
} // namespace qzcli
