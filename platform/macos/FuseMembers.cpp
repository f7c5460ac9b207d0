/*
 * Connects macFUSE's table of operations to the volume's callbacks. Those whose signatures fit go
 * straight into the table, while attribute changes pass through hv_setattr_x(), which has
 * changeOf() translate the request first. The callbacks are kept in a global, because the table
 * takes plain functions that can carry no state.
 */
#include "platform/FuseMembers.h"

#include <fuse.h>

namespace Havena::platform {
namespace {

// Empty until fillSystemMembers() has run, so that must come before the first request.
AttributeCallbacks volume;

/// The bit of `setattr_x::valid` that says a field is wanted.
enum class Field {
    // The numbers are bit positions, not masks, and have a gap between 5 and 28.
    Mode = 0,
    Owner = 1,
    Group = 2,
    Size = 3,
    AccessTime = 4,
    ModificationTime = 5,
    CreationTime = 28,
    ChangeTime = 29,
    BackupTime = 30,
    Flags = 31,
};

AttributeChange changeOf(const struct setattr_x& request)
{
    // Unsigned, so that testing bit 31 shifts in no sign. With valid at 0x30, bits 4 and 5 are
    // set: only the access and modification times get a value, and the other fields stay empty.
    const auto wanted = [valid = static_cast<std::uint32_t>(request.valid)](Field field, auto value) {
        return (valid >> static_cast<int>(field) & 1U) != 0 ? std::optional(value) : std::nullopt;
    };
    return {
        .mode = wanted(Field::Mode, request.mode),
        .owner = wanted(Field::Owner, request.uid),
        .group = wanted(Field::Group, request.gid),
        .size = wanted(Field::Size, request.size),
        .accessTime = wanted(Field::AccessTime, request.acctime),
        .modificationTime = wanted(Field::ModificationTime, request.modtime),
        .creationTime = wanted(Field::CreationTime, request.crtime),
        .changeTime = wanted(Field::ChangeTime, request.chgtime),
        .backupTime = wanted(Field::BackupTime, request.bkuptime),
        .flags = wanted(Field::Flags, request.flags),
    };
}

int hv_setattr_x(const char* path, struct setattr_x* request)
{
    return volume.setattr(path, changeOf(*request));
}

int hv_fsetattr_x(const char* path, struct setattr_x* request, fuse_file_info*)
{
    // The open file is not used; the change goes by path, as for a file that is not open.
    return hv_setattr_x(path, request);
}

/// Makes each of the members succeed without doing anything.
template <typename... Members>
void acceptAndIgnore(Members&... members)
{
    ((members = [](auto...) { return 0; }), ...);
}

} // namespace

void fillSystemMembers(fuse_operations& operations, const AttributeCallbacks& callbacks)
{
    volume = callbacks;
    operations.setxattr = callbacks.setxattr;
    operations.getxattr = callbacks.getxattr;
    operations.listxattr = callbacks.listxattr;
    operations.removexattr = callbacks.removexattr;
    operations.getxtimes = callbacks.getxtimes;
    operations.setattr_x = hv_setattr_x;
    operations.fsetattr_x = hv_fsetattr_x;

    // macFUSE hands every attribute change to setattr_x, so these see no traffic.
    acceptAndIgnore(operations.chmod, operations.chown, operations.utime, operations.utimens, operations.chflags,
                    operations.setbkuptime, operations.setchgtime, operations.setcrtime);
    acceptAndIgnore(operations.lock, operations.flock);
}

} // namespace Havena::platform
