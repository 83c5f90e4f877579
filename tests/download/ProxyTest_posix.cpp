// Every download type through a real proxy (tinyproxy on a loopback port): plain requests, HTTPS
// through CONNECT, credentials from the proxy URL, and a 407 without them.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/download/AnyDownloader.h"
#include "tests/support/ProxyVariables.h"
#include "tests/support/TinyProxy.h"

using namespace DownloadTest;
using testsupport::TinyProxy;

namespace {

class ProxyTest : public ::testing::TestWithParam<Kind> {
protected:
    // Downloads pkg.bin from `server` into a fresh folder; the last event's code.
    int Download(TestServer& server, const std::string& name = "pkg.bin") {
        AnyDownload download(GetParam(), server->FileUrl(name), out_.File(name));
        EXPECT_TRUE(download.Run());
        return download.events.Last().code;
    }

    TempDir root_, out_;
    testsupport::ProxyVariables variables_;
};

TEST_P(ProxyTest, EveryRequestGoesThroughTheProxy) {
    WriteRandomFile(root_.File("pkg.bin"), 300000, 1);
    TestServer server(root_.Path());
    TinyProxy proxy;
    variables_.Set("http_proxy", proxy.Url());

    EXPECT_EQ(Download(server), DL_CODE_SUCCESS);
    EXPECT_TRUE(SameContent(root_.File("pkg.bin"), out_.File("pkg.bin")));
    const std::string request = "GET " + server->FileUrl("pkg.bin");
    EXPECT_GE(proxy.Count(request), 1) << proxy.Log();
    // Nothing reached the server except what the proxy forwarded.
    EXPECT_EQ(static_cast<int>(server.Gets().size()), proxy.Count(request));
    EXPECT_EQ(static_cast<int>(server.Heads().size()), proxy.Count("HEAD " + server->FileUrl("pkg.bin")));
}

TEST_P(ProxyTest, UpperCaseAllProxyIsHonouredAndNoProxySendsDirect) {
    WriteRandomFile(root_.File("pkg.bin"), 100000, 2);
    TestServer server(root_.Path());
    TinyProxy proxy;
    variables_.Set("ALL_PROXY", proxy.Url());
    EXPECT_EQ(Download(server), DL_CODE_SUCCESS);
    EXPECT_GE(proxy.Count("GET " + server->FileUrl("pkg.bin")), 1) << proxy.Log();

    variables_.Set("no_proxy", "localhost,127.0.0.0/8");
    std::filesystem::remove(NativePath(out_.File("pkg.bin")));
    const int before = proxy.Count("Request (file descriptor");
    EXPECT_EQ(Download(server), DL_CODE_SUCCESS);
    EXPECT_EQ(proxy.Count("Request (file descriptor"), before) << proxy.Log();
}

TEST_P(ProxyTest, HttpsGoesThroughAnAuthenticatedConnectTunnel) {
    TempDir ca;
    ASSERT_TRUE(MakeTestCa(ca.Path()));
    WriteRandomFile(root_.File("pkg.bin"), 200000, 3);
    TestServer server(root_.Path(), ca.File("server.pem"), ca.File("server.key"));
    TinyProxy proxy("quorvex", "secret");  // the tunnel itself needs the credentials
    variables_.Set("https_proxy", "http://quorvex:secret@127.0.0.1:" + std::to_string(proxy.Port()));
    variables_.Set("http_proxy", "http://127.0.0.1:9");  // would fail: https must not take it
    variables_.Set("CURL_CA_BUNDLE", ca.File("ca.pem"));

    EXPECT_EQ(Download(server), DL_CODE_SUCCESS);
    EXPECT_TRUE(SameContent(root_.File("pkg.bin"), out_.File("pkg.bin")));
    const std::string authority = server->BaseUrl().substr(std::string("https://").size());
    EXPECT_GE(proxy.Count("CONNECT " + authority), 1) << proxy.Log();
}

TEST_P(ProxyTest, CredentialsComeFromTheProxyUrlPercentDecoded) {
    WriteRandomFile(root_.File("pkg.bin"), 100000, 4);
    TestServer server(root_.Path());
    // tinyproxy takes letters and digits only; the escapes stand for plain letters here.
    TinyProxy proxy("quorvex", "secret");
    variables_.Set("http_proxy", "http://quor%76ex:s%65cret@127.0.0.1:" + std::to_string(proxy.Port()));

    EXPECT_EQ(Download(server), DL_CODE_SUCCESS);
    EXPECT_GE(proxy.Count("GET " + server->FileUrl("pkg.bin")), 1) << proxy.Log();
}

TEST_P(ProxyTest, ProxyAskingForCredentialsFailsTheDownloadNamingTheProxy) {
    WriteRandomFile(root_.File("pkg.bin"), 100000, 5);
    TestServer server(root_.Path());
    TinyProxy proxy("quorvex", "right");
    const std::string where = "127.0.0.1:" + std::to_string(proxy.Port());

    variables_.Set("http_proxy", "http://" + where);
    TraceCapture withoutCredentials;
    EXPECT_EQ(Download(server), DL_CODE_FAIL);
    const std::string lines = withoutCredentials.Finish();
    EXPECT_NE(lines.find("proxy " + where + " refused the request (407"), std::string::npos) << lines;
    EXPECT_TRUE(server.Gets().empty() && server.Heads().empty());
    EXPECT_FALSE(Exists(out_.File("pkg.bin")));

    // tinyproxy answers wrong credentials with 401 (not 407), which cannot be told from the
    // server's own: only the failure itself and a trace free of the password are checked.
    variables_.Set("http_proxy", "http://quorvex:wrongsecret@" + where);
    TraceCapture wrongCredentials;
    EXPECT_EQ(Download(server), DL_CODE_FAIL);
    const std::string wrongLines = wrongCredentials.Finish();
    EXPECT_EQ(wrongLines.find("wrongsecret"), std::string::npos) << "the trace never shows the password";
    EXPECT_TRUE(server.Gets().empty() && server.Heads().empty());
}

TEST_P(ProxyTest, ProxyDownFailsTheDownloadNamingTheProxy) {
    WriteRandomFile(root_.File("pkg.bin"), 100000, 6);
    TestServer server(root_.Path());
    const std::string where = "127.0.0.1:" + std::to_string(testsupport::UnusedLoopbackPort());
    variables_.Set("all_proxy", "http://" + where);

    TraceCapture trace;
    EXPECT_EQ(Download(server), DL_CODE_FAIL);
    const std::string lines = trace.Finish();
    EXPECT_NE(lines.find("proxy " + where + " could not be reached"), std::string::npos) << lines;
    EXPECT_TRUE(server.Gets().empty() && server.Heads().empty());
}

INSTANTIATE_TEST_SUITE_P(AllDownloaders, ProxyTest, ::testing::Values(Kind::Single, Kind::Multi, Kind::UrlMoniker),
                         [](const auto& info) {
                             switch (info.param) {
                                 case Kind::Single: return std::string("Single");
                                 case Kind::Multi: return std::string("Multi");
                                 default: return std::string("UrlMoniker");
                             }
                         });

}  // namespace
