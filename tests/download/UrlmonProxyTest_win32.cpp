// The proxy urlmon downloads are given: who gets the proxy URL's credentials, and how downloads
// needing different process-wide proxies take turns.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "download/UrlmonProxy_win32.h"
#include "tests/support/ProxyVariables.h"

#include "utils/WindowsApi_win32.h"

#include <objbase.h>
#include <wininet.h>

using Download::win::UrlmonProxy;

namespace {

struct TaskText {
    LPWSTR text = nullptr;
    ~TaskText() { CoTaskMemFree(text); }
};

struct Answer {
    ::HRESULT result;
    TaskText user;
    TaskText password;
};

std::unique_ptr<Answer> Ask(UrlmonProxy& proxy, unsigned status) {
    auto answer = std::make_unique<Answer>();
    answer->result = proxy.Credentials(status, &answer->user.text, &answer->password.text);
    return answer;
}

}  // namespace

TEST(UrlmonProxy, CredentialsAnswerOnlyTheProxysFirst407AndArePercentDecoded) {
    testsupport::ProxyVariables variables;
    variables.Set("http_proxy", "http://bob:p%40ss%3Aword@127.0.0.1:3128");
    UrlmonProxy proxy(L"http://packages.example.test/setup.exe");
    ASSERT_FALSE(proxy.Address().IsDirect());
    EXPECT_EQ(proxy.Address().Display(), "127.0.0.1:3128");

    // A server's 401 must never see the proxy's password.
    const auto server = Ask(proxy, 401);
    EXPECT_EQ(server->result, E_ACCESSDENIED);
    EXPECT_EQ(server->user.text, nullptr);
    EXPECT_EQ(server->password.text, nullptr);

    const auto first = Ask(proxy, 407);
    ASSERT_EQ(first->result, S_OK);
    ASSERT_NE(first->user.text, nullptr);
    ASSERT_NE(first->password.text, nullptr);
    EXPECT_EQ(std::wstring(first->user.text), L"bob");
    EXPECT_EQ(std::wstring(first->password.text), L"p@ss:word");

    // Asked again, the credentials were refused: no endless retry with the same ones.
    EXPECT_EQ(Ask(proxy, 407)->result, E_ACCESSDENIED);
    EXPECT_EQ(proxy.Credentials(407, nullptr, nullptr), E_INVALIDARG);
}

TEST(UrlmonProxy, NoCredentialsWithoutAProxyOrWithoutAUserInItsUrl) {
    testsupport::ProxyVariables variables;
    variables.Set("http_proxy", "http://bob:secret@127.0.0.1:3128");
    variables.Set("no_proxy", "example.test");
    UrlmonProxy exempt(L"http://packages.example.test/setup.exe");
    EXPECT_TRUE(exempt.Address().IsDirect());
    EXPECT_EQ(Ask(exempt, 407)->result, E_ACCESSDENIED);
}

TEST(UrlmonProxy, AProxyWithoutUserGivesNoCredentials) {
    testsupport::ProxyVariables variables;
    variables.Set("http_proxy", "127.0.0.1:3128");
    UrlmonProxy proxy(L"http://packages.example.test/setup.exe");
    EXPECT_FALSE(proxy.Address().IsDirect());
    const auto answer = Ask(proxy, 407);
    EXPECT_EQ(answer->result, E_ACCESSDENIED);
    EXPECT_EQ(answer->user.text, nullptr);
}

TEST(UrlmonProxy, DownloadsNeedingAnotherProxyWaitWhileThoseWithTheSameRunTogether) {
    testsupport::ProxyVariables variables;
    variables.Set("http_proxy", "http://127.0.0.1:3128");
    variables.Set("no_proxy", "direct.example.test");
    auto first = std::make_unique<UrlmonProxy>(L"http://a.example.test/one");

    // The same choice (another host through the same proxy) does not wait.
    auto same = std::async(std::launch::async, [] { UrlmonProxy proxy(L"http://b.example.test/two"); });
    EXPECT_EQ(same.wait_for(std::chrono::seconds(10)), std::future_status::ready);

    // A direct download would change the process's proxy under the running one: it waits.
    auto other = std::async(std::launch::async, [] {
        UrlmonProxy proxy(L"http://direct.example.test/three");
        return proxy.Address().IsDirect();
    });
    EXPECT_EQ(other.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    first.reset();
    ASSERT_EQ(other.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(other.get());
}
