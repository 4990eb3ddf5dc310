// CZR417UpdaterDlg in Qt: template 102 in dialog units of its font, the file commands, the
// About command, and the Download command that starts the shared run.
#include "ui/qt/zr417_updater_dlg.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>

#include "image/bin_writer.h"
#include "image/errors.h"
#include "image/firmware_image.h"
#include "ui/messages.h"
#include "ui/named_file.h"
#include "ui/qt/about_dlg.h"
#include "ui/qt/app_name.h"
#include "ui/qt/dialog_units.h"
#include "ui/qt/shown_text.h"
#include "ui/qt/station_window.h"
#include "ui/station_texts.h"
#include "ui/texts.h"

// The icon images are compiled into this library; register them before the first use.
static void InitResources() { Q_INIT_RESOURCE(resources); }

namespace bravik {
namespace {

// How soon a change the target watch reported reaches the device line.
constexpr std::chrono::milliseconds DEVICE_LINE_TICK{100};

// The name as the file system spells it (paths are bytes on Linux).
std::string LocalPath(const QString& path) { return QFile::encodeName(path).toStdString(); }
// The boxes' texts are composed from paths, which are bytes in the file system's encoding; they
// are shown in the operator's language.
QString FromLocalText(const std::string& text) { return ShownLocalText(text); }

}  // namespace

QIcon AppIcon() {
    InitResources();
    QIcon icon;
    for (int size : {16, 32, 48, 256})
        icon.addFile(QStringLiteral(":/bravik/icon_%1.png").arg(size), QSize(size, size));
    return icon;
}

CZR417UpdaterDlg::CZR417UpdaterDlg(QWidget* parent, std::unique_ptr<CFileChooser> chooser,
                                   CHidPlatform& platform, CPause& pause)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      m_hIcon(AppIcon()),
      m_platform(platform),
      m_pChooser(chooser ? std::move(chooser) : std::make_unique<CQtFileChooser>()),
      m_port(*this, [this](unsigned id) { m_run.OnTimer(id); }),
      m_run(m_port, {&platform, &pause}) {
    setObjectName(QStringLiteral("CZR417UpdaterDlg"));
    QFont font(QString::fromLatin1(DIALOG_FONT_FACE));
    font.setPointSize(DIALOG_FONT_POINTS);
    font.setWeight(QFont::Normal);
    setFont(font);
    const CDialogUnits units(font);
    setWindowTitle(QString::fromLatin1(DIALOG_CAPTION));
    setFixedSize(units.Size(396, 123));  // no sizing border

    // The controls in template order, which is also the creation order and the tab order.
    auto button = [&](int id, const char* text, QRect rect) {
        auto* control = new QPushButton(ShownText(text), this);
        control->setProperty("controlId", id);
        control->setGeometry(rect);
        return control;
    };
    auto label = [&](int id, const char* text, QRect rect) {
        auto* control = new QLabel(ShownText(text), this);
        control->setProperty("controlId", id);
        control->setTextFormat(Qt::PlainText);
        control->setGeometry(rect);
        return control;
    };
    m_pDownload = button(IDOK, DOWNLOAD_TEXT, units.Rect(236, 35, 69, 19));
    m_pDownload->setDefault(true);
    m_pExit = button(IDCANCEL, EXIT_TEXT, units.Rect(311, 35, 69, 19));
    label(-1, FILE_NAME_LABEL, units.Rect(9, 16, 42, 8));
    m_pFileName = new QLineEdit(this);
    m_pFileName->setProperty("controlId", IDC_FILE_NAME);
    m_pFileName->setGeometry(units.Rect(50, 13, 253, 13));
    m_pOpenFile = button(IDC_OPEN_FILE, OPEN_FILE_TEXT, units.Rect(312, 7, 68, 14));
    label(-1, CHECKSUM_LABEL, units.Rect(9, 38, 38, 8));
    m_pChecksum = label(IDC_CHECKSUM, CHECKSUM_TEMPLATE_TEXT, units.Rect(50, 38, 79, 12));
    m_pChecksum->setAlignment(Qt::AlignCenter);
    m_pChecksum->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    label(-1, PROGRESS_LABEL, units.Rect(9, 70, 38, 8));
    m_progress = new QProgressBar(this);
    m_progress->setProperty("controlId", IDC_PROGRESS);
    m_progress->setGeometry(units.Rect(50, 68, 253, 14));
    m_progress->setTextVisible(false);  // the template's "Progress1" is never displayed
    m_progress->setOrientation(Qt::Horizontal);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_pPercent = label(IDC_PERCENT, PERCENT_TEMPLATE_TEXT, units.Rect(138, 85, 58, 8));
    m_pOpenHexFile = button(IDC_OPEN_HEX_FILE, OPEN_HEX_FILE_TEXT, units.Rect(326, 61, 50, 14));
    m_pOpenHexFile->hide();
    m_pSaveAs = button(IDC_SAVE_AS, SAVE_AS_TEXT, units.Rect(160, 35, 69, 19));
    m_pSaveAs->hide();
    // Below the (always empty) percentage label, in the dialog's free bottom strip.
    m_pDeviceLine = label(IDC_DEVICE_LINE, "", units.Rect(9, 94, 378, 8));
    // The loaded file's fingerprint and its signature, in a row of their own at the bottom.
    label(-1, SHA256_LABEL, units.Rect(9, 108, 38, 8));
    m_pSha256 = label(IDC_SHA256, "", units.Rect(50, 106, 96, 12));
    m_pSha256->setAlignment(Qt::AlignCenter);
    m_pSha256->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    m_pCopySha256 = button(IDC_COPY_SHA256, COPY_TEXT, units.Rect(150, 105, 40, 14));
    m_pSignature = label(IDC_SIGNATURE, "", units.Rect(196, 108, 191, 8));
    m_port.SetBar(*m_progress);

    // Tab follows the reading order: the file box, OpenFile..., Download, Exit.
    QWidget::setTabOrder(m_pFileName, m_pOpenFile);
    QWidget::setTabOrder(m_pOpenFile, m_pDownload);
    QWidget::setTabOrder(m_pDownload, m_pExit);
    QWidget::setTabOrder(m_pExit, m_pOpenHexFile);
    QWidget::setTabOrder(m_pOpenHexFile, m_pSaveAs);
    QWidget::setTabOrder(m_pSaveAs, m_pCopySha256);

    connect(m_pDownload, &QPushButton::clicked, this, &CZR417UpdaterDlg::OnOK);
    connect(m_pExit, &QPushButton::clicked, this, &CZR417UpdaterDlg::OnCancel);
    connect(m_pOpenFile, &QPushButton::clicked, this, &CZR417UpdaterDlg::OnOpenFile);
    connect(m_pSaveAs, &QPushButton::clicked, this, &CZR417UpdaterDlg::OnSaveAs);
    connect(m_pOpenHexFile, &QPushButton::clicked, this, &CZR417UpdaterDlg::OnOpenHexFile);
    connect(m_pCopySha256, &QPushButton::clicked, this, &CZR417UpdaterDlg::OnCopySha256);
    // Help (F1) opens the About box, as does the About item of the dialog's context menu.
    auto* help = new QShortcut(QKeySequence::HelpContents, this);
    connect(help, &QShortcut::activated, this, [this] { OnSysCommand(IDM_ABOUTBOX); });

    OnInitDialog();
}

CZR417UpdaterDlg::~CZR417UpdaterDlg() {
    m_pTargetWatch.reset();  // joins its thread: nothing is handed over after this
    // Closing is refused during a run, so this does not happen in the program; should the dialog
    // be destroyed from outside all the same, let the worker finish its window operations first.
    while (m_run.IsRunActive()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

void CZR417UpdaterDlg::OnInitDialog() {
    // The first data exchange writes the empty member texts: "0%" and "0000" are never seen.
    UpdateData(false);
    ShowFileFacts();
    // The line is right at once; the engine's watch (device events, with a rescan every second)
    // then reports each change from its own thread, and a short timer shows the latest here.
    ShowDeviceLine(ListTargetPlaces(m_platform));
    m_pPlacesTimer = new QTimer(this);
    connect(m_pPlacesTimer, &QTimer::timeout, this, [this] {
        std::optional<std::vector<std::string>> places;
        {
            std::lock_guard lock(m_placesMutex);
            places.swap(m_newPlaces);
        }
        if (places) ShowDeviceLine(*places);
    });
    m_pPlacesTimer->start(DEVICE_LINE_TICK);
    m_pTargetWatch = std::make_unique<flash::CTargetWatch>(
        [this](const std::vector<flash::PresentTarget>& present) {
            std::vector<std::string> places = TargetPlaces(present);
            std::lock_guard lock(m_placesMutex);
            m_newPlaces = std::move(places);
        },
        m_platform);
    setWindowIcon(m_hIcon);
    m_pDownload->setFocus();
}

QWidget* CZR417UpdaterDlg::GetDlgItem(int id) const {
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!child->isWindow() && child->property("controlId").toInt() == id) return child;
    }
    return nullptr;
}

void CZR417UpdaterDlg::UpdateData(bool bSaveAndValidate) {
    // The exchange order: the bar (bound once, in the constructor), 1003, 1000, 1004.
    if (bSaveAndValidate) {
        m_strPercent = m_pPercent->text();
        m_strFileName = m_pFileName->text();
        m_strChecksum = m_pChecksum->text();
    } else {
        m_pPercent->setText(m_strPercent);
        m_pFileName->setText(m_strFileName);
        m_pChecksum->setText(m_strChecksum);
    }
}

void CZR417UpdaterDlg::OnOK() {
    // One run at a time, and the image stays as it is while a run uses it.
    if (m_run.IsRunActive()) return;
    UpdateData(true);
    switch (BeforeRun(LocalPath(m_strFileName), m_run.GetFirmware(), m_strSavedPath)) {
        case EBeforeRun::Start:
            break;
        case EBeforeRun::RefuseNoFile:
            ShowMessageBox(this, ShownText(MSG_NO_FILE), QMessageBox::Critical);
            return;
        case EBeforeRun::ReloadChangedFile:
            // Rewritten since it was loaded: the operator sees what it holds now, and the next
            // Download sends that.
            RunCommand(MSG_FILE_NOT_READ, [this] { (void)LoadNamedFile(true); });
            return;
        case EBeforeRun::LoadNamedFile: {
            bool loaded = false;
            RunCommand(MSG_FILE_NOT_READ, [&] { loaded = LoadNamedFile(true); });
            if (!loaded) return;
            break;
        }
    }
    m_run.StartRun();  // a thread that cannot be started is not reported
}

void CZR417UpdaterDlg::OnCancel() { done(QDialog::Rejected); }

void CZR417UpdaterDlg::done(int result) {
    // The worker uses this dialog and the image until its box is dismissed.
    if (m_run.IsRunActive()) return;
    QDialog::done(result);
}

void CZR417UpdaterDlg::closeEvent(QCloseEvent* event) {
    if (m_run.IsRunActive()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void CZR417UpdaterDlg::contextMenuEvent(QContextMenuEvent* event) {
    // The About item that Windows appends to the system menu; a Linux window manager's menu is
    // not ours to extend. The station sits beside it.
    QMenu menu(this);
    const QAction* station = menu.addAction(ShownText(STATION_ITEM));
    const QAction* about = menu.addAction(ShownText(ABOUT_ITEM));
    const QAction* chosen = menu.exec(event->globalPos());
    if (chosen == about) OnSysCommand(IDM_ABOUTBOX);
    if (chosen != station || m_run.IsRunActive()) return;
    CStationWindow window(this, {{&m_platform, &DefaultPause()}});
    if (m_run.GetFirmware().IsLoaded())
        window.LoadFile(QString::fromLocal8Bit(m_run.GetFirmware().GetFile()));
    window.exec();
}

void CZR417UpdaterDlg::OnSysCommand(unsigned id) {
    if ((id & 0xFFF0) != IDM_ABOUTBOX) return;
    CAboutDlg about(this);
    about.exec();
}

void CZR417UpdaterDlg::OnOpenFile() { OpenHexCommand(); }
void CZR417UpdaterDlg::OnOpenHexFile() { OpenHexCommand(); }

void CZR417UpdaterDlg::OpenHexCommand() {
    if (m_run.IsRunActive()) return;
    RunCommand(MSG_FILE_NOT_READ, [this] {
        const auto chosen = m_pChooser->ChooseFile(
            this,
            {QString::fromLatin1(HEX_DEFAULT_EXTENSION), m_strFileName, ShownText(HEX_FILTER)});
        if (!chosen) return;
        m_strFileName = *chosen;
        // Enter then starts Download, as it did before the chooser took the focus.
        m_pDownload->setFocus();
        // A file that cannot be opened leaves the image as it was; its checksum is shown.
        LoadNamedFile(false);
    });
}

bool CZR417UpdaterDlg::LoadNamedFile(bool reportOpenFailure) {
    const std::string path = LocalPath(m_strFileName);
    std::error_code openError;
    const bool loaded = m_run.LoadHexFile(path, &openError);
    if (loaded) m_strSavedPath.clear();  // the image is the file's now
    m_strChecksum = QString::fromStdString(FormatChecksum(m_run.GetChecksum()));
    UpdateData(false);
    ShowFileFacts();
    if (!loaded && reportOpenFailure)
        ShowMessageBox(this, FromLocalText(DescribeOpenFailure(path, openError)),
                       QMessageBox::Critical);
    if (loaded && m_run.GetFirmware().HasFindings())
        ShowMessageBox(this,
                       FromLocalText(DescribeFindings(path, m_run.GetFirmware().GetDiagnosis())),
                       QMessageBox::Warning);
    return loaded;
}

void CZR417UpdaterDlg::ShowFileFacts() {
    m_pSha256->setText(QString::fromStdString(m_run.GetShortSha256()));
    m_pSha256->setToolTip(QString::fromStdString(m_run.GetFileSha256()));
    m_pCopySha256->setEnabled(!m_run.GetFileSha256().empty());
    m_pSignature->setText(ShownText(m_run.GetSignatureLine()));
}

void CZR417UpdaterDlg::OnCopySha256() {
    if (m_run.GetFileSha256().empty()) return;
    QGuiApplication::clipboard()->setText(QString::fromStdString(m_run.GetFileSha256()));
}

void CZR417UpdaterDlg::ShowDeviceLine(const std::vector<std::string>& targets) {
    if (m_deviceLine.Update(targets)) m_pDeviceLine->setText(FromLocalText(m_deviceLine.GetText()));
}

void CZR417UpdaterDlg::OnSaveAs() {
    if (m_run.IsRunActive()) return;
    RunCommand(MSG_IMAGE_NOT_WRITTEN, [this] {
        // An open-mode chooser, as for the HEX file: a new name is accepted, no overwrite prompt.
        const auto chosen = m_pChooser->ChooseFile(
            this,
            {QString::fromLatin1(BIN_DEFAULT_EXTENSION), m_strFileName, ShownText(BIN_FILTER)});
        if (!chosen) return;
        UpdateData(true);
        m_strFileName = *chosen;
        // A file that cannot be created is not reported; the path is shown all the same.
        try {
            WriteBinFile(LocalPath(m_strFileName), m_run.GetImage());
            m_strSavedPath = LocalPath(m_strFileName);
        } catch (const CFileOpenError&) {
            // Deliberately silent, as the window has always been; a write that fails is not.
        }
        UpdateData(false);
    });
}

void CZR417UpdaterDlg::RunCommand(const char* headline, const std::function<void()>& command) {
    try {
        command();
    } catch (const std::exception& error) {
        ShowMessageBox(this, FromLocalText(DescribeCommandFailure(headline, error)),
                       QMessageBox::Critical);
    }
}

}  // namespace bravik
