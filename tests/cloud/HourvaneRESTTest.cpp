/*
 * Drives the REST client against a local HTTPS server and checks what it sends, how it turns
 * replies and failures into result codes, and where its limits stop a transfer. A test registers
 * answers by path and query, makes a call, then looks at the reply and at the requests the server
 * recorded. The trusted certificate file and the transfer limits are global settings, which the
 * fixture puts back after each test. Two tests need no server: the judging of reply texts and the
 * wording of the transfer statistics.
 */
#include "cloud/HourvaneREST.h"
#include "cloud/HourvaneCloudProtocol.h"

#include "CloudTestSupport.h"
#include "LocalHttpServer.h"

#include <QElapsedTimer>
#include <QLocale>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace {

using TAnswer = TLocalHttpServer::TAnswer;

class RestTransportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The server's certificate comes from a test authority, so its file must be made known
        // before a client connects.
        const TTestCertificates& c = hvtest::CloudCertificates();
        ASSERT_TRUE(c.Error.isEmpty()) << c.Error.toStdString();
        SetRestCAFile(c.CAFile);
        fServer = std::make_unique<TLocalHttpServer>(c.ServerCertificate, c.ServerKey);
        ASSERT_TRUE(fServer->IsRunning()) << fServer->Error().toStdString();
    }
    void TearDown() override
    {
        // Both settings outlive the fixture object, so a small limit or a foreign authority set by
        // one test would otherwise reach the next.
        fServer.reset();
        SetRestCAFile(QString());
        SetRestLimits(TRestLimits());
    }

    // A client on the test server's endpoint that calls on this thread.
    std::unique_ptr<THVANRestClient> Client(const QString& url = QString())
    {
        // With no address given, the client goes to the fixture's server. The name and hash are
        // the account's pair, which the tests expect on GET calls, while POST calls carry the
        // service pair.
        auto rest = std::make_unique<THVANRestClient>(url.isEmpty() ? fServer->Url("/hv.php") : url,
                                                      QStringLiteral("ann@example.org"),
                                                      QStringLiteral("hash-of-ann"), true);
        return rest;
    }

    // The code of a client-side error reply, or 1 when the reply is the service's own.
    static int ErrorCode(const std::unique_ptr<TJSON>& reply)
    {
        // A service may itself answer with a negative number, and this keeps the two apart: a
        // reply of -109 gives 1 here, while a failed transfer gives its own code, such as -1.
        return IsRestError(reply.get()) ? reply->AsInteger() : 1;
    }

    std::unique_ptr<TLocalHttpServer> fServer;
};

} // namespace

TEST(RestCheckResponseTest, JudgesRepliesByTheirStart)
{
    // Code 0 means that the text is worth parsing, as for a bare -109. Markup is judged by the
    // number its visible text starts with: 404 gives -4, 502 gives -3, 403 and 511 give -5, and
    // 200 or no number gives -1. Tags are removed before the number is read, so "<b>40</b>4"
    // counts as 404.
    const struct
    {
        QByteArray Reply;
        int Code;
    } cases[] = {
        {"", -1},
        {"Not authorized!", -5},
        {"Not authorized! (service pair)", -5},
        {"\xEF\xBB\xBFNot authorized!", -5},
        {"<html><head><title>403 Forbidden</title></head></html>", -5},
        {"<html><body><h1>404 Not Found</h1></body></html>", -4},
        {"<html>\r\n<body>\r\n502 Bad Gateway</body></html>", -3},
        {"<h1>511 Network Authentication Required</h1>", -5},
        {"<p>200 OK</p>", -1},
        {"<html><body>Something broke</body></html>", -1},
        {"<404 is not a closed tag", -1},
        {"<b>40</b>4", -4},
        {"   \r\n {\"a\": 1}", 0},
        {"-109", 0},
        {"[]", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Reply.toStdString());
        EXPECT_EQ(CheckResponse(c.Reply), c.Code);
    }
    // An unclosed tag swallows the rest of the text: "<b>" goes, "c" stays and "<d" is dropped to
    // the end. That is why "<404 is not a closed tag" above yields no number.
    EXPECT_EQ(StripTags(QStringLiteral("a<b>c<d")), QStringLiteral("ac"));
}

TEST_F(RestTransportTest, PostsBodiesWithServiceCredentialsAndGetsWithTheAccount)
{
    // 27 bytes: two leading spaces, and the last letter of the name takes two bytes in UTF-8. Both
    // matter for the StatBytes check, which counts the bytes as received.
    const QByteArray echoed = "  {\"ok\": 1, \"name\": \"Zo\xC3\xAB\"}";
    fServer->Answer("/hv.php?echo", TAnswer::Ok(echoed));
    fServer->Answer("/hv.php?ServerTime", TAnswer::Ok("{\"time\": 1700000000}"));
    auto rest = Client();
    rest->Auth(QStringLiteral("svc"), QStringLiteral("svc-pass"));
    TJSON params;
    params.WriteString(QStringLiteral("text"), QStringLiteral("\u00e9\u20ac"));
    auto reply = rest->DoCall(QStringLiteral("echo"), &params, false);
    EXPECT_EQ(reply->ReadInteger(QStringLiteral("ok")), 1);
    EXPECT_EQ(reply->ReadString(QStringLiteral("name")), QStringLiteral("Zo\u00eb"));
    const TLocalHttpServer::TRequest post = fServer->LastRequest("/hv.php?echo");
    EXPECT_EQ(post.Method, QByteArray("POST"));
    EXPECT_EQ(post.BasicUser(), QByteArray("svc"));
    EXPECT_EQ(post.BasicPassword(), QByteArray("svc-pass"));
    EXPECT_EQ(post.Header("Content-Type"), QByteArray("application/json"));
    EXPECT_EQ(post.Header("User-Agent"), QByteArray("HVANREST"));
    EXPECT_EQ(post.Body, QByteArray("{\"text\": \"\xC3\xA9\xE2\x82\xAC\"}"));
    EXPECT_EQ(params.Count(), 1); // the caller's parameters stay as they were
    EXPECT_EQ(rest->StatBytes(), echoed.size());

    // Goes out as a GET with the account's pair, although Auth has set another pair on this same
    // client.
    EXPECT_EQ(rest->ServerTime(), 1700000000);
    const TLocalHttpServer::TRequest get = fServer->LastRequest("/hv.php?ServerTime");
    EXPECT_EQ(get.Method, QByteArray("GET"));
    EXPECT_EQ(get.BasicUser(), QByteArray("ann@example.org"));
    EXPECT_EQ(get.BasicPassword(), QByteArray("hash-of-ann"));
    EXPECT_EQ(get.Header("Content-Type"), QByteArray("application/json"));

    // The built-in service pair until Auth gets both halves.
    auto plain = Client();
    // Half a pair must change nothing, so the next POST still carries the default user.
    plain->Auth(QStringLiteral("only-user"), QString());
    (void)plain->DoCall(QStringLiteral("echo"), &params, false);
    EXPECT_EQ(fServer->LastRequest("/hv.php?echo").BasicUser(),
              HourvaneCloudProtocol::DefaultAuthUser.toUtf8());
}

TEST_F(RestTransportTest, RepliesAndFailuresBecomeResultCodes)
{
    fServer->Answer("/hv.php?code", TAnswer::Ok("-109"));
    TAnswer page = TAnswer::Ok("<html><body>502 Bad Gateway</body></html>");
    // The status and the page agree here, and the result is the code for a 5xx answer.
    page.Status = 502;
    fServer->Answer("/hv.php?page", page);
    fServer->Answer("/hv.php?moved", TAnswer::Redirect(fServer->Url("/hv.php?code").toUtf8()));
    fServer->Answer("/hv.php?cut", TAnswer::Ok("{\"a\": \"0123456789\"}").CutAfter(8));
    fServer->Answer("/hv.php?garbage", TAnswer::Ok("{\"a\": "));
    fServer->Answer("/hv.php?big", TAnswer::Ok("[\"" + QByteArray(3000, 'x') + "\"]"));
    auto rest = Client();
    TJSON params;

    auto code = rest->DoCall(QStringLiteral("code"), &params, false);
    // The service's own number comes through as a normal reply, not as an error of the client.
    EXPECT_FALSE(IsRestError(code.get()));
    EXPECT_EQ(code->AsInteger(), -109);
    EXPECT_EQ(ErrorCode(rest->DoCall(QStringLiteral("page"), &params, false)), -3);
    EXPECT_EQ(ErrorCode(rest->DoCall(QStringLiteral("moved"), &params, false)), -1);
    // The one request is the direct call above; following the redirect would have made it two.
    EXPECT_EQ(fServer->Requests("/hv.php?code"), 1); // no redirect is followed
    EXPECT_EQ(ErrorCode(rest->DoCall(QStringLiteral("cut"), &params, false)), -1);
    EXPECT_EQ(ErrorCode(rest->DoCall(QStringLiteral("garbage"), &params, false)), -1);
    EXPECT_EQ(ErrorCode(rest->DoCall(QStringLiteral("missing"), &params, false)), -1);

    TRestLimits small;
    small.MaxReplyBytes = 1000;
    // The client already exists at this point, so the limit has to be read for each call and not
    // at construction. The reply is 3004 bytes, 3000 letters and four characters around them,
    // against 1000 allowed.
    SetRestLimits(small);
    EXPECT_EQ(ErrorCode(rest->DoCall(QStringLiteral("big"), &params, false)), -1);
}

TEST_F(RestTransportTest, AddressesThatWouldLeakCredentialsOrCannotBeReachedAreRefused)
{
    // Built without a certificate, so it speaks plain HTTP, which the last case of the table
    // needs.
    TLocalHttpServer plainServer;
    plainServer.Answer("/hv.php?m", TAnswer::Ok("{}"));
    TJSON params;
    // A port with nothing behind it: bind one, close it.
    QString refused;
    {
        // Leaving the block closes the server and frees its port, while the address stays in the
        // string.
        TLocalHttpServer gone;
        refused = gone.Url("/hv.php");
    }
    // The four -1 rows fail by the form of the address: wrong scheme, plain HTTP to another
    // machine, a user and password inside the address, and no address at all. The first two get as
    // far as name lookup and connecting and have codes of their own.
    const struct
    {
        QString Url;
        int Code;
    } cases[] = {
        {QStringLiteral("https://no-such-host.invalid/hv.php"), -4},
        {refused, -2}, // nobody listens there: no server available
        {QStringLiteral("ftp://127.0.0.1/hv.php"), -1},
        {QStringLiteral("http://example.com/hv.php"), -1},
        {QStringLiteral("https://user:pw@127.0.0.1/hv.php"), -1},
        {QStringLiteral("not an address"), -1},
        {plainServer.Url("/hv.php"), 1}, // http to this machine is allowed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Url.toStdString());
        EXPECT_EQ(ErrorCode(Client(c.Url)->DoCall(QStringLiteral("m"), &params, false)), c.Code);
    }

    // A server certificate from an authority that is not trusted.
    fServer->Answer("/hv.php?m", TAnswer::Ok("{}"));
    SetRestCAFile(hvtest::CloudCertificates().OtherCAFile);
    EXPECT_EQ(ErrorCode(Client()->DoCall(QStringLiteral("m"), &params, false)), -1);
    // The handshake fails before any request is sent, so the credentials never leave the client.
    EXPECT_EQ(fServer->Requests("/hv.php?m"), 0);
}

TEST_F(RestTransportTest, CompressedRepliesAreInflatedWithinTheirLimits)
{
    QByteArray ones = "1";
    for (int i = 1; i < 1000; ++i)
        ones += ",1";
    // 2011 bytes: 1999 for the thousand ones with their commas and 12 around them. That lies above
    // the 1000 allowed at the end of the test.
    const QByteArray json = "{\"list\": [" + ones + "]}";
    const QByteArray packed = DeflateReply(json);
    fServer->Answer("/hv.php?good&gz", TAnswer::Ok(packed));
    fServer->Answer("/hv.php?plain&gz", TAnswer::Ok(json));
    fServer->Answer("/hv.php?short&gz", TAnswer::Ok(packed.left(packed.size() / 2)));
    fServer->Answer("/hv.php?empty&gz", TAnswer::Ok(DeflateReply(QByteArray())));
    fServer->Answer("/hv.php?corrupt&gz",
                    TAnswer::Ok(packed.left(4) + QByteArray(40, '\x55') + packed.mid(44)));
    fServer->Answer("/hv.php?denied&gz", TAnswer::Ok("Not authorized!"));
    auto rest = Client();
    TJSON params;
    auto good = rest->DoCall(QStringLiteral("good"), &params, true);
    ASSERT_EQ(ErrorCode(good), 1);
    EXPECT_EQ(good->Value(QStringLiteral("list")).Count(), 1000);
    // Counts what came over the wire, the packed size, not the inflated one.
    EXPECT_EQ(rest->StatBytes(), packed.size());
    // A call that asks for compression takes nothing else: uncompressed JSON fails just like data
    // that is cut, damaged or inflates to nothing.
    for (const char* method : {"plain", "short", "empty", "corrupt"}) {
        SCOPED_TRACE(method);
        EXPECT_EQ(ErrorCode(rest->DoCall(QString::fromLatin1(method), &params, true)), -1);
    }
    // A refusal comes uncompressed even here, so it must be recognised before inflating is tried;
    // otherwise it would end as a plain -1.
    EXPECT_EQ(ErrorCode(rest->DoCall(QStringLiteral("denied"), &params, true)), -5);

    TRestLimits small;
    small.MaxInflatedBytes = 1000;
    // The same packed reply now fails because of its inflated size alone, which keeps a small
    // transfer from growing without bound in memory.
    SetRestLimits(small);
    EXPECT_EQ(ErrorCode(rest->DoCall(QStringLiteral("good"), &params, true)), -1);
}

TEST_F(RestTransportTest, StalledAndEndlessTransfersTimeOut)
{
    TRestLimits limits;
    // The two limits catch different things. In "endless" a piece arrives every 200 ms, so the
    // stall limit of one second never fires and only the total of 2500 ms ends the call.
    limits.Timeouts.StallSeconds = 1;
    limits.Timeouts.TotalMs = 2500;
    SetRestLimits(limits);
    // Nothing for 8 s after the first bytes: a stall.
    fServer->Answer("/hv.php?stall", TAnswer::Ok("{\"a\": 1}").Slowly(2, 8000));
    // Bytes keep coming, but the whole call would take 8 s.
    fServer->Answer("/hv.php?endless",
                    TAnswer::Ok("[" + QByteArray(39, ' ') + "]").Slowly(40, 200));
    auto rest = Client();
    TJSON params;
    for (const char* method : {"stall", "endless"}) {
        SCOPED_TRACE(method);
        QElapsedTimer timer;
        timer.start();
        EXPECT_EQ(ErrorCode(rest->DoCall(QString::fromLatin1(method), &params, false)), -1);
        // Well before the answers would end, with room for a loaded machine.
        EXPECT_LT(timer.elapsed(), 6000);
    }
}

// The rule covers the whole program, not one client: each call below builds its own client, and
// the later one must still be turned away, whichever thread is first.
TEST_F(RestTransportTest, SecondThreadCannotCallWhileACallRuns)
{
    TLocalHttpServer::TAnswer slow = TAnswer::Ok("{}");
    slow.DelayMs = 1500;
    fServer->Answer("/hv.php?slow", slow);
    fServer->Answer("/hv.php?quick", TAnswer::Ok("{}"));
    for (const bool mainFirst : {true, false}) {
        SCOPED_TRACE(mainFirst ? "main thread first" : "other thread first");
        std::atomic<bool> started{false};
        QString otherError;
        QString mainError;
        const auto call = [&](const char* method, QString& error) {
            // An exception leaving a std::thread function would end the program, so it is caught
            // here and kept as text for the main thread.
            try {
                TJSON params;
                (void)Client()->DoCall(QString::fromLatin1(method), &params, false);
            } catch (const Exception& e) {
                error = e.Message();
            }
        };
        // Whichever thread goes second waits for the flag and then 300 ms more, so that its call
        // falls within the 1500 ms the slow answer takes.
        std::thread other([&] {
            if (mainFirst)
                while (!started.load())
                    std::this_thread::yield();
            else
                started = true;
            if (mainFirst)
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
            call(mainFirst ? "quick" : "slow", otherError);
        });
        if (mainFirst) {
            started = true;
            call("slow", mainError);
        } else {
            while (!started.load())
                std::this_thread::yield();
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            call("quick", mainError);
        }
        // The thread uses this round's variables by reference, so it must end before they do, and
        // the error texts may be read only after that.
        other.join();
        EXPECT_EQ(mainFirst ? otherError : mainError, QStringLiteral("Cannot call simultaniously"));
        EXPECT_EQ(mainFirst ? mainError : otherError, QString());
    }
}

TEST(RestPerformanceLocaleTest, WritesTheLastTransferWithTheUsersDecimalSeparator)
{
    const QString point = QLocale::system().decimalPoint();
    THVANRestClient rest(QStringLiteral("https://127.0.0.1/hv.php"), true);
    rest.SetStatistics(500, 2048);
    QString expected = QStringLiteral("2.00 kb in 0.50 sec (4.00 kb/s)");
    // The only full stops in the expected text are decimal points, so replacing all of them is
    // correct. The figures follow from 2048 / 1024 = 2 kb and 2 kb / 0.5 s = 4 kb/s.
    expected.replace(u'.', point);
    EXPECT_EQ(rest.Performance(), expected);
    // With no time elapsed there is no rate to compute, so that part is left out instead of
    // dividing by zero.
    rest.SetStatistics(0, 2048);
    expected = QStringLiteral("2.00 kb in 0.00 sec");
    expected.replace(u'.', point);
    EXPECT_EQ(rest.Performance(), expected);
    rest.SetStatistics(1000, 1024LL * 1024 * 1024);
    // 1073741824 bytes are 1048576 kb, which must appear without group separators or an exponent.
    EXPECT_TRUE(rest.Performance().startsWith(QStringLiteral("1048576")));
}
