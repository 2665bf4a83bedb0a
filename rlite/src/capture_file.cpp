// Capture files: written nameless, linked into place only when complete and
// only where no name exists yet.
#include "capture_file.h"

#include "capture_names.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <utility>
#include <vector>

namespace rl {

CaptureTestHooks captureTestHooks = {::write, false, nullptr};

namespace {

constexpr int kMaxNumber = 1000000;  // far beyond any real directory; stops a runaway search

// Named temporaries not yet linked or removed, so that an abrupt end can remove them.
std::mutex unfinishedLock;
std::vector<std::pair<int, std::string>> unfinished;

void Remember(int dirfd, const std::string &name)
{
    std::lock_guard<std::mutex> hold(unfinishedLock);
    unfinished.emplace_back(dirfd, name);
}

void Forget(int dirfd, const std::string &name)
{
    std::lock_guard<std::mutex> hold(unfinishedLock);
    unfinished.erase(std::remove(unfinished.begin(), unfinished.end(), std::make_pair(dirfd, name)), unfinished.end());
}

// A hidden name for filesystems without O_TMPFILE; only a crash can leave it behind.
int OpenNamedTemp(int dirfd, std::string &name)
{
    static unsigned serial;
    for (int tries = 0; tries < 100; ++tries) {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        char buf[64];
        snprintf(buf, sizeof buf, ".capture-%d-%lx-%u.tmp", static_cast<int>(getpid()),
                 static_cast<unsigned long>(ts.tv_nsec), serial++);
        if (tries == 0 && captureTestHooks.tempName) snprintf(buf, sizeof buf, "%s", captureTestHooks.tempName);
        int fd = openat(dirfd, buf, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0) {
            name = buf;
            Remember(dirfd, name);
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    return -1;
}

}  // namespace

bool CaptureFile::Open(int dirfd)
{
    Discard();
    error_ = 0;
    used_ = 0;
    dirfd_ = dirfd;
    fd_ = -1;
    if (!captureTestHooks.noTmpfile) fd_ = openat(dirfd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
    // Older kernels say EISDIR, filesystems without support EOPNOTSUPP.
    if (fd_ < 0 && (captureTestHooks.noTmpfile || errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        fd_ = OpenNamedTemp(dirfd, tempName_);
    }
    return fd_ >= 0 || Fail(errno);
}

bool CaptureFile::Fail(int error)
{
    if (!error_) error_ = error ? error : EIO;
    return false;
}

bool CaptureFile::Write(const void *data, size_t size)
{
    if (error_ || fd_ < 0) return Fail(EBADF);
    const auto *bytes = static_cast<const uint8_t *>(data);
    while (size > 0) {
        if (used_ == sizeof buffer_ && !Flush()) return false;
        size_t n = std::min(size, sizeof buffer_ - used_);
        memcpy(buffer_ + used_, bytes, n);
        used_ += n;
        bytes += n;
        size -= n;
    }
    return true;
}

bool CaptureFile::Flush()
{
    if (error_ || fd_ < 0) return Fail(EBADF);
    size_t done = 0;
    while (done < used_) {
        ssize_t n = captureTestHooks.write(fd_, buffer_ + done, used_ - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return Fail(n < 0 ? errno : ENOSPC);
        done += static_cast<size_t>(n);
    }
    used_ = 0;
    return true;
}

int CaptureFile::LinkAs(const char *name)
{
    if (error_ || fd_ < 0) return error_ ? error_ : EBADF;
    // linkat never replaces an existing name, and does not follow a symlink there.
    int rc;
    if (tempName_.empty()) {
        char path[64];
        snprintf(path, sizeof path, "/proc/self/fd/%d", fd_);
        rc = linkat(AT_FDCWD, path, dirfd_, name, AT_SYMLINK_FOLLOW);
        if (rc != 0 && errno == ENOENT) rc = linkat(fd_, "", dirfd_, name, AT_EMPTY_PATH);  // no /proc
    } else {
        rc = linkat(dirfd_, tempName_.c_str(), dirfd_, name, 0);
    }
    if (rc != 0) {
        if (errno != EEXIST) Fail(errno);
        return errno;
    }
    Discard();  // the name stays; the temporary goes
    return 0;
}

void CaptureFile::Discard()
{
    if (fd_ >= 0) close(fd_);
    if (!tempName_.empty()) {
        unlinkat(dirfd_, tempName_.c_str(), 0);
        Forget(dirfd_, tempName_);
    }
    fd_ = -1;
    tempName_.clear();
}

void RemoveUnfinishedCaptureFiles()
{
    std::lock_guard<std::mutex> hold(unfinishedLock);
    for (const auto &file : unfinished) unlinkat(file.first, file.second.c_str(), 0);
    unfinished.clear();
}

int FirstFreeNumber(int dirfd, const char *pattern, int from)
{
    struct stat st;
    int n = from;
    while (n < kMaxNumber && fstatat(dirfd, NumberedName(pattern, n).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) ++n;
    return n;
}

// Moves on past every name that exists, whatever it is.
int CaptureFile::LinkFirstFree(const char *pattern, int from)
{
    for (int n = from; n < kMaxNumber; ++n) {
        int err = LinkAs(NumberedName(pattern, n).c_str());
        if (err == 0) return n;
        if (err != EEXIST) return -1;
    }
    Fail(EEXIST);
    return -1;
}

}  // namespace rl
