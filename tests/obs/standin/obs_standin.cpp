// obs.dll for tests: the libobs functions corvel-obs.dll imports, written from what the
// module expects of them, plus the controls of obs_standin.h.
#define CORVEL_OBS_STANDIN_BUILD
#include "obs_standin.h"

#include <obs-module.h>
#include <util/platform.h>
#include <util/text-lookup.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// Handle returned by corvel_standin_create_module; obs_module_load_locale reads its texts from
// dataDir\locale\<name>.ini.
struct obs_module {
    std::wstring dataDir;
};

// Concrete type behind lookup_t. A later read of a key overwrites an earlier one, which is how the
// chosen locale's texts replace the default's.
struct text_lookup {
    std::map<std::string, std::string> texts;
};

namespace {

// A packet kept while recording is on. view.data is repointed at bytes, so
// corvel_standin_get_packet hands out a pointer to this copy, never to the module's buffer.
struct StoredPacket {
    corvel_standin_packet view{};
    std::vector<uint8_t> bytes;
};

struct LogLine {
    int level = 0;
    std::string text;
};

// Process-wide state shared by every exported function. Each read and write takes mutex, and the
// packet hook runs only after the mutex is released.
struct StandIn {
    std::mutex mutex;
    bool audioInfoAvailable = true;
    uint32_t outputRate = 48000;
    // Each registered info is paired with the size the module passed, so a test can tell how much
    // of the copy came from the module.
    std::vector<std::pair<obs_source_info, size_t>> registered;
    bool recording = true;
    corvel_standin_packet_hook hook = nullptr;
    void* hookContext = nullptr;
    // A deque keeps earlier elements in place, so handed-out pointers stay valid.
    std::deque<StoredPacket> packets;
    // A deque for the same reason as packets: text pointers from corvel_standin_get_log stay put
    // while lines are appended.
    std::deque<LogLine> log;
    bool logEcho = false;
    // Raised by obs_module_load_locale and lowered by text_lookup_destroy, so it returns to zero
    // once every lookup made has been destroyed.
    size_t liveLookups = 0;
};

// A function-local static, so it is built on first use from whichever thread calls first, and that
// one instance is then shared.
StandIn& standIn() {
    static StandIn instance;
    return instance;
}

// Any other format gives 0, and obs_source_output_audio then records zero data bytes.
size_t bytesPerSample(audio_format format) {
    switch (format) {
    case AUDIO_FORMAT_U8BIT:
    case AUDIO_FORMAT_U8BIT_PLANAR:
        return 1;
    case AUDIO_FORMAT_16BIT:
    case AUDIO_FORMAT_16BIT_PLANAR:
        return 2;
    case AUDIO_FORMAT_32BIT:
    case AUDIO_FORMAT_32BIT_PLANAR:
    case AUDIO_FORMAT_FLOAT:
    case AUDIO_FORMAT_FLOAT_PLANAR:
        return 4;
    default:
        return 0;
    }
}

bool isPlanar(audio_format format) {
    return format == AUDIO_FORMAT_U8BIT_PLANAR || format == AUDIO_FORMAT_16BIT_PLANAR ||
           format == AUDIO_FORMAT_32BIT_PLANAR || format == AUDIO_FORMAT_FLOAT_PLANAR;
}

// Channels per layout, for example 2.1 gives 3. Other layouts give 0, so an interleaved packet
// with such a layout records no bytes.
size_t channelCount(speaker_layout speakers) {
    switch (speakers) {
    case SPEAKERS_MONO:
        return 1;
    case SPEAKERS_STEREO:
        return 2;
    case SPEAKERS_2POINT1:
        return 3;
    case SPEAKERS_4POINT0:
        return 4;
    case SPEAKERS_4POINT1:
        return 5;
    case SPEAKERS_5POINT1:
        return 6;
    case SPEAKERS_7POINT1:
        return 8;
    default:
        return 0;
    }
}

// Key="Text" lines, as the module's locale files hold them.
void readLocaleFile(const std::wstring& path, text_lookup& lookup) {
    // A file that cannot be opened reads as empty, so a missing chosen-locale file leaves the
    // default texts as they were.
    std::ifstream file(std::filesystem::path(path), std::ios::binary);
    std::string line;
    while (std::getline(file, line)) {
        // CRLF files leave a '\r' on each line that would otherwise end up in the value.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const size_t equals = line.find('=');
        // Lines without '=' or with an empty key are skipped. Neither keys nor values are trimmed.
        if (equals == std::string::npos || equals == 0) {
            continue;
        }
        std::string value = line.substr(equals + 1);
        // Quotes are dropped only when both ends have one: Title="Audio" stores Audio, but
        // Title="Audio stores "Audio.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        lookup.texts[line.substr(0, equals)] = value;
    }
}

// Each byte becomes the code unit of the same value, so ASCII locale names such as en-US come out
// unchanged.
std::wstring widen(const char* text) {
    std::wstring out;
    for (const char* p = text; *p != '\0'; ++p) {
        out.push_back(static_cast<unsigned char>(*p));
    }
    return out;
}

bool fileExists(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // A directory with that name counts as missing.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

// ---- libobs ----

void blog(int log_level, const char* format, ...) {
    char buffer[4096];
    va_list args;
    va_start(args, format);
    // Formatting happens before the lock is taken. Longer messages are cut at 4095 characters.
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    StandIn& s = standIn();
    const std::lock_guard<std::mutex> lock(s.mutex);
    s.log.push_back(LogLine{log_level, buffer});
    if (s.logEcho) {
        std::fprintf(stderr, "obs log %d: %s\n", log_level, buffer);
    }
}

uint64_t os_gettime_ns(void) {
    LARGE_INTEGER counter{};
    LARGE_INTEGER frequency{};
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    const uint64_t ticks = static_cast<uint64_t>(counter.QuadPart);
    const uint64_t perSecond = static_cast<uint64_t>(frequency.QuadPart);
    // Whole seconds and the remainder are scaled separately, so ticks * 1e9 never overflows. At
    // 10,000,000 ticks per second, 25,000,001 ticks give 2 * 1e9 + 5,000,001 * 1e9 / 1e7 =
    // 2,500,000,100 ns.
    return ticks / perSecond * 1000000000ull + ticks % perSecond * 1000000000ull / perSecond;
}

bool obs_get_audio_info(struct obs_audio_info* oai) {
    StandIn& s = standIn();
    const std::lock_guard<std::mutex> lock(s.mutex);
    // Fails while corvel_standin_set_audio_info has turned it off. Otherwise only the rate and the
    // speakers are filled in, and the speakers are always stereo.
    if (!s.audioInfoAvailable || oai == nullptr) {
        return false;
    }
    oai->samples_per_sec = s.outputRate;
    oai->speakers = SPEAKERS_STEREO;
    return true;
}

void obs_register_source_s(const struct obs_source_info* info, size_t size) {
    obs_source_info copy{};
    // Copies at most the caller's size and at most this build's struct size. With a smaller size,
    // the rest of the copy stays zero.
    std::memcpy(&copy, info, size < sizeof copy ? size : sizeof copy);
    StandIn& s = standIn();
    const std::lock_guard<std::mutex> lock(s.mutex);
    s.registered.emplace_back(copy, size);
}

// The default locale's file first, then the chosen locale's texts over it.
lookup_t* obs_module_load_locale(obs_module_t* module, const char* default_locale, const char* locale) {
    // Returns null without counting anything when the module or the default locale is null, or
    // when the default file is missing.
    if (module == nullptr || default_locale == nullptr) {
        return nullptr;
    }
    const std::wstring folder = module->dataDir + L"\\locale\\";
    const std::wstring defaultFile = folder + widen(default_locale) + L".ini";
    if (!fileExists(defaultFile)) {
        return nullptr;
    }
    auto* lookup = new text_lookup;
    {
        StandIn& s = standIn();
        const std::lock_guard<std::mutex> lock(s.mutex);
        // Counted before reading, so each non-null result is matched by exactly one decrement in
        // text_lookup_destroy.
        ++s.liveLookups;
    }
    readLocaleFile(defaultFile, *lookup);
    // The chosen locale is read, on top of the default's texts, only when it differs from the
    // default.
    if (locale != nullptr && std::strcmp(locale, default_locale) != 0) {
        readLocaleFile(folder + widen(locale) + L".ini", *lookup);
    }
    return lookup;
}

void text_lookup_destroy(lookup_t* lookup) {
    if (lookup == nullptr) {
        return;
    }
    delete lookup;
    StandIn& s = standIn();
    const std::lock_guard<std::mutex> lock(s.mutex);
    // A null lookup returns earlier and leaves the count unchanged.
    --s.liveLookups;
}

bool text_lookup_getstr(lookup_t* lookup, const char* lookup_val, const char** out) {
    if (lookup == nullptr || lookup_val == nullptr || out == nullptr) {
        return false;
    }
    const auto found = lookup->texts.find(lookup_val);
    if (found == lookup->texts.end()) {
        return false;
    }
    *out = found->second.c_str();
    return true;
}

void obs_source_output_audio(obs_source_t* source, const struct obs_source_audio* audio) {
    // Taken first, so received_ns is the moment of the call, before any copying or locking.
    const uint64_t receivedNs = os_gettime_ns();
    corvel_standin_packet view{};
    view.source = source;
    view.frames = audio->frames;
    view.speakers = audio->speakers;
    view.format = audio->format;
    view.samples_per_sec = audio->samples_per_sec;
    view.timestamp = audio->timestamp;
    view.received_ns = receivedNs;
    view.thread_id = GetCurrentThreadId();
    // Counts every non-null entry of the data array, not only the planes the layout needs.
    for (const uint8_t* plane : audio->data) {
        view.planes += plane != nullptr ? 1 : 0;
    }
    const size_t channels = channelCount(audio->speakers);
    const size_t planeBytes =
        audio->frames * bytesPerSample(audio->format) * (isPlanar(audio->format) ? 1 : channels);
    view.data = audio->data[0];
    // A null first plane gives 0 bytes, so the copy below assigns an empty range.
    view.data_bytes = audio->data[0] != nullptr ? planeBytes : 0;

    StandIn& s = standIn();
    corvel_standin_packet_hook hook = nullptr;
    void* hookContext = nullptr;
    {
        const std::lock_guard<std::mutex> lock(s.mutex);
        if (s.recording) {
            StoredPacket& stored = s.packets.emplace_back();
            stored.bytes.assign(view.data, view.data + view.data_bytes);
            stored.view = view;
            stored.view.data = stored.bytes.data();
        }
        // The hook and its context are read under the lock, but the hook runs after release. That
        // lets a hook call the control functions, which lock the same non-recursive mutex, without
        // deadlocking.
        hook = s.hook;
        hookContext = s.hookContext;
    }
    if (hook != nullptr) {
        // The hook receives the local view, whose data still points at the module's buffer, so
        // that pointer is usable only during this call.
        hook(&view, hookContext);
    }
}

// ---- test controls ----

obs_module_t* corvel_standin_create_module(const wchar_t* data_dir) {
    // Null becomes an empty folder, so locale paths then begin with \locale\.
    return new obs_module{data_dir != nullptr ? data_dir : L""};
}

void corvel_standin_destroy_module(obs_module_t* module) {
    delete module;
}

size_t corvel_standin_live_lookups(void) {
    StandIn& s = standIn();
    const std::lock_guard<std::mutex> lock(s.mutex);
    return s.liveLookups;
}

void corvel_standin_set_audio_info(bool available, uint32_t samples_per_sec) {
    StandIn& s = standIn();
    const std::lock_guard<std::mutex> lock(s.mutex);
    s.audioInfoAvailable = available;
    s.outputRate = samples_per_sec;
}

size_t corvel_standin_registered_count(void) {
    StandIn& s = standIn();
    const std::lock_guard<std::mutex> lock(s.mutex);
    return s.registered.size();
}

bool corvel_standin_registered_source(size_t index, struct obs_source_info* info, size_t* registered_size) {
    StandIn& s = standIn();
    const std::lock_guard<std::mutex> lock(s.mutex);
    if (index >= s.registered.size()) {
        return false;
    }
    *info = s.registered[index].first;
    *registered_size = s.registered[index].second;
    return true;
}

void corvel_standin_set_recording(bool record) {
    StandIn& s = standIn();
    const std::lock_guard<std::mutex> lock(s.mutex);
    s.recording = record;
}

void corvel_standin_set_packet_hook(corvel_standin_packet_hook hook, void* context) {
    StandIn& s = standIn();
    const std::lock_guard<std::mutex> lock(s.mutex);
    s.hook = hook;
    s.hookContext = context;
}

size_t corvel_standin_packet_count(void) {
    StandIn& s = standIn();
    const std::lock_guard<std::mutex> lock(s.mutex);
    return s.packets.size();
}

bool corvel_standin_get_packet(size_t index, corvel_standin_packet* packet) {
    StandIn& s = standIn();
    const std::lock_guard<std::mutex> lock(s.mutex);
    if (index >= s.packets.size()) {
        return false;
    }
    *packet = s.packets[index].view;
    return true;
}

void corvel_standin_clear_packets(void) {
    StandIn& s = standIn();
    const std::lock_guard<std::mutex> lock(s.mutex);
    // Frees the copies behind every data pointer that corvel_standin_get_packet has handed out.
    s.packets.clear();
}

size_t corvel_standin_log_count(void) {
    StandIn& s = standIn();
    const std::lock_guard<std::mutex> lock(s.mutex);
    return s.log.size();
}

bool corvel_standin_get_log(size_t index, int* level, const char** text) {
    StandIn& s = standIn();
    const std::lock_guard<std::mutex> lock(s.mutex);
    if (index >= s.log.size()) {
        return false;
    }
    *level = s.log[index].level;
    *text = s.log[index].text.c_str();
    return true;
}

void corvel_standin_clear_log(void) {
    StandIn& s = standIn();
    const std::lock_guard<std::mutex> lock(s.mutex);
    s.log.clear();
}

void corvel_standin_set_log_echo(bool echo) {
    StandIn& s = standIn();
    const std::lock_guard<std::mutex> lock(s.mutex);
    s.logEcho = echo;
}
