#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace Havena::test {

/// A certificate and its private key, both in PEM form.
struct TlsIdentity {
    std::string certificate;
    std::string key;
};

/// A certificate authority with a fresh key, which never leaves memory.
class TlsAuthority {
public:
    /// An authority that nobody trusts yet.
    TlsAuthority();

    /// The authority whose files every Sandbox holds.
    static const TlsAuthority& trusted();

    [[nodiscard]] const std::string& certificate() const { return own.certificate; }

    /// A server's identity for the given host names and addresses.
    [[nodiscard]] TlsIdentity issue(const std::vector<std::string>& hosts = {"localhost", "127.0.0.1"}) const;

    /// Writes the four files that the daemon wants in its bundle: "clientca.pem" (this authority), "clientcert.pem",
    /// and the control server's "cert.pem" and "key.pem".
    void writeBundleFiles(const std::filesystem::path& bundle) const;

private:
    TlsIdentity own;
};

} // namespace Havena::test
