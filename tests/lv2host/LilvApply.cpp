// qz_lilv_apply -i IN -o OUT [-b BLOCK] [-c SYMBOL=VALUE]... PLUGIN_URI
//
// Runs an LV2 plug-in over a sound file with Debian's lilv and libsndfile and
// nothing of JUCE: an independent LV2 host for the tests. It works like lilv's
// own lv2apply, and also connects atom ports (to empty event sequences), which
// lv2apply refuses; JUCE's LV2 plug-ins have a control atom port in and out.
// Every parameter stays at its default; -c sets a control input port by its
// symbol for the whole run (as "enabled=0", the host's bypass). The output is
// 32-bit float WAV.
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Gives each distinct URI a small number for the plug-in's URID map and unmap features. An id is
// the string's position plus one, so the first URI becomes 1 and 0 stays free, since LV2 reserves
// it for "no URID". Entries must not be removed or reordered, or ids already handed out would
// change meaning.
struct UridTable
{
    std::vector<std::string> uris;

    // A linear search first, so that mapping the same URI twice returns the same id; an unknown
    // URI is appended and its id is the new size.
    LV2_URID map (const char* uri)
    {
        for (size_t i = 0; i < uris.size(); ++i)
            if (uris[i] == uri)
                return (LV2_URID) (i + 1);
        uris.emplace_back (uri);
        return (LV2_URID) uris.size();
    }

    // An id of 0 or one past the end of the table gives nullptr.
    const char* unmap (LV2_URID id) const
    {
        return id >= 1 && id <= uris.size() ? uris[id - 1].c_str() : nullptr;
    }
};

// C callbacks for the LV2 feature structs; the handle is the address of the table that main puts
// beside them.
LV2_URID mapUri (LV2_URID_Map_Handle h, const char* uri) { return static_cast<UridTable*> (h)->map (uri); }
const char* unmapUri (LV2_URID_Unmap_Handle h, LV2_URID id) { return static_cast<UridTable*> (h)->unmap (id); }

// Returns 1 so that main can report and leave in one statement, with the message on stderr and 1
// as the exit status.
int fail (const std::string& message)
{
    std::fprintf (stderr, "qz_lilv_apply: %s\n", message.c_str());
    return 1;
}

enum class Kind
{
    audioIn,
    audioOut,
    controlIn,
    controlOut,
    atomIn,
    atomOut
};

// What main remembers of a port, stored at the port's index. For audio ports channel selects a
// buffer in audioIn or audioOut; for atom ports it is set on connecting, and selects an entry of
// atomBuffers. For control ports value is the very memory the plug-in is connected to.
struct Port
{
    Kind kind;
    int channel = 0;
    float value = 0.0f;
};

// Bytes in each atom buffer, header included; a multiple of 8, because the buffers are allocated
// as uint64_t.
constexpr size_t atomCapacity = 65536;
} // namespace

int main (int argc, char** argv)
{
    const char* inPath = nullptr;
    const char* outPath = nullptr;
    const char* uri = nullptr;
    int block = 512;
    std::vector<std::pair<std::string, float>> controls;
    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        if (a == "-i" && i + 1 < argc)
            inPath = argv[++i];
        else if (a == "-o" && i + 1 < argc)
            outPath = argv[++i];
        else if (a == "-b" && i + 1 < argc)
            block = std::atoi (argv[++i]);
        else if (a == "-c" && i + 1 < argc)
        {
            const std::string setting = argv[++i];
            const auto equals = setting.find ('=');
            if (equals == std::string::npos)
                return fail ("-c wants SYMBOL=VALUE, not " + setting);
            // Splits at the first equals sign: "enabled=0" gives the symbol "enabled" and the
            // value 0. atof also yields 0 for text that is no number.
            controls.emplace_back (setting.substr (0, equals), (float) std::atof (setting.c_str() + equals + 1));
        }
        else
            uri = argv[i];
    }
    // atoi gives 0 for text that is no number, so the test on block rejects that as well as zero
    // and negative sizes.
    if (inPath == nullptr || outPath == nullptr || uri == nullptr || block < 1)
        return fail ("usage: qz_lilv_apply -i IN -o OUT [-b BLOCK] [-c SYMBOL=VALUE]... PLUGIN_URI");

    SF_INFO inInfo {};
    SNDFILE* in = sf_open (inPath, SFM_READ, &inInfo);
    // With no handle to ask, sf_strerror (nullptr) tells why the last open failed.
    if (in == nullptr)
        return fail (std::string (inPath) + ": " + sf_strerror (nullptr));

    LilvWorld* world = lilv_world_new();
    lilv_world_load_all (world); // honours LV2_PATH
    LilvNode* uriNode = lilv_new_uri (world, uri);
    const LilvPlugin* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uriNode);
    if (plugin == nullptr)
        return fail (std::string ("no plug-in ") + uri + " on LV2_PATH");

    LilvNode* audioClass = lilv_new_uri (world, LV2_CORE__AudioPort);
    LilvNode* controlClass = lilv_new_uri (world, LV2_CORE__ControlPort);
    LilvNode* atomClass = lilv_new_uri (world, LV2_ATOM__AtomPort);
    LilvNode* inputClass = lilv_new_uri (world, LV2_CORE__InputPort);
    LilvNode* optionalProperty = lilv_new_uri (world, LV2_CORE__connectionOptional);

    const uint32_t numPorts = lilv_plugin_get_num_ports (plugin);
    std::vector<float> defaults (numPorts), mins (numPorts), maxs (numPorts);
    lilv_plugin_get_port_ranges_float (plugin, mins.data(), maxs.data(), defaults.data());

    std::vector<Port> ports (numPorts);
    int numAudioIn = 0, numAudioOut = 0;
    // Audio channels are numbered in port order, separately for each direction: inputs at ports 0
    // and 3 become input channels 0 and 1.
    for (uint32_t i = 0; i < numPorts; ++i)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index (plugin, i);
        const bool input = lilv_port_is_a (plugin, port, inputClass);
        // lilv reports a missing default as NaN, which must not reach the plug-in, so such a
        // control starts at 0.
        if (lilv_port_is_a (plugin, port, audioClass))
            ports[i] = { input ? Kind::audioIn : Kind::audioOut, input ? numAudioIn++ : numAudioOut++, 0.0f };
        else if (lilv_port_is_a (plugin, port, controlClass))
            ports[i] = { input ? Kind::controlIn : Kind::controlOut, 0, std::isnan (defaults[i]) ? 0.0f : defaults[i] };
        else if (lilv_port_is_a (plugin, port, atomClass))
            ports[i] = { input ? Kind::atomIn : Kind::atomOut, 0, 0.0f };
        else if (! lilv_port_has_property (plugin, port, optionalProperty))
            return fail ("port " + std::to_string (i) + " has a type this host does not know");
    }
    // Runs after the defaults are in place, so a -c value replaces the default; if a symbol is
    // given twice, the last one wins. The value is not clamped to the port's range.
    for (const auto& [symbol, value] : controls)
    {
        LilvNode* name = lilv_new_string (world, symbol.c_str());
        const LilvPort* port = lilv_plugin_get_port_by_symbol (plugin, name);
        lilv_node_free (name);
        if (port == nullptr || ports[lilv_port_get_index (plugin, port)].kind != Kind::controlIn)
            return fail ("no control input port " + symbol);
        ports[lilv_port_get_index (plugin, port)].value = value;
    }
    // File channels map one to one to audio inputs, with no mixing: a mono file is refused by a
    // stereo plug-in. The de-interleaving below relies on the counts being equal.
    if (numAudioIn != inInfo.channels)
        return fail ("the plug-in has " + std::to_string (numAudioIn) + " audio inputs, the file "
                     + std::to_string (inInfo.channels) + " channels");

    UridTable urids;
    LV2_URID_Map map { &urids, mapUri };
    LV2_URID_Unmap unmap { &urids, unmapUri };
    // The minimum is 0 because the last block of a file may be shorter than the rest. The options
    // hold pointers to these two variables, so both must outlive the instance.
    int32_t maxBlock = block, minBlock = 0;
    const LV2_Options_Option options[] = {
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), urids.map (LV2_ATOM__Int), &maxBlock },
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), urids.map (LV2_ATOM__Int), &minBlock },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    LV2_Feature mapFeature { LV2_URID__map, &map };
    LV2_Feature unmapFeature { LV2_URID__unmap, &unmap };
    LV2_Feature optionsFeature { LV2_OPTIONS__options, const_cast<LV2_Options_Option*> (options) };
    LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    // The feature list ends with nullptr, as the options array ends with a zeroed entry. Bounded
    // block length carries no data; it is a promise, kept because the loop never runs more than
    // block frames.
    const LV2_Feature* features[] = { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr };

    LilvInstance* instance = lilv_plugin_instantiate (plugin, inInfo.samplerate, features);
    if (instance == nullptr)
        return fail ("the plug-in could not be instantiated");

    // The plug-in keeps the addresses it is connected to, so these buffers, like ports, must not
    // be resized from here on.
    std::vector<std::vector<float>> audioIn ((size_t) numAudioIn, std::vector<float> ((size_t) block));
    std::vector<std::vector<float>> audioOut ((size_t) numAudioOut, std::vector<float> ((size_t) block));
    std::vector<std::unique_ptr<uint64_t[]>> atomBuffers; // 8-byte aligned
    const LV2_URID sequenceType = urids.map (LV2_ATOM__Sequence);
    const LV2_URID chunkType = urids.map (LV2_ATOM__Chunk);

    for (uint32_t i = 0; i < numPorts; ++i)
    {
        auto& p = ports[i];
        switch (p.kind)
        {
            case Kind::audioIn: lilv_instance_connect_port (instance, i, audioIn[(size_t) p.channel].data()); break;
            case Kind::audioOut: lilv_instance_connect_port (instance, i, audioOut[(size_t) p.channel].data()); break;
            case Kind::controlIn:
            case Kind::controlOut: lilv_instance_connect_port (instance, i, &p.value); break;
            case Kind::atomIn:
            case Kind::atomOut:
                // Growing atomBuffers moves only the owning pointers, not the arrays, so addresses
                // connected earlier stay valid.
                atomBuffers.emplace_back (new uint64_t[atomCapacity / 8]());
                lilv_instance_connect_port (instance, i, atomBuffers.back().get());
                p.channel = (int) atomBuffers.size() - 1;
                break;
        }
    }

    SF_INFO outInfo {};
    outInfo.samplerate = inInfo.samplerate;
    // Taken from the plug-in's outputs, so the output file may have another channel count than the
    // input.
    outInfo.channels = numAudioOut;
    outInfo.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* out = sf_open (outPath, SFM_WRITE, &outInfo);
    if (out == nullptr)
        return fail (std::string (outPath) + ": " + sf_strerror (nullptr));

    lilv_instance_activate (instance);
    std::vector<float> interleavedIn ((size_t) block * (size_t) numAudioIn);
    std::vector<float> interleavedOut ((size_t) block * (size_t) numAudioOut);
    for (;;)
    {
        // Counts frames, not samples. With a block of 512, a file of 1200 frames runs as 512, 512
        // and 176, then 0 ends the loop. Each run writes as many frames as it read, so the output
        // is as long as the input and no tail is rendered.
        const auto n = (int) sf_readf_float (in, interleavedIn.data(), block);
        if (n <= 0)
            break;
        // Interleaved to one buffer per channel: in stereo, frame 3 of channel 1 comes from index
        // 3 * 2 + 1 = 7.
        for (int c = 0; c < numAudioIn; ++c)
            for (int s = 0; s < n; ++s)
                audioIn[(size_t) c][(size_t) s] = interleavedIn[(size_t) (s * numAudioIn + c)];

        // The atom headers are set again before every run, since the plug-in overwrites those of
        // its outputs.
        for (uint32_t i = 0; i < numPorts; ++i)
        {
            if (ports[i].kind == Kind::atomIn)
            {
                auto* seq = reinterpret_cast<LV2_Atom_Sequence*> (atomBuffers[(size_t) ports[i].channel].get());
                // The size counts what follows the atom header; the sequence body alone, with no
                // event after it, means an empty sequence.
                seq->atom.size = sizeof (LV2_Atom_Sequence_Body);
                seq->atom.type = sequenceType;
                seq->body.unit = 0;
                seq->body.pad = 0;
            }
            else if (ports[i].kind == Kind::atomOut)
            {
                auto* atom = reinterpret_cast<LV2_Atom*> (atomBuffers[(size_t) ports[i].channel].get());
                // Before a run, an output atom's size tells the plug-in how much room it has:
                // 65536 less the 8-byte header is 65528. The chunk type marks it as not yet a
                // sequence.
                atom->size = (uint32_t) (atomCapacity - sizeof (LV2_Atom));
                atom->type = chunkType;
            }
        }

        lilv_instance_run (instance, (uint32_t) n);

        for (int c = 0; c < numAudioOut; ++c)
            for (int s = 0; s < n; ++s)
                interleavedOut[(size_t) (s * numAudioOut + c)] = audioOut[(size_t) c][(size_t) s];
        if (sf_writef_float (out, interleavedOut.data(), n) != n)
            return fail (std::string (outPath) + ": write failed");
    }
    // The reverse of the set-up: deactivate before freeing the instance, and the world last,
    // because the nodes and the plug-in description belong to it.
    lilv_instance_deactivate (instance);
    lilv_instance_free (instance);

    sf_close (out);
    sf_close (in);
    for (auto* node : { uriNode, audioClass, controlClass, atomClass, inputClass, optionalProperty })
        lilv_node_free (node);
    lilv_world_free (world);
    return 0;
}
