// FFmpeg, FluidSynth and curl, loaded when first used instead of at start-up: with what they depend
// on they are well over a hundred shared objects, and loading and linking them was most of what a
// start of the player cost, while most games never play a video, a MIDI file or a web page. Only
// platform/ includes this.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}
#include <fluidsynth.h>
// The type-checking wrapper macros of curl_easy_setopt and curl_easy_getinfo would turn calls through
// the table below into their own expansion.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include <string>

namespace vobe {

// X(library, function): the library is one of the entries of the tables' own library lists.
#define VOBE_AV_FUNCTIONS(X)                                                                                 \
    X(avformat, av_find_best_stream)                                                                         \
    X(avformat, av_read_frame)                                                                               \
    X(avformat, av_seek_frame)                                                                               \
    X(avformat, avformat_alloc_context)                                                                      \
    X(avformat, avformat_close_input)                                                                        \
    X(avformat, avformat_find_stream_info)                                                                   \
    X(avformat, avformat_open_input)                                                                         \
    X(avformat, avio_alloc_context)                                                                          \
    X(avformat, avio_context_free)                                                                           \
    X(avcodec, av_packet_alloc)                                                                              \
    X(avcodec, av_packet_free)                                                                               \
    X(avcodec, av_packet_unref)                                                                              \
    X(avcodec, avcodec_alloc_context3)                                                                       \
    X(avcodec, avcodec_flush_buffers)                                                                        \
    X(avcodec, avcodec_free_context)                                                                         \
    X(avcodec, avcodec_open2)                                                                                \
    X(avcodec, avcodec_parameters_to_context)                                                                \
    X(avcodec, avcodec_receive_frame)                                                                        \
    X(avcodec, avcodec_send_packet)                                                                          \
    X(swscale, sws_freeContext)                                                                              \
    X(swscale, sws_getCachedContext)                                                                         \
    X(swscale, sws_scale)                                                                                    \
    X(swresample, swr_alloc_set_opts2)                                                                       \
    X(swresample, swr_convert)                                                                               \
    X(swresample, swr_free)                                                                                  \
    X(swresample, swr_get_out_samples)                                                                       \
    X(swresample, swr_init)                                                                                  \
    X(avutil, av_channel_layout_copy)                                                                        \
    X(avutil, av_channel_layout_default)                                                                     \
    X(avutil, av_channel_layout_uninit)                                                                      \
    X(avutil, av_frame_alloc)                                                                                \
    X(avutil, av_frame_free)                                                                                 \
    X(avutil, av_frame_unref)                                                                                \
    X(avutil, av_free)                                                                                       \
    X(avutil, av_freep)                                                                                      \
    X(avutil, av_log_set_level)                                                                              \
    X(avutil, av_malloc)                                                                                     \
    X(avutil, av_rescale_q)                                                                                  \
    X(avutil, av_strerror)

// Each X entry is used twice: VOBE_LAZY_MEMBER in this header turns it into a member of TFluidLib,
// and VOBE_LAZY_LOAD in lazy_libs.cpp turns it into a lookup of that name in the library
// VOBE_LIB_fluidsynth. Adding a function therefore needs only a new line here, provided
// fluidsynth.h declares it. Lookups run in list order, and the first missing name ends the group:
// the later names are not looked up, and LoadFluidLib returns null.
#define VOBE_FLUID_FUNCTIONS(X)                                                                              \
    X(fluidsynth, delete_fluid_settings)                                                                     \
    X(fluidsynth, delete_fluid_synth)                                                                        \
    X(fluidsynth, fluid_set_log_function)                                                                    \
    X(fluidsynth, fluid_settings_setint)                                                                     \
    X(fluidsynth, fluid_settings_setnum)                                                                     \
    X(fluidsynth, fluid_synth_cc)                                                                            \
    X(fluidsynth, fluid_synth_channel_pressure)                                                              \
    X(fluidsynth, fluid_synth_key_pressure)                                                                  \
    X(fluidsynth, fluid_synth_noteoff)                                                                       \
    X(fluidsynth, fluid_synth_noteon)                                                                        \
    X(fluidsynth, fluid_synth_pitch_bend)                                                                    \
    X(fluidsynth, fluid_synth_program_change)                                                                \
    X(fluidsynth, fluid_synth_sfload)                                                                        \
    X(fluidsynth, fluid_synth_sysex)                                                                         \
    X(fluidsynth, fluid_synth_system_reset)                                                                  \
    X(fluidsynth, fluid_synth_write_float)                                                                   \
    X(fluidsynth, new_fluid_settings)                                                                        \
    X(fluidsynth, new_fluid_synth)

// Because of CURL_DISABLE_TYPECHECK, curl_easy_setopt and curl_easy_getinfo are plain variadic
// calls through these members. Each option's argument must therefore already have the type curl
// expects for that option (long, a pointer or curl_off_t). No wrapper converts or checks it.
#define VOBE_CURL_FUNCTIONS(X)                                                                               \
    X(curl, curl_easy_cleanup)                                                                               \
    X(curl, curl_easy_getinfo)                                                                               \
    X(curl, curl_easy_init)                                                                                  \
    X(curl, curl_easy_perform)                                                                               \
    X(curl, curl_easy_setopt)                                                                                \
    X(curl, curl_easy_strerror)                                                                              \
    X(curl, curl_global_init)

// decltype(&::name) takes the pointer type from the header's own declaration, so a member's
// signature always matches the library it is looked up in. The :: prefix names the global function
// and not the member being declared under the same name. For example, X(avcodec, avcodec_open2)
// becomes an int (*)(AVCodecContext*, const AVCodec*, AVDictionary**) named avcodec_open2 that
// starts out null.
#define VOBE_LAZY_MEMBER(lib, name) decltype(&::name) name = nullptr;

// The functions of one group of libraries; every member is set once Loaded() is true.
struct TAvLib {
    // The members follow the list's order. Load… returns a group only when every lookup succeeded,
    // so no member of a TAvLib it hands out is null.
    VOBE_AV_FUNCTIONS(VOBE_LAZY_MEMBER)
};
// A single shared object backs all of these entries, so the group opens one library.
struct TFluidLib {
    VOBE_FLUID_FUNCTIONS(VOBE_LAZY_MEMBER)
};
// None of these members has an inline accessor like Av() or Fluid(). Code reaches them through the
// pointer that LoadCurlLib returns.
struct TCurlLib {
    VOBE_CURL_FUNCTIONS(VOBE_LAZY_MEMBER)
};

#undef VOBE_LAZY_MEMBER

// The group loaded on the first call (thread-safe), or null when a library or a function is missing;
// error then tells which. Later calls give the same answer at once.
const TAvLib* LoadAvLib(std::string* error = nullptr);
// The group is a function-local static, built by the first caller and then never rebuilt. A
// failure is cached as well, so a library installed after a failed call is not found until the
// process restarts. error is written only when the result is null.
const TFluidLib* LoadFluidLib(std::string* error = nullptr);
// As with the other groups, a missing curl function makes every later call return null with the
// same error text.
const TCurlLib* LoadCurlLib(std::string* error = nullptr);

// The loaded group, for code that runs only after its Load… succeeded (an open decoder, a created
// synthesiser, a started transfer).
inline const TAvLib& Av() {
    // This dereferences without a check, so it is only valid once LoadAvLib has returned non-null.
    // After that first load, each call only reads the cached static.
    return *LoadAvLib();
}
// In midi_out.cpp every call of Fluid() comes after TSynth::Start has seen LoadFluidLib succeed,
// including the calls in TSynth's destructor, which run only for objects Start created.
inline const TFluidLib& Fluid() {
    return *LoadFluidLib();
}

} // namespace vobe
