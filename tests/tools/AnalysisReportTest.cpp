#include <gtest/gtest.h>

#include "AnalysisReport.h"

using namespace qzcli;

TEST (AnalysisReport, BlocksWeighByTheirLength)
{
    MeasurementLog log;
    const double rate = 1000.0;
    // 300 samples at +1, then 100 at -0.5 (latching), then 600 at 0.25 while limiting.
    log.add ({ 1.0f, 1.0f, false, false, true }, 300, rate);
    log.add ({ -0.5f, 0.6f, false, true, true }, 100, rate);
    log.add ({ 0.25f, 0.2f, true, true, false }, 600, rate);
    log.add ({ 0.0f, 0.0f, true, true, true }, 0, rate); // empty blocks count for nothing

    Report r;
    log.fill (r);
    EXPECT_NEAR (r.correlationMean, (300.0 - 50.0 + 150.0) / 1000.0, 1e-12);
    EXPECT_FLOAT_EQ ((float) r.correlationMin, -0.5f);
    EXPECT_NEAR (r.correlationBelowZeroShare, 0.1, 1e-12);
    EXPECT_NEAR (r.limitingShare, 0.6, 1e-12);
    EXPECT_NEAR (r.signalShare, 0.4, 1e-12);
    EXPECT_NEAR (r.widthMean, (300.0 + 60.0 + 120.0) / 1000.0, 1e-6);
    EXPECT_FLOAT_EQ ((float) r.widthMin, 0.2f);
    EXPECT_TRUE (r.alarmLatched);
    // Published at the end of the block that latched first.
    EXPECT_DOUBLE_EQ (r.alarmFirstSeconds, 0.4);
}

TEST (AnalysisReport, NothingMeasuredReadsNeutral)
{
    Report r;
    MeasurementLog().fill (r);
    EXPECT_EQ (r.correlationMean, 1.0);
    EXPECT_EQ (r.correlationMin, 1.0);
    EXPECT_EQ (r.widthMean, 1.0);
    EXPECT_FALSE (r.alarmLatched);
    EXPECT_EQ (r.alarmFirstSeconds, -1.0);
}

TEST (AnalysisReport, LevelsPerChannel)
{
    LevelMeter meter (2);
    juce::AudioBuffer<float> b (2, 4);
    const float left[] = { 0.5f, -0.5f, 0.5f, -0.5f };
    const float right[] = { 0.0f, 0.0f, -1.0f, 0.0f };
    b.copyFrom (0, 0, left, 4);
    b.copyFrom (1, 0, right, 4);
    meter.add (b, 2, 4);
    meter.add (b, 2, 2); // the first two again
    const auto levels = meter.result();
    ASSERT_EQ (levels.size(), 2u);
    EXPECT_DOUBLE_EQ (levels[0].peak, 0.5);
    EXPECT_DOUBLE_EQ (levels[0].rms, 0.5);
    EXPECT_DOUBLE_EQ (levels[1].peak, 1.0);
    EXPECT_DOUBLE_EQ (levels[1].rms, std::sqrt (1.0 / 6.0));

    const std::pair<double, const char*> texts[] = { { 1.0, "0.0 dBFS" }, { 0.5, "-6.0 dBFS" }, { 0.0, "-inf dBFS" }, { 0.001, "-60.0 dBFS" } };
    for (const auto& [linear, text] : texts)
        EXPECT_EQ (dbfsText (linear), text);
}

TEST (AnalysisReport, JsonCarriesEveryFigure)
{
    Report r;
    r.command = "render";
    r.inputPath = "/a.wav";
    r.outputPath = "/b.wav";
    r.sampleRate = 44100.0;
    r.samples = 44100;
    r.durationSeconds = 1.0;
    r.input = { { 0.5, 0.25 } };
    r.output = { { 0.5, 0.25 }, { 0.0, 0.0 } };
    r.correlationMean = 0.5;
    r.correlationMin = -0.25;
    r.correlationBelowZeroShare = 0.125;
    r.limitingShare = 0.75;
    r.widthMean = 1.5;
    r.widthMin = 0.5;
    r.alarmLatched = true;
    r.alarmFirstSeconds = 0.625;

    const auto j = juce::JSON::parse (r.toJson());
    ASSERT_TRUE (j.isObject());
    EXPECT_EQ (j["command"].toString(), "render");
    EXPECT_EQ ((double) j["sampleRate"], 44100.0);
    EXPECT_EQ ((int) j["samples"], 44100);
    EXPECT_EQ (j["levels"]["input"].size(), 1);
    EXPECT_EQ (j["levels"]["input"][0]["channel"].toString(), "M");
    EXPECT_NEAR ((double) j["levels"]["input"][0]["rmsDbfs"], -12.041, 0.001);
    EXPECT_EQ (j["levels"]["output"][1]["channel"].toString(), "R");
    EXPECT_TRUE (j["levels"]["output"][1]["peakDbfs"].isVoid()); // silent: no finite dB figure
    EXPECT_EQ ((double) j["correlation"]["min"], -0.25);
    EXPECT_EQ ((double) j["correlation"]["shareBelowZero"], 0.125);
    EXPECT_EQ ((double) j["limitingShare"], 0.75);
    EXPECT_EQ ((double) j["width"]["mean"], 1.5);
    EXPECT_TRUE ((bool) j["alarm"]["latched"]);
    EXPECT_EQ ((double) j["alarm"]["firstSeconds"], 0.625);
    EXPECT_TRUE (j["outputFormat"].isVoid());

    const auto text = r.toText();
    EXPECT_TRUE (text.contains ("input M")) << text;
    EXPECT_TRUE (text.contains ("output R      peak -inf dBFS")) << text;
    EXPECT_TRUE (text.contains ("below 0 for 12.5 % of the time")) << text;
    EXPECT_TRUE (text.contains ("latched, first at 0.625 s")) << text;
}
