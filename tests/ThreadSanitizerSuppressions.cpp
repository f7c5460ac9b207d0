// Linked into every program of a build with ThreadSanitizer.

/// Poco hands a TLS connection from its accepting thread to a worker, and whichever lets go last frees it. The
/// reference count that orders the two lies in Poco's uninstrumented code, so OpenSSL's free() is taken for a race.
extern "C" const char* __tsan_default_suppressions()
{
    return "called_from_lib:libssl.so.3\ncalled_from_lib:libcrypto.so.3\n";
}
