// The file chooser of the window's file commands, behind a seam so that tests choose the file.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace bravik {

// What a file command asks of the chooser; the texts as the commands give them.
struct SFileChooserRequest {
    QString defaultExtension;  // "*.hex": appended when the typed name has none
    QString initialName;       // the chooser opens in its folder with its name filled in
    QString filter;            // "Description|pattern|...||"; the first pair preselected
};

class CFileChooser {
public:
    virtual ~CFileChooser() = default;
    // Modal to `owner`. The confirmed full path, or nothing when cancelled. In open mode; a name
    // that does not exist is accepted.
    virtual std::optional<QString> ChooseFile(QWidget* owner,
                                              const SFileChooserRequest& request) = 0;
};

// The chooser of the toolkit.
class CQtFileChooser final : public CFileChooser {
public:
    std::optional<QString> ChooseFile(QWidget* owner, const SFileChooserRequest& request) override;
};

// "Desc (*.a)|*.a|All files (*.*)|*.*||" as the toolkit's name filters; "*.*" (any name with
// a dot, as a Windows pattern means any name at all) becomes "*".
QStringList NameFilters(const QString& filter);

}  // namespace bravik
