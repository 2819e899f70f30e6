#include "core/parafile.h"

#include <QLocale>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD"; // U+FFFD
constexpr std::string_view kDelimiters = ",\r\n";

// The first piece of a file that readParameterFile() reads; each further piece doubles the size.
constexpr qsizetype kFirstReadSize = 64 * 1024;

// One field as it stands in the file, before decoding.
struct RawField
{
    std::string_view bytes;
    bool quoted = false;
};

struct Scan
{
    std::array<RawField, kParaFieldCount> fields{};
    int count = 0; // fields found, in order from the first
};

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Splits `s` into the first 35 fields. Works on the bytes: every delimiter, blank and quote is an
// ASCII byte, and neither UTF-8 nor Big5 ever uses such a byte inside a multi-byte character
// (Big5 second bytes start at 0x40), so the split is the same in either encoding.
Scan scanFields(std::string_view s, ParaInput input)
{
    const bool whole = input == ParaInput::Whole;
    const size_t n = s.size();
    Scan scan;
    size_t p = s.starts_with(kUtf8Bom) ? kUtf8Bom.size() : 0;

    while (scan.count < kParaFieldCount) {
        while (p < n && isBlank(s[p]))
            ++p;
        if (p == n)
            return scan; // the input ends before this field begins

        RawField field;
        if (s[p] == '"') {
            const size_t close = s.find('"', p + 1);
            if (close == std::string_view::npos)
                return scan; // no closing quote: the field never ends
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
        if (scan.count < kParaFieldCount && p < n)
            p += (s[p] == '\r' && p + 1 < n && s[p + 1] == '\n') ? 2 : 1;
    }
    return scan;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(std::string_view s)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    const auto inRange = [&](size_t i, unsigned lo, unsigned hi) {
        return i < s.size() && byte(i) >= lo && byte(i) <= hi;
    };
    size_t i = 0;
    while (i < s.size()) {
        const unsigned c = byte(i);
        if (c < 0x80) {
            ++i;
            continue;
        }
        unsigned lo = 0x80, hi = 0xBF; // allowed range of the second byte
        size_t length = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0)
                lo = 0xA0;
            else if (c == 0xED)
                hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0)
                lo = 0x90;
            else if (c == 0xF4)
                hi = 0x8F;
        } else {
            return false;
        }
        if (!inRange(i + 1, lo, hi))
            return false;
        for (size_t k = 2; k < length; ++k) {
            if (!inRange(i + k, 0x80, 0xBF))
                return false;
        }
        i += length;
    }
    return true;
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
// optional fraction and exponent, and only when paraText() gives the very same text back.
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
    if (paraText(value) != text)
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

// Closes a file descriptor when it goes out of scope.
class FileDescriptor
{
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return m_fd; }

private:
    int m_fd = -1;
};

bool isRegularFile(const struct stat& info)
{
    return S_ISREG(info.st_mode);
}

// Reads from `fd` until `bytes` holds `size` bytes or the file ends. Returns false on an error.
bool readUpTo(int fd, QByteArray& bytes, qsizetype size, bool& atEnd)
{
    qsizetype have = bytes.size();
    bytes.resize(size);
    while (have < size) {
        const ssize_t got = ::read(fd, bytes.data() + have, static_cast<size_t>(size - have));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (got == 0) {
            atEnd = true;
            break;
        }
        have += got;
    }
    bytes.truncate(have);
    return true;
}

} // namespace

bool readParaFields(QByteArrayView bytes, ParaData& out, ParaInput input, QByteArray* folderField)
{
    const std::string_view s(bytes.data(), static_cast<size_t>(bytes.size()));
    const Scan scan = scanFields(s, input);
    if (folderField) {
        folderField->clear();
        if (scan.count > kParaFolderEntry) {
            const std::string_view folder = scan.fields[kParaFolderEntry].bytes;
            *folderField = QByteArray(folder.data(), static_cast<qsizetype>(folder.size()));
        }
    }

    bool utf8 = true;
    for (int i = 0; i < scan.count && utf8; ++i)
        utf8 = isValidUtf8(scan.fields[static_cast<size_t>(i)].bytes);

    std::optional<Big5Decoder> big5;
    if (!utf8) {
        big5.emplace();
        if (!big5->isValid())
            return false; // no converter: the values cannot be told
    }
    for (int i = 0; i < scan.count; ++i) {
        const RawField& field = scan.fields[static_cast<size_t>(i)];
        const QString text =
            utf8 ? QString::fromUtf8(field.bytes.data(), static_cast<qsizetype>(field.bytes.size()))
                 : big5->decode(field.bytes);
        out[static_cast<size_t>(i)] = fieldValue(field, text);
    }
    return scan.count == kParaFieldCount;
}

bool readParameterFileNative(const QByteArray& name, ParaData& out, QByteArray* folderField)
{
    if (folderField)
        folderField->clear();
    // A NUL would cut the name short and open some other file.
    if (name.isEmpty() || name.contains('\0'))
        return false;

    // Look before opening, so that no device or FIFO is ever opened; look again at what was
    // opened, in case the name was replaced in between. O_NONBLOCK keeps the open from waiting.
    struct stat info;
    if (::stat(name.constData(), &info) != 0 || !isRegularFile(info))
        return false;
    const FileDescriptor fd(::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0 || !isRegularFile(info))
        return false;

    // Read in doubling pieces until the 35 fields are complete, the file ends or the limit is
    // reached, so that a large file costs no more than the part that holds its fields.
    QByteArray bytes;
    bool atEnd = false;
    qsizetype size = kFirstReadSize;
    for (;;) {
        if (!readUpTo(fd.get(), bytes, size, atEnd))
            return false;
        if (atEnd)
            break;
        const std::string_view s(bytes.constData(), static_cast<size_t>(bytes.size()));
        if (scanFields(s, ParaInput::Prefix).count == kParaFieldCount)
            break;
        if (size >= kParaReadLimit) {
            // A file of exactly the limit still counts as whole.
            char probe;
            ssize_t got;
            do
                got = ::read(fd.get(), &probe, 1);
            while (got < 0 && errno == EINTR);
            if (got < 0)
                return false;
            atEnd = got == 0;
            break;
        }
        size = std::min(size * 2, kParaReadLimit);
    }
    return readParaFields(bytes, out, atEnd ? ParaInput::Whole : ParaInput::Prefix, folderField);
}

QString paraText(const QVariant& value)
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
