// One HTTP or HTTPS download on a thread of its own (libcurl), with a size cap and time limits.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace vobe {

struct THttpLimits {
    int64_t MaxBytes = 32 << 20;      // a longer body is cut here and the download ends
    int32_t ConnectTimeoutMs = 10000; // to reach the server
    int32_t TotalTimeoutMs = 60000;   // the whole transfer, redirects included
    int32_t MaxRedirects = 8;
};

class THttpDownload {
public:
    // Starts downloading `url` (only http:// and https://, also after redirects).
    THttpDownload(std::string url, const THttpLimits& limits = THttpLimits());
    // Stops a running transfer and waits for the thread.
    ~THttpDownload();
    THttpDownload(const THttpDownload&) = delete;
    THttpDownload& operator=(const THttpDownload&) = delete;

    // The thread has ended.
    bool Done() const { return FDone.load(); }
    // After Done: the body received, up to the cap (empty for an HTTP error status), and the error
    // (empty when the document arrived whole).
    std::string Body();
    std::string Error();

private:
    void Run();
    static size_t Write(char* data, size_t size, size_t count, void* self);
    static int Progress(void* self, int64_t, int64_t, int64_t, int64_t);

    std::string FUrl;
    THttpLimits FLimits;
    std::string FBody, FError;
    bool FCut = false;
    std::mutex FLock;
    std::atomic<bool> FDone{false}, FAbort{false};
    std::thread FThread;
};

} // namespace vobe
