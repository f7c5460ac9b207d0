#include "core/Constants.h"
#include "settings/Config.h"
#include "shared/connector/HVConnector.h"

#include <Poco/Net/InvalidCertificateHandler.h>
#include <Poco/Net/PrivateKeyPassphraseHandler.h>
#include <Poco/Net/SSLManager.h>

namespace Havena {

namespace {

using Poco::Net::Context;

constexpr auto kDefaultKeyPassphrase = "qabrel";

class HVConnectorClientPrivateKeyResponseHandler : public Poco::Net::PrivateKeyPassphraseHandler {
public:
    explicit HVConnectorClientPrivateKeyResponseHandler(std::string keyPassphrase)
        : PrivateKeyPassphraseHandler(false), answer(std::move(keyPassphrase))
    {}

    void onPrivateKeyRequested(const void* /*sender*/, std::string& passphrase) override { passphrase = answer; }

private:
    std::string answer;
};

class HVConnectorCertificateHandler : public Poco::Net::InvalidCertificateHandler {
public:
    HVConnectorCertificateHandler() : InvalidCertificateHandler(false) {}

    void onInvalidCertificate(const void* /*sender*/, Poco::Net::VerificationErrorArgs& error) override
    {
        error.setIgnoreError(false);
    }
};

Context::Usage usageOf(std::string_view sslLevel)
{
    constexpr std::pair<std::string_view, Context::Usage> usages[] = {
        {"CLIENT_USE", Context::CLIENT_USE},
        {"TLSV1_1_CLIENT_USE", Context::TLSV1_1_CLIENT_USE},
        {"TLSV1_2_CLIENT_USE", Context::TLSV1_2_CLIENT_USE},
        {"TLSV1_3_CLIENT_USE", Context::TLSV1_3_CLIENT_USE},
    };
    for (const auto& [name, usage] : usages) {
        if (name == sslLevel)
            return usage;
    }
    return Context::TLSV1_CLIENT_USE;
}

Context::Ptr newClientContext(const std::string& sslLevel, const std::string& sslVerify)
{
    Context::Params parameters;
    parameters.certificateFile = "clientcert.pem";
    parameters.caLocation = "clientca.pem";
    parameters.verificationMode = sslVerify == "VERIFY_NONE" ? Context::VERIFY_NONE : Context::VERIFY_STRICT;
    parameters.verificationDepth = 9;
    parameters.loadDefaultCAs = false;
    parameters.cipherList = "ALL:!ADH:!LOW:!EXP:!MD5:@STRENGTH";
    return new Context(usageOf(sslLevel), parameters);
}

std::string keyPassphrase()
{
    const auto configured = fieldOf(firstRecord(loadConfig()), kCfgSslKeyPassphrase);
    return configured.empty() ? kDefaultKeyPassphrase : configured;
}

} // namespace

void HVConnector::initSSL(const std::string& sslLevel, const std::string& sslVerify)
{
    const auto context = newClientContext(sslLevel, sslVerify);
    Poco::Net::SSLManager::instance().initializeClient(new HVConnectorClientPrivateKeyResponseHandler(keyPassphrase()),
                                                       new HVConnectorCertificateHandler, context);
}

} // namespace Havena
