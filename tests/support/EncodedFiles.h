#pragma once

// Files in the formats the command line reads through FFmpeg, made at test
// time by the ffmpeg program (Debian's, scripts/deps.sh) from a signal of
// known 16-bit samples, and the ways a file of each container gets cut.

#include <juce_core/juce_core.h>

#include "support/Spawn.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace qztest
{
inline const char* const ffmpegProgram = "/usr/bin/ffmpeg";

// One way of encoding: the codec's ffmpeg arguments, and how close its
// decoded samples come to the source (lossless: exactly its integers).
struct Encoding
{
    const char* name;
    const char* fileName;
    std::vector<std::string> args;
    bool lossless;
    double largestError; // of a lossy decode, away from the encoder's first and last frames
};

inline const std::vector<Encoding>& encodings()
{
    // M4A files carry their index first (faststart), so a cut file still
    // states its length; MP3 carries its Xing frame count.
    static const std::vector<Encoding> list = {
        { "MP3", "music.mp3", { "-c:a", "libmp3lame", "-b:a", "256k" }, false, 0.005 },
        { "AAC in M4A", "music.m4a", { "-c:a", "aac", "-b:a", "256k", "-movflags", "+faststart" }, false, 0.03 },
        { "Opus", "music.opus", { "-c:a", "libopus", "-b:a", "192k" }, false, 0.02 },
        { "Vorbis", "music.ogg", { "-c:a", "libvorbis", "-q:a", "8" }, false, 0.02 },
        { "ALAC", "lossless.m4a", { "-c:a", "alac", "-movflags", "+faststart" }, true, 0.0 },
        { "FLAC", "music.flac", { "-c:a", "flac" }, true, 0.0 },
        { "FLAC in Ogg", "music.oga", { "-c:a", "flac" }, true, 0.0 },
    };
    return list;
}

// The source: two tones a little apart between the channels and a slow
// tremolo, as 16-bit integers (what a lossless decode must give back).
inline std::vector<std::vector<int>> musicSamples (int rate, double seconds)
{
    const int n = (int) std::lround (rate * seconds);
    std::vector<std::vector<int>> s (2, std::vector<int> ((size_t) n));
    const double twoPi = 6.283185307179586;
    for (int i = 0; i < n; ++i)
    {
        const double t = (double) i / rate;
        const double env = 0.6 + 0.3 * std::sin (twoPi * 0.7 * t);
        const double l = env * (0.5 * std::sin (twoPi * 220.0 * t) + 0.25 * std::sin (twoPi * 1875.0 * t));
        const double r = env * (0.5 * std::sin (twoPi * 220.0 * t + 0.6) - 0.25 * std::sin (twoPi * 2500.0 * t));
        s[0][(size_t) i] = (int) std::lround (l * 32767.0);
        s[1][(size_t) i] = (int) std::lround (r * 32767.0);
    }
    return s;
}

// A 16-bit stereo WAV of those samples, written byte by byte.
inline bool writeWav16 (const juce::File& file, const std::vector<std::vector<int>>& s, int rate)
{
    juce::MemoryOutputStream out;
    const auto frames = (uint32_t) s[0].size();
    const uint32_t dataBytes = frames * 4;
    out.write ("RIFF", 4);
    out.writeInt ((int) (36 + dataBytes));
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (1);
    out.writeShort (2);
    out.writeInt (rate);
    out.writeInt (rate * 4);
    out.writeShort (4);
    out.writeShort (16);
    out.write ("data", 4);
    out.writeInt ((int) dataBytes);
    for (uint32_t i = 0; i < frames; ++i)
        for (int ch = 0; ch < 2; ++ch)
            out.writeShort ((short) s[(size_t) ch][i]);
    return file.replaceWithData (out.getData(), out.getDataSize());
}

// Encodes `source` into `out` with ffmpeg; `log` holds what it said.
inline bool encode (const juce::File& source, const juce::File& out, const std::vector<std::string>& codecArgs,
                    std::string& log)
{
    std::vector<std::string> args { "-nostdin", "-v", "error", "-y", "-i", source.getFullPathName().toStdString() };
    args.insert (args.end(), codecArgs.begin(), codecArgs.end());
    args.push_back (out.getFullPathName().toStdString());
    const auto run = runProgram (ffmpegProgram, args);
    log = run.err;
    return run.exitCode == 0 && out.getSize() > 0;
}

// Keeps the first `keep` bytes of the file.
inline bool keepBytes (const juce::File& file, juce::int64 keep)
{
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes) || keep > (juce::int64) bytes.getSize())
        return false;
    return file.replaceWithData (bytes.getData(), (size_t) keep);
}

// Removes the last Ogg page, which carries the end-of-stream flag, so that
// what is left is whole pages of a stream that never ends.
inline bool dropLastOggPage (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes) || bytes.getSize() < 64)
        return false;
    const auto* b = static_cast<const char*> (bytes.getData());
    for (auto p = (juce::int64) bytes.getSize() - 4; p > 0; --p)
        if (std::memcmp (b + p, "OggS", 4) == 0)
            return file.replaceWithData (b, (size_t) p);
    return false;
}

// Writes `total` (36 bits) into a native FLAC file's STREAMINFO sample count.
inline bool setFlacTotal (const juce::File& file, uint64_t total)
{
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes) || bytes.getSize() < 42)
        return false;
    auto* b = static_cast<unsigned char*> (bytes.getData());
    if (std::memcmp (b, "fLaC", 4) != 0 || (b[4] & 0x7f) != 0)
        return false;
    // STREAMINFO's body starts at 8; the count is the low 4 bits of byte 21 and bytes 22..25.
    b[21] = (unsigned char) ((b[21] & 0xf0) | ((total >> 32) & 0x0f));
    for (int i = 0; i < 4; ++i)
        b[22 + i] = (unsigned char) ((total >> (24 - 8 * i)) & 0xff);
    return file.replaceWithData (bytes.getData(), bytes.getSize());
}
} // namespace qztest
