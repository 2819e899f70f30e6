// SPDX-License-Identifier: GPL-3.0-or-later
#include "lettercases.h"

#include <QTest>

namespace lettercases {

// Each row names the files to create, the typed name, whether the existence test accepts it, and
// the file it must resolve to ("" for none).
void addRows()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("matched");

    const QStringList one{"valid.vxp"};
    // Listed "Valid.vxp" first: the listing sorts equal letters by their bytes, capitals first.
    const QStringList two{"valid.vxp", "Valid.vxp"};
    QTest::newRow("exact") << one << "valid.vxp" << true << "valid.vxp";
    QTest::newRow("other case") << one << "VALID.VXP" << true << "valid.vxp";
    QTest::newRow("the extension in capitals") << one << "valid.VXP" << true << "valid.vxp";
    QTest::newRow("two differing in case, exact") << two << "valid.vxp" << true << "valid.vxp";
    QTest::newRow("two differing in case, exact other")
        << two << "Valid.vxp" << true << "Valid.vxp";
    // Neither listed name equals "VALID.VXP", so the first case-insensitive match in listing order
    // decides, and that is "Valid.vxp".
    QTest::newRow("two differing in case, third case: the first listed")
        << two << "VALID.VXP" << true << "Valid.vxp";
    QTest::newRow("none") << one << "other.vxp" << false << "";
    // The existence test reads "*" as a wildcard and accepts, yet no file carries that literal
    // name, so nothing is matched for opening.
    QTest::newRow("wildcard is no pattern here") << one << "*.vxp" << true << "";
    QTest::newRow("question mark is no pattern here") << one << "vali?.vxp" << true << "";
    // Here the exact name "a*.vxp" wins over "ab.vxp", which the wildcard would also cover.
    QTest::newRow("file named with a star")
        << QStringList{"a*.vxp", "ab.vxp"} << "a*.vxp" << true << "a*.vxp";
    QTest::newRow("hidden in other case")
        << QStringList{".valid.vxp"} << ".VALID.vxp" << false << "";
    // Only ordinary files count, so a folder whose name matches in another case is refused.
    QTest::newRow("a folder in other case") << QStringList{"dir.vxp/x"} << "DIR.vxp" << false << "";
    QTest::newRow("empty name") << one << "" << false << "";
}

} // namespace lettercases
