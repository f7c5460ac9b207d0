#pragma once

#include "tests/support/Tls.h"

#include <memory>

struct ssl_ctx_st;

namespace Havena::test {

/// An OpenSSL server context that presents the identity. It owes nothing to Poco's process-wide TLS set-up, which
/// belongs to the code under test.
std::shared_ptr<ssl_ctx_st> makeServerContext(const TlsIdentity& identity);

} // namespace Havena::test
