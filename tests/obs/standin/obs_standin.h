// Test controls of the OBS stand-in obs.dll. Besides these, the DLL implements exactly
// the libobs functions corvel-obs.dll imports, recording what the module does with them.
// Everything crosses the DLL boundary as C data; pointers handed out stay valid until the
// matching clear call.
#pragma once

#include <windows.h>

#include <obs.h>

#include <cstddef>
#include <cstdint>

#ifdef CORVEL_OBS_STANDIN_BUILD
#define CORVEL_STANDIN_API extern "C" __declspec(dllexport)
#else
#define CORVEL_STANDIN_API extern "C" __declspec(dllimport)
#endif

struct corvel_standin_packet {
    obs_source_t* source;
    uint32_t frames;
    enum speaker_layout speakers;
    enum audio_format format;
    uint32_t samples_per_sec;
    uint64_t timestamp;
    // Number of non-null data planes in the handed-over packet.
    uint32_t planes;
    // Copy of the first plane: frames x channels x bytes per sample.
    const uint8_t* data;
    size_t data_bytes;
    // os_gettime_ns when obs_source_output_audio was called.
    uint64_t received_ns;
    // The thread that called it.
    DWORD thread_id;
};

// Called on the module's thread for every packet, after it was recorded.
typedef void (*corvel_standin_packet_hook)(const corvel_standin_packet* packet, void* context);

// A module handle whose data folder holds locale/<name>.ini.
CORVEL_STANDIN_API obs_module_t* corvel_standin_create_module(const wchar_t* data_dir);
CORVEL_STANDIN_API void corvel_standin_destroy_module(obs_module_t* module);

// Text lookups made by obs_module_load_locale and not yet destroyed.
CORVEL_STANDIN_API size_t corvel_standin_live_lookups(void);

// What obs_get_audio_info reports: its result and the output rate.
CORVEL_STANDIN_API void corvel_standin_set_audio_info(bool available, uint32_t samples_per_sec);

CORVEL_STANDIN_API size_t corvel_standin_registered_count(void);
// Copies the registered info (as many bytes as the module registered, the rest zero).
CORVEL_STANDIN_API bool corvel_standin_registered_source(size_t index, struct obs_source_info* info,
                                                         size_t* registered_size);

// Packets are kept only while recording is on (the default).
CORVEL_STANDIN_API void corvel_standin_set_recording(bool record);
CORVEL_STANDIN_API void corvel_standin_set_packet_hook(corvel_standin_packet_hook hook, void* context);
CORVEL_STANDIN_API size_t corvel_standin_packet_count(void);
CORVEL_STANDIN_API bool corvel_standin_get_packet(size_t index, corvel_standin_packet* packet);
CORVEL_STANDIN_API void corvel_standin_clear_packets(void);

CORVEL_STANDIN_API size_t corvel_standin_log_count(void);
CORVEL_STANDIN_API bool corvel_standin_get_log(size_t index, int* level, const char** text);
CORVEL_STANDIN_API void corvel_standin_clear_log(void);
// Also prints every log line to stderr.
CORVEL_STANDIN_API void corvel_standin_set_log_echo(bool echo);
