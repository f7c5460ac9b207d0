/*
 * Checks the option string with which each FUSE flavour is mounted, and the volume name that is
 * built from the settings. The name becomes part of the option string, so a comma or backslash in
 * it must not be read as the start of another option.
 */
#include "platform/Mount.h"
#include "volume/FuseThread.h"

#include <gtest/gtest.h>

namespace Havena {
namespace {

using platform::FuseFlavour;
using platform::mountOptions;

TEST(MountOptions, EachSystemGetsItsOwnAndTheNameAddsNone)
{
    EXPECT_EQ(mountOptions(FuseFlavour::MacFuse, "u@host", false),
              "-odefault_permissions,-f,daemon_timeout=300,kill_on_unmount,fsname=u@host,volname=u@host");
    // The backslash and the comma each become an underscore, so the "ro" behind the comma stays
    // part of the name.
    EXPECT_EQ(mountOptions(FuseFlavour::MacFuse, "u\\,ro", true),
              "-odefault_permissions,-f,daemon_timeout=300,kill_on_unmount,debug,fsname=u__ro,volname=u__ro");
    // Here both characters are kept, each with a backslash before it, and there is no volname.
    EXPECT_EQ(mountOptions(FuseFlavour::Linux, "u\\,ro", true),
              R"(-odefault_permissions,-f,big_writes,debug,fsname=u\\\,ro)");
}

TEST(VolumeName, IsTheProfileAtTheAddress)
{
    // Only a lower-case scheme is cut off the address. The "@" is there even when the profile or
    // the address is missing.
    const std::pair<HVFields, const char*> cases[] = {
        {{{"profile", "u"}, {"url", "https://host:8443/sub"}}, "u@host:8443/sub"},
        {{{"profile", "u"}, {"url", "http://host"}}, "u@host"},
        {{{"profile", "u"}, {"url", "HTTP://host"}}, "u@HTTP://host"},
        {{{"profile", "u"}}, "u@"},
        {{{"url", "host"}}, "@host"},
    };
    for (const auto& [settings, name] : cases)
        EXPECT_EQ(FuseThread::buildVolumeName({std::make_shared<HVFields>(settings)}), name);
}

} // namespace
} // namespace Havena
