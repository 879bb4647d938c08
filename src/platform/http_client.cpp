/*
 * Runs each THttpDownload on a thread started by its constructor. Run configures libcurl through
 * the lazily loaded function table. libcurl then calls Write, which appends to FBody under FLock
 * and stops at MaxBytes, and Progress, which aborts once the destructor sets FAbort. Run stores
 * the error and sets FDone last, so Body and Error are final once Done returns true.
 */
#include "platform/http_client.h"

#include "platform/lazy_libs.h"

namespace vobe {

namespace {
// The library, loaded and set up on the first download; null when it cannot be loaded (error says
// why).
const TCurlLib* CurlReady(std::string& error) {
    const TCurlLib* lib = LoadCurlLib(&error);
    // The static makes curl_global_init run once, on the first call; later calls only fetch the
    // library.
    static const bool ready = lib && lib->curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)ready;
    return lib;
}
} // namespace

THttpDownload::THttpDownload(std::string url, const THttpLimits& limits)
    : FUrl(std::move(url)), FLimits(limits) {
    // The thread starts in the body, after every member it reads has been constructed.
    FThread = std::thread([this] { Run(); });
}

THttpDownload::~THttpDownload() {
    // The next Progress call then returns 1, which makes libcurl abort the transfer before the
    // join.
    FAbort = true;
    if (FThread.joinable()) FThread.join();
}

std::string THttpDownload::Body() {
    std::lock_guard<std::mutex> g(FLock);
    return FBody;
}

std::string THttpDownload::Error() {
    std::lock_guard<std::mutex> g(FLock);
    return FError;
}

size_t THttpDownload::Write(char* data, size_t size, size_t count, void* p) {
    auto* self = static_cast<THttpDownload*>(p);
    const size_t n = size * count;
    std::lock_guard<std::mutex> g(self->FLock);
    // Room left under the cap, never negative: with MaxBytes 100, 90 bytes stored and a 25-byte
    // chunk, 10 bytes are appended and returning 0 makes libcurl fail the transfer.
    const size_t room = static_cast<size_t>(self->FLimits.MaxBytes) -
                        std::min(self->FBody.size(), static_cast<size_t>(self->FLimits.MaxBytes));
    self->FBody.append(data, std::min(n, room));
    if (n > room) {
        self->FCut = true;
        return 0; // ends the transfer
    }
    return n;
}

int THttpDownload::Progress(void* p, int64_t, int64_t, int64_t, int64_t) {
    return static_cast<THttpDownload*>(p)->FAbort.load() ? 1 : 0;
}

void THttpDownload::Run() {
    std::string error;
    // The prefix check is case-sensitive.
    const bool web = FUrl.compare(0, 7, "http://") == 0 || FUrl.compare(0, 8, "https://") == 0;
    const TCurlLib* lib = web ? CurlReady(error) : nullptr;
    CURL* curl = lib ? lib->curl_easy_init() : nullptr;
    if (!web) {
        error = "not an http or https address";
    } else if (!lib) {
        error = "the HTTP client cannot start: " + error;
    } else if (!curl) {
        error = "the HTTP client cannot start";
    } else {
        const TCurlLib& c = *lib;
        c.curl_easy_setopt(curl, CURLOPT_URL, FUrl.c_str());
        c.curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        c.curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        c.curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        c.curl_easy_setopt(curl, CURLOPT_MAXREDIRS, static_cast<long>(FLimits.MaxRedirects));
        c.curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(FLimits.ConnectTimeoutMs));
        c.curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(FLimits.TotalTimeoutMs));
        // Keeps libcurl from using signals for timeouts, as a worker thread needs.
        c.curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        // Turns status codes of 400 and above into CURLE_HTTP_RETURNED_ERROR.
        c.curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
        // A body whose announced size exceeds the cap fails with CURLE_FILESIZE_EXCEEDED.
        c.curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(FLimits.MaxBytes));
        c.curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &THttpDownload::Write);
        c.curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
        c.curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &THttpDownload::Progress);
        c.curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
        // Without this libcurl never calls Progress, and the destructor could not abort.
        c.curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        c.curl_easy_setopt(curl, CURLOPT_USERAGENT, "VobePlayer");
        const CURLcode r = c.curl_easy_perform(curl);
        if (r == CURLE_HTTP_RETURNED_ERROR) {
            long status = 0;
            c.curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
            error = "HTTP status " + std::to_string(status);
        } else if (r != CURLE_OK) {
            error = FCut || r == CURLE_FILESIZE_EXCEEDED ? "the document is larger than the limit"
                                                         : c.curl_easy_strerror(r);
        }
        c.curl_easy_cleanup(curl);
    }
    {
        std::lock_guard<std::mutex> g(FLock);
        FError = error;
        // Only an HTTP status error drops the body; a cut body is kept up to the cap.
        if (!error.empty() && error.compare(0, 11, "HTTP status") == 0) FBody.clear();
    }
    FDone = true;
}

} // namespace vobe
