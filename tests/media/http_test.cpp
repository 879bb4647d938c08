// The web fetch's download against a tiny HTTP server of the test's own on 127.0.0.1 (it serves a
// fixed number of requests and stops by itself): a document, a redirect, a 404, a server too slow
// for the time limit and a body over the size cap; and the component's text and play-end event.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "components/vobe_http.h"
#include "framework/vobe_base_list.h"
#include "platform/http_client.h"

namespace vobe {
namespace {

class TTinyServer {
public:
    explicit TTinyServer(int requests) {
        FSocket = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        if (bind(FSocket, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(FSocket, 8) != 0) return;
        socklen_t len = sizeof a;
        getsockname(FSocket, reinterpret_cast<sockaddr*>(&a), &len);
        FPort = ntohs(a.sin_port);
        FThread = std::thread([this, requests] { Serve(requests); });
    }
    ~TTinyServer() {
        FStop = true;
        if (FThread.joinable()) FThread.join();
        close(FSocket);
    }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(FPort) + path;
    }

private:
    void Serve(int requests) {
        // Bounded: a fixed number of requests, and no wait for one longer than five seconds.
        for (int i = 0; i < requests && !FStop; ++i) {
            pollfd p{FSocket, POLLIN, 0};
            if (poll(&p, 1, 5000) <= 0) return;
            const int c = accept(FSocket, nullptr, nullptr);
            if (c < 0) return;
            Answer(c);
            close(c);
        }
    }
    static void Send(int c, const std::string& s) { (void)!write(c, s.data(), s.size()); }
    void Answer(int c) {
        char buf[2048];
        std::string req;
        pollfd p{c, POLLIN, 0};
        while (req.find("\r\n\r\n") == std::string::npos && poll(&p, 1, 2000) > 0) {
            const ssize_t n = read(c, buf, sizeof buf);
            if (n <= 0) break;
            req.append(buf, static_cast<size_t>(n));
        }
        const std::string path = req.substr(4, req.find(' ', 4) - 4);
        if (path == "/doc") {
            // EUC-JP "あ" (A4 A2), then lines ending in CR LF, LF and CR.
            const std::string body = "\xA4\xA2one\r\ntwo\nthree\rfour";
            Send(c, "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
        } else if (path == "/where") {
            const std::string body = Url("/doc");
            Send(c, "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
        } else if (path == "/moved") {
            Send(c, "HTTP/1.0 302 Found\r\nLocation: /doc\r\nContent-Length: 0\r\n\r\n");
        } else if (path == "/slow") {
            Send(c, "HTTP/1.0 200 OK\r\n\r\npart");
            // Nothing more until the client gives up (or three seconds have passed).
            for (int i = 0; i < 60 && !FStop; ++i)
                if (poll(&p, 1, 50) > 0 && read(c, buf, sizeof buf) <= 0) break;
        } else if (path == "/big") {
            Send(c, "HTTP/1.0 200 OK\r\n\r\n");
            const std::string chunk(4096, 'x');
            for (int i = 0; i < 64 && !FStop; ++i) Send(c, chunk);
        } else {
            Send(c, "HTTP/1.0 404 Not Found\r\nContent-Length: 8\r\n\r\nnot here");
        }
    }

    int FSocket = -1;
    int FPort = 0;
    std::atomic<bool> FStop{false};
    std::thread FThread;
};

void Wait(THttpDownload& d) {
    for (int i = 0; i < 2500 && !d.Done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(d.Done());
}

TEST(HttpDownload, DocumentsRedirectsErrorsTimeoutsAndTheCap) {
    TTinyServer server(6); // the redirect takes two
    THttpLimits limits;
    limits.MaxBytes = 100000;
    struct Case {
        const char* path;
        std::string body;
        bool error;
    } cases[] = {
        {"/doc", "\xA4\xA2one\r\ntwo\nthree\rfour", false},
        {"/moved", "\xA4\xA2one\r\ntwo\nthree\rfour", false},
        {"/missing", "", true},
        {"/slow", "part", true},
        {"/big", std::string(100000, 'x'), true},
    };
    for (const Case& c : cases) {
        // Only the slow server is given a short time limit (a loaded machine must not fail the others).
        limits.TotalTimeoutMs = std::string(c.path) == "/slow" ? 600 : 20000;
        THttpDownload d(server.Url(c.path), limits);
        Wait(d);
        EXPECT_TRUE(d.Body() == c.body) << c.path << ": " << d.Body().size() << " bytes, " << d.Error();
        EXPECT_EQ(!d.Error().empty(), c.error) << c.path << ": " << d.Error();
    }
}

TEST(HttpDownload, OnlyWebAddresses) {
    THttpDownload d("file:///etc/passwd");
    Wait(d);
    EXPECT_EQ(d.Body(), "");
    EXPECT_FALSE(d.Error().empty());
}

void WaitFor(TVobeHttp* h) {
    for (int i = 0; i < 2500 && h->Thread && !h->Thread->Done(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(h->Update());
    EXPECT_FALSE(h->Thread);
}

TEST(VobeHttp, TextIsShiftJisLinesAndTheEndIsPosted) {
    TTinyServer server(2);
    TVobeBaseList scene;
    auto* h = NewVobeObject<TVobeHttp>(&scene);
    h->SetName("web");
    h->SetOnPlayEnd("done.vsb");
    h->SetSource(server.Url("/where"));
    h->SetSource("ignored while the download runs");
    WaitFor(h);
    EXPECT_EQ(h->GetSource(), server.Url("/where"));
    EXPECT_TRUE(h->IsQueued(PR_ONPLAYEND));
    // "!web": the address is the document the component named web has downloaded.
    auto* next = NewVobeObject<TVobeHttp>(&scene);
    next->SetSource("!web");
    WaitFor(next);
    EXPECT_EQ(next->GetSource(), server.Url("/doc"));
    EXPECT_EQ(next->GetText(), "\x82\xA0one\x01two\x01three\x01"
                               "four");
}

} // namespace
} // namespace vobe
