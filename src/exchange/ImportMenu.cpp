#include "ImportMenu.h"

#include "Database.h"
#include "ExchangeFormats.h"
#include "FileHelpers.h"
#include "ImportRun.h"
#include "Lifecycle.h"
#include "MessageText.h"
#include "Outcome.h"
#include "PromptedDialogs.h"
#include "Prompter.h"
#include "SourceTables.h"
#include "WaitCursor.h"
#include "frmAdrAuswahl.h"
#include "frmCmnDlg.h"

namespace {

// Refuses a source the import may not read or write beside; true when it may go on.
bool AcceptSource(const ImportMenuContext& context, const FileChoice& choice)
{
    if (choice.fileName.contains(QStringLiteral(".WID"), Qt::CaseInsensitive) ||
        choice.fileName.contains(QStringLiteral(".TMP"), Qt::CaseInsensitive)) {
        context.prompter.inform(Lines({MessageText::kAttention, MessageText::kWrongExtension,
                                       choice.fileName + QStringLiteral(" kann nicht geladen werden.")}),
                                MsgIcon::Critical);
        return false;
    }
    if (TestFolderWritable(choice.folder) != ErrNo::None) {
        context.prompter.inform(Lines({MessageText::kAttention, MessageText::kMediumProtected,
                                       QStringLiteral("Datei kann nicht konvertiert werden.")}),
                                MsgIcon::Critical);
        return false;
    }
    if (ImportTargetPath(choice.folder + choice.fileName) == context.db.dataFilePath()) {
        context.prompter.inform(QStringLiteral("Die aktuelle Datei") + kCrLf +
                                    QStringLiteral("wird nicht überschrieben!"),
                                MsgIcon::Information);
        return false;
    }
    return true;
}

// vCard, or UTF-8 CSV whose header names the segments: converted at once.
void ImportAddressBook(const ImportMenuContext& context, const QString& sourcePath, AddressBookFormat format)
{
    ImportParams params;
    params.mergeDataPath = sourcePath;
    params.db = &context.db;
    params.ask = AskThrough(context.prompter);
    params.caption = context.caption;
    params.progress = context.status;
    const std::optional<QString> base = ShowImport(context.prompter, RunAddressBookImport(params, format));
    context.status(QString());
    if (base)
        Show(context.prompter, OpenImportedDatabase(context.db, context.view, *base));
}

// Where the import pane finds an Access file's table: the only one, or the
// one chosen from the list. False when there is none to import.
bool ChooseAccessTable(const ImportMenuContext& context, frmAdrAuswahl& dialog, const FileChoice& choice,
                       frmAdrAuswahl::ImportRequest& request)
{
    const QString sourcePath = choice.folder + choice.fileName;
    QString passwordPart;
    QStringList tables;
    // A file that cannot be read is shown; one without tables ends quietly.
    if (!Show(context.prompter, ListAccessTables(sourcePath, AskPasswordThrough(context.prompter), passwordPart,
                                                 context.caption, tables)) ||
        tables.isEmpty())
        return false;
    if (!passwordPart.isEmpty())
        dialog.setImportPassword(passwordPart);
    QString table = tables.first();
    if (tables.size() > 1) {
        context.listDialog.ClearList();
        for (const QString& name : tables)
            context.listDialog.AddListEntry(name);
        const std::optional<QString> chosen = context.listDialog.ChooseFromList(QStringLiteral("Themenübersicht"),
                                                                                choice.fileName);
        if (!chosen)
            return false;
        table = *chosen;
    }
    request.location = sourcePath;
    request.name = table;
    request.title = QStringLiteral("Import von ") + table + QStringLiteral(" (") + choice.fileName +
                    QStringLiteral(")");
    return true;
}

} // namespace

void ImportFromMenu(const ImportMenuContext& context, const ExchangeFormat& format)
{
    const ImportSide& side = format.importing;
    const QString fileType = QString::fromUtf8(side.fileType);
    const FileChoice choice = OpenFileDialog(context.prompter, fileType + QStringLiteral("-Datei"),
                                             QString::fromLatin1(format.extension),
                                             fileType + QStringLiteral("-Datei öffnen"));
    // A data file of the program's own is not imported (it is opened).
    if (choice.cancelled || choice.fileName.endsWith(QStringLiteral(".WDB"), Qt::CaseInsensitive))
        return;
    if (!AcceptSource(context, choice))
        return;
    const QString sourcePath = choice.folder + choice.fileName;

    // Before the import the open database is put in order: the address
    // shown saved, its index written, its entry at the top of the list.
    WaitCursor hourglass;
    context.saveIfChanged();
    context.db.WriteIndexFile();
    context.view.addToDatabaseList(context.db.dataFilePath());

    switch (side.reader) {
    case FormatReader::Ascii:
        Show(context.prompter, ImportAsciiDatabase(context.db, context.view, choice.folder, choice.fileName,
                                                   AskThrough(context.prompter)));
        return;
    case FormatReader::VCard:
        ImportAddressBook(context, sourcePath, AddressBookFormat::VCard);
        return;
    case FormatReader::Utf8Csv:
        // A header that names columns other than the segments' captions
        // ("Name", "Stadt") is mapped on the pane like merge data.
        if (Utf8CsvNamesAreCaptions(Utf8CsvFieldNames(sourcePath))) {
            ImportAddressBook(context, sourcePath, AddressBookFormat::Utf8Csv);
            return;
        }
        break;
    case FormatReader::None:
        return;
    case FormatReader::MergeData:
    case FormatReader::Table:
        break;
    }

    frmAdrAuswahl& dialog = context.selectionDialog();
    frmAdrAuswahl::ImportRequest request;
    request.db = &context.db;
    request.prompter = &context.prompter;
    request.caption = context.caption;
    if (side.reader == FormatReader::Table && SourceType(side.code) == SourceType::Access) {
        if (!ChooseAccessTable(context, dialog, choice, request))
            return;
    } else {
        request.location = choice.folder;
        request.name = choice.fileName;
        request.title = QStringLiteral("Import von ") + choice.fileName;
    }
    dialog.runImport(int(side.command), request);
    context.db.recordChanged = false; // the pane empties the command label at its end
}
