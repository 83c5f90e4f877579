// The Windows installer's downloads through a real proxy, run from the build machine: the
// cross-built installer in unattended mode under wine, with http_proxy naming Debian's tinyproxy
// on loopback (with and without Basic authentication), against the package server. The proxy's
// log shows which requests went through it. Wine's settings come from the environment the
// Windows test script sets up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>

#define SAMPLE_PACKAGE WINDOWS_SAMPLE_PACKAGE
#define INSTALLER_EXE WineLoader()

#include "tests/support/WineLoader.h"

using winetest::WineEnvironment;
using winetest::WineLoader;

#include "tests/install/UnattendedHarness.h"
#include "tests/support/TinyProxy.h"

namespace fs = std::filesystem;
using installtest::Result;

namespace {

class WineProxyTest : public installtest::UnattendedTest {
protected:
    void SetUp() override {
        const char* prefix = std::getenv("WINEPREFIX");
        ASSERT_TRUE(prefix && *prefix) << "WINEPREFIX is not set: run the Windows tests through tools/windows/test.sh";
        prefix_ = prefix;
        ASSERT_TRUE(fs::is_directory(prefix_ / "drive_c")) << prefix_ << " is no wine prefix";
        ASSERT_TRUE(fs::is_regular_file(WINDOWS_INSTALLER)) << WINDOWS_INSTALLER << " is not built";
        ASSERT_TRUE(fs::is_regular_file(WINDOWS_SAMPLE_PACKAGE)) << WINDOWS_SAMPLE_PACKAGE << " is not built";
        installtest::UnattendedTest::SetUp();
        // On the prefix's drive C:, which the installer accepts as a private folder (wine shows
        // /tmp as writable by everyone).
        std::random_device seed;
        drive_ = prefix_ / "drive_c" / ("qv-proxy-" + std::to_string(seed()));
        ASSERT_TRUE(fs::create_directory(drive_));
        fs::permissions(drive_, fs::perms(0755));
    }
    void TearDown() override {
        if (server) installtest::UnattendedTest::TearDown();
        std::error_code ec;
        if (!drive_.empty()) fs::remove_all(drive_, ec);
    }

    std::string WindowsPath(const std::string& relative) const {
        return "C:\\" + drive_.filename().string() + "\\" + relative;
    }

    // One unattended install of download type `type` into its own folder, with the proxy
    // variables given (the harness's environment has none of its own).
    Result Install(int type, std::vector<std::string> proxyEnv) {
        // Each run starts without an installed copy: the prefix's registry is shared.
        Run(installtest::Launch{{"reg", "delete", "HKCU\\Software\\VarNelSoft", "/f"}, WineEnvironment()});
        std::vector<std::string> env = WineEnvironment();
        env.insert(env.end(), proxyEnv.begin(), proxyEnv.end());
        const std::string folder = "t" + std::to_string(++runs_) + "-" + std::to_string(type);
        Result result = Run(installtest::Launch{{"Z:" + std::string(WINDOWS_INSTALLER), "-silent",
                                                 "-installdir=" + WindowsPath(folder),
                                                 "-downloadurl=" + server->FileUrl("Quorvex_setup.exe"),
                                                 "-downloadtype=" + std::to_string(type)},
                                                env});
        std::erase(result.out, '\r');
        std::erase(result.err, '\r');
        return result;
    }

    // The proxy's log line of a forwarded request for the package.
    std::string PackageRequest() const { return "GET " + server->FileUrl("Quorvex_setup.exe") + " HTTP/"; }

    fs::path prefix_;
    fs::path drive_;
    int runs_ = 0;
};

const int kTypes[] = {1, 2, 3};

}  // namespace

TEST_F(WineProxyTest, EachDownloadTypeGoesThroughTheProxyUnlessNoProxyExemptsTheServer) {
    testsupport::TinyProxy proxy;
    for (const int type : kTypes) {
        SCOPED_TRACE("download type " + std::to_string(type));
        const int before = proxy.Count(PackageRequest());
        const Result through = Install(type, {"http_proxy=" + proxy.Url()});
        ASSERT_EQ(through.exitCode, 0) << through.out << through.err;
        EXPECT_GT(proxy.Count(PackageRequest()), before) << proxy.Log();

        const int passed = proxy.Count(PackageRequest());
        const Result direct = Install(type, {"http_proxy=" + proxy.Url(), "no_proxy=127.0.0.1"});
        ASSERT_EQ(direct.exitCode, 0) << direct.out << direct.err;
        EXPECT_EQ(proxy.Count(PackageRequest()), passed) << "no_proxy was not honoured\n" << proxy.Log();
    }
}

TEST_F(WineProxyTest, CredentialsInTheProxyUrlAnswerItsAuthenticationAndStayOutOfTheTrace) {
    testsupport::TinyProxy proxy("bob", "s3cret");
    const std::string withCredentials = "http://bob:s3cret@127.0.0.1:" + std::to_string(proxy.Port());
    for (const int type : kTypes) {
        SCOPED_TRACE("download type " + std::to_string(type));
        const int before = proxy.Count(PackageRequest());
        const Result result = Install(type, {"http_proxy=" + withCredentials});
        ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
        EXPECT_GT(proxy.Count(PackageRequest()), before) << proxy.Log();
        EXPECT_EQ(result.err.find("s3cret"), std::string::npos) << result.err;
    }
}

TEST_F(WineProxyTest, AProxyAskingForCredentialsThatAreNotThereFailsTheDownloadAndNamesTheProxy) {
    testsupport::TinyProxy proxy("bob", "s3cret");
    for (const int type : kTypes) {
        SCOPED_TRACE("download type " + std::to_string(type));
        const Result result = Install(type, {"http_proxy=" + proxy.Url()});
        EXPECT_EQ(result.exitCode, 7) << result.out << result.err;
        EXPECT_NE(result.err.find("quorvex-installer: download failed"), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("proxy 127.0.0.1:" + std::to_string(proxy.Port()) +
                                  " refused the request (407 Proxy Authentication Required)"),
                  std::string::npos)
            << result.err;
    }
}

TEST_F(WineProxyTest, AProxyThatIsDownFailsTheDownloadAndNamesTheProxy) {
    const int port = testsupport::UnusedLoopbackPort();
    for (const int type : kTypes) {
        SCOPED_TRACE("download type " + std::to_string(type));
        const Result result = Install(type, {"http_proxy=http://127.0.0.1:" + std::to_string(port)});
        EXPECT_EQ(result.exitCode, 7) << result.out << result.err;
        EXPECT_NE(result.err.find("quorvex-installer: download failed"), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("proxy 127.0.0.1:" + std::to_string(port) + " could not be reached"),
                  std::string::npos)
            << result.err;
    }
}
