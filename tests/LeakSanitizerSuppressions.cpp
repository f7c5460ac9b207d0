// Linked into every program of a build with AddressSanitizer.

/// libfuse now and then leaves one small allocation of its own unfreed when its loop ends (256 bytes in a soak run).
/// Nothing of ours holds or frees that memory, so only allocations made inside the library itself are let pass.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfuse.so.2\n";
}
