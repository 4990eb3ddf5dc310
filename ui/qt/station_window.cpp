// CStationWindow in Qt: the layout (the rows take the room the window gains), the commands and
// typing passed to the presenter, and the redraw from its screen on a timer.
#include "ui/qt/station_window.h"

#include <QApplication>
#include <QBrush>
#include <QClipboard>
#include <QCloseEvent>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "download/protocol.h"
#include "ui/messages.h"
#include "ui/qt/app_name.h"
#include "ui/qt/shown_text.h"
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
// A line edit's room around its text: its frame, and the margin it keeps inside it on each side.
inline constexpr int LINE_EDIT_TEXT_MARGIN = 2;

// The name as the file system spells it (paths are bytes on Linux), and back.
std::string LocalPath(const QString& path) { return QFile::encodeName(path).toStdString(); }
// Names (a path, a port, a node) as they are; the presenter's texts in the operator's language.
QString FromLocal(const std::string& text) { return QString::fromLocal8Bit(text); }
QString Text(const char* text) { return ShownText(text); }
QString Shown(const std::string& text) { return ShownLocalText(text); }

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

bool SameRecords(const std::vector<StationScreenRecord>& a,
                 const std::vector<StationScreenRecord>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const StationScreenRecord& x, const StationScreenRecord& y) {
                          return x.Text == y.Text && x.Unwritten == y.Unwritten;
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

// A tooltip that shows `text` as it is: a name from a device may look like markup ("<b>"),
// which Qt would otherwise draw as rich text. Empty for none.
QString PlainTip(const QString& text) {
    return text.isEmpty() ? QString() : Qt::convertFromPlainText(text, Qt::WhiteSpacePre);
}

// Sets a cell's text and its tooltip; true when its text changed.
bool SetCellText(QTableWidgetItem* item, const QString& text, const QString& tip) {
    const bool changed = item->text() != text;
    if (changed) item->setText(text);
    if (item->toolTip() != tip) item->setToolTip(tip);
    return changed;
}

}  // namespace

CStationWindow::CStationWindow(QWidget* parent, flash::SessionSeams seams,
                               std::unique_ptr<CFileChooser> chooser)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      m_presenter(std::move(seams)),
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
    auto* expectedLabel = new QLabel(Text(STATION_EXPECTED_LABEL), this);
    expectedLabel->setBuddy(m_pExpected);
    // Any count the command line takes, as typed (a spin box would stop at INT_MAX).
    m_pTarget = new QLineEdit(this);
    named(m_pTarget, "target");
    auto* targetLabel = new QLabel(Text(STATION_TARGET_LABEL), this);
    targetLabel->setBuddy(m_pTarget);
    // A SHA-256 pin shows shortened (whole with the keyboard, on hover and for its Copy).
    m_pExpected->setMinimumWidth(
        m_pExpected->fontMetrics().horizontalAdvance(
            QString::fromUtf8(ShortSha256(std::string(64, '0')))) +
        2 * (m_pExpected->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) +
             LINE_EDIT_TEXT_MARGIN));
    m_pExpected->installEventFilter(this);
    m_pCopyPin = new QPushButton(Text(STATION_COPY_PIN), this);
    named(m_pCopyPin, "copyPin");
    m_pCopyPin->setEnabled(false);  // no pin yet
    auto* pins = new QGridLayout;
    pins->addWidget(expectedLabel, 0, 0);
    pins->addWidget(m_pExpected, 0, 1);
    pins->addWidget(m_pCopyPin, 0, 2);
    pins->addWidget(targetLabel, 1, 0);
    pins->addWidget(m_pTarget, 1, 1);
    firmware->addLayout(pins, 1, 3, 1, 2, Qt::AlignRight);
    firmware->setColumnStretch(2, 1);
    // The findings, counted in their label, listed below it; a few lines high, scrolled beyond.
    m_pFindingsLabel = new QLabel(this);
    named(m_pFindingsLabel, "findingsLabel");
    m_pFindingsLabel->setTextFormat(Qt::PlainText);
    m_pFindings = new QListWidget(this);
    named(m_pFindings, "findings");
    m_pFindings->setSelectionMode(QAbstractItemView::NoSelection);
    m_pFindings->setFocusPolicy(Qt::NoFocus);
    m_pFindings->setFixedHeight(m_pFindings->fontMetrics().lineSpacing() * FINDINGS_LINES +
                                2 * m_pFindings->frameWidth() + FINDINGS_MARGIN);
    m_pFindingsLabel->setBuddy(m_pFindings);
    firmware->addWidget(m_pFindingsLabel, 2, 0, Qt::AlignTop);
    firmware->addWidget(m_pFindings, 2, 1, 1, 4);
    // The file's SHA-256 (shortened; whole in its tooltip and for Copy) and its signature.
    m_pSha256 = new QLabel(this);
    named(m_pSha256, "sha256");
    m_pSha256->setTextFormat(Qt::PlainText);
    m_pCopySha256 = new QPushButton(Text(COPY_TEXT), this);
    named(m_pCopySha256, "copySha256");
    m_pCopySha256->setEnabled(false);  // nothing loaded yet
    m_pSignature = new QLabel(this);
    named(m_pSignature, "signature");
    m_pSignature->setTextFormat(Qt::PlainText);
    auto* facts = new QHBoxLayout;
    facts->addWidget(m_pSha256);
    facts->addWidget(m_pCopySha256);
    facts->addSpacing(m_pSignature->fontMetrics().averageCharWidth() * 2);
    facts->addWidget(m_pSignature, 1);
    firmware->addWidget(new QLabel(Text(SHA256_LABEL), this), 3, 0);
    firmware->addLayout(facts, 3, 1, 1, 4);
    connect(m_pCopySha256, &QPushButton::clicked, this, [this] {
        if (!m_strSha256.empty())
            QApplication::clipboard()->setText(QString::fromStdString(m_strSha256));
    });
    connect(m_pCopyPin, &QPushButton::clicked, this, [this] {
        if (!m_expectedShown.Text.empty())
            QApplication::clipboard()->setText(FromLocal(m_expectedShown.Text));
    });

    // The commands, each with its mnemonic. Enter presses the one that has the keyboard (as the
    // Windows dialog manager does); none is the default, and Enter in a field only takes the field
    // (keyPressEvent).
    m_pStart = new QPushButton(Text(STATION_START), this);
    named(m_pStart, "start");
    m_pStop = new QPushButton(Text(STATION_STOP), this);
    named(m_pStop, "stop");
    m_pClose = new QPushButton(Text(STATION_CLOSE), this);
    named(m_pClose, "close");
    for (QPushButton* button : {m_pOpen, m_pCopyPin, m_pStart, m_pStop, m_pClose}) {
        button->setAutoDefault(true);
        button->setDefault(false);
    }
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
    // The port and the node take what they need up to their share (ShareColumns); the state's
    // reason line takes the rest, and so the room the window gains; the bar keeps a steady width.
    header->setSectionResizeMode(COLUMN_PORT, QHeaderView::Fixed);
    header->setSectionResizeMode(COLUMN_NODE, QHeaderView::Fixed);
    header->setSectionResizeMode(COLUMN_PROGRESS, QHeaderView::Fixed);
    header->resizeSection(COLUMN_PROGRESS, PROGRESS_COLUMN_WIDTH);
    header->setSectionResizeMode(COLUMN_STATE, QHeaderView::Stretch);
    m_pRows->setWordWrap(false);
    m_pRows->setTextElideMode(Qt::ElideRight);
    header->setSectionResizeMode(COLUMN_SECONDS, QHeaderView::ResizeToContents);
    // No column narrower than its heading, in any language: the stretched state column would
    // otherwise give way to a long node first.
    int widestHeading = header->minimumSectionSize();
    const int headingMargins = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin);
    for (int column = 0; column < m_pRows->columnCount(); ++column)
        widestHeading = std::max(widestHeading, header->fontMetrics().horizontalAdvance(
                                                    m_pRows->horizontalHeaderItem(column)->text()) +
                                                    headingMargins);
    header->setMinimumSectionSize(widestHeading);
    m_pRows->viewport()->installEventFilter(this);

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
    // Every change typed goes to the presenter; Enter, or leaving the field, takes the value.
    connect(m_pExpected, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_presenter.EditExpected(text.toStdString()); });
    connect(m_pTarget, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_presenter.EditTarget(text.toStdString()); });
    connect(m_pExpected, &QLineEdit::editingFinished, this, [this] {
        m_presenter.CommitExpected();
        Redraw();
    });
    connect(m_pTarget, &QLineEdit::editingFinished, this, [this] {
        m_presenter.CommitTarget();
        Redraw();
    });

    m_pTimer = new QTimer(this);
    connect(m_pTimer, &QTimer::timeout, this, &CStationWindow::Redraw);
    m_pTimer->start(STATION_REDRAW_PERIOD);
    Redraw();
    FocusCommand(m_focus);
}

CStationWindow::~CStationWindow() {
    // Closing is refused while a transfer runs; should the window go all the same, the station
    // finishes its session first (its destructor waits).
    m_pTimer->stop();
    // QWidget's destructor hides the window once this part of it is gone: a field that has the
    // keyboard then finishes its editing, which must reach nothing of this.
    for (QLineEdit* field : {m_pExpected, m_pTarget}) disconnect(field, nullptr, this, nullptr);
    m_pExpected->removeEventFilter(this);
    m_pRows->viewport()->removeEventFilter(this);
}

bool CStationWindow::OpenWith(const StationOptions& options) {
    const bool started = m_presenter.OpenWith(options, true);
    Redraw();
    FocusCommand(m_focus);
    return started;
}

bool CStationWindow::LoadFile(const QString& path) {
    const bool loaded = m_presenter.Load(LocalPath(path));
    Redraw();
    return loaded;
}

void CStationWindow::OnOpen() {
    const auto chosen = m_pChooser->ChooseFile(
        this, {Text(HEX_DEFAULT_EXTENSION), m_pFileName->text(), Text(HEX_FILTER)});
    if (chosen) LoadFile(*chosen);
}

void CStationWindow::OnStart() {
    m_presenter.Start();
    Redraw();
}

void CStationWindow::OnStop() {
    m_presenter.Stop();
    Redraw();
}

bool CStationWindow::MayClose() {
    switch (m_presenter.Close()) {
        case StationClose::Close:
            return true;
        case StationClose::Ask:
            if (AskYesNoBox(this, Text(STATION_CLOSE_QUESTION)) && m_presenter.ConfirmClose())
                return true;
            break;
        case StationClose::Refused:
            break;
    }
    Redraw();  // the status line says why the window stays
    return false;
}

void CStationWindow::done(int result) {
    if (!MayClose()) return;
    m_pTimer->stop();
    QDialog::done(result);
}

void CStationWindow::closeEvent(QCloseEvent* event) {
    if (!MayClose()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void CStationWindow::keyPressEvent(QKeyEvent* event) {
    // QDialog would press its default button, which Qt makes of the first command that had the
    // keyboard (Close or Start among them), whatever was set at the start.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool CStationWindow::eventFilter(QObject* watched, QEvent* event) {
    if (m_pRows && watched == m_pRows->viewport() && event->type() == QEvent::Resize) {
        ShareColumns();
    } else if (watched == m_pExpected &&
               (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        DrawField(m_pExpected, m_expectedShown);
    }
    return QDialog::eventFilter(watched, event);
}

void CStationWindow::Redraw() {
    m_presenter.Tick();
    const StationScreen screen = m_presenter.Screen();

    SetLabel(m_pFileName, FromLocal(screen.FileName));
    SetLabel(m_pChecksum, QString::fromStdString(screen.Checksum));
    SetLabel(m_pSha256, QString::fromStdString(screen.Sha256));
    if (m_strSha256 != screen.Sha256Full) {
        m_strSha256 = screen.Sha256Full;
        m_pSha256->setToolTip(QString::fromStdString(m_strSha256));
        m_pCopySha256->setEnabled(!m_strSha256.empty());
    }
    SetLabel(m_pSignature, Shown(screen.Signature));
    SetLabel(m_pFindingsLabel, Shown(screen.FindingsLabel));
    QStringList findings;
    for (const std::string& line : screen.Findings) findings << Shown(line);
    QStringList shown;
    for (int i = 0; i < m_pFindings->count(); ++i) shown << m_pFindings->item(i)->text();
    if (shown != findings) {
        m_pFindings->clear();
        m_pFindings->addItems(findings);
        for (int i = 0; i < m_pFindings->count(); ++i)
            m_pFindings->item(i)->setForeground(QBrush(FAILURE_COLOUR));
    }

    // Qt passes the keyboard of a control it disables on along the tab order, to whatever comes
    // next (Close, after Stop): it goes to the command of the moment instead.
    QWidget* const focused = focusWidget();
    m_expectedShown = screen.Expected;
    DrawField(m_pExpected, screen.Expected);
    DrawField(m_pTarget, screen.Target);
    m_pCopyPin->setEnabled(!screen.Expected.Text.empty());
    m_pOpen->setEnabled(screen.OpenEnabled);
    m_pStart->setEnabled(screen.StartEnabled);
    m_pStop->setEnabled(screen.StopEnabled);
    m_pClose->setEnabled(screen.CloseEnabled);
    m_focus = screen.Focus;
    if (focused && !focused->isEnabled()) FocusCommand(m_focus);

    SetLabel(m_pCounters, Shown(screen.Counters));
    DrawRows(screen);
    DrawRecords(screen);
    SetLabel(m_pLogPath, Shown(screen.LogLine));
    SetLabel(m_pStatus, Shown(screen.Status));
    const QString statusStyle =
        screen.StatusIsError ? QStringLiteral("color: %1").arg(FAILURE_COLOUR.name()) : QString();
    if (m_pStatus->styleSheet() != statusStyle) m_pStatus->setStyleSheet(statusStyle);

    if (screen.RingBell && m_bell) m_bell();
}

void CStationWindow::DrawField(QLineEdit* edit, const StationField& field) {
    // The text is set only when the presenter's differs from the field's (a value taken, or the
    // command line's): typing is never undone, and the caret stays where it is. A value shown
    // shortened is whole while the field has the keyboard. (The presenter keeps the field to its
    // MaxChars, its spaces not counted: the field sets no limit of its own, which would cut a
    // pasted value before its spaces are dropped.)
    const bool shortened = !field.Short.empty() && !edit->hasFocus();
    const QString text = FromLocal(shortened ? field.Short : field.Text);
    if (edit->text() != text) edit->setText(text);
    const QString tip = field.Short.empty() ? QString() : PlainTip(FromLocal(field.Text));
    if (edit->toolTip() != tip) edit->setToolTip(tip);
    if (edit->isEnabled() != field.Enabled) edit->setEnabled(field.Enabled);
    if (edit->isReadOnly() != field.ReadOnly) edit->setReadOnly(field.ReadOnly);
    const QString cue = Shown(field.Cue);
    if (edit->placeholderText() != cue) edit->setPlaceholderText(cue);
}

QWidget* CStationWindow::CommandButton(StationCommand command) const {
    switch (command) {
        case StationCommand::Open:
            return m_pOpen;
        case StationCommand::Start:
            return m_pStart;
        case StationCommand::Stop:
            return m_pStop;
        case StationCommand::Close:
            return m_pClose;
        case StationCommand::None:
            break;
    }
    return nullptr;
}

void CStationWindow::FocusCommand(StationCommand command) {
    if (QWidget* next = CommandButton(command); next && next->isEnabled())
        next->setFocus(Qt::OtherFocusReason);
}

void CStationWindow::DrawRows(const StationScreen& screen) {
    const int count = static_cast<int>(screen.Rows.size());
    bool names = m_pRows->rowCount() != count;
    if (names) m_pRows->setRowCount(count);
    for (int i = 0; i < count; ++i) {
        const StationScreenRow& row = screen.Rows[static_cast<std::size_t>(i)];
        // Names from the system and the device: short (escaped), whole in the tooltip.
        names |= SetCellText(Cell(m_pRows, i, COLUMN_PORT), QString::fromUtf8(row.PortText),
                             PlainTip(QString::fromUtf8(row.PortTip)));
        names |= SetCellText(Cell(m_pRows, i, COLUMN_NODE), Shown(row.NodeText),
                             PlainTip(Shown(row.NodeTip)));
        auto* bar = qobject_cast<QProgressBar*>(m_pRows->cellWidget(i, COLUMN_PROGRESS));
        if (!bar) {
            bar = new QProgressBar;
            bar->setRange(0, PROGRESS_DONE);
            m_pRows->setCellWidget(i, COLUMN_PROGRESS, bar);
        }
        if (bar->value() != row.Progress) bar->setValue(row.Progress);
        // The bar says the presenter's percentage; a waiting row has none.
        const QString percent = FromLocal(row.ProgressText);
        if (bar->format() != percent) bar->setFormat(percent);
        if (bar->isTextVisible() == percent.isEmpty()) bar->setTextVisible(!percent.isEmpty());
        QTableWidgetItem* state = Cell(m_pRows, i, COLUMN_STATE);
        const QString word = Shown(row.StateText);
        SetCellText(state, word, PlainTip(word));
        state->setData(Qt::UserRole, static_cast<int>(row.State));
        if (state->data(Qt::UserRole + 1).toInt() != static_cast<int>(row.State) + 1) {
            state->setData(Qt::UserRole + 1, static_cast<int>(row.State) + 1);
            state->setIcon(style()->standardIcon(StateIcon(row.State)));
            state->setForeground(QBrush(StateColour(row.State, palette())));
        }
        Cell(m_pRows, i, COLUMN_SECONDS)->setText(FromLocal(row.SecondsText));
    }
    if (names) ShareColumns();
}

void CStationWindow::ShareColumns() {
    QHeaderView* header = m_pRows->horizontalHeader();
    const int width = m_pRows->viewport()->width();
    const int least = header->minimumSectionSize();  // the widest heading
    const auto share = [&](int column, int percent) {
        // (QTableView hides the view's public sizeHintForColumn; it answers through its base.)
        const int needed = std::max(
            least, static_cast<const QAbstractItemView*>(m_pRows)->sizeHintForColumn(column));
        const int size = std::min(needed, std::max(least, width * percent / 100));
        if (header->sectionSize(column) != size) header->resizeSection(column, size);
    };
    share(COLUMN_PORT, STATION_PORT_SHARE_PERCENT);
    share(COLUMN_NODE, STATION_NODE_SHARE_PERCENT);
}

void CStationWindow::DrawRecords(const StationScreen& screen) {
    if (SameRecords(screen.Records, m_shownRecords)) return;
    m_shownRecords = screen.Records;
    m_pRecords->clear();
    for (const StationScreenRecord& record : screen.Records) {
        auto* item = new QListWidgetItem(Shown(record.Text), m_pRecords);
        if (record.Unwritten) item->setForeground(QBrush(FAILURE_COLOUR));
    }
}

}  // namespace bravik
