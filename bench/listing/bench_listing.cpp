// SPDX-License-Identifier: GPL-3.0-or-later
// Listing a recording folder of 100,000 files: reading, matching and sorting against the physical
// floor, a readdir of the same folder that keeps nothing. The folder is made once per run in the
// temporary folder.
//
//   bench_listing [--benchmark_min_time=0.5] [--benchmark_filter=...]

#include "controls/filelistbox.h"
#include "core/files/fsutil.h"
#include "core/names/namepattern.h"

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kRecordings = 100000;
constexpr int kDays = 25;                     // 1 to 25 March 2026
constexpr int kPerDay = kRecordings / kDays;  // 4,000
constexpr int kPerHour = (kPerDay + 23) / 24; // 167, the last hour of a day gets fewer
constexpr char kLetters[] = "RMBWCARMXD";

QString g_folder;

// 260312-093020BR.hgd: a day, an hour, a minute and second unique within the hour, one further
// character and an event letter.
QByteArray recordingName(int i)
{
    const int day = 1 + i / kPerDay;
    const int inDay = i % kPerDay;
    const int hour = inDay / kPerHour;
    const int inHour = inDay % kPerHour;
    const int minute = inHour / 3;
    const int second = (inHour % 3) * 20 + (i % 20);
    char name[32];
    std::snprintf(name, sizeof name, "2603%02d-%02d%02d%02d%c%c.hgd", day, hour, minute, second,
                  'A' + i % 3, kLetters[i % 10]);
    return QByteArray(name);
}

bool makeFolder(const QString& folder)
{
    const QByteArray base = QFile::encodeName(folder) + '/';
    for (int i = 0; i < kRecordings; ++i) {
        const QByteArray path = base + recordingName(i);
        const int fd = ::open(path.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        ::close(fd);
    }
    return true;
}

// The physical floor: every entry of the folder read with readdir, nothing kept but a count. No
// listing can be faster than reading the folder.
void BM_ReaddirFloor(benchmark::State& state)
{
    const QByteArray folder = QFile::encodeName(g_folder);
    std::size_t count = 0;
    for (auto _ : state) {
        count = 0;
        DIR* dir = ::opendir(folder.constData());
        while (const dirent* entry = ::readdir(dir))
            count += entry->d_name[0] != '.';
        ::closedir(dir);
        benchmark::DoNotOptimize(count);
    }
    state.counters["files"] = static_cast<double>(count);
}

// Every name read and kept as a QByteArray of its own: what a listing that copies each name
// costs before it matches or sorts anything.
void BM_ReadAndKeepNames(benchmark::State& state)
{
    const QByteArray folder = QFile::encodeName(g_folder);
    std::size_t count = 0;
    for (auto _ : state) {
        std::vector<QByteArray> names;
        DIR* dir = ::opendir(folder.constData());
        while (const dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] != '.')
                names.emplace_back(entry->d_name);
        }
        ::closedir(dir);
        count = names.size();
        benchmark::DoNotOptimize(names.data());
    }
    state.counters["files"] = static_cast<double>(count);
}

// The listing as the file list makes it: read, match, sort, the names kept in one buffer.
void BM_ListMatchingNames(benchmark::State& state, const char* pattern)
{
    const NamePattern compiled{QString::fromLatin1(pattern)};
    std::size_t count = 0;
    for (auto _ : state) {
        const NameList names = fsutil::listMatchingNames(g_folder, compiled);
        count = names.size();
        benchmark::DoNotOptimize(count);
    }
    state.counters["files"] = static_cast<double>(count);
}

// The same names as byte arrays of their own, one heap block each.
void BM_ListMatchingFiles(benchmark::State& state, const char* pattern)
{
    const NamePattern compiled{QString::fromLatin1(pattern)};
    std::size_t count = 0;
    for (auto _ : state) {
        const std::vector<QByteArray> names = fsutil::listMatchingFiles(g_folder, compiled);
        count = names.size();
        benchmark::DoNotOptimize(names.data());
    }
    state.counters["files"] = static_cast<double>(count);
}

// End to end: the file list reads, matches, sorts, resets its model and lays out and paints
// the view (offscreen).
void BM_FileListBoxSetPattern(benchmark::State& state, const char* pattern)
{
    FileListBox list;
    list.resize(300, 400);
    list.show();
    list.setPath(g_folder);
    QApplication::processEvents();
    const QString text = QString::fromLatin1(pattern);
    for (auto _ : state) {
        list.setPattern(text);
        QApplication::processEvents();
    }
    state.counters["files"] = static_cast<double>(list.listCount());
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QTemporaryDir temp(QDir::tempPath() + QStringLiteral("/replay-bench-XXXXXX"));
    if (!temp.isValid() || !makeFolder(temp.path())) {
        std::fprintf(stderr, "cannot create the recording folder\n");
        return EXIT_FAILURE;
    }
    g_folder = temp.path();

    const char* const patterns[][2] = {
        {"day", "260312-*.hgd"},
        {"day_hour", "260312-09??????.hgd"},
        {"any_day_hour", "*-09??????.hgd"},
        {"all", "*.hgd"},
    };
    benchmark::RegisterBenchmark("ReaddirFloor", BM_ReaddirFloor)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ReadAndKeepNames", BM_ReadAndKeepNames)
        ->Unit(benchmark::kMillisecond);
    for (const auto& [label, pattern] : patterns) {
        benchmark::RegisterBenchmark((std::string("ListMatchingNames/") + label).c_str(),
                                     BM_ListMatchingNames, pattern)
            ->Unit(benchmark::kMillisecond);
    }
    for (const auto& [label, pattern] : patterns) {
        benchmark::RegisterBenchmark((std::string("ListMatchingFiles/") + label).c_str(),
                                     BM_ListMatchingFiles, pattern)
            ->Unit(benchmark::kMillisecond);
    }
    for (const auto& [label, pattern] : patterns) {
        benchmark::RegisterBenchmark((std::string("FileListBoxSetPattern/") + label).c_str(),
                                     BM_FileListBoxSetPattern, pattern)
            ->Unit(benchmark::kMillisecond);
    }

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return EXIT_FAILURE;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return EXIT_SUCCESS;
}
