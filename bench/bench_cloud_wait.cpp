// How smoothly the windows paint while a cloud call waits on the main thread: a window that asks
// for its next paint in each one, as a running animation does, through one call whose reply a
// server on 127.0.0.1 holds back (a thread of this program, so that it answers whatever the
// main thread does). Counters per held call: the longest stretch without a paint (GapMs), the
// paints a second (PaintsPerS) and when the wait box showed (BoxMs). The tests hold the program
// to painting all through the wait with a margin a busy machine keeps; these are the figures.

#include "BenchSupport.h"
#include "cloud/HourvaneREST.h"
#include "cloud/HourvaneRestThread.h"
#include "cloud/JSON.h"
#include "tests/cloud/PaintRecorder.h"

#include <QApplication>
#include <QByteArray>
#include <arpa/inet.h>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// Answers every request with "{}" after holding it HoldMs, one connection at a time.
class THeldServer
{
public:
    explicit THeldServer(int holdMs) : fHoldMs(holdMs)
    {
        fSocket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (fSocket < 0 || ::bind(fSocket, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(fSocket, 4) != 0 ||
            ::getsockname(fSocket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        fPort = ntohs(address.sin_port);
        fThread = std::thread([this] { Serve(); });
    }
    ~THeldServer()
    {
        fStopping = true;
        ::shutdown(fSocket, SHUT_RDWR);
        ::close(fSocket);
        if (fThread.joinable())
            fThread.join();
    }
    THeldServer(const THeldServer&) = delete;
    THeldServer& operator=(const THeldServer&) = delete;

    int Port() const { return fPort; }

private:
    void Serve()
    {
        while (!fStopping) {
            const int client = ::accept(fSocket, nullptr, nullptr);
            if (client < 0)
                return;
            Answer(client);
            ::close(client);
        }
    }
    void Answer(int client) const
    {
        // The head, then as many bytes of body as it announces.
        std::string request;
        char buffer[4096];
        size_t headEnd = std::string::npos;
        while (headEnd == std::string::npos) {
            const ssize_t got = ::recv(client, buffer, sizeof(buffer), 0);
            if (got <= 0)
                return;
            request.append(buffer, static_cast<size_t>(got));
            headEnd = request.find("\r\n\r\n");
        }
        size_t bodyLength = 0;
        std::string head = request.substr(0, headEnd);
        std::transform(head.begin(), head.end(), head.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (const size_t at = head.find("content-length:"); at != std::string::npos)
            bodyLength = std::stoul(head.substr(at + 15));
        if (head.find("expect: 100-continue") != std::string::npos)
            Send(client, "HTTP/1.1 100 Continue\r\n\r\n");
        while (request.size() < headEnd + 4 + bodyLength) {
            const ssize_t got = ::recv(client, buffer, sizeof(buffer), 0);
            if (got <= 0)
                return;
            request.append(buffer, static_cast<size_t>(got));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(fHoldMs));
        Send(client, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n"
                     "Connection: close\r\n\r\n{}");
    }
    static void Send(int client, const std::string& text)
    {
        size_t sent = 0;
        while (sent < text.size()) {
            const ssize_t put =
                ::send(client, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
            if (put <= 0)
                return;
            sent += static_cast<size_t>(put);
        }
    }

    int fHoldMs;
    int fSocket = -1;
    int fPort = 0;
    std::atomic<bool> fStopping{false};
    std::thread fThread;
};

// One waiting call per iteration against a reply held Arg milliseconds.
void BM_HeldCallPainting(benchmark::State& state)
{
    const int holdMs = static_cast<int>(state.range(0));
    THeldServer server(holdMs);
    if (server.Port() == 0) {
        state.SkipWithError("no listening socket on 127.0.0.1");
        return;
    }
    InitHourvaneREST();
    hvtest::TPaintRecorder window;
    window.Start();
    window.show();
    for (int i = 0; i < 500 && window.Paints.empty(); ++i) {
        QApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const QString url = QStringLiteral("http://127.0.0.1:%1/hv.php").arg(server.Port());
    double gaps = 0;
    double boxes = 0;
    double rate = 0;
    for (auto _ : state) {
        window.Start();
        THVANRestClient rest(url, false);
        TJSON params;
        const std::unique_ptr<TJSON> reply = rest.Call(QStringLiteral("held"), &params, false);
        const qint64 end = window.Clock.elapsed();
        benchmark::DoNotOptimize(reply.get());
        gaps += static_cast<double>(window.LongestGap(end));
        boxes += static_cast<double>(window.BoxAt);
        rate += static_cast<double>(window.Paints.size()) * 1000.0 / static_cast<double>(end);
    }
    const double calls = static_cast<double>(state.iterations());
    state.counters["GapMs"] = gaps / calls;
    state.counters["BoxMs"] = boxes / calls;
    state.counters["PaintsPerS"] = rate / calls;
    window.hide();
    FinalizeHourvaneREST();
}

} // namespace

BENCHMARK(BM_HeldCallPainting)
    ->Arg(1500)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char** argv)
{
    // The window paints nowhere.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return RunBenchmarks(argc, argv);
}
