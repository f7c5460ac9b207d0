// Linked into every program of a build with ThreadSanitizer.

/// Poco hands a connection from its accepting thread to a worker, and whichever lets go last frees it. The reference
/// count that orders the two lies in Poco's uninstrumented code, so freeing the socket and its TLS state on the
/// accepting thread is taken for a race.
extern "C" const char* __tsan_default_suppressions()
{
    return "race:^Poco::Net::TCPServer::run\n"
           "called_from_lib:libssl.so.3\n"
           "called_from_lib:libcrypto.so.3\n";
}
