#include "ReportData.h"

#include "AddressRecord.h"
#include "Database.h"
#include "DbEngine.h"
#include "FileHelpers.h"
#include "PromptedDialogs.h"
#include "Prompter.h"
#include "Salutation.h"

#include <QFile>
#include <QSaveFile>

#include <cerrno>

namespace {

const QChar kCr = QLatin1Char('\r');

QString Seg(const AddressRecord& r, AdrSeg s)
{
    return CleanedSegment(r, s);
}

// The non-empty ones of texts, joined by CR.
QString JoinGiven(const QStringList& texts)
{
    QStringList given;
    for (const QString& t : texts)
        if (!t.isEmpty())
            given << t;
    return given.join(kCr);
}

struct TableLayout {
    QString table;
    QList<FieldDef> fields;
    QString creating;
};

// Removes an earlier database of that name (after the in-use check) and the
// engine's lock file beside it; the in-use message when the file is in use.
Outcome ClearEarlier(const QString& tempFolder)
{
    const QString path = ReportWorkFile(tempFolder, QStringLiteral(".MDB"));
    if (FileExists(path)) {
        if (Outcome readable = CheckFileReadable(path); !readable)
            return readable;
        if (SetFileAttributes(path, kAttrArchive) == 0)
            QFile::remove(path);
    }
    const QString lock = ReportWorkFile(tempFolder, QStringLiteral(".LDB"));
    if (FileExists(lock))
        SetFileAttributes(lock, kAttrArchive);
    return Outcome::Done();
}

// Creates the database with its table and fills it with one row per
// readable address at positions from..to (texts made by row). On failure the
// transaction is rolled back and the file created here is removed.
template <class Row> DbError Build(const ReportBuildEnv& env, const TableLayout& layout, int from, int to, Row&& row)
{
    const QString path = ReportWorkFile(env.tempFolder, QStringLiteral(".MDB"));
    DbEngine& engine = DefaultDbEngine();
    bool created = false;
    DbError e;
    {
        std::unique_ptr<DbDatabase> db;
        e = engine.createDatabase(path, kDbLocaleGeneral, DbFormat::Version20, db);
        created = !e;
        if (!e)
            e = db->defineTable(layout.table, layout.fields);
        if (db)
            db->close();
    }
    if (!e) {
        if (env.status)
            env.status(QStringLiteral("Einlesen der Daten..."));
        std::unique_ptr<DbDatabase> db;
        std::unique_ptr<DbTable> table;
        e = engine.openDatabase(path, DbOpenOptions{true, false, QString()}, db);
        if (!e)
            e = db->openTable(layout.table, TableAccess::Writable, table);
        if (!e) {
            DbTransaction tx(*db);
            e = tx.error();
            AddressRecord scratch;
            for (int position = from; !e && position <= to; ++position) {
                if (!env.db.ReadAddress(position, scratch))
                    continue;
                const QStringList values = row(scratch);
                e = table->addNew();
                for (int f = 0; !e && f < values.size(); ++f)
                    e = table->setValue(f, values[f]);
                if (!e)
                    e = table->update();
            }
            if (!e)
                e = tx.commit();
            // Left without commit, the transaction rolls back here.
        }
        if (table)
            table->close();
        if (db)
            db->close();
    }
    if (e && created) {
        SetFileAttributes(path, kAttrArchive);
        QFile::remove(path);
    }
    return e;
}

Outcome Built(ReportBuildKind kind, const DbError& e)
{
    if (!e)
        return Outcome::Done();
    return Outcome::Failed(ReportEngineFailedText(kind, e.number, e.text)).withError(e.number, e.text);
}

Outcome NoFreeSpace(const QString& drive)
{
    return Outcome::Failed(ReportFreeSpaceText(drive)).withError(ErrNo::DiskFull);
}

} // namespace

QString LabelRecipientText(const AddressRecord& r)
{
    QString company = JoinGiven({Seg(r, AdrSeg::Firma1), Seg(r, AdrSeg::Firma2), Seg(r, AdrSeg::Firma3)});
    if (company.isEmpty())
        company = kCr;
    QString title = Seg(r, AdrSeg::Titel);
    if (!title.isEmpty())
        title += QLatin1Char(' ');
    if (company == kCr && !title.isEmpty()) {
        title = SplitAnrede(title);
        if (title.contains(kCrLf))
            company.clear();
    }
    QString first = Seg(r, AdrSeg::Vorname);
    if (!first.isEmpty())
        first += QLatin1Char(' ');
    const QString last = Seg(r, AdrSeg::Nachname);
    const bool dropFirst = title.size() + first.size() + last.size() > kLabelNameLimit;
    const QString name = dropFirst ? title + last : title + first + last;
    if (!company.isEmpty() && !name.isEmpty())
        return company + kCr + name;
    return company.isEmpty() ? name : company;
}

QString LabelAddressText(const AddressRecord& r)
{
    QString street = Seg(r, AdrSeg::Postfach);
    if (street.isEmpty())
        street = Seg(r, AdrSeg::Strasse);
    QString town = kCr;
    const QString plz = Seg(r, AdrSeg::Plz);
    if (!plz.isEmpty())
        town += plz + QLatin1Char(' ');
    town += Seg(r, AdrSeg::Ort);
    QString text = street.isEmpty() ? town : street + kCr + town;
    const QString land = Seg(r, AdrSeg::Land);
    if (!land.isEmpty())
        text += kCr + land;
    return text;
}

QString ReportAddressText(const AddressRecord& r)
{
    const QString plz = Seg(r, AdrSeg::Plz);
    const QString ort = Seg(r, AdrSeg::Ort);
    const QString town = plz.isEmpty() ? ort : plz + QLatin1Char(' ') + ort;
    return JoinGiven({Seg(r, AdrSeg::Firma1), Seg(r, AdrSeg::Firma2), Seg(r, AdrSeg::Firma3), Seg(r, AdrSeg::Postfach),
                      Seg(r, AdrSeg::Strasse), town, Seg(r, AdrSeg::Land)});
}

QString ReportPersonText(const AddressRecord& r)
{
    return QStringList{Seg(r, AdrSeg::Titel),
                       Seg(r, AdrSeg::Vorname),
                       Seg(r, AdrSeg::Nachname),
                       QString(),
                       QStringLiteral("Tel.: ") + Seg(r, AdrSeg::Telefon),
                       QStringLiteral("Fax: ") + Seg(r, AdrSeg::Telefax),
                       QStringLiteral("Notiz: ") + Seg(r, AdrSeg::Notiz)}
        .join(kCr);
}

QString ReportWorkFile(const QString& tempFolder, const QString& extension)
{
    return tempFolder + QStringLiteral("~TEMPREP") + extension;
}

Outcome BuildLabelDatabase(const ReportBuildEnv& env, int from, int to)
{
    if (Outcome cleared = ClearEarlier(env.tempFolder); !cleared)
        return cleared;
    if (env.db.freeSpace < kReportMinimumFreeSpace)
        return NoFreeSpace(DriveOf(env.db.dataFilePath()));
    if (env.status)
        env.status(QStringLiteral("Erstellen einer Auslagerungs- datei..."));
    const TableLayout layout{QStringLiteral("Etiketten"),
                             {FieldDef::text(QStringLiteral("Empfaenger"), kRecipientFieldSize),
                              FieldDef::text(QStringLiteral("Anschrift"), kLabelAddressFieldSize)},
                             {}};
    const DbError e = Build(env, layout, from, to, [](const AddressRecord& r) {
        return QStringList{LabelRecipientText(r), LabelAddressText(r)};
    });
    return Built(ReportBuildKind::Labels, e);
}

Outcome BuildReportDatabase(const ReportBuildEnv& env)
{
    if (const int err = TestFolderWritable(env.tempFolder); err != 0)
        return Outcome::Ended(OutcomeKind::Protected, ReportWriteProtectedText(DriveOf(env.tempFolder))).withError(err);
    if (Outcome cleared = ClearEarlier(env.tempFolder); !cleared)
        return cleared;
    if (FreeDiskSpace(env.tempFolder) < kReportMinimumFreeSpace)
        return NoFreeSpace(DriveOf(env.tempFolder));
    if (env.status)
        env.status(QStringLiteral("Erstellen einer Auslagerungsdatei..."));
    const TableLayout layout{QStringLiteral("Adressen"),
                             {FieldDef::text(QStringLiteral("Anschrift"), kReportAddressFieldSize),
                              FieldDef::text(QStringLiteral("Person"), kPersonFieldSize)},
                             {}};
    const DbError e = Build(env, layout, 1, env.db.liveCount, [](const AddressRecord& r) {
        return QStringList{ReportAddressText(r), ReportPersonText(r)};
    });
    return Built(ReportBuildKind::Report, e);
}

int WriteReportTemplateFile(const QString& tempFolder, const QByteArray& piece)
{
    const QString path = ReportWorkFile(tempFolder, QStringLiteral(".RPT"));
    if (FileExists(path) && SetFileAttributes(path, kAttrArchive) == 0)
        QFile::remove(path);
    errno = 0;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(piece) != piece.size() || !file.commit())
        return errno != 0 ? errno : EIO;
    return 0;
}

QString ReportWriteProtectedText(const QString& drive)
{
    return MessageText::ExportProtectedOn(drive);
}

QString ReportFreeSpaceText(const QString& drive)
{
    return MessageText::ExportSpaceNeededOn(drive);
}

QString ReportEngineFailedText(ReportBuildKind kind, int number, const QString& text)
{
    if (number == DbErr::LibraryMissing)
        return (kind == ReportBuildKind::Labels ? QStringLiteral("Für die Anfertigung von Etiketten wird")
                                                : QStringLiteral("Für die Erstellung eines Reports wird")) +
               kCrLf + QStringLiteral("die Datei ") + EngineLibraryFile() + QStringLiteral(" benötigt...");
    return QStringLiteral("Fehler Nr. ") + QString::number(number) + QStringLiteral("!") + kCrLf + text;
}

QString LabelOutputFailedText(const QString& systemText, int number)
{
    return QStringLiteral("Fehler beim Erstellen von Etiketten!") + kCrLf + systemText + QLatin1Char(' ') +
           QString::number(number);
}
