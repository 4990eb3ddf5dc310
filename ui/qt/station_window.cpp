// CStationWindow in Qt: the layout (the rows take the room the window gains), the commands, and
// the redraw from the station's view on a timer.
#include "ui/qt/station_window.h"

#include <QApplication>
#include <QBrush>
#include <QCloseEvent>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "download/protocol.h"
#include "ui/messages.h"
#include "ui/qt/zr417_updater_dlg.h"
#include "ui/station_texts.h"
#include "ui/texts.h"

namespace bravik {
namespace {

// Results in colour, and never in colour alone: each state also has its icon and its word.
const QColor SUCCESS_COLOUR(0x1B, 0x7F, 0x2A);
const QColor FAILURE_COLOUR(0xC0, 0x1C, 0x1C);
const QColor WRITING_COLOUR(0x1F, 0x4E, 0xA8);
inline constexpr int CHECKSUM_POINTS = 26;
inline constexpr int PROGRESS_COLUMN_WIDTH = 160;

// The name as the file system spells it (paths are bytes on Linux), and back.
std::string LocalPath(const QString& path) { return QFile::encodeName(path).toStdString(); }
QString FromLocal(const std::string& text) { return QString::fromLocal8Bit(text); }
QString Text(const char* text) { return QString::fromUtf8(text); }

QStyle::StandardPixmap StateIcon(StationRowState state) {
    switch (state) {
        case StationRowState::Waiting:
            return QStyle::SP_MediaPause;
        case StationRowState::Writing:
            return QStyle::SP_ArrowRight;
        case StationRowState::Success:
            return QStyle::SP_DialogApplyButton;
        case StationRowState::Failed:
            break;
    }
    return QStyle::SP_MessageBoxCritical;
}

QColor StateColour(StationRowState state, const QPalette& palette) {
    switch (state) {
        case StationRowState::Writing:
            return WRITING_COLOUR;
        case StationRowState::Success:
            return SUCCESS_COLOUR;
        case StationRowState::Failed:
            return FAILURE_COLOUR;
        case StationRowState::Waiting:
            break;
    }
    return palette.color(QPalette::Text);
}

bool SameRecords(const std::vector<StationRecordLine>& a, const std::vector<StationRecordLine>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const StationRecordLine& x, const StationRecordLine& y) {
                          return x.Time == y.Time && x.Port == y.Port && x.Result == y.Result &&
                                 x.Checksum == y.Checksum && x.Unwritten == y.Unwritten &&
                                 x.Error == y.Error;
                      });
}

// Sets a cell's text only when it differs (a redraw of the same view repaints nothing).
QTableWidgetItem* Cell(QTableWidget* table, int row, int column) {
    QTableWidgetItem* item = table->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        item->setFlags(Qt::ItemIsEnabled);
        table->setItem(row, column, item);
    }
    return item;
}

void SetLabel(QLabel* label, const QString& text) {
    if (label->text() != text) label->setText(text);
}

}  // namespace

CStationWindow::CStationWindow(QWidget* parent, flash::SessionSeams seams,
                               std::unique_ptr<CFileChooser> chooser)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      m_station(std::move(seams)),
      m_pChooser(chooser ? std::move(chooser) : std::make_unique<CQtFileChooser>()) {
    setObjectName(QStringLiteral("CStationWindow"));
    setWindowTitle(Text(STATION_CAPTION));
    setWindowIcon(AppIcon());
    auto named = [](QWidget* widget, const char* name) {
        widget->setObjectName(QString::fromLatin1(name));
        return widget;
    };

    // The firmware: its name, its checksum in large type, its findings; the pin and the count.
    auto* firmware = new QGridLayout;
    m_pFileName = new QLabel(this);
    named(m_pFileName, "fileName");
    m_pFileName->setTextFormat(Qt::PlainText);
    m_pFileName->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_pOpen = new QPushButton(Text(STATION_OPEN), this);
    named(m_pOpen, "open");
    firmware->addWidget(new QLabel(Text(STATION_FILE_LABEL), this), 0, 0);
    firmware->addWidget(m_pFileName, 0, 1, 1, 3);
    firmware->addWidget(m_pOpen, 0, 4);
    m_pChecksum = new QLabel(this);
    named(m_pChecksum, "checksum");
    QFont large = m_pChecksum->font();
    large.setPointSize(CHECKSUM_POINTS);
    large.setBold(true);
    m_pChecksum->setFont(large);
    m_pChecksum->setTextFormat(Qt::PlainText);
    firmware->addWidget(new QLabel(Text(STATION_CHECKSUM_LABEL), this), 1, 0);
    firmware->addWidget(m_pChecksum, 1, 1);
    m_pExpected = new QLineEdit(this);
    named(m_pExpected, "expected");
    m_pExpected->setMaxLength(6);
    m_pExpected->setPlaceholderText(Text(STATION_TARGET_NONE));
    auto* expectedLabel = new QLabel(Text(STATION_EXPECTED_LABEL), this);
    expectedLabel->setBuddy(m_pExpected);
    // Any count the command line takes, as typed (a spin box would stop at INT_MAX).
    m_pTarget = new QLineEdit(this);
    named(m_pTarget, "target");
    m_pTarget->setMaxLength(STATION_TARGET_DIGITS);
    m_pTarget->setPlaceholderText(Text(STATION_TARGET_NONE));
    auto* targetLabel = new QLabel(Text(STATION_TARGET_LABEL), this);
    targetLabel->setBuddy(m_pTarget);
    auto* pins = new QGridLayout;
    pins->addWidget(expectedLabel, 0, 0);
    pins->addWidget(m_pExpected, 0, 1);
    pins->addWidget(targetLabel, 1, 0);
    pins->addWidget(m_pTarget, 1, 1);
    firmware->addLayout(pins, 1, 3, 1, 2, Qt::AlignRight);
    firmware->setColumnStretch(2, 1);
    m_pFindings = new QLabel(this);
    named(m_pFindings, "findings");
    m_pFindings->setTextFormat(Qt::PlainText);
    m_pFindings->setWordWrap(true);
    m_pFindings->setStyleSheet(QStringLiteral("color: %1").arg(FAILURE_COLOUR.name()));
    m_pFindings->hide();
    firmware->addWidget(m_pFindings, 2, 0, 1, 5);

    // The commands, each with its mnemonic.
    m_pStart = new QPushButton(Text(STATION_START), this);
    named(m_pStart, "start");
    m_pStop = new QPushButton(Text(STATION_STOP), this);
    named(m_pStop, "stop");
    m_pClose = new QPushButton(Text(STATION_CLOSE), this);
    named(m_pClose, "close");
    m_pStart->setAutoDefault(false);
    m_pStop->setAutoDefault(false);
    m_pClose->setAutoDefault(false);
    auto* commands = new QHBoxLayout;
    commands->addWidget(m_pStart);
    commands->addWidget(m_pStop);
    m_pCounters = new QLabel(this);
    named(m_pCounters, "counters");
    QFont bold = m_pCounters->font();
    bold.setBold(true);
    m_pCounters->setFont(bold);
    commands->addSpacing(16);
    commands->addWidget(m_pCounters, 1);
    commands->addWidget(m_pClose);

    // One row per device; the table takes the room the window gains.
    m_pRows = new QTableWidget(0, 5, this);
    named(m_pRows, "rows");
    m_pRows->setHorizontalHeaderLabels({Text(STATION_COLUMN_PORT), Text(STATION_COLUMN_NODE),
                                        Text(STATION_COLUMN_PROGRESS), Text(STATION_COLUMN_STATE),
                                        Text(STATION_COLUMN_SECONDS)});
    m_pRows->verticalHeader()->hide();
    m_pRows->setSelectionMode(QAbstractItemView::NoSelection);
    m_pRows->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pRows->setFocusPolicy(Qt::NoFocus);
    QHeaderView* header = m_pRows->horizontalHeader();
    header->setSectionResizeMode(COLUMN_PORT, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(COLUMN_NODE, QHeaderView::ResizeToContents);
    // The state's reason line takes the room the window gains; the bar keeps a steady width.
    header->setSectionResizeMode(COLUMN_PROGRESS, QHeaderView::Fixed);
    header->resizeSection(COLUMN_PROGRESS, PROGRESS_COLUMN_WIDTH);
    header->setSectionResizeMode(COLUMN_STATE, QHeaderView::Stretch);
    m_pRows->setWordWrap(false);
    m_pRows->setTextElideMode(Qt::ElideRight);
    header->setSectionResizeMode(COLUMN_SECONDS, QHeaderView::ResizeToContents);

    m_pRecords = new QListWidget(this);
    named(m_pRecords, "records");
    m_pRecords->setSelectionMode(QAbstractItemView::NoSelection);
    m_pRecords->setFocusPolicy(Qt::NoFocus);
    m_pLogPath = new QLabel(this);
    named(m_pLogPath, "logPath");
    m_pLogPath->setTextFormat(Qt::PlainText);
    m_pLogPath->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_pStatus = new QLabel(this);
    named(m_pStatus, "status");
    m_pStatus->setTextFormat(Qt::PlainText);
    m_pStatus->setWordWrap(true);
    m_pStatus->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(firmware);
    layout->addLayout(commands);
    layout->addWidget(m_pRows, 3);
    layout->addWidget(new QLabel(Text(STATION_RECORDS_LABEL), this));
    layout->addWidget(m_pRecords, 1);
    layout->addWidget(m_pLogPath);
    layout->addWidget(m_pStatus);
    resize(820, 600);

    connect(m_pOpen, &QPushButton::clicked, this, &CStationWindow::OnOpen);
    connect(m_pStart, &QPushButton::clicked, this, &CStationWindow::OnStart);
    connect(m_pStop, &QPushButton::clicked, this, &CStationWindow::OnStop);
    connect(m_pClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_pExpected, &QLineEdit::editingFinished, this, [this] { ApplyExpected(); });
    connect(m_pTarget, &QLineEdit::editingFinished, this, [this] { ApplyTarget(); });

    m_pTimer = new QTimer(this);
    connect(m_pTimer, &QTimer::timeout, this, &CStationWindow::Redraw);
    m_pTimer->start(STATION_REDRAW_PERIOD);
    Redraw();
}

CStationWindow::~CStationWindow() {
    // Closing is refused while a transfer runs; should the window go all the same, the station
    // finishes its session first (its destructor waits).
    m_pTimer->stop();
}

bool CStationWindow::OpenWith(const StationOptions& options) {
    m_station.SetLogPath(options.LogPath);
    if (options.Expected) m_station.LockExpected(*options.Expected);
    m_pTarget->setText(options.Target ? QString::number(options.Target) : QString());
    m_station.SetTarget(options.Target);
    bool started = false;
    // A file the engine refuses is refused here too, and recorded as a start would be.
    if (LoadFile(FromLocal(options.HexPath))) started = m_station.Start();
    Redraw();
    return started;
}

bool CStationWindow::LoadFile(const QString& path) {
    m_strLocalError.clear();
    const bool loaded = m_station.Load(LocalPath(path));
    Redraw();
    return loaded;
}

void CStationWindow::OnOpen() {
    if (m_station.IsRunning()) return;
    const auto chosen = m_pChooser->ChooseFile(
        this, {Text(HEX_DEFAULT_EXTENSION), m_pFileName->text(), Text(HEX_FILTER)});
    if (chosen) LoadFile(*chosen);
}

bool CStationWindow::ApplyExpected() {
    m_strLocalError =
        QString::fromStdString(m_station.TakeExpectedField(m_pExpected->text().toStdString()));
    return m_strLocalError.isEmpty();
}

bool CStationWindow::ApplyTarget() {
    m_strLocalError =
        QString::fromStdString(m_station.TakeTargetField(m_pTarget->text().toStdString()));
    return m_strLocalError.isEmpty();
}

void CStationWindow::OnStart() {
    if (!ApplyExpected() || !ApplyTarget()) {
        Redraw();
        return;
    }
    m_station.Start();
    Redraw();
}

void CStationWindow::OnStop() {
    m_strLocalError.clear();
    m_station.Stop();
    Redraw();
}

void CStationWindow::done(int result) {
    if (!m_station.RequestClose()) {
        m_strLocalError.clear();
        Redraw();
        return;
    }
    m_pTimer->stop();
    QDialog::done(result);
}

void CStationWindow::closeEvent(QCloseEvent* event) {
    if (!m_station.RequestClose()) {
        event->ignore();
        Redraw();
        return;
    }
    QDialog::closeEvent(event);
}

void CStationWindow::Redraw() {
    m_station.Tick();
    const StationView view = m_station.View();

    SetLabel(m_pFileName, FromLocal(view.FileName));
    SetLabel(m_pChecksum, QString::fromStdString(view.Checksum));
    QString findings;
    for (const std::string& line : view.Findings)
        findings += (findings.isEmpty() ? QString() : QStringLiteral("\n")) + FromLocal(line);
    SetLabel(m_pFindings, findings);
    m_pFindings->setVisible(!findings.isEmpty());

    m_pOpen->setEnabled(!view.Started && !view.Writing);
    m_pExpected->setEnabled(!view.Started);
    // The command line's pin is shown, never typed over.
    if (m_pExpected->isReadOnly() != view.ExpectedLocked)
        m_pExpected->setReadOnly(view.ExpectedLocked);
    if (view.ExpectedLocked && m_pExpected->text() != QString::fromStdString(view.Expected))
        m_pExpected->setText(QString::fromStdString(view.Expected));
    m_pTarget->setEnabled(!view.Started);
    m_pStart->setEnabled(!view.Started);
    m_pStop->setEnabled(view.Started);

    const QString counters = FromLocal(StationCountersText(view));
    SetLabel(m_pCounters, counters);

    DrawRows(view);
    DrawRecords(view);
    SetLabel(m_pLogPath, view.LogPath.empty() ? Text(STATION_NO_LOG)
                                              : FromLocal(FormatText(STATION_LOG, {view.LogPath})));
    const bool localError = !m_strLocalError.isEmpty();
    SetLabel(m_pStatus, localError ? m_strLocalError : FromLocal(view.Status));
    const QString statusStyle = localError || view.StatusIsError
                                    ? QStringLiteral("color: %1").arg(FAILURE_COLOUR.name())
                                    : QString();
    if (m_pStatus->styleSheet() != statusStyle) m_pStatus->setStyleSheet(statusStyle);

    // Each new failure rings the bell once, whether or not its row is still there.
    if (view.FailureCount > m_nFailuresRung && m_bell) m_bell();
    m_nFailuresRung = view.FailureCount;
}

void CStationWindow::DrawRows(const StationView& view) {
    const int count = static_cast<int>(view.Rows.size());
    if (m_pRows->rowCount() != count) m_pRows->setRowCount(count);
    for (int i = 0; i < count; ++i) {
        const StationRow& row = view.Rows[static_cast<std::size_t>(i)];
        Cell(m_pRows, i, COLUMN_PORT)->setText(FromLocal(row.Port));
        Cell(m_pRows, i, COLUMN_NODE)->setText(FromLocal(row.Node));
        auto* bar = qobject_cast<QProgressBar*>(m_pRows->cellWidget(i, COLUMN_PROGRESS));
        if (!bar) {
            bar = new QProgressBar;
            bar->setRange(0, PROGRESS_DONE);
            bar->setTextVisible(true);
            m_pRows->setCellWidget(i, COLUMN_PROGRESS, bar);
        }
        if (bar->value() != row.Progress) bar->setValue(row.Progress);
        QTableWidgetItem* state = Cell(m_pRows, i, COLUMN_STATE);
        const QString word = FromLocal(StationStateText(row));
        state->setText(word);
        state->setToolTip(word);
        state->setData(Qt::UserRole, static_cast<int>(row.State));
        if (state->data(Qt::UserRole + 1).toInt() != static_cast<int>(row.State) + 1) {
            state->setData(Qt::UserRole + 1, static_cast<int>(row.State) + 1);
            state->setIcon(style()->standardIcon(StateIcon(row.State)));
            state->setForeground(QBrush(StateColour(row.State, palette())));
        }
        Cell(m_pRows, i, COLUMN_SECONDS)->setText(QString::number(row.Seconds, 'f', 1));
    }
}

void CStationWindow::DrawRecords(const StationView& view) {
    if (SameRecords(view.Records, m_shownRecords)) return;
    m_shownRecords = view.Records;
    m_pRecords->clear();
    for (const StationRecordLine& record : view.Records) {
        auto* item = new QListWidgetItem(FromLocal(StationRecordText(record)), m_pRecords);
        if (record.Unwritten) item->setForeground(QBrush(FAILURE_COLOUR));
    }
}

}  // namespace bravik
