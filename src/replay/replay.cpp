// SPDX-License-Identifier: GPL-3.0-or-later
#include "replay/replay.h"

#include "common/twips.h"
#include "controls/commandbutton.h"
#include "controls/design.h"
#include "controls/drivelistbox.h"
#include "controls/filelistbox.h"
#include "controls/folderlistbox.h"
#include "controls/messages.h"
#include "core/export/exporter.h"
#include "core/files/fsutil.h"
#include "core/logging.h"
#include "core/recorder/parafile.h"
#include "core/recorder/recording.h"
#include "core/resizerule.h"
#include "file_select/file_select3.h"
#include "playback/mediaplayback.h"
#include "replay/cliprun.h"
#include "replay/exportrun.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

#include <utility>

using design::place;

namespace {

const QString kDesignCaption = QStringLiteral("事件錄影查詢");
const QString kLoadedCaption = QStringLiteral("事件錄影資料查詢：");
const QString kBadFileSuffix = QStringLiteral(" 不正確參數檔");
const QString kBadFileMessage = QStringLiteral("不正確參數檔");
const QString kDeleteAllQuestion = QStringLiteral("確定刪除所有檔案??");
constexpr qint64 kEventSliceMs = 8;
const QString kExportThisCaption = QStringLiteral("匯出本檔…");
const QString kExportListCaption = QStringLiteral("匯出清單全部…");
const QString kExportFolderCaption = QStringLiteral("選擇匯出的資料夾");
const QString kExportingNoDelete = QStringLiteral("正在匯出，請稍候再刪除。");
const QString kDeletingNoExport = QStringLiteral("正在刪除，請稍候再匯出。");

// The one place that removes a recording decides; a read-only or in-use file stays, and why is
// logged.
void removeRecording(const QByteArray& nativePath)
{
    const fsutil::RemovalResult removal = fsutil::removeRecording(nativePath);
    if (removal.removal != fsutil::Removal::Removed) {
        qCWarning(logging::lcFiles).noquote()
            << QStringLiteral("cannot delete %1: %2")
                   .arg(fsutil::displayName(nativePath), fsutil::removalText(removal));
    }
}

// The folder dialog: the chooser in folder mode, with the caption as its title. It lists folder
// entries and opens no file: Qt's own folder dialog guessed each file's type from its contents,
// which in a recording folder read thousands of recordings on this thread (and moved their access
// times), and it turned names that are not valid UTF-8 into other names.
QString pickFolder(QWidget* parent, const QString& caption)
{
    return chooseFolder(parent, caption);
}

QLabel* captionLabel(QWidget* parent, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setAutoFillBackground(true);
    QPalette pal = label->palette();
    pal.setColor(QPalette::Window, QColor(192, 192, 192));
    pal.setColor(QPalette::WindowText, QColor(0, 0, 128));
    label->setPalette(pal);
    return label;
}

void fitCaption(QLabel* label)
{
    QFont font = label->font();
    const int room = label->width() - 2;
    for (int px = QFontInfo(font).pixelSize(); px > 8; --px) {
        if (QFontMetrics(font).horizontalAdvance(label->text()) <= room)
            break;
        font.setPixelSize(px - 1);
    }
    label->setFont(font);
}

QLabel* valueLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText); // parts of a file name, never markup
    label->setAlignment(Qt::AlignCenter);
    label->setFrameStyle(QFrame::Box | QFrame::Plain);
    label->setLineWidth(1);
    label->setAutoFillBackground(true);
    label->setBackgroundRole(QPalette::Base);
    label->setForegroundRole(QPalette::Text);
    return label;
}

// A speed button: checkable, pressed by mouse or keyboard, its caption filling it.
QToolButton* speedButton(QWidget* parent, const QString& caption)
{
    auto* button = new QToolButton(parent);
    button->setText(caption);
    button->setCheckable(true);
    button->setAutoRaise(false);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setStyleSheet(QStringLiteral("QToolButton { padding: 0px; }"));
    return button;
}

// The playback control the window was given (a placeholder area without one), as a child of
// `parent`.
MediaPlayBack* playbackControl(MediaPlayBack* given, QWidget* parent)
{
    MediaPlayBack* control = given ? given : new PlaceholderPlayback;
    control->setParent(parent);
    return control;
}

// The hour box's text field. Typing into it changes nothing by itself, but Qt's editable combo
// box picks a matching item (and reports it as picked) when Enter is pressed or the field loses
// the focus; `typing` tells the window that such a report comes from the text field.
class HourEdit : public QLineEdit
{
public:
    using QLineEdit::QLineEdit;
    bool typing() const { return m_typing > 0; }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        ++m_typing;
        QLineEdit::keyPressEvent(event);
        --m_typing;
    }
    void focusOutEvent(QFocusEvent* event) override
    {
        ++m_typing;
        QLineEdit::focusOutEvent(event);
        --m_typing;
    }

private:
    int m_typing = 0;
};

// The recording's path: plain text in a small Arial, as designed.
QLineEdit* pathField(QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    QFont arial(QStringLiteral("Arial"));
    arial.setPointSizeF(8.25);
    field->setFont(arial);
    return field;
}

// The date box: a calendar to pick from; start-up sets today's date.
QDateEdit* datePicker(QWidget* parent)
{
    auto* picker = new QDateEdit(parent);
    picker->setCalendarPopup(true);
    // Year, month and day in the same form as the recording date field, so that the date fits
    // beside the calendar button.
    picker->setDisplayFormat(QStringLiteral("yy/MM/dd"));
    return picker;
}

// The hour box: the hours 00 to 23 to pick from, and a text field that shows "00" at first.
QComboBox* hourBox(QWidget* parent)
{
    auto* box = new QComboBox(parent);
    box->setEditable(true);
    box->setLineEdit(new HourEdit(box));
    box->setInsertPolicy(QComboBox::NoInsert);
    for (int hour = 0; hour < 24; ++hour)
        box->addItem(QStringLiteral("%1").arg(hour, 2, 10, QLatin1Char('0')));
    box->setCurrentIndex(0);
    box->setEditText(QStringLiteral("00"));
    return box;
}

} // namespace

Replay::Replay(ProgramState& state, ReplayServices services, QWidget* parent)
    : QWidget(parent), m_state(state), m_services(std::move(services))
{
    if (!m_services.removeFile)
        m_services.removeFile = removeRecording;
    if (!m_services.today)
        m_services.today = [] { return QDate::currentDate(); };
    if (!m_services.pickFolder)
        m_services.pickFolder = pickFolder;
    createControls();
    connectHandlers();
}

Replay::~Replay() = default;

void Replay::createControls()
{
    setObjectName(QStringLiteral("Replay"));
    setCaption(kDesignCaption);
    resize(twips::toPx(8040), twips::toPx(5970));

    // The controls in the design's order, which is its tab order and the order they stack in;
    // each with its name and its rectangle in twips.
    txtRecFile = place(pathField(this), "txtRecFile", twips::rect(2895, 930, 4890, 315));
    Label1[0] = place(captionLabel(this, QStringLiteral("影像日期")), "Label1_0",
                      twips::rect(2880, 90, 1005, 195));
    Label1[1] = place(captionLabel(this, QStringLiteral("影像時間")), "Label1_1",
                      twips::rect(2880, 360, 1005, 195));
    Label1[2] = place(captionLabel(this, QStringLiteral("事件類別")), "Label1_2",
                      twips::rect(2880, 630, 1005, 195));
    Drive1 = place(new DriveListBox(this), "Drive1", twips::rect(1215, 480, 1455, 300));
    Dir1 = place(new FolderListBox(this), "Dir1", twips::rect(135, 1110, 2535, 1140));
    File1 = place(new FileListBox(this), "File1", twips::rect(135, 3360, 2535, 1890));
    Label1[3] = place(captionLabel(this, QStringLiteral("影像位置選擇")), "Label1_3",
                      twips::rect(135, 165, 1005, 195));
    Label1[4] = place(captionLabel(this, QStringLiteral("錄影磁碟")), "Label1_4",
                      twips::rect(135, 525, 1005, 195));
    Label1[5] = place(captionLabel(this, QStringLiteral("資料夾位置")), "Label1_5",
                      twips::rect(135, 840, 1005, 195));
    Label1[6] = place(captionLabel(this, QStringLiteral("影像清單")), "Label1_6",
                      twips::rect(135, 3090, 1005, 195));
    Command1[0] = place(new CommandButton(QStringLiteral("刪除本檔"), this), "Command1_0",
                        twips::rect(135, 5475, 1185, 285));
    Label9[2] = place(valueLabel(this), "Label9_2", twips::rect(3960, 630, 2175, 240));
    Label9[1] = place(valueLabel(this), "Label9_1", twips::rect(3960, 360, 2175, 240));
    Label9[0] = place(valueLabel(this), "Label9_0", twips::rect(3960, 90, 2175, 240));
    Command3 = place(new CommandButton(QStringLiteral("參數檔載入"), this), "Command3",
                     twips::rect(1260, 120, 1395, 285));
    DTPicker1 = place(datePicker(this), "DTPicker1", twips::rect(1350, 2325, 1320, 285));
    Label1[8] = place(captionLabel(this, QStringLiteral("日期選擇")), "Label1_8",
                      twips::rect(135, 2370, 1005, 195));
    Label1[9] = place(captionLabel(this, QStringLiteral("時刻選擇")), "Label1_9",
                      twips::rect(135, 2730, 1005, 195));
    Combo1 = place(hourBox(this), "Combo1", twips::rect(1350, 2685, 690, 300));
    Command2 = place(new CommandButton(QStringLiteral("顯示全部檔案"), this), "Command2",
                     twips::rect(1350, 3045, 1320, 285));
    Check1 = place(new QCheckBox(QStringLiteral("連續播放"), this), "Check1",
                   twips::rect(6270, 90, 1185, 240));
    Command1[1] = place(new CommandButton(QStringLiteral("全部刪除"), this), "Command1_1",
                        twips::rect(1530, 5475, 1140, 285));
    MediaPlayBack1 = place(playbackControl(std::exchange(m_services.playback, nullptr), this),
                           "MediaPlayBack1", twips::rect(2865, 1440, 4935, 4320));
    Option1[2] = place(speedButton(this, QStringLiteral("x2")), "Option1_2",
                       twips::rect(6510, 585, 300, 285));
    Option1[1] = place(speedButton(this, QStringLiteral("x1")), "Option1_1",
                       twips::rect(6225, 585, 300, 285));
    Option1[4] = place(speedButton(this, QStringLiteral("x4")), "Option1_4",
                       twips::rect(6810, 585, 300, 285));
    Option1[8] = place(speedButton(this, QStringLiteral("x8")), "Option1_8",
                       twips::rect(7110, 585, 300, 285));
    Label1[7] = place(captionLabel(this, QStringLiteral("播放速度")), "Label1_7",
                      twips::rect(6240, 375, 1470, 195));
    Option1[16] = place(speedButton(this, QStringLiteral("16")), "Option1_16",
                        twips::rect(7410, 585, 300, 285));

    MediaPlayBack1->setFocusPolicy(Qt::StrongFocus);

    // One speed at a time; the design's index is the button's id.
    Option1Group = new QButtonGroup(this);
    Option1Group->setExclusive(true);
    for (int index : {2, 1, 4, 8, 16})
        Option1Group->addButton(Option1[index], index);

    // Explicit focus chain in the design's tab order (labels take no focus).
    const QList<QWidget*> chain = {txtRecFile,  Drive1,         Dir1,       File1,      Command1[0],
                                   Command3,    DTPicker1,      Combo1,     Command2,   Check1,
                                   Command1[1], MediaPlayBack1, Option1[2], Option1[1], Option1[4],
                                   Option1[8],  Option1[16]};
    for (qsizetype i = 1; i < chain.size(); ++i)
        setTabOrder(chain[i - 1], chain[i]);

    // Assistive technology: lists and fields are named after the caption beside them; value
    // fields keep their value as what is read out and carry the caption as description.
    txtRecFile->setAccessibleName(QStringLiteral("影像檔案路徑"));
    MediaPlayBack1->setAccessibleName(QStringLiteral("影像播放"));
    Drive1->setAccessibleName(Label1[4]->text());
    Dir1->setAccessibleName(Label1[5]->text());
    File1->setAccessibleName(Label1[6]->text());
    DTPicker1->setAccessibleName(Label1[8]->text());
    Combo1->setAccessibleName(Label1[9]->text());
    for (int index = 0; index < 3; ++index)
        Label9[index]->setAccessibleDescription(Label1[index]->text());

    // A caption wider than its label (CJK fonts vary) is set a little smaller rather than cut.
    for (QLabel* label : Label1) {
        if (label)
            fitCaption(label);
    }

    Command1[0]->setEnabled(false);
    Command1[1]->setEnabled(false);

    // The list's context menu: export the entry clicked, or every entry listed.
    File1Menu = new QMenu(File1);
    File1Menu->setObjectName(QStringLiteral("File1Menu"));
    exportThisAction = File1Menu->addAction(kExportThisCaption);
    exportListAction = File1Menu->addAction(kExportListCaption);
    File1->setContextMenuPolicy(Qt::CustomContextMenu);

    // The lists start at the process's current drive and folder with every recording listed.
    const QString current = fsutil::currentFolder();
    Drive1->setDrive(current);
    Dir1->setPath(current);
    File1->setPattern(recording::kAllPattern);
    File1->setPath(Dir1->path());
}

void Replay::connectHandlers()
{
    connect(Drive1, &DriveListBox::changed, this, &Replay::Drive1_Change);
    connect(Dir1, &FolderListBox::changed, this, &Replay::Dir1_Change);
    connect(File1, &FileListBox::clicked, this, &Replay::File1_Click);
    connect(DTPicker1, &QDateEdit::dateChanged, this, &Replay::DTPicker1_Change);
    connect(Combo1, &QComboBox::activated, this, &Replay::Combo1_Click);
    connect(Command2, &QPushButton::clicked, this, &Replay::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &Replay::Command3_Click);
    connect(Command1[0], &QPushButton::clicked, this, [this] { Command1_Click(0); });
    connect(Command1[1], &QPushButton::clicked, this, [this] { Command1_Click(1); });
    connect(Option1Group, &QButtonGroup::idClicked, this, &Replay::Option1_Click);
    connect(MediaPlayBack1, &MediaPlayBack::PlaybackEnded, this,
            &Replay::MediaPlayBack1_PlaybackEnded);
    connect(File1, &QWidget::customContextMenuRequested, this, &Replay::File1_ContextMenu);
    connect(exportThisAction, &QAction::triggered, this, [this] {
        if (m_menuRow >= 0 && m_menuRow < File1->listCount())
            exportRecordings(fsutil::nativePath(File1->path()), {File1->rawList(m_menuRow)});
    });
    connect(exportListAction, &QAction::triggered, this, [this] {
        std::vector<QByteArray> names;
        for (int i = 0; i < File1->listCount(); ++i)
            names.push_back(File1->rawList(i));
        exportRecordings(fsutil::nativePath(File1->path()), std::move(names));
    });
    connect(MediaPlayBack1, &MediaPlayBack::exportRequested, this,
            &Replay::MediaPlayBack1_ExportRequested);
    connect(MediaPlayBack1, &MediaPlayBack::clipExportRequested, this,
            &Replay::MediaPlayBack1_ClipExportRequested);
}

// ---- start-up and size ------------------------------------------------------------------------

void Replay::Form_Load(const std::optional<QString>& parameterFile)
{
    if (parameterFile)
        loadParameterFile(*parameterFile);
    else
        Command3_Click();

    const QSignalBlocker blocker(DTPicker1);
    DTPicker1->setDate(m_services.today());
    File1->setPattern(recording::dayPattern(DTPicker1->date()));

    const QSizeF outer = outerSizeTwips();
    init_height = static_cast<qint16>(qRound(outer.height()));
    init_width = static_cast<qint16>(qRound(outer.width()));
    // Window managers get the minimum too, so that they do not offer smaller sizes at all.
    setMinimumSize(twips::clientFromOuter(QSizeF(init_width, init_height)));
}

QSizeF Replay::outerSizeTwips() const
{
    return twips::outerFromClient(size());
}

void Replay::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Form_Resize();
}

void Replay::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        Form_Resize();
}

void Replay::Form_Resize()
{
    resizerule::Input in;
    if (windowState() & Qt::WindowMinimized)
        in.state = resizerule::WindowState::Minimized;
    else if (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
        in.state = resizerule::WindowState::Maximized;
    const QSizeF outer = outerSizeTwips();
    in.outerWidth = static_cast<float>(outer.width());
    in.outerHeight = static_cast<float>(outer.height());
    in.minWidth = init_width;
    in.minHeight = init_height;
    in.areaLeft = static_cast<float>(twips::fromPx(MediaPlayBack1->x()));
    in.areaTop = static_cast<float>(twips::fromPx(MediaPlayBack1->y()));

    const resizerule::Outcome out = resizerule::apply(in);
    if (out.areaWidth || out.areaHeight) {
        const int w =
            out.areaWidth ? std::max(0, twips::toPx(*out.areaWidth)) : MediaPlayBack1->width();
        const int h =
            out.areaHeight ? std::max(0, twips::toPx(*out.areaHeight)) : MediaPlayBack1->height();
        MediaPlayBack1->resize(w, h);
    }
    setOuterSizeTwips(out.windowWidth, out.windowHeight);
}

void Replay::setOuterSizeTwips(std::optional<float> width, std::optional<float> height)
{
    if (!width && !height)
        return;
    // The pass for the new size has already been folded into the outcome; the resize event that
    // follows runs the rule once more for the same size and changes nothing.
    const QSizeF outer = outerSizeTwips();
    const QSize client = twips::clientFromOuter(
        QSizeF(width ? *width : outer.width(), height ? *height : outer.height()));
    resize(client);
}

void Replay::setCaption(const QString& text)
{
    m_caption = text;
    // "[*]" is Qt's placeholder for a modified mark; doubled it shows as itself.
    setWindowTitle(QString(text).replace(QLatin1String("[*]"), QLatin1String("[*][*]")));
}

// ---- parameter file ---------------------------------------------------------------------------

// "參數檔載入" pressed (start-up runs it too).
void Replay::Command3_Click()
{
    SelInfo& sel_info = m_state.sel_info;
    sel_info[selinfo::kTitle] = QStringLiteral("伺服器參數檔載入");
    sel_info[selinfo::kCode] = selinfo::kOpenMode;
    {
        file_select3 chooser(sel_info, this);
        chooser.exec();
    }
    if (sel_info[selinfo::kFile].isEmpty())
        return;
    if (sel_info[selinfo::kCode] != selinfo::kSelected)
        return;
    loadParameterFile(sel_info[selinfo::kFile]);
}

// The chosen (or given) file: the caption names it, then it is read; a file that reads fine
// points the lists at its recording folder, one that does not marks the caption.
void Replay::loadParameterFile(const QString& path)
{
    setCaption(kLoadedCaption + fsutil::displayPath(path));
    if (para_read(path))
        openRecordingFolder();
    else
        setCaption(caption() + kBadFileSuffix);
}

// The recording folder: the first of the folders the parameter file may name
// (parafile::folderCandidates) that opens; entry 21 then holds the path opened when the field's
// own bytes named it. None that opens leaves the lists as they are.
void Replay::openRecordingFolder()
{
    QVariant& entry = m_state.para_data[parafile::kFolderEntry];
    for (const parafile::FolderCandidate& candidate :
         parafile::folderCandidates(entry, m_folderField)) {
        if (Dir1->setPath(candidate.path)) {
            if (candidate.fromBytes)
                entry = candidate.path;
            return;
        }
    }
}

bool Replay::para_read(const QString& para_fname)
{
    // The chooser accepts a name in any letter case; the file read is the one its existence test
    // matched (the exact name first, otherwise the first match in listing order).
    const QByteArray matched = fsutil::matchingFile(para_fname);
    if (matched.isEmpty()) {
        qCWarning(logging::lcPara).noquote()
            << QStringLiteral("parameter file %1 rejected: no ordinary file has that name (it is "
                              "missing, hidden, or a folder, FIFO, socket or device)")
                   .arg(fsutil::displayPath(para_fname));
        messages::showMessage(this, kBadFileMessage);
        return false;
    }
    const parafile::ReadResult result =
        parafile::readFile(matched, m_state.para_data, &m_folderField);
    if (result) {
        qCDebug(logging::lcPara).noquote()
            << QStringLiteral("read the parameter file %1; recording folder %2")
                   .arg(fsutil::displayPath(para_fname),
                        parafile::fieldText(m_state.para_data[parafile::kFolderEntry]));
        return true;
    }
    qCWarning(logging::lcPara).noquote()
        << QStringLiteral("parameter file %1 rejected: %2")
               .arg(fsutil::displayPath(para_fname), parafile::describe(result));
    messages::showMessage(this, kBadFileMessage);
    return false;
}

// ---- recording list and filters ---------------------------------------------------------------

// A drive picked in "錄影磁碟".
void Replay::Drive1_Change()
{
    Dir1->setPath(DriveListBox::currentFolderOf(Drive1->drive()));
}

// A folder opened in "資料夾位置".
void Replay::Dir1_Change()
{
    File1->setPath(Dir1->path());
}

// A date picked in "日期選擇".
void Replay::DTPicker1_Change()
{
    File1->setPattern(recording::dayPattern(DTPicker1->date()));
}

// An hour picked in "時刻選擇".
void Replay::Combo1_Click()
{
    if (static_cast<HourEdit*>(Combo1->lineEdit())->typing())
        return; // typed text is not a pick
    const QString hour = recording::formatHour(Combo1->currentText());
    File1->setPattern(recording::hourPattern(File1->pattern(), hour));
}

// "顯示全部檔案" pressed.
void Replay::Command2_Click()
{
    File1->setPattern(recording::kAllPattern);
    File1->refresh();
}

// ---- playback ---------------------------------------------------------------------------------

// A recording picked in "影像清單".
void Replay::File1_Click()
{
    if (del_busy == 1)
        return;
    Label9[0]->clear();
    Label9[1]->clear();
    const QString name = File1->fileName();
    m_openedNativePath = fsutil::joinNativePath(Dir1->path(), File1->rawFileName());
    txtRecFile->setText(fsutil::displayName(m_openedNativePath));
    Label9[0]->setText(recording::dateText(name));
    Label9[1]->setText(recording::timeText(name));
    Label9[2]->setText(recording::eventText(name));
    MediaPlayBack1->LoadFlag(false);
    MediaPlayBack1->MediaFile(m_openedNativePath);
    MediaPlayBack1->Play();
    if (Check1->isChecked())
        MediaPlayBack1->ContinuousPlay(true);
    Command1[0]->setEnabled(true);
    Command1[1]->setEnabled(true);
}

// A speed picked under "播放速度": x1, x2, x4, x8 or 16, `Index` being the factor.
void Replay::Option1_Click(int Index)
{
    MediaPlayBack1->PlaySpeed(static_cast<qint32>(Index));
}

// The recording in "影像播放" has played to its end.
void Replay::MediaPlayBack1_PlaybackEnded()
{
    if (!Check1->isChecked())
        return;
    const int next = File1->listIndex() + 1;
    if (next < File1->listCount())
        File1->setListIndex(next);
}

// ---- deleting ---------------------------------------------------------------------------------

// "刪除本檔" (`Index` 0) or "全部刪除" (1) pressed.
void Replay::Command1_Click(int Index)
{
    // The export's progress holds off the mouse and keys, not a press through assistive
    // technology: nothing is deleted while recordings are copied.
    if (exporting()) {
        messages::showMessage(this, kExportingNoDelete);
        return;
    }
    if (del_busy == 1)
        return;
    del_busy = 1;
    MediaPlayBack1->Stop();
    MediaPlayBack1->MediaFile(QByteArray());
    bool refresh = false;
    if (Index == 0) {
        refresh = deleteThisFile();
    } else if (Index == 1) {
        refresh = deleteAllListed();
    }
    del_busy = 0;
    if (refresh)
        File1->refresh();
}

bool Replay::deleteThisFile()
{
    const QByteArray nativePath = recording::fileToDelete(txtRecFile->text(), m_openedNativePath);
    if (nativePath.isEmpty())
        return false;
    // A read-only or in-use recording stays; the fields are emptied all the same.
    m_services.removeFile(nativePath);
    Label9[0]->clear();
    Label9[1]->clear();
    txtRecFile->clear();
    m_openedNativePath.clear();
    return true;
}

bool Replay::deleteAllListed()
{
    // The question comes first, with every control as it was (the box is modal, so nothing
    // changes the list while it is open); after No nothing else has changed, and the focus goes
    // back where it was.
    if (!messages::askYesNo(this, kDeleteAllQuestion))
        return false;
    // What is deleted is fixed when the user answers Yes: the folder and the names listed then.
    // The controls that would change the list are off until the loop ends, so no event that runs
    // meanwhile can change the list; a click into the list moves the highlight but changes
    // nothing that is deleted.
    const QPointer<QWidget> focused = focusWidget();
    setListControlsEnabled(false);
    const QPointer<QWidget> movedTo = focusWidget();
    const QString folder = File1->path();
    const int count = File1->listCount();
    std::vector<QByteArray> names;
    names.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        names.push_back(File1->rawList(i));

    // Pending events (input, painting, the playback control's) run between deletions, at the
    // first deletion and then whenever 8 ms have passed: often enough that the window never
    // feels stuck, rarely enough that painting does not cost more than the deleting itself.
    // The highlight moves just before they run, onto the file deleted next, so every picture
    // shows the file being deleted; a selection change costs the list and assistive technology
    // far more than a deletion, so it is not made for the files nobody sees highlighted.
    const QByteArray folderPrefix = fsutil::joinNativePath(folder, QByteArray()); // folder + "/"
    QElapsedTimer sinceEvents;
    for (int i = 0; i < count; ++i) {
        if (!sinceEvents.isValid() || sinceEvents.elapsed() >= kEventSliceMs) {
            File1->setListIndex(i); // opens nothing while del_busy holds 1
            QApplication::processEvents();
            sinceEvents.start();
        }
        // A file that cannot be deleted (read-only, in use, no permission) is skipped silently.
        m_services.removeFile(folderPrefix + names[static_cast<size_t>(i)]);
    }
    setListControlsEnabled(true);
    // Disabling the button moved the focus on; unless the user put it elsewhere meanwhile, it
    // goes back.
    if (focused && focused != movedTo && focusWidget() == movedTo)
        focused->setFocus();
    return true;
}

void Replay::setListControlsEnabled(bool enabled)
{
    for (QWidget* w : std::initializer_list<QWidget*>{Drive1, Dir1, DTPicker1, Combo1, Command2,
                                                      Command3, Command1[0], Command1[1]})
        w->setEnabled(enabled);
}

// ---- exporting --------------------------------------------------------------------------------

// The context menu asked for in "影像清單": on an entry, or beside them for the one selected.
void Replay::File1_ContextMenu(const QPoint& pos)
{
    const QModelIndex hit = File1->indexAt(pos);
    m_menuRow = hit.isValid() ? hit.row() : File1->listIndex();
    exportThisAction->setEnabled(m_menuRow >= 0 && !exporting());
    exportListAction->setEnabled(File1->listCount() > 0 && !exporting());
    File1Menu->popup(File1->viewport()->mapToGlobal(pos));
}

// Export asked for in "影像播放": the recording open there.
void Replay::MediaPlayBack1_ExportRequested()
{
    const qsizetype slash = m_openedNativePath.lastIndexOf('/');
    if (slash < 0)
        return;
    exportRecordings(m_openedNativePath.left(slash), {m_openedNativePath.mid(slash + 1)});
}

// "匯出片段…" in "影像播放": the clip between the marks, into a folder the user picks, cut off this
// thread (clipexport), with the result in a message.
void Replay::MediaPlayBack1_ClipExportRequested(const QByteArray& nativePath, double in, double out)
{
    if (exporting() || del_busy == 1 || clipexport::running(this))
        return;
    const QString destination = m_services.pickFolder(this, kExportFolderCaption);
    if (destination.isEmpty() || exporting() || clipexport::running(this))
        return;
    clipexport::start(this, clip::Request{nativePath, in, out, fsutil::nativePath(destination)});
}

// Copies `names` of `sourceFolder` into a folder the user picks, off this thread, with a
// progress dialog that can cancel; a summary follows at the end (ExportRun). One export at a time.
void Replay::exportRecordings(const QByteArray& sourceFolder, std::vector<QByteArray> names)
{
    if (exporting() || names.empty())
        return;
    if (del_busy == 1) {
        messages::showMessage(this, kDeletingNoExport);
        return;
    }
    const QString destination = m_services.pickFolder(this, kExportFolderCaption);
    if (destination.isEmpty() || exporting() || del_busy == 1)
        return;
    m_export = std::make_unique<ExportRun>(
        exporter::Request{sourceFolder, std::move(names), fsutil::nativePath(destination)}, this,
        m_services.exportProgressed);
    // Ended: the window takes commands again while the run shows its summary; the run goes
    // once that is closed.
    connect(m_export.get(), &ExportRun::ended, this, [this] { m_export.release()->deleteLater(); });
    m_export->start();
}

QProgressDialog* Replay::exportProgress() const
{
    return m_export ? m_export->progressDialog() : nullptr;
}
