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

// openat and openat64 alike: a nameless file refused, any other open passed
// on to `name`, with its mode when it may create one.
int Open(const char *name, int dirfd, const char *path, int flags, va_list args)
{
    if (Nameless(flags)) {
        errno = EOPNOTSUPP;
        return -1;
    }
    const mode_t mode = (flags & O_CREAT) ? static_cast<mode_t>(va_arg(args, int)) : 0;
    return Forward(name, dirfd, path, flags, mode);
}

}  // namespace

#define EXPORT extern "C" __attribute__((visibility("default")))

EXPORT int openat(int dirfd, const char *path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const int fd = Open("openat", dirfd, path, flags, args);
    va_end(args);
    return fd;
}

EXPORT int openat64(int dirfd, const char *path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const int fd = Open("openat64", dirfd, path, flags, args);
    va_end(args);
    return fd;
}
