/*
 * Provides MIDI output through two kinds of device: a FluidSynth General MIDI synthesiser whose
 * sound is added to the player's audio mix, and ALSA sequencer ports. Device index 0 is the
 * synthesiser when a soundfont file is found, and the ALSA ports follow in query order.
 * MidiOutDeviceNames and OpenMidiOut use the same numbering. A single synthesiser for the whole
 * process is created on first open under gSynthLock. RenderMidiSynth adds its sound only after a
 * synthesiser port has been opened. CloseMidiSynth destroys the synthesiser and allows a fresh
 * attempt.
 */
#include "platform/midi_out.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "platform/audio_output.h"
#include "platform/cp932.h"
#include "platform/lazy_libs.h"

#ifdef VOBE_HAVE_ALSA
#include <alsa/asoundlib.h>
#endif

namespace vobe {

// VOBE_SOUNDFONT is checked first when it is set and non-empty, then the fixed paths; the first
// regular file wins. stat follows links, so a link to a file counts. This searches again on every
// call, so the device list can change between calls.
std::string FindGmSoundFont() {
    std::vector<std::string> places;
    if (const char* env = std::getenv("VOBE_SOUNDFONT"); env && *env) places.emplace_back(env);
    for (const char* p : {"/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf2/FluidR3_GM.sf2",
                          "/usr/share/sounds/sf2/TimGM6mb.sf2", "/usr/share/soundfonts/default.sf2",
                          "/usr/share/soundfonts/FluidR3_GM.sf2"})
        places.emplace_back(p);
    for (const std::string& p : places) {
        struct stat st {};
        if (::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return p;
    }
    return std::string();
}

// ---- the synthesiser -----------------------------------------------------------------------------

namespace {

class TSynth {
public:
    // Also runs after a Start that failed partway, freeing only what was made. The synthesiser is
    // deleted before the settings it was created from.
    ~TSynth() {
        if (synth_) Fluid().delete_fluid_synth(synth_);
        if (settings_) Fluid().delete_fluid_settings(settings_);
    }
    // The order matters: the library must load before any Fluid() call, and the logs are silenced
    // before the settings are made. The sample rate is fixed at 44100. The thread-safe API is
    // switched on because TSynthPort sends events without gSynthLock while RenderMidiSynth writes
    // under it.
    bool Start(const std::string& soundFont) {
        if (!LoadFluidLib()) return false;
        // The synthesiser's chatter about soundfont details is of no use to a player.
        Fluid().fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
        Fluid().fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
        Fluid().fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
        settings_ = Fluid().new_fluid_settings();
        if (!settings_) return false;
        Fluid().fluid_settings_setnum(settings_, "synth.sample-rate", 44100.0);
        Fluid().fluid_settings_setnum(settings_, "synth.gain", kMidiSynthGain);
        Fluid().fluid_settings_setint(settings_, "synth.threadsafe-api", 1);
        synth_ = Fluid().new_fluid_synth(settings_);
        if (!synth_) return false;
        return Fluid().fluid_synth_sfload(synth_, soundFont.c_str(), 1) != FLUID_FAILED;
    }
    fluid_synth_t* Get() { return synth_; }

private:
    fluid_settings_t* settings_ = nullptr;
    fluid_synth_t* synth_ = nullptr;
};

std::mutex gSynthLock;
std::unique_ptr<TSynth> gSynth;
// Stays set until CloseMidiSynth, so a missing soundfont or a failed load is not retried on each
// open.
bool gSynthFailed = false;

// The raw pointer outlives the lock, so every TSynthPort must be destroyed before CloseMidiSynth
// deletes the synthesiser.
fluid_synth_t* Synth() {
    std::lock_guard g(gSynthLock);
    if (!gSynth && !gSynthFailed) {
        const std::string sf = FindGmSoundFont();
        auto s = std::make_unique<TSynth>();
        if (!sf.empty() && s->Start(sf))
            gSynth = std::move(s);
        else
            gSynthFailed = true;
    }
    return gSynth ? gSynth->Get() : nullptr;
}

class TSynthPort : public TMidiOutPort {
public:
    explicit TSynthPort(fluid_synth_t* synth) : synth_(synth) {}
    void ShortMsg(uint32_t msg, const TMidiStamp&) override {
        // msg packs the status in its low byte and the two data bytes above it, each masked to 7
        // bits. For example, 0x7F3C90 gives status 0x90, channel 0, d1 60 and d2 127: a note-on
        // for middle C at full velocity.
        const int status = msg & 0xFF, ch = status & 15, d1 = msg >> 8 & 0x7F, d2 = msg >> 16 & 0x7F;
        switch (status & 0xF0) {
        case 0x80: Fluid().fluid_synth_noteoff(synth_, ch, d1); break;
        case 0x90: Fluid().fluid_synth_noteon(synth_, ch, d1, d2); break;
        case 0xA0: Fluid().fluid_synth_key_pressure(synth_, ch, d1, d2); break;
        case 0xB0: Fluid().fluid_synth_cc(synth_, ch, d1, d2); break;
        case 0xC0: Fluid().fluid_synth_program_change(synth_, ch, d1); break;
        case 0xD0: Fluid().fluid_synth_channel_pressure(synth_, ch, d1); break;
        // The two data bytes form one 14-bit value with d1 as the low 7 bits, so d1 = 0 and d2 =
        // 0x40 give 8192, the centre.
        case 0xE0: Fluid().fluid_synth_pitch_bend(synth_, ch, d1 | d2 << 7); break;
        default: break;
        }
    }
    void LongMsg(const uint8_t* data, size_t size, const TMidiStamp&) override {
        // The synthesiser takes the bytes between F0 and F7.
        if (size < 2 || data[0] != 0xF0) return;
        // For F0 7E 7F 09 01 F7 (size 6), n is 4 and 7E 7F 09 01 is passed. When the F7 is
        // missing, everything after the F0 is passed.
        size_t n = size - 1;
        if (data[size - 1] == 0xF7) --n;
        Fluid().fluid_synth_sysex(synth_, reinterpret_cast<const char*>(data + 1), static_cast<int>(n),
                                  nullptr, nullptr, nullptr, 0);
    }
    void Reset() override { Fluid().fluid_synth_system_reset(synth_); }

private:
    fluid_synth_t* synth_;
};

#ifdef VOBE_HAVE_ALSA

struct TAlsaPortName {
    int Client, Port;
    std::string Name;
};

void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

snd_seq_t* OpenSequencer() {
    snd_seq_t* seq = nullptr;
    // Non-blocking, so a full output queue never stalls the caller.
    if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_OUTPUT, SND_SEQ_NONBLOCK) < 0) return nullptr;
    return seq;
}

std::vector<TAlsaPortName> AlsaPorts() {
    std::vector<TAlsaPortName> ports;
    snd_lib_error_set_handler(QuietAlsa); // a machine without a sequencer is no error worth a line
    snd_seq_t* seq = OpenSequencer();
    if (!seq) return ports;
    snd_seq_client_info_t* ci;
    snd_seq_port_info_t* pi;
    snd_seq_client_info_alloca(&ci);
    snd_seq_port_info_alloca(&pi);
    snd_seq_client_info_set_client(ci, -1);
    while (snd_seq_query_next_client(seq, ci) >= 0) {
        const int client = snd_seq_client_info_get_client(ci);
        // The system client (timer and announcements) is never a target.
        if (client == SND_SEQ_CLIENT_SYSTEM) continue;
        snd_seq_port_info_set_client(pi, client);
        snd_seq_port_info_set_port(pi, -1);
        while (snd_seq_query_next_port(seq, pi) >= 0) {
            const unsigned caps = snd_seq_port_info_get_capability(pi);
            const unsigned want = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
            // Keeps only ports that can be written to and subscribed to, and skips those marked
            // not for export.
            if ((caps & want) != want || (caps & SND_SEQ_PORT_CAP_NO_EXPORT)) continue;
            ports.push_back({client, snd_seq_port_info_get_port(pi), snd_seq_port_info_get_name(pi)});
        }
    }
    snd_seq_close(seq);
    return ports;
}

class TAlsaPort : public TMidiOutPort {
public:
    ~TAlsaPort() override {
        if (seq_) snd_seq_close(seq_);
    }
    bool Open(int client, int port) {
        seq_ = OpenSequencer();
        if (!seq_) return false;
        snd_seq_set_client_name(seq_, "VobePlayer");
        // The player's own port must be readable and subscribable so that snd_seq_connect_to can
        // send from it to the chosen port.
        own_ = snd_seq_create_simple_port(seq_, "out", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
                                          SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
        return own_ >= 0 && snd_seq_connect_to(seq_, own_, client, port) >= 0;
    }
    void ShortMsg(uint32_t msg, const TMidiStamp&) override {
        const int status = msg & 0xFF, ch = status & 15, d1 = msg >> 8 & 0x7F, d2 = msg >> 16 & 0x7F;
        snd_seq_event_t ev;
        snd_seq_ev_clear(&ev);
        switch (status & 0xF0) {
        case 0x80: snd_seq_ev_set_noteoff(&ev, ch, d1, d2); break;
        case 0x90: snd_seq_ev_set_noteon(&ev, ch, d1, d2); break;
        case 0xA0: snd_seq_ev_set_keypress(&ev, ch, d1, d2); break;
        case 0xB0: snd_seq_ev_set_controller(&ev, ch, d1, d2); break;
        case 0xC0: snd_seq_ev_set_pgmchange(&ev, ch, d1); break;
        case 0xD0: snd_seq_ev_set_chanpress(&ev, ch, d1); break;
        // ALSA takes a signed bend from -8192 to 8191, so the 14-bit centre of 8192 maps to 0.
        case 0xE0: snd_seq_ev_set_pitchbend(&ev, ch, (d1 | d2 << 7) - 8192); break;
        default: return;
        }
        Output(ev);
    }
    void LongMsg(const uint8_t* data, size_t size, const TMidiStamp&) override {
        snd_seq_event_t ev;
        snd_seq_ev_clear(&ev);
        // Unlike TSynthPort, the whole message is passed on, F0 and F7 included.
        snd_seq_ev_set_sysex(&ev, static_cast<unsigned>(size), const_cast<uint8_t*>(data));
        Output(ev);
    }
    void Reset() override {
        for (uint32_t ch = 0; ch < 16; ++ch) {
            // Sends controllers 120 and 121 on each of the 16 channels, 32 events in all, packed
            // as ShortMsg expects.
            ShortMsg(0xB0 | ch | 120u << 8, {}); // all sound off
            ShortMsg(0xB0 | ch | 121u << 8, {}); // reset all controllers
        }
    }

private:
    // The event goes directly to every subscriber, with no queue or timestamp, and bypasses the
    // output buffer, so it is sent immediately.
    void Output(snd_seq_event_t& ev) {
        snd_seq_ev_set_source(&ev, own_);
        snd_seq_ev_set_subs(&ev);
        snd_seq_ev_set_direct(&ev);
        snd_seq_event_output_direct(seq_, &ev);
    }
    snd_seq_t* seq_ = nullptr;
    int own_ = -1;
};

#endif

// Read and written only under gSynthLock. It gates RenderMidiSynth so that a synthesiser nobody
// has opened adds nothing to the mix.
bool gSynthUsed = false;

} // namespace

std::vector<std::string> MidiOutDeviceNames() {
    std::vector<std::string> names;
    if (!FindGmSoundFont().empty()) names.emplace_back("FluidSynth GM");
#ifdef VOBE_HAVE_ALSA
    for (const TAlsaPortName& p : AlsaPorts()) {
        std::string sjis;
        // A port name is converted to Shift-JIS when it can be; otherwise the raw UTF-8 name is
        // listed.
        names.push_back(TryUtf8ToSjis(p.Name, sjis) ? sjis : p.Name);
    }
#endif
    return names;
}

std::unique_ptr<TMidiOutPort> OpenMidiOut(int32_t device) {
    const bool hasSynth = !FindGmSoundFont().empty();
    // A negative index always means the synthesiser. With a soundfont, device 2 maps to ALSA port
    // 1; without one, device 0 maps to ALSA port 0. The port list is queried again here, so an
    // index taken from an earlier list can name a different port if ports have changed since.
    if (device < 0 || (hasSynth && device == 0)) {
        fluid_synth_t* s = Synth();
        if (!s) return nullptr;
        {
            std::lock_guard g(gSynthLock);
            gSynthUsed = true;
        }
        return std::make_unique<TSynthPort>(s);
    }
#ifdef VOBE_HAVE_ALSA
    const auto ports = AlsaPorts();
    const size_t i = static_cast<size_t>(device - (hasSynth ? 1 : 0));
    if (i < ports.size()) {
        auto port = std::make_unique<TAlsaPort>();
        if (port->Open(ports[i].Client, ports[i].Port)) return port;
    }
#endif
    return nullptr;
}

// Holds gSynthLock for the whole render, so CloseMidiSynth cannot delete the synthesiser midway.
// Renders in chunks of at most 4096 frames into a per-thread interleaved buffer, with left at
// offset 0 and right at offset 1, each with stride 2. For example, 10000 frames are rendered as
// 4096, 4096 and 1808. The result is added to lr, not written over it.
bool RenderMidiSynth(float* lr, size_t frames) {
    std::lock_guard g(gSynthLock);
    if (!gSynth || !gSynthUsed) return false;
    fluid_synth_t* synth = gSynth->Get();
    thread_local std::vector<float> buffer;
    buffer.resize(frames * 2);
    size_t done = 0;
    while (done < frames) {
        const int n = static_cast<int>(std::min<size_t>(frames - done, 4096));
        Fluid().fluid_synth_write_float(synth, n, buffer.data() + done * 2, 0, 2, buffer.data() + done * 2, 1,
                                        2);
        done += static_cast<size_t>(n);
    }
    for (size_t i = 0; i < frames * 2; ++i) lr[i] += buffer[i];
    return true;
}

namespace {
class TSynthSource : public IAudioSource {
public:
    void Render(double* mix, int32_t frames) override {
        // Zero-filled first because RenderMidiSynth adds to the buffer. Its float output, within
        // about ±1, is then scaled by 32768 into the mixer's 16-bit units.
        FBuffer.assign(static_cast<size_t>(frames) * 2, 0.0f);
        if (!RenderMidiSynth(FBuffer.data(), static_cast<size_t>(frames))) return;
        for (size_t i = 0; i < FBuffer.size(); ++i) mix[i] += double(FBuffer[i]) * 32768.0;
    }

private:
    std::vector<float> FBuffer;
};
} // namespace

IAudioSource& MidiSynthSource() {
    // There is one source for the whole process; it stays silent until a synthesiser port has been
    // opened.
    static TSynthSource source;
    return source;
}

void CloseMidiSynth() {
    std::lock_guard g(gSynthLock);
    gSynth.reset();
    gSynthUsed = false;
    // Clearing the failure lets the next OpenMidiOut search for a soundfont and try loading again.
    gSynthFailed = false;
}

} // namespace vobe
