// Decoding alone, as the command line reads its inputs: JUCE's Ogg Vorbis
// reader (libvorbis) against FFmpeg's decoder on the same file, and FFmpeg
// on MP3 and FLAC. The files are made once by the ffmpeg program from a
// seeded signal: a minute of two tones, noise and a slow tremolo.
#include <benchmark/benchmark.h>

#include "AudioFiles.h"
#include "FfmpegReader.h"
#include "support/Spawn.h"

#include <vector>

namespace
{
// The file's name alone decides whether it is made: codec counts only when no file of that name is
// there yet. Changed codec options or a changed signal need a new name or an emptied folder, or
// the old audio is decoded again.
juce::File benchFile (const char* name, const std::vector<std::string>& codec)
{
    const auto dir = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("qz-decode-bench");
    dir.createDirectory();
    const auto file = dir.getChildFile (name);
    if (! file.existsAsFile())
    {
        // The literals join into one argument. The | between the two expressions makes two
        // channels, and the different random() indices give each its own noise.
        std::vector<std::string> args { "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                        "aevalsrc=(0.6+0.3*sin(2*PI*0.7*t))*(0.4*sin(2*PI*220*t)+0.2*sin(2*PI*1875*t))+0.05*random(1)"
                                        "|(0.6+0.3*sin(2*PI*0.5*t))*(0.4*sin(2*PI*220*t+0.6)-0.2*sin(2*PI*2500*t))+0.05*random(2)"
                                        ":s=44100:d=60" };
        // ffmpeg applies options to the next file named, so the codec's go after the input and
        // before the output path.
        args.insert (args.end(), codec.begin(), codec.end());
        args.push_back (file.getFullPathName().toStdString());
        qztest::runProgram ("/usr/bin/ffmpeg", args);
    }
    return file;
}

// Reads from frame 0 until a block comes back short or empty. A stream of 60 s at 44100 Hz has
// 2646000 frames: 645 full blocks, then one of 4080 that ends the loop.
void decodeAll (benchmark::State& state, juce::AudioFormatReader& reader)
{
    constexpr int block = 4096;
    std::vector<float> l (block), r (block);
    float* dest[] = { l.data(), r.data() };
    long long frames = 0;
    for (;;)
    {
        const int n = qzcli::readFrames (reader, dest, 2, frames, block);
        benchmark::DoNotOptimize (l.data());
        if (n <= 0)
            break;
        frames += n;
        if (n < block)
            break;
    }
    state.counters["frames"] = (double) frames;
    // SetItemsProcessed replaces the total, so the earlier passes' frames are added back in; the
    // frames counter holds one pass only.
    state.SetItemsProcessed (state.items_processed() + frames);
}

void BM_DecodeOggVorbisJuce (benchmark::State& state)
{
    const auto file = benchFile ("music.ogg", { "-c:a", "libvorbis", "-q:a", "5" });
    for (auto _ : state)
    {
        // A new reader for each pass, so opening the file is part of the measured time.
        std::unique_ptr<juce::AudioFormatReader> reader (qzcli::formats().createReaderFor (std::make_unique<juce::FileInputStream> (file)));
        if (reader == nullptr)
        {
            state.SkipWithError ("no Ogg file");
            return;
        }
        decodeAll (state, *reader);
    }
}
BENCHMARK (BM_DecodeOggVorbisJuce)->Unit (benchmark::kMillisecond);

void decodeThroughInput (benchmark::State& state, const char* name, const std::vector<std::string>& codec)
{
    const auto file = benchFile (name, codec);
    for (auto _ : state)
    {
        juce::String error;
        auto reader = qzcli::openInput (file, error);
        if (reader == nullptr)
        {
            state.SkipWithError (error.toRawUTF8());
            return;
        }
        decodeAll (state, *reader);
    }
}

void BM_DecodeOggVorbisFfmpeg (benchmark::State& state)
{
    // Name and options match BM_DecodeOggVorbisJuce, as whichever runs first makes the file for
    // both.
    decodeThroughInput (state, "music.ogg", { "-c:a", "libvorbis", "-q:a", "5" });
}
BENCHMARK (BM_DecodeOggVorbisFfmpeg)->Unit (benchmark::kMillisecond);

void BM_DecodeMp3 (benchmark::State& state)
{
    decodeThroughInput (state, "music.mp3", { "-c:a", "libmp3lame", "-b:a", "192k" });
}
BENCHMARK (BM_DecodeMp3)->Unit (benchmark::kMillisecond);

void BM_DecodeFlac (benchmark::State& state)
{
    decodeThroughInput (state, "music.flac", { "-c:a", "flac" });
}
BENCHMARK (BM_DecodeFlac)->Unit (benchmark::kMillisecond);
} // namespace
