// How a proxy is chosen for a URL: the proxy address text, the environment variables with
// no_proxy, and the Windows Internet-settings lists. Pure text rules, the same on every system.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "download/ProxyAddress.h"
#include "download/ProxyEnvironment.h"
#include "download/ProxyInternetSettings.h"

using namespace Download;

namespace {

// The environment a test describes; a plain function pointer reads it.
std::map<std::string, std::string> gVariables;
const char* FakeVariable(const char* name) {
    const auto it = gVariables.find(name);
    return it == gVariables.end() ? nullptr : it->second.c_str();
}

class ProxyEnvironmentTest : public ::testing::Test {
protected:
    void SetUp() override { gVariables.clear(); }
    void TearDown() override { gVariables.clear(); }
    std::optional<std::string> For(const std::string& url) const {
        return ProxyEnvironment(&FakeVariable).ProxyFor(TargetUrl::Parse(url));
    }
};

TEST(ProxyAddress, ParsesCredentialsPercentDecodedAndKeepsThemOutOfTheUrl) {
    const ProxyAddress a = ProxyAddress::Parse(" http://us%65r:p%40ss%3Aw@Proxy.Example:3128/ ");
    EXPECT_EQ(a.Url(), "http://Proxy.Example:3128");
    EXPECT_EQ(a.Display(), "Proxy.Example:3128");
    EXPECT_EQ(a.Host(), "proxy.example");
    ASSERT_TRUE(a.HasCredentials());
    EXPECT_EQ(a.User(), "user");
    EXPECT_EQ(a.Password(), "p@ss:w");  // the last '@' ends the user part; "%3A" is a colon

    const ProxyAddress bare = ProxyAddress::Parse("10.0.0.1:8080");
    EXPECT_EQ(bare.Url(), "http://10.0.0.1:8080");
    EXPECT_FALSE(bare.HasCredentials());

    const ProxyAddress v6 = ProxyAddress::Parse("socks5h://[::1]:1080");
    EXPECT_EQ(v6.Url(), "socks5h://[::1]:1080");
    EXPECT_EQ(v6.Display(), "[::1]:1080");
}

TEST(ProxyAddress, TextWithoutAUsableHostMeansDirect) {
    for (const char* text : {"", "   ", "http://", "http://:8080", "http://host:99999", "http://host:x", "[::1"})
        EXPECT_TRUE(ProxyAddress::Parse(text).IsDirect()) << text;
    EXPECT_FALSE(ProxyAddress::Parse("http://host").IsDirect());
}

TEST(ProxyAddress, TargetUrlTakesHostAndDefaultPort) {
    const TargetUrl a = TargetUrl::Parse("HTTPS://user:pw@WWW.Example.COM/a/b?c#d");
    EXPECT_EQ(a.scheme, "https");
    EXPECT_EQ(a.host, "www.example.com");
    EXPECT_EQ(a.port, 443);
    const TargetUrl b = TargetUrl::Parse("http://[FE80::1]:8080/x");
    EXPECT_EQ(b.host, "fe80::1");
    EXPECT_EQ(b.port, 8080);
    EXPECT_TRUE(TargetUrl::Parse("file:///tmp/x").host.empty());
}

TEST_F(ProxyEnvironmentTest, SchemeVariableLowerCaseFirstThenUpperThenAllProxy) {
    EXPECT_EQ(For("http://a.com/"), std::nullopt) << "no variable: the desktop decides";
    gVariables["HTTP_PROXY"] = "http://upper:1";
    EXPECT_EQ(For("http://a.com/"), "http://upper:1");
    EXPECT_EQ(For("https://a.com/"), std::nullopt) << "an http proxy is not used for https";
    gVariables["http_proxy"] = "http://lower:1";
    EXPECT_EQ(For("http://a.com/"), "http://lower:1");
    gVariables["ALL_PROXY"] = "http://all:1";
    EXPECT_EQ(For("https://a.com/"), "http://all:1");
    gVariables["https_proxy"] = "";  // empty counts as unset
    EXPECT_EQ(For("https://a.com/"), "http://all:1");
    gVariables["HTTPS_PROXY"] = "http://secure:1";
    EXPECT_EQ(For("https://a.com/"), "http://secure:1");
    EXPECT_EQ(For("file:///tmp/x"), "") << "local files never use a proxy";
}

TEST_F(ProxyEnvironmentTest, NoProxyExemptsNamesDomainsAndAddresses) {
    gVariables["all_proxy"] = "http://p:1";
    gVariables["no_proxy"] = " Example.COM, .corp.net  localhost,10.1.0.0/16,192.168.1.5,[::1]";
    for (const char* direct : {"http://example.com/", "http://www.example.com/", "https://corp.net/",
                               "http://a.b.corp.net/", "http://LOCALHOST:8080/", "http://10.1.200.3/",
                               "http://192.168.1.5/", "http://[::1]:80/"})
        EXPECT_EQ(For(direct), "") << direct;
    for (const char* proxied : {"http://badexample.com/", "http://example.com.evil.org/", "http://10.2.0.1/",
                                "http://192.168.1.50/", "http://corp.network/"})
        EXPECT_EQ(For(proxied), "http://p:1") << proxied;
}

TEST_F(ProxyEnvironmentTest, NoProxyAloneStillExemptsAndStarExemptsEverything) {
    gVariables["NO_PROXY"] = "intranet";
    EXPECT_EQ(For("http://intranet/"), "") << "no_proxy also overrides the desktop's proxy";
    EXPECT_EQ(For("http://internet/"), std::nullopt);
    gVariables["http_proxy"] = "http://p:1";
    gVariables["no_proxy"] = "*";  // lower case is read first
    EXPECT_EQ(For("http://internet/"), "");
    EXPECT_FALSE(ProxyEnvironment::NoProxyMatches("10.0.0.0/33,10.0.0.0/x,/8", "10.0.0.1"));
}

TEST(ProxyInternetSettings, ProxyListGivesOnePerSchemeOrOneForAll) {
    EXPECT_EQ(ProxyInternetSettings::ProxyForScheme("proxy:80", "https"), "proxy:80");
    const std::string list = "http=web:80; HTTPS=secure:443;socks=sock:1080";
    EXPECT_EQ(ProxyInternetSettings::ProxyForScheme(list, "http"), "web:80");
    EXPECT_EQ(ProxyInternetSettings::ProxyForScheme(list, "https"), "secure:443");
    EXPECT_EQ(ProxyInternetSettings::ProxyForScheme(list, "ftp"), "socks4://sock:1080");
    EXPECT_EQ(ProxyInternetSettings::ProxyForScheme("ftp=f:21", "http"), "");
    EXPECT_EQ(ProxyInternetSettings::ProxyForScheme("", "http"), "");
}

TEST(ProxyInternetSettings, BypassListMatchesLocalWildcardsPortsSchemesAndLoopback) {
    const auto bypassed = [](const char* list, const char* url) {
        return ProxyInternetSettings::Bypassed(list, TargetUrl::Parse(url));
    };
    EXPECT_TRUE(bypassed("<local>", "http://intranet/"));
    EXPECT_FALSE(bypassed("<local>", "http://intranet.corp/"));
    EXPECT_TRUE(bypassed("*.corp;other", "http://a.b.CORP/"));
    EXPECT_FALSE(bypassed("*.corp", "http://corp/"));
    EXPECT_TRUE(bypassed("10.*", "http://10.2.3.4/"));
    EXPECT_TRUE(bypassed("*.corp:8080", "http://a.corp:8080/"));
    EXPECT_FALSE(bypassed("*.corp:8080", "http://a.corp/"));
    EXPECT_TRUE(bypassed("https://*.corp", "https://a.corp/"));
    EXPECT_FALSE(bypassed("https://*.corp", "http://a.corp/"));
    EXPECT_TRUE(bypassed("", "http://localhost:8080/")) << "loopback bypasses the proxy by default";
    EXPECT_TRUE(bypassed("", "http://127.0.0.1/"));
    EXPECT_FALSE(bypassed("<-loopback>", "http://127.0.0.1/"));
    EXPECT_FALSE(bypassed("", "http://example.com/"));
}

TEST(ProxyInternetSettings, WildcardMatchBacktracks) {
    EXPECT_TRUE(ProxyInternetSettings::WildcardMatch("*a*b", "xaxaxb"));
    EXPECT_FALSE(ProxyInternetSettings::WildcardMatch("*a*b", "xaxaxbc"));
    EXPECT_TRUE(ProxyInternetSettings::WildcardMatch("**", ""));
    EXPECT_FALSE(ProxyInternetSettings::WildcardMatch("a", ""));
}

}  // namespace
