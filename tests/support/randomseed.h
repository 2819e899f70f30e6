// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRandomGenerator>
#include <QString>
#include <QtGlobal>

// The seed of a randomised test: REPLAY_TEST_SEED when it is set, otherwise the test's own fixed
// seed, so that every run checks the same cases and a failure can be run again as it happened.
inline quint32 testSeed(quint32 fixed)
{
    bool ok = false;
    const quint32 chosen = qEnvironmentVariable("REPLAY_TEST_SEED").toUInt(&ok);
    return ok ? chosen : fixed;
}

// What a failure message says about the seed.
inline QString seedNote(quint32 seed)
{
    return QStringLiteral("seed %1 (run again with REPLAY_TEST_SEED=%1)").arg(seed);
}
