// The toolkit's file chooser, set up as the window's file commands ask.
#include "ui/qt/file_chooser.h"

#include <QFileDialog>
#include <QFileInfo>

namespace bravik {

QStringList NameFilters(const QString& filter) {
    const QStringList parts = filter.split('|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty()) break;  // the "||" at the end
        const QString& pattern = parts[i + 1];
        const QString wanted = pattern == QLatin1String("*.*") ? QStringLiteral("*") : pattern;
        // The toolkit reads the patterns from the last parentheses of each filter: replace the
        // description's own "(pattern)" or add one.
        QString description = parts[i];
        const QString shown = QStringLiteral(" (") + pattern + QLatin1Char(')');
        if (description.endsWith(shown)) description.chop(shown.size());
        filters << description + QStringLiteral(" (") + wanted + QLatin1Char(')');
    }
    return filters;
}

std::optional<QString> CQtFileChooser::ChooseFile(QWidget* owner,
                                                  const SFileChooserRequest& request) {
    QFileDialog chooser(owner);
    chooser.setAcceptMode(QFileDialog::AcceptOpen);
    chooser.setFileMode(QFileDialog::AnyFile);  // a name that does not exist yet is accepted
    chooser.setNameFilters(NameFilters(request.filter));
    QString suffix = request.defaultExtension;
    suffix.remove(QStringLiteral("*.")).remove(QLatin1Char('.'));
    chooser.setDefaultSuffix(suffix);
    if (!request.initialName.isEmpty()) {
        const QFileInfo initial(request.initialName);
        chooser.setDirectory(initial.absolutePath());
        chooser.selectFile(initial.fileName());
    }
    if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty())
        return std::nullopt;
    return QFileInfo(chooser.selectedFiles().constFirst()).absoluteFilePath();
}

}  // namespace bravik
