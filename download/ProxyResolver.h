#pragma once
// The proxy the user has set for one URL. Every request of the installer (the libcurl
// downloads, the analytics upload, the system URL service on Linux) asks here, so that all of
// them take the same road.
//
// The environment variables decide first (see ProxyEnvironment): when one names a proxy for the
// URL's scheme, or no_proxy exempts its host, that is the answer. Otherwise the desktop's setting
// does: on Linux GIO's default proxy resolver (GNOME/KDE settings, PAC), on Windows the user's
// Internet settings (WinHTTP's current-user configuration: fixed proxy with its bypass list,
// automatic detection or a configuration script).
//
// Threads: any. May block while a configuration script is fetched.
#include <string>

namespace Download {

// The proxy text for `url` ("http://user:pass@host:port", "host:port", "socks5://..."; parse it
// with ProxyAddress), or "" for a direct connection. Never throws; a resolver that fails means
// direct.
std::string ProxyForUrl(const std::string& url);

}  // namespace Download
