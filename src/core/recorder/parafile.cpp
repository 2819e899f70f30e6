// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/recorder/parafile.h"

#include "core/files/errortext.h"
#include "core/files/fsutil.h"
#include "core/names/utf8.h"

#include <QLocale>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include <iconv.h>
#include <unistd.h>

namespace parafile {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD"; // U+FFFD
constexpr std::string_view kDelimiters = ",\r\n";

// The first piece of a file that readFile() reads; each further piece doubles the size.
constexpr qsizetype kFirstReadSize = 64 * 1024;

// One field as it stands in the file, before decoding.
struct RawField
{
    std::string_view bytes;
    bool quoted = false;
};

struct Scan
{
    std::array<RawField, kFieldCount> fields{};
    int count = 0;          // fields found, in order from the first
    bool openQuote = false; // the next field's closing quote never comes
};

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Splits `s` into the first 35 fields. Works on the bytes: every delimiter, blank and quote is an
// ASCII byte, and neither UTF-8 nor Big5 ever uses such a byte inside a multi-byte character
// (Big5 second bytes start at 0x40), so the split is the same in either encoding.
Scan scanFields(std::string_view s, Input input)
{
    const bool whole = input == Input::Whole;
    const size_t n = s.size();
    Scan scan;
    size_t p = s.starts_with(kUtf8Bom) ? kUtf8Bom.size() : 0;

    while (scan.count < kFieldCount) {
        while (p < n && isBlank(s[p]))
            ++p;
        if (p == n)
            return scan; // the input ends before this field begins

        RawField field;
        if (s[p] == '"') {
            const size_t close = s.find('"', p + 1);
            if (close == std::string_view::npos) {
                scan.openQuote = true; // no closing quote: the field never ends
                return scan;
            }
            field = {s.substr(p + 1, close - p - 1), true};
            // Whatever stands between the closing quote and the next delimiter is ignored.
            p = std::min(s.find_first_of(kDelimiters, close + 1), n);
        } else {
            const size_t end = s.find_first_of(kDelimiters, p);
            if (end == std::string_view::npos && !whole)
                return scan; // the field may go on beyond the bytes we have
            const size_t stop = std::min(end, n);
            size_t last = stop;
            while (last > p && isBlank(s[last - 1]))
                --last;
            field = {s.substr(p, last - p), false};
            p = stop;
        }
        scan.fields[static_cast<size_t>(scan.count++)] = field;

        // Consume the delimiter that ended the field; CR LF is one line end. Nothing after the
        // 35th field is consumed. When a prefix ends between CR and LF the next field cannot
        // begin, so the field count stays right once more input arrives and is scanned again.
        if (scan.count < kFieldCount && p < n)
            p += (s[p] == '\r' && p + 1 < n && s[p + 1] == '\n') ? 2 : 1;
    }
    return scan;
}

// A Big5 (code page 950) to UTF-8 converter. glibc knows code page 950 as CP950 (an alias of its
// BIG5 table); BIG5 is the fallback name for iconv implementations without the alias.
class Big5Decoder
{
public:
    Big5Decoder()
    {
        for (const char* name : {"CP950", "BIG5"}) {
            m_cd = ::iconv_open("UTF-8", name);
            if (m_cd != invalid())
                break;
        }
    }
    ~Big5Decoder()
    {
        if (isValid())
            ::iconv_close(m_cd);
    }
    Big5Decoder(const Big5Decoder&) = delete;
    Big5Decoder& operator=(const Big5Decoder&) = delete;

    bool isValid() const { return m_cd != invalid(); }

    // Bytes that are not valid Big5 become U+FFFD, one for each byte skipped.
    QString decode(std::string_view bytes)
    {
        std::string utf8;
        utf8.reserve(bytes.size() * 3 / 2 + 4);
        ::iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        // iconv's input pointer is not const-qualified, but iconv never writes through it.
        char* in = const_cast<char*>(bytes.data());
        size_t inLeft = bytes.size();
        char buffer[1024];
        while (inLeft > 0) {
            char* out = buffer;
            size_t outLeft = sizeof buffer;
            const size_t result = ::iconv(m_cd, &in, &inLeft, &out, &outLeft);
            utf8.append(buffer, static_cast<size_t>(out - buffer));
            if (result != static_cast<size_t>(-1) || errno == E2BIG)
                continue;
            // EILSEQ (invalid sequence), EINVAL (incomplete at the end) or anything else: skip
            // one byte and go on from a clean state.
            utf8 += kReplacementUtf8;
            ++in;
            --inLeft;
            ::iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        }
        return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    }

private:
    static iconv_t invalid() { return reinterpret_cast<iconv_t>(-1); }

    iconv_t m_cd = invalid();
};

// The number an unquoted field stands for, if any: an optional minus sign, then digits with an
// optional fraction and exponent, and only when fieldText() gives the very same text back.
std::optional<double> fieldNumber(const QString& text)
{
    if (text.isEmpty() || text.size() > 64)
        return std::nullopt;
    const qsizetype first = text.front() == u'-' ? 1 : 0;
    if (first >= text.size() || !text.at(first).isDigit() || text.at(first).unicode() > 0x7F)
        return std::nullopt;
    const QByteArray latin = text.toLatin1();
    double value = 0;
    const char* end = latin.constData() + latin.size();
    const auto [ptr, ec] = std::from_chars(latin.constData(), end, value);
    if (ec != std::errc() || ptr != end || !std::isfinite(value))
        return std::nullopt;
    if (fieldText(value) != text)
        return std::nullopt;
    return value;
}

QVariant fieldValue(const RawField& field, const QString& text)
{
    if (field.quoted)
        return text; // always text, "" included
    if (text.isEmpty())
        return {};
    if (const auto number = fieldNumber(text))
        return *number;
    return text;
}

QString numberText(double value)
{
    if (!std::isfinite(value))
        return QString::number(value);
    if (value == 0)
        return QStringLiteral("0"); // -0 included
    const double magnitude = std::fabs(value);
    const char format = (magnitude >= 1e-6 && magnitude < 1e21) ? 'f' : 'g';
    return QString::number(value, format, QLocale::FloatingPointShortest);
}

// Reads from `fd` until `bytes` holds `size` bytes or the file ends: whether the file ended, or
// the errno of the read that failed.
fsutil::Result<bool> readUpTo(int fd, QByteArray& bytes, qsizetype size)
{
    qsizetype have = bytes.size();
    bytes.resize(size);
    bool atEnd = false;
    while (have < size) {
        const ssize_t got = ::read(fd, bytes.data() + have, static_cast<size_t>(size - have));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return fsutil::lastFailure();
        }
        if (got == 0) {
            atEnd = true;
            break;
        }
        have += got;
    }
    bytes.truncate(have);
    return atEnd;
}

} // namespace

namespace {

// readFields(), saying which rule a failure broke.
ReadResult readFieldsSayingWhy(QByteArrayView bytes, ParaData& out, Input input,
                               QByteArray* folderField)
{
    const std::string_view s(bytes.data(), static_cast<size_t>(bytes.size()));
    const Scan scan = scanFields(s, input);
    if (folderField) {
        folderField->clear();
        if (scan.count > kFolderEntry) {
            const std::string_view folder = scan.fields[kFolderEntry].bytes;
            *folderField = QByteArray(folder.data(), static_cast<qsizetype>(folder.size()));
        }
    }

    bool isUtf8 = true;
    for (int i = 0; i < scan.count && isUtf8; ++i)
        isUtf8 = utf8::isValid(scan.fields[static_cast<size_t>(i)].bytes);

    std::optional<Big5Decoder> big5;
    if (!isUtf8) {
        big5.emplace();
        if (!big5->isValid())
            return {Problem::Undecodable, scan.count}; // no converter: the values cannot be told
    }
    for (int i = 0; i < scan.count; ++i) {
        const RawField& field = scan.fields[static_cast<size_t>(i)];
        const QString text = isUtf8 ? QString::fromUtf8(field.bytes.data(),
                                                        static_cast<qsizetype>(field.bytes.size()))
                                    : big5->decode(field.bytes);
        out[static_cast<size_t>(i)] = fieldValue(field, text);
    }
    if (scan.count == kFieldCount)
        return {Problem::None, scan.count};
    return {scan.openQuote ? Problem::OpenQuote : Problem::TooFewFields, scan.count};
}

} // namespace

bool readFields(QByteArrayView bytes, ParaData& out, Input input, QByteArray* folderField)
{
    return readFieldsSayingWhy(bytes, out, input, folderField).ok();
}

ReadResult readFile(const QByteArray& name, ParaData& out, QByteArray* folderField)
{
    if (folderField)
        folderField->clear();
    // Nothing but a regular file is opened, and nothing blocks (a FIFO, a device).
    const fsutil::OpenedFile file = fsutil::openRegularFile(name);
    if (file.notAFile)
        return {Problem::NotAFile};
    if (!file.fd) {
        const bool missing = file.error == ENOENT || file.error == ENOTDIR;
        return {missing ? Problem::Missing : Problem::Unreadable, 0, file.error};
    }
    const int fd = file.fd.get();

    // Read in doubling pieces until the 35 fields are complete, the file ends or the limit is
    // reached, so that a large file costs no more than the part that holds its fields.
    QByteArray bytes;
    bool atEnd = false;
    qsizetype size = kFirstReadSize;
    for (;;) {
        const fsutil::Result<bool> read = readUpTo(fd, bytes, size);
        if (!read)
            return {Problem::Unreadable, 0, read.error()};
        atEnd = *read;
        if (atEnd)
            break;
        const std::string_view s(bytes.constData(), static_cast<size_t>(bytes.size()));
        if (scanFields(s, Input::Prefix).count == kFieldCount)
            break;
        if (size >= kReadLimit) {
            // A file of exactly the limit still counts as whole.
            char probe;
            ssize_t got;
            do
                got = ::read(fd, &probe, 1);
            while (got < 0 && errno == EINTR);
            if (got < 0) {
                const int error = errno;
                return {Problem::Unreadable, 0, error};
            }
            atEnd = got == 0;
            break;
        }
        size = std::min(size * 2, kReadLimit);
    }
    ReadResult result =
        readFieldsSayingWhy(bytes, out, atEnd ? Input::Whole : Input::Prefix, folderField);
    // Only the limit stops the reading before the end of the file.
    if (!atEnd && (result.problem == Problem::TooFewFields || result.problem == Problem::OpenQuote))
        result.problem = Problem::TooLarge;
    return result;
}

std::vector<FolderCandidate> folderCandidates(const QVariant& entry, const QByteArray& fieldBytes)
{
    std::vector<FolderCandidate> candidates;
    const QString text = fieldText(entry);
    if (text.isEmpty())
        return candidates;
    const QString exact = fsutil::pathFromNative(fieldBytes);
    const auto add = [&candidates](const QString& path, bool fromBytes) {
        // Checked before anything cleans the path: a NUL names no folder.
        if (fsutil::isUsableNativePath(fsutil::nativePath(path)))
            candidates.push_back({path, fromBytes});
    };
    const bool lost = text != exact && text.contains(QChar::ReplacementCharacter);
    if (!lost)
        add(text, false);
    if (exact != text)
        add(exact, true);
    return candidates;
}

QString describe(const ReadResult& result)
{
    const QString errorText = fsutil::systemErrorText(result.error);
    switch (result.problem) {
    case Problem::None:
        return QStringLiteral("accepted");
    case Problem::Missing:
        return QStringLiteral("no such file (%1)").arg(errorText);
    case Problem::NotAFile:
        return QStringLiteral("not a regular file (a folder, FIFO, socket or device)");
    case Problem::Unreadable:
        return QStringLiteral("cannot be read: %1").arg(errorText);
    case Problem::TooFewFields:
        return QStringLiteral("the file ends after %1 of its %2 fields")
            .arg(result.fields)
            .arg(kFieldCount);
    case Problem::OpenQuote:
        return QStringLiteral("the quote that opens field %1 is never closed")
            .arg(result.fields + 1);
    case Problem::TooLarge:
        return QStringLiteral("its %1 fields do not end within the first %2 MiB")
            .arg(kFieldCount)
            .arg(kReadLimit / (1024 * 1024));
    case Problem::Undecodable:
        return QStringLiteral("its fields are not UTF-8, and the system has no Big5 converter");
    }
    return {};
}

QString fieldText(const QVariant& value)
{
    if (!value.isValid())
        return {};
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return numberText(value.toDouble());
    default:
        return value.toString();
    }
}

} // namespace parafile
