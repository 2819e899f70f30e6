// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/export/exporter.h"

#include "core/export/sha256.h"
#include "core/files/fsutil.h"
#include "core/files/newfile.h"

#include <cerrno>
#include <memory>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace exporter {

namespace {

using fsutil::Descriptor;

// One block read, hashed and written at a time.
constexpr qint64 kBlockSize = qint64(1) << 20;
// Writing back to the disk is started after this many bytes of a copy, so that the disk works
// while the copy goes on and the flush at its end finds little left to do.
constexpr qint64 kWriteBackStep = qint64(8) << 20;
// Copies of small recordings are flushed to the disk together, up to this many files or bytes.
constexpr size_t kBatchFiles = 64;
constexpr qint64 kBatchBytes = qint64(32) << 20;
// "SHA256SUMS-2" to "SHA256SUMS-999" are tried when "SHA256SUMS" exists.
constexpr int kManifestTries = 999;

bool isCancelled(const std::atomic<bool>* cancel)
{
    return cancel && cancel->load(std::memory_order_relaxed);
}

// A name that stands for one entry of the destination: not empty, no separator, no NUL, not "."
// or "..". Names read from a folder always are; anything else is refused, never joined.
bool isPlainName(const QByteArray& name)
{
    return !name.isEmpty() && !name.contains('/') && !name.contains('\0') && name != "." &&
           name != "..";
}

// Reads up to `size` bytes, retrying after signals: the bytes read, 0 at the end.
fsutil::Result<size_t> readSome(int fd, char* data, size_t size)
{
    for (;;) {
        const ssize_t n = ::read(fd, data, size);
        if (n >= 0)
            return static_cast<size_t>(n);
        if (errno != EINTR)
            return fsutil::lastFailure();
    }
}

// The destination folder, opened once; the copies are made inside it by descriptor, so that a
// folder renamed or replaced meanwhile never receives half of them.
class Destination
{
public:
    Destination(Descriptor dir, bool unnamedFiles)
        : m_dir(std::move(dir)), m_noUnnamed(!unnamedFiles)
    {}

    int dir() const { return m_dir.get(); }
    const Descriptor& folder() const { return m_dir; }

    // A file in the destination that has no name yet (fsutil::NewFile). Once the file system
    // has shown that it has no unnamed files, the rest are made under hidden names at once.
    using Temp = fsutil::NewFile;
    fsutil::Result<void> create(Temp& temp)
    {
        auto made = temp.create(dir(), QByteArrayLiteral("export-"), 0644, !m_noUnnamed);
        if (made)
            m_noUnnamed = !temp.isUnnamed();
        return made;
    }

    // Gives `temp` the name `name` unless that name exists (fails with EEXIST then).
    fsutil::Result<void> name(Temp& temp, const QByteArray& name) { return temp.publish(name); }

    // Drops a temporary file that did not get its name.
    void discard(Temp& temp) { temp.discard(); }

private:
    Descriptor m_dir;
    bool m_noUnnamed = false;
};

// What a file holds, as hashFile() read it.
struct Hashed
{
    QByteArray sha256; // lower-case hex
    qint64 size = 0;
};

// The SHA-256 of what `fd` holds from its start to its end, read with pread, and its length; or
// the errno of a failed read (ECANCELED when cancelled).
fsutil::Result<Hashed> hashFile(int fd, std::vector<char>& buffer, const std::atomic<bool>* cancel)
{
    Sha256 hash;
    off_t offset = 0;
    for (;;) {
        if (isCancelled(cancel))
            return fsutil::Failure{ECANCELED};
        const ssize_t n = ::pread(fd, buffer.data(), buffer.size(), offset);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fsutil::lastFailure();
        }
        if (n == 0)
            break;
        hash.addData(QByteArrayView(buffer.data(), n));
        offset += n;
    }
    return Hashed{hash.hexResult(), offset};
}

bool sameTime(const struct timespec& a, const struct timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The file described by `before` and then `after` (fstat on one descriptor) was written, cut or
// had its times set in between: its size, modification or change time differs.
bool changedMeanwhile(const struct stat& before, const struct stat& after)
{
    return before.st_size != after.st_size || !sameTime(before.st_mtim, after.st_mtim) ||
           !sameTime(before.st_ctim, after.st_ctim);
}

// A file opened for reading (fsutil::openRecordingFile), its access time left alone where the
// system allows (fsutil::keepAccessTime).
fsutil::OpenedFile withoutAccessTime(fsutil::OpenedFile file)
{
    if (file.fd)
        fsutil::keepAccessTime(file.fd);
    return file;
}

class Run
{
public:
    Run(const Request& request, const Callbacks& callbacks, const std::atomic<bool>* cancel)
        : m_request(request), m_callbacks(callbacks), m_cancel(cancel),
          m_buffer(static_cast<size_t>(kBlockSize))
    {}

    Report exec();

private:
    QByteArray sourcePath(const QByteArray& name) const
    {
        return m_request.sourceFolder + '/' + name;
    }
    // A copy written in full, not yet flushed, checked and named.
    struct Pending
    {
        size_t index;
        Destination::Temp temp;
        struct timespec times[2]; // the recording's access and modification times
        int flushError = 0;
    };
    void copy(size_t index);
    void settle();
    void settleOne(Pending& pending);
    void finish(size_t index);
    void compareExisting(FileResult& result, qint64 sourceSize, int sourceFd);
    void writeManifest();
    void report(qint64 fileDone)
    {
        m_progress.fileDone = fileDone;
        if (m_callbacks.progress)
            m_callbacks.progress(m_progress);
    }

    const Request& m_request;
    const Callbacks& m_callbacks;
    const std::atomic<bool>* m_cancel;
    std::vector<char> m_buffer;
    std::unique_ptr<Destination> m_destination;
    Progress m_progress;
    Report m_report;
    bool m_stop = false; // the destination failed: nothing more is tried
    // Copies written and waiting to be settled together: one flush of the file system for many
    // small copies instead of one each, which would cost more than copying them.
    std::vector<Pending> m_pending;
    qint64 m_pendingBytes = 0;
    size_t m_finished = 0; // files reported through fileDone so far
};

Report Run::exec()
{
    m_report.files.resize(m_request.names.size());
    for (size_t i = 0; i < m_request.names.size(); ++i)
        m_report.files[i].name = m_request.names[i];

    fsutil::Result<Descriptor> dir = fsutil::openFolderDescriptor(m_request.destination);
    if (!dir) {
        m_report.destinationError = dir.error();
        return m_report;
    }
    // Exporting into the recording folder would only add a manifest to it: it is refused, so
    // that the recording folder is never written to.
    struct stat destInfo, sourceInfo;
    if (::fstat(dir->get(), &destInfo) == 0 && fsutil::isUsableNativePath(m_request.sourceFolder) &&
        ::stat(m_request.sourceFolder.constData(), &sourceInfo) == 0 &&
        fsutil::isSameFile(destInfo, sourceInfo)) {
        m_report.sameFolder = true;
        for (FileResult& result : m_report.files) {
            result.outcome = Outcome::Failed;
            result.problem = Problem::SameFolder;
        }
        return m_report;
    }
    const fsutil::Result<QByteArray> pathAtStart = fsutil::folderPathNow(*dir);
    m_destination = std::make_unique<Destination>(std::move(*dir), m_request.unnamedFiles);
    // What an earlier export (or snapshot) killed while writing left here goes.
    fsutil::removeLeftovers(m_destination->dir());
    if (m_callbacks.destinationOpened)
        m_callbacks.destinationOpened();

    m_progress.fileCount = static_cast<int>(m_request.names.size());
    for (const QByteArray& name : m_request.names) {
        struct stat info;
        if (isPlainName(name) && ::stat(sourcePath(name).constData(), &info) == 0 &&
            S_ISREG(info.st_mode))
            m_progress.bytesTotal += info.st_size;
    }

    for (size_t i = 0; i < m_report.files.size(); ++i) {
        if (isCancelled(m_cancel))
            m_report.cancelled = true;
        if (m_report.cancelled || m_stop)
            break;
        m_progress.fileIndex = static_cast<int>(i);
        m_progress.fileSize = 0;
        copy(i);
        const FileResult& result = m_report.files[i];
        if (result.outcome == Outcome::Cancelled)
            m_report.cancelled = true;
        if (result.problem == Problem::Destination)
            m_stop = true;
        if (m_pending.empty() || m_pending.back().index != i || m_pending.size() >= kBatchFiles ||
            m_pendingBytes >= kBatchBytes)
            settle();
        else
            continue;
        finish(i);
    }
    // The copies written in full are kept whatever stopped the export.
    settle();
    for (size_t i = m_finished; i < m_report.files.size(); ++i)
        finish(i);
    writeManifest();
    // The new names last as long as the copies do.
    ::fsync(m_destination->dir());
    // The summary names the folder where the copies are now.
    const fsutil::Result<QByteArray> pathAtEnd = fsutil::folderPathNow(m_destination->folder());
    if (pathAtEnd.error() == ENOENT)
        m_report.destinationRemoved = true;
    else if (pathAtStart && pathAtEnd && *pathAtEnd != *pathAtStart)
        m_report.movedTo = *pathAtEnd;
    return m_report;
}

// Reports the files up to `index` that were not reported yet, in order.
void Run::finish(size_t index)
{
    for (; m_finished <= index; ++m_finished) {
        const FileResult& result = m_report.files[m_finished];
        if (m_callbacks.fileDone && result.outcome != Outcome::NotTried)
            m_callbacks.fileDone(result);
    }
}

// Reads the recording `index` into a new file of the destination, hashing what it reads; the
// copy waits in m_pending to be settled. Any other outcome is final.
void Run::copy(size_t index)
{
    FileResult& result = m_report.files[index];
    const auto fail = [&result](Problem problem, int error) {
        result.outcome = Outcome::Failed;
        result.problem = problem;
        result.error = error;
    };
    if (!isPlainName(result.name))
        return fail(Problem::None, EINVAL);
    const fsutil::OpenedFile source =
        withoutAccessTime(fsutil::openRecordingFile(sourcePath(result.name)));
    result.linkTarget = source.linkTarget;
    if (source.outsideFolder)
        return fail(Problem::LinkOutside, 0);
    if (source.notAFile)
        return fail(Problem::NotAFile, 0);
    if (!source.fd)
        return fail(Problem::None, source.error);
    struct stat sourceInfo;
    if (::fstat(source.fd.get(), &sourceInfo) != 0)
        return fail(Problem::None, errno);
    m_progress.fileSize = source.size;
    report(0);

    // A name already there is left alone, whatever it is.
    const int dir = m_destination->dir();
    struct stat existing;
    if (::fstatat(dir, result.name.constData(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
        compareExisting(result, source.size, source.fd.get());
        m_progress.bytesDone += source.size;
        return report(source.size);
    }
    if (errno != ENOENT)
        return fail(Problem::Destination, errno);

    Destination::Temp temp;
    if (const auto made = m_destination->create(temp); !made)
        return fail(Problem::Destination, made.error());

    Sha256 hash;
    qint64 done = 0;
    qint64 writtenBack = 0;
    for (;;) {
        if (isCancelled(m_cancel)) {
            m_destination->discard(temp);
            result.outcome = Outcome::Cancelled;
            return;
        }
        const fsutil::Result<size_t> read =
            readSome(source.fd.get(), m_buffer.data(), m_buffer.size());
        if (!read) {
            m_destination->discard(temp);
            return fail(Problem::None, read.error());
        }
        const size_t n = *read;
        if (n == 0)
            break;
        hash.addData(QByteArrayView(m_buffer.data(), qsizetype(n)));
        if (const auto written = fsutil::writeAll(temp.fd(), m_buffer.data(), n); !written) {
            m_destination->discard(temp);
            return fail(Problem::Destination, written.error());
        }
        done += qint64(n);
        if (done - writtenBack >= kWriteBackStep) {
            ::sync_file_range(temp.fd(), writtenBack, done - writtenBack, SYNC_FILE_RANGE_WRITE);
            writtenBack = done;
        }
        m_progress.bytesDone += qint64(n);
        report(done);
    }
    // A recording that changed while it was read (still being written, cut short, rewritten) is
    // not the file the copy holds: its size or times now differ from those seen at its opening,
    // or from the bytes read. Neither the copy nor the manifest may vouch for it.
    struct stat after;
    if (::fstat(source.fd.get(), &after) != 0) {
        const int error = errno;
        m_destination->discard(temp);
        return fail(Problem::None, error);
    }
    if (changedMeanwhile(sourceInfo, after) || after.st_size != done) {
        m_destination->discard(temp);
        return fail(Problem::Changed, 0);
    }
    result.size = done;
    result.sha256 = hash.hexResult();
    // The recording's times are given to the copy once it has been read back (settleOne()):
    // reading it would change its access time.
    m_pending.push_back({index, std::move(temp), {sourceInfo.st_atim, sourceInfo.st_mtim}});
    m_pendingBytes += done;
}

// The copies waiting: on the disk (one syncfs for several, then each file's fsync, which then
// finds nothing left to write), read back from it and checked, then named.
void Run::settle()
{
    if (m_pending.empty())
        return;
    if (m_pending.size() > 1)
        ::syncfs(m_destination->dir());
    // Read back from the disk, not from the cache: the cached pages go. For several small copies
    // (32 MiB at most) reading them again is asked for all at once, so that the disk serves them
    // together; a large one is read back in order, as any file is.
    for (Pending& pending : m_pending) {
        if (::fsync(pending.temp.fd()) != 0)
            pending.flushError = errno;
        else
            ::posix_fadvise(pending.temp.fd(), 0, 0, POSIX_FADV_DONTNEED);
    }
    for (Pending& pending : m_pending) {
        if (!pending.flushError && m_pending.size() > 1)
            ::posix_fadvise(pending.temp.fd(), 0, 0, POSIX_FADV_WILLNEED);
    }
    for (Pending& pending : m_pending)
        settleOne(pending);
    m_pending.clear();
    m_pendingBytes = 0;
}

void Run::settleOne(Pending& pending)
{
    FileResult& result = m_report.files[pending.index];
    Destination::Temp& temp = pending.temp;
    const auto fail = [&](Problem problem, int error) {
        m_destination->discard(temp);
        result.outcome = Outcome::Failed;
        result.problem = problem;
        result.error = error;
        if (problem == Problem::Destination)
            m_stop = true;
    };
    if (pending.flushError)
        return fail(Problem::Destination, pending.flushError);
    // A copy settled here was written in full: it is checked and kept even when the export is
    // being cancelled.
    // Read through a descriptor of its own: FAT through FUSE (fusefat) answers a read on the
    // descriptor that wrote a small file with zeros, while a new one reads what was written.
    const fsutil::OpenedFile again =
        fsutil::openRegularFile("/proc/self/fd/" + QByteArray::number(temp.fd()));
    const fsutil::Result<Hashed> check =
        hashFile(again.fd ? again.fd.get() : temp.fd(), m_buffer, nullptr);
    if (!check)
        return fail(Problem::Destination, check.error());
    if (check->sha256 != result.sha256 || check->size != result.size)
        return fail(Problem::Mismatch, 0);
    // The recording's times, to the nanosecond, set after the reading back, which changed the
    // access time.
    if (::futimens(temp.fd(), pending.times) != 0)
        return fail(Problem::Destination, errno);

    const fsutil::Result<void> named = m_destination->name(temp, result.name);
    if (named.error() == EEXIST) {
        // The name appeared while the copy was made: it stays, the copy goes.
        m_destination->discard(temp);
        return compareExisting(result, result.size, -1);
    }
    if (!named)
        return fail(Problem::Destination, named.error());
    temp.discard();
    result.outcome = Outcome::Copied;
    result.inManifest = true;
}

// A recording whose name exists in the destination is skipped. It is listed in the manifest when
// the file there is a regular file (not a link) holding the recording's bytes, so that the
// manifest vouches for nothing it did not read. That file is read in the folder opened, where
// the manifest goes, never by the folder's path, which may name another folder by now.
void Run::compareExisting(FileResult& result, qint64 sourceSize, int sourceFd)
{
    result.outcome = Outcome::Skipped;
    const fsutil::OpenedFile there =
        withoutAccessTime(fsutil::openRegularFile(m_destination->folder(), result.name));
    if (!there.fd || there.size != sourceSize)
        return;
    const fsutil::Result<Hashed> thereHash = hashFile(there.fd.get(), m_buffer, m_cancel);
    if (!thereHash)
        return;
    QByteArray sourceHash = result.sha256;
    if (sourceHash.isEmpty()) {
        const fsutil::Result<Hashed> hashed = hashFile(sourceFd, m_buffer, m_cancel);
        if (!hashed)
            return;
        sourceHash = hashed->sha256;
    }
    if (thereHash->sha256 == sourceHash) {
        result.sha256 = sourceHash;
        result.inManifest = true;
    }
}

void Run::writeManifest()
{
    QByteArray text;
    for (const FileResult& result : m_report.files) {
        if (result.inManifest)
            text += manifestLine(result.sha256, result.name);
    }
    if (text.isEmpty())
        return;
    Destination::Temp temp;
    fsutil::Result<void> written = m_destination->create(temp);
    if (written)
        written = fsutil::writeAll(temp.fd(), text.constData(), static_cast<size_t>(text.size()));
    if (written)
        written = fsutil::checked(::fsync(temp.fd()));
    int error = written.error();
    for (int n = 1; !error && n <= kManifestTries; ++n) {
        const QByteArray name =
            n == 1 ? QByteArray(kManifestName) : kManifestName + ('-' + QByteArray::number(n));
        const fsutil::Result<void> named = m_destination->name(temp, name);
        if (named) {
            m_report.manifestName = name;
            return;
        }
        if (named.error() != EEXIST)
            error = named.error();
    }
    m_destination->discard(temp);
    for (FileResult& result : m_report.files)
        result.inManifest = false;
    m_report.manifestError = error ? error : EEXIST;
}

} // namespace

Report run(const Request& request, const Callbacks& callbacks, const std::atomic<bool>* cancel)
{
    return Run(request, callbacks, cancel).exec();
}

QByteArray manifestLine(const QByteArray& sha256Hex, const QByteArray& name)
{
    QByteArray escaped;
    bool escapes = false;
    for (const char c : name) {
        if (c == '\\' || c == '\n' || c == '\r') {
            escapes = true;
            escaped += '\\';
            escaped += c == '\\' ? '\\' : c == '\n' ? 'n' : 'r';
        } else {
            escaped += c;
        }
    }
    return (escapes ? "\\" : "") + sha256Hex + "  " + escaped + '\n';
}

} // namespace exporter
