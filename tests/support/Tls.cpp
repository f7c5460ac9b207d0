/*
 * Makes certificates in memory with OpenSSL and turns an identity into a server context. Between
 * calls an identity is kept as PEM text; fromPem() and toPem() convert it to and from OpenSSL
 * objects. A certificate is made in two steps: draft() creates the key and fills in the fields,
 * then signedBy() adds the issuer and the signature. An authority signs itself this way and later
 * signs the identities it issues.
 */
#include "tests/support/Tls.h"

#include "tests/support/Files.h"
#include "tests/support/TlsContext.h"

#include <Poco/Net/IPAddress.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <random>

namespace Havena::test {
namespace {

constexpr long kDay = 24L * 60 * 60;

void check(bool succeeded)
{
    if (!succeeded)
        throw std::runtime_error(std::string("OpenSSL: ") + ERR_error_string(ERR_get_error(), nullptr));
}

// Takes ownership of a new OpenSSL object together with the function that frees it. A null result,
// OpenSSL's sign of failure, throws here, so callers need no check of their own.
template <typename Object, typename Free>
std::shared_ptr<Object> owned(Object* object, Free free)
{
    check(object != nullptr);
    return {object, free};
}

// The BIO reads the string in place without copying it, so the PEM text must outlive the BIO.
std::shared_ptr<BIO> reader(const std::string& pem)
{
    return owned(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
}

template <typename Write>
std::string written(Write write)
{
    const auto memory = owned(BIO_new(BIO_s_mem()), BIO_free);
    check(write(memory.get()) == 1);
    char* data = nullptr;
    const auto size = BIO_get_mem_data(memory.get(), &data);
    // The bytes belong to the BIO, so they are copied into the result before it is freed.
    return {data, static_cast<std::size_t>(size)};
}

/// An identity in OpenSSL's own form.
struct Credentials {
    std::shared_ptr<X509> certificate;
    std::shared_ptr<EVP_PKEY> key;
};

Credentials fromPem(const TlsIdentity& identity)
{
    return {owned(PEM_read_bio_X509(reader(identity.certificate).get(), nullptr, nullptr, nullptr), X509_free),
            owned(PEM_read_bio_PrivateKey(reader(identity.key).get(), nullptr, nullptr, nullptr), EVP_PKEY_free)};
}

TlsIdentity toPem(const Credentials& own)
{
    return {written([&](BIO* out) { return PEM_write_bio_X509(out, own.certificate.get()); }), written([&](BIO* out) {
                return PEM_write_bio_PrivateKey(out, own.key.get(), nullptr, nullptr, 0, nullptr, nullptr);
            })};
}

/// A new key with a certificate that is not yet signed. Elliptic-curve keys take microseconds, RSA keys a second.
Credentials draft(const std::string& commonName, int extensionId, const std::string& extensionText)
{
    Credentials made{owned(X509_new(), X509_free), owned(EVP_EC_gen("P-256"), EVP_PKEY_free)};
    X509* certificate = made.certificate.get();
    X509_set_version(certificate, X509_VERSION_3);
    // A random serial number, since certificates from one issuer must differ in it.
    ASN1_INTEGER_set_uint64(X509_get_serialNumber(certificate), std::random_device()());
    // Starting a day in the past keeps the certificate valid for a peer whose clock runs behind.
    // With the 365 days ahead, it spans 366 days.
    X509_gmtime_adj(X509_getm_notBefore(certificate), -kDay);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 365 * kDay);
    X509_set_pubkey(certificate, made.key.get());
    check(X509_NAME_add_entry_by_txt(X509_get_subject_name(certificate), "CN", MBSTRING_UTF8,
                                     reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0) == 1);
    const auto extension =
        owned(X509V3_EXT_conf_nid(nullptr, nullptr, extensionId, extensionText.c_str()), X509_EXTENSION_free);
    // The certificate takes a copy of the extension, so the local one is still freed here.
    check(X509_add_ext(certificate, extension.get(), -1) == 1);
    return made;
}

TlsIdentity signedBy(const Credentials& issuer, const Credentials& subject)
{
    // The issuer is part of what is signed, so it has to be set before the signature is made.
    X509_set_issuer_name(subject.certificate.get(), X509_get_subject_name(issuer.certificate.get()));
    // X509_sign() returns the length of the signature, not 1, when it succeeds.
    check(X509_sign(subject.certificate.get(), issuer.key.get(), EVP_sha256()) > 0);
    return toPem(subject);
}

std::string alternativeNames(const std::vector<std::string>& hosts)
{
    std::string names;
    for (const auto& host : hosts) {
        Poco::Net::IPAddress address;
        names += names.empty() ? "" : ",";
        names += (Poco::Net::IPAddress::tryParse(host, address) ? "IP:" : "DNS:") + host;
    }
    return names;
}

} // namespace

TlsAuthority::TlsAuthority()
{
    const auto name = "Test authority " + std::to_string(std::random_device()());
    const auto credentials = draft(name, NID_basic_constraints, "critical,CA:TRUE");
    // Issuer and subject are the same here, which makes the certificate self-signed.
    own = signedBy(credentials, credentials);
}

const TlsAuthority& TlsAuthority::trusted()
{
    // Created at the first call and shared for the rest of the process, so identities issued at
    // different times chain to the same certificate.
    static const TlsAuthority authority;
    return authority;
}

TlsIdentity TlsAuthority::issue(const std::vector<std::string>& hosts) const
{
    // The first host also becomes the common name, so an empty list throws std::out_of_range.
    return signedBy(fromPem(own), draft(hosts.at(0), NID_subject_alt_name, alternativeNames(hosts)));
}

void TlsAuthority::writeBundleFiles(const std::filesystem::path& bundle) const
{
    // One identity serves both certificate files, so "key.pem" matches either. The authority's own
    // key is not written.
    const auto identity = issue();
    writeFile(bundle / "clientca.pem", certificate());
    writeFile(bundle / "clientcert.pem", identity.certificate);
    writeFile(bundle / "cert.pem", identity.certificate);
    writeFile(bundle / "key.pem", identity.key);
}

std::shared_ptr<SSL_CTX> makeServerContext(const TlsIdentity& identity)
{
    const auto credentials = fromPem(identity);
    auto context = owned(SSL_CTX_new(TLS_server_method()), SSL_CTX_free);
    check(SSL_CTX_use_certificate(context.get(), credentials.certificate.get()) == 1);
    // Set after the certificate, so that OpenSSL refuses a key that does not belong to it. The
    // context holds its own references, and the local credentials may go.
    check(SSL_CTX_use_PrivateKey(context.get(), credentials.key.get()) == 1);
    return context;
}

} // namespace Havena::test
