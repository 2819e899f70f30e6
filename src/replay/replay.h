// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/programstate.h"
#include "core/export/exporter.h"

#include <QByteArray>
#include <QDate>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class DriveListBox;
class ExportRun;
class FileListBox;
class FolderListBox;
class MediaPlayBack;
class QAbstractButton;
class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressDialog;
class QPushButton;

// What the window needs from outside, replaceable in tests.
struct ReplayServices
{
    // The playback control; the window takes it over. A placeholder area when null.
    MediaPlayBack* playback = nullptr;
    // Today's date, read once at start-up.
    std::function<QDate()> today = [] { return QDate::currentDate(); };
    // Removes one recording by its exact bytes on disk. By default the one removal of the
    // program, fsutil::removeRecording(), which keeps read-only and in-use files and whose
    // failures are logged (replay.files); the window goes on the same either way.
    std::function<void(const QByteArray& nativePath)> removeFile;
    // Asks for the folder to export recordings into, with `caption` as the dialog's title; an
    // empty path when the user cancels. By default a folder dialog.
    std::function<QString(QWidget* parent, const QString& caption)> pickFolder;
    // Called on the export's thread after each block copied, before the progress is shown. For
    // tests: an export held in its middle. Optional.
    std::function<void(const exporter::Progress&)> exportProgressed;
};

// The main window: the recording folder and its filters on the left, the selected recording's
// fields, the speed buttons and the playback area on the right.
//
// Controls and handlers carry the names of the window's design (File1, Command1_Click, ...);
// control arrays are std::arrays indexed like the design's.
class Replay : public QWidget
{
    Q_OBJECT
public:
    explicit Replay(ProgramState& state, ReplayServices services = {}, QWidget* parent = nullptr);
    ~Replay() override;

    // Start-up: load a parameter file, open on today's recordings, store the minimum size. Run
    // once, before the window is first shown. The file loaded is `parameterFile` when given (an
    // absolute path, named on the command line), otherwise the one picked in the chooser.
    void Form_Load(const std::optional<QString>& parameterFile = std::nullopt);
    // The resize rule, for the window's present size and state.
    void Form_Resize();

    // Loading a parameter file through the chooser ("參數檔載入").
    void Command3_Click();
    // Reads the parameter file into para_data; shows "不正確參數檔" and returns false on failure.
    bool para_read(const QString& para_fname);

    // The caption as the program set it (the title bar shows exactly this text).
    QString caption() const { return m_caption; }
    // The window's outer size in twips (client area plus the design frame).
    QSizeF outerSizeTwips() const;
    qint16 initWidth() const { return init_width; }
    qint16 initHeight() const { return init_height; }
    int delBusy() const { return del_busy; }
    // True while recordings are being exported.
    bool exporting() const { return m_export != nullptr; }
    // The progress of the export under way; null when none runs.
    QProgressDialog* exportProgress() const;

    // The controls, by their design names, with their captions. Arrays hold nullptr at indexes
    // the design lacks.
    QLineEdit* txtRecFile = nullptr;            // the recording's path
    std::array<QLabel*, 10> Label1{};           // the captions, "影像日期" to "時刻選擇"
    std::array<QLabel*, 3> Label9{};            // the recording's date, time and event type
    DriveListBox* Drive1 = nullptr;             // "錄影磁碟"
    FolderListBox* Dir1 = nullptr;              // "資料夾位置"
    FileListBox* File1 = nullptr;               // "影像清單"
    std::array<QPushButton*, 2> Command1{};     // "刪除本檔", "全部刪除"
    QPushButton* Command3 = nullptr;            // "參數檔載入"
    QDateEdit* DTPicker1 = nullptr;             // "日期選擇"
    QComboBox* Combo1 = nullptr;                // "時刻選擇"
    QPushButton* Command2 = nullptr;            // "顯示全部檔案"
    QCheckBox* Check1 = nullptr;                // "連續播放"
    MediaPlayBack* MediaPlayBack1 = nullptr;    // the playback area
    std::array<QAbstractButton*, 17> Option1{}; // "播放速度" x1 to 16, at indexes 1, 2, 4, 8, 16
    QButtonGroup* Option1Group = nullptr;
    QMenu* File1Menu = nullptr;          // the context menu of "影像清單":
    QAction* exportThisAction = nullptr; //   "匯出本檔…"
    QAction* exportListAction = nullptr; //   "匯出清單全部…"

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void createControls();
    void connectHandlers();

    void Drive1_Change();
    void Dir1_Change();
    void DTPicker1_Change();
    void Combo1_Click();
    void Command2_Click();
    void File1_Click();
    void Option1_Click(int Index);
    void MediaPlayBack1_PlaybackEnded();
    void Command1_Click(int Index);
    void File1_ContextMenu(const QPoint& pos);
    void MediaPlayBack1_ExportRequested();
    void MediaPlayBack1_ClipExportRequested(const QByteArray& nativePath, double in, double out);

    void exportRecordings(const QByteArray& sourceFolder, std::vector<QByteArray> names);

    bool deleteThisFile();
    bool deleteAllListed();
    void loadParameterFile(const QString& path);
    void openRecordingFolder();
    void setListControlsEnabled(bool enabled);
    void setOuterSizeTwips(std::optional<float> width, std::optional<float> height);
    void setCaption(const QString& text);

    ProgramState& m_state;
    ReplayServices m_services;
    // The exact bytes of the path last handed to the playback control, so that deleting it never
    // goes through a name changed by display conversion.
    QByteArray m_openedNativePath;
    // The bytes of the recording-folder field of the parameter file read last.
    QByteArray m_folderField;
    qint16 init_width = 0;
    qint16 init_height = 0;
    int del_busy = 0;
    QString m_caption;
    // The entry of "影像清單" that the context menu was opened on, -1 for none.
    int m_menuRow = -1;
    // The export under way, with its progress dialog; it ends with its summary.
    std::unique_ptr<ExportRun> m_export;
};
