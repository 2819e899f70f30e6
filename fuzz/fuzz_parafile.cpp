// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target for the parameter-file field reader. Besides crashes and sanitizer reports it
// checks what must hold for any input:
// - the entries written are always the first ones, and all 35 exactly when the read succeeds;
// - a number entry prints back to text that reads as the same number;
// - a prefix of the input, read as a prefix, never disagrees with the whole input.
#include "core/recorder/parafile.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>

namespace {

// A value the reader never produces, to tell kept entries from written ones.
const QVariant kUntouched = QVariant(-1);

bool isUntouched(const QVariant& value)
{
    return value.typeId() == QMetaType::Int;
}

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void checkEntries(const ParaData& data, bool ok)
{
    bool keptSeen = false;
    for (const QVariant& value : data) {
        if (isUntouched(value)) {
            keptSeen = true;
            continue;
        }
        check(!keptSeen); // written entries come first
        const QString text = parafile::fieldText(value);
        if (value.typeId() == QMetaType::Double) {
            const QByteArray latin = text.toLatin1();
            double back = 0;
            const char* end = latin.constData() + latin.size();
            const auto [ptr, ec] = std::from_chars(latin.constData(), end, back);
            check(ec == std::errc() && ptr == end && back == value.toDouble());
        } else {
            check(!value.isValid() || value.typeId() == QMetaType::QString);
        }
    }
    check(ok == !keptSeen);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    ParaData whole;
    whole.fill(kUntouched);
    const bool wholeOk = parafile::readFields(bytes, whole);
    checkEntries(whole, wholeOk);

    // The first two bytes pick where the prefix ends.
    const size_t split = size >= 2 ? ((size_t(data[0]) << 8) | data[1]) % (size + 1) : size;
    ParaData part;
    part.fill(kUntouched);
    const bool partOk = parafile::readFields(bytes.first(static_cast<qsizetype>(split)), part,
                                             parafile::Input::Prefix);
    checkEntries(part, partOk);
    if (partOk) {
        check(wholeOk);
        for (size_t i = 0; i < part.size(); ++i)
            check(part[i] == whole[i] && part[i].typeId() == whole[i].typeId());
    }
    return 0;
}
