/*
 * Gives a fuzz harness its process-wide set-up, its input folder and the import runs it drives.
 * EnsureApplication builds a private home folder and points the environment at it before the
 * application object exists; FreshFolder calls it, then hands out the emptied input folder below
 * that home. OpenDatabase writes and opens a one-address database there, and the Import functions
 * run a source against it through ParamsFor. A failed set-up step ends in Broken, which aborts.
 */
#include "FuzzSupport.h"

#include "AddressRecord.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace Fuzz {

namespace {

void Quiet(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    // Only a fatal message is printed, and it aborts so that the run counts as a crash; warnings
    // and the rest are dropped.
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "%s\n", qPrintable(text));
        std::abort();
    }
}

// Removed when the process ends normally; libFuzzer ends with exit() too.
QTemporaryDir* Home()
{
    // Made on the first call, while tempPath() still gives the outer temp folder, since TMPDIR is
    // redirected into this folder only afterwards.
    static QTemporaryDir home(QDir::tempPath() + QStringLiteral("/vennacor-fuzz-XXXXXX"));
    if (!home.isValid())
        Broken("no temp folder");
    return &home;
}

} // namespace

void EnsureApplication()
{
    if (QCoreApplication::instance())
        return;
    qInstallMessageHandler(Quiet);
    // The folders the program's code looks into belong to this process.
    const QString home = Home()->path();
    for (const char* name : {"runtime", "tmp", "config", "data"})
        QDir(home).mkpath(QString::fromLatin1(name));
    // Qt expects a runtime folder that only its owner can access.
    QFile::setPermissions(home + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home + QStringLiteral("/runtime")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home + QStringLiteral("/data")));
    qputenv("TMPDIR", QFile::encodeName(home + QStringLiteral("/tmp")));
    // QCoreApplication keeps references to argc and argv, so they are static and outlive this
    // call.
    static int argc = 1;
    static char name[] = "vennacor-fuzz";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
}

QString FreshFolder()
{
    EnsureApplication();
    const QString folder = Home()->path() + QStringLiteral("/input");
    QDir dir(folder);
    if (dir.exists()) {
        // Files left read-only by a run must go as well.
        for (const QFileInfo& entry : dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
            QFile::setPermissions(entry.filePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (!dir.removeRecursively())
            Broken("the input folder cannot be emptied");
    }
    if (!QDir().mkpath(folder))
        Broken("the input folder cannot be made");
    return folder + QLatin1Char('/');
}

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        Broken("an input file cannot be written");
}

QList<QByteArray> SplitParts(const uint8_t* data, size_t size, int maxParts)
{
    const QByteArrayView all(reinterpret_cast<const char*>(data), qsizetype(size));
    QList<QByteArray> parts;
    qsizetype from = 0;
    // Stops one short of maxParts, leaving room for the remainder: with maxParts 3 and four
    // separators, two parts are cut off and the third keeps the last two separators. Input without
    // a separator, even empty input, gives one part.
    while (parts.size() + 1 < maxParts) {
        const qsizetype at = all.indexOf(kPartSeparator, from);
        if (at < 0)
            break;
        parts << all.sliced(from, at - from).toByteArray();
        from = at + kPartSeparator.size();
    }
    parts << all.sliced(from).toByteArray();
    return parts;
}

// Gives back the same list through SplitParts only if no part contains the separator and maxParts
// is at least the number of parts.
QByteArray JoinParts(const QList<QByteArray>& parts)
{
    return parts.join(kPartSeparator);
}

QByteArray Bytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

void Broken(const char* what)
{
    std::fprintf(stderr, "fuzz harness: %s\n", what);
    std::abort();
}

OpenDatabase::OpenDatabase(const QString& folder)
{
    AddressRecord one;
    one.setSegment(AdrSeg::Nachname, QStringLiteral("Offen"));
    WriteFile(folder + QStringLiteral("KUNDEN.WDB"), QByteArray(one.bytes.data(), kRecordSize));
    db.basePath = folder + QStringLiteral("KUNDEN");
    db.dataFileName = QStringLiteral("KUNDEN.WDB");
    db.folder = folder;
    db.dataFile = db.OpenDataFile(db.dataFilePath());
    if (!db.dataFile.isOpen())
        Broken("the open database cannot be opened");
    // The index is loaded from the data file, so the file must be written and open by now.
    db.LoadIndex();
    db.ShowRecord();
    db.freeSpace = 1e12;
}

} // namespace Fuzz

namespace Fuzz {

namespace {

ImportParams ParamsFor(OpenDatabase& open, const QStringList& fields)
{
    ImportParams params;
    params.db = &open.db;
    params.ask = AskThrough(open.prompter);
    params.caption = QStringLiteral("Vennacor - KUNDEN.WDB");
    // Panels count from 1, and target 0 means no field yet. With three fields, an unassigned panel
    // 2 gets field 2, while an unassigned panel 5 stays 0.
    params.targets = ProposedTargets(fields);
    for (int panel = 1; panel <= kImportPanels; ++panel)
        if (params.targets[size_t(panel)] == 0 && panel <= fields.size())
            params.targets[size_t(panel)] = panel;
    return params;
}

} // namespace

void ImportTable(OpenDatabase& open, const SourceLocation& source)
{
    QString passwordPart;
    QStringList fields;
    if (!Show(open.prompter, ListSourceFields(source, passwordPart, AskPasswordThrough(open.prompter),
                                              QStringLiteral("Import"), fields)))
        return;
    // The result is dropped; the call is there to run the preview code on the input, with the
    // password part that listing the fields filled in.
    TablePreview(source, passwordPart, 5);
    ImportParams params = ParamsFor(open, fields);
    params.table = source;
    params.passwordPart = passwordPart;
    ShowImport(open.prompter, RunTableImport(params));
}

void ImportMergeData(OpenDatabase& open, const QString& path)
{
    const bool utf8 = MergeDataIsUtf8(path);
    const QStringList fields = MergeDataFieldNames(path, utf8);
    // Both settings of ascii are previewed whatever the input, while the run below is given only
    // the detected utf8.
    for (const bool ascii : {false, true})
        MergeDataPreview(path, ascii, utf8, 5);
    ImportParams params = ParamsFor(open, fields);
    params.mergeDataPath = path;
    params.utf8 = utf8;
    ShowImport(open.prompter, RunMergeDataImport(params));
}

void ImportAddressBook(OpenDatabase& open, const QString& path, AddressBookFormat format)
{
    QStringList fields;
    if (format == AddressBookFormat::Utf8Csv) {
        fields = Utf8CsvFieldNames(path);
        Utf8CsvPreview(path, 5);
    }
    ImportParams params = ParamsFor(open, fields);
    // Must follow ParamsFor, which would otherwise fill the cleared targets by position again.
    if (format == AddressBookFormat::Utf8Csv && Utf8CsvNamesAreCaptions(fields))
        params.targets = {};
    params.mergeDataPath = path;
    ShowImport(open.prompter, RunAddressBookImport(params, format));
}

} // namespace Fuzz
