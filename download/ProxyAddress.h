#pragma once
// A proxy as the user writes it ("host:port", "http://user:pass@host:port/") and the parts of
// a request URL that proxy choice looks at. Pure text handling, the same on every system.
#include <string>
#include <string_view>

namespace Download {

// The parts of a request URL that decide its proxy. Host names are lower-cased and an IPv6
// literal loses its brackets; the port is the scheme's default when the URL names none.
struct TargetUrl {
    std::string scheme;  // "http", "https", "file", ... (lower case)
    std::string host;
    int port = 0;        // 0 when neither the URL nor the scheme gives one

    static TargetUrl Parse(std::string_view url);
};

class ProxyAddress {
public:
    // Direct: no proxy.
    ProxyAddress() = default;
    // "host:port" means an HTTP proxy. Credentials are percent-decoded. Text with no host
    // (blank, "http://", "http://:8080") gives a direct address.
    static ProxyAddress Parse(std::string_view text);

    bool IsDirect() const { return host_.empty(); }
    // "scheme://host:port" (the port when one was given) without credentials: what libcurl
    // takes as the proxy, and what a trace line may show.
    const std::string& Url() const { return url_; }
    // "host:port" (or "host"), for trace lines; an IPv6 host keeps its brackets.
    const std::string& Display() const { return display_; }
    const std::string& Host() const { return host_; }
    bool HasCredentials() const { return hasCredentials_; }
    const std::string& User() const { return user_; }
    const std::string& Password() const { return password_; }

private:
    std::string url_;
    std::string display_;
    std::string host_;
    std::string user_;
    std::string password_;
    bool hasCredentials_ = false;
};

// Lower-cases ASCII letters only (host names and scheme names are ASCII here).
std::string AsciiLower(std::string_view text);

}  // namespace Download
