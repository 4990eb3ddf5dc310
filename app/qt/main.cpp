// bravik: the Linux window. The application object runs the main dialog modally and ends the
// program when the dialog ends; there is no command line of our own and no saved setting.
#include <QApplication>

#include "ui/qt/app_name.h"
#include "ui/qt/zr417_updater_dlg.h"

namespace bravik {

class CZR417UpdaterApp {
public:
    // Runs the main dialog to its end. Always false: the program then ends, with no loop of
    // its own.
    bool InitInstance() {
        CZR417UpdaterDlg dlg;
        dlg.exec();
        return false;
    }
};

}  // namespace bravik

int main(int argc, char* argv[]) {
    // Only the toolkit's own options (-platform, -display...) are read from the command line.
    QApplication application(argc, argv);
    bravik::NameApplication();
    bravik::CZR417UpdaterApp theApp;
    theApp.InitInstance();
    return 0;
}
