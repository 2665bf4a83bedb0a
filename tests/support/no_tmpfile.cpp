// An LD_PRELOAD library that gives a program the file system of NFS or
// exFAT, where a file cannot be made without a name: openat with O_TMPFILE
// fails with EOPNOTSUPP, as there; every other open passes through.
#include <dlfcn.h>
#include <fcntl.h>

#include <cerrno>
#include <cstdarg>

namespace {

using OpenatFn = int (*)(int, const char *, int, ...);

bool Nameless(int flags) { return (flags & O_TMPFILE) == O_TMPFILE; }

int Forward(const char *name, int dirfd, const char *path, int flags, mode_t mode)
{
    auto real = reinterpret_cast<OpenatFn>(dlsym(RTLD_NEXT, name));
    if (!real) {
        errno = ENOSYS;
        return -1;
    }
    return real(dirfd, path, flags, mode);
}

mode_t ModeOf(int flags, va_list args)
{
    return (flags & O_CREAT) || Nameless(flags) ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

}  // namespace

#define EXPORT extern "C" __attribute__((visibility("default")))

EXPORT int openat(int dirfd, const char *path, int flags, ...)
{
    if (Nameless(flags)) {
        errno = EOPNOTSUPP;
        return -1;
    }
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    return Forward("openat", dirfd, path, flags, mode);
}

EXPORT int openat64(int dirfd, const char *path, int flags, ...)
{
    if (Nameless(flags)) {
        errno = EOPNOTSUPP;
        return -1;
    }
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    return Forward("openat64", dirfd, path, flags, mode);
}
