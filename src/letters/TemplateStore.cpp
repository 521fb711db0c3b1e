#include "TemplateStore.h"

#include "FileHelpers.h"
#include "LabelLayout.h"

#include <QRegularExpression>
#include <QThread>

#include <memory>

namespace {

constexpr int kColumnCount = 21;
constexpr int kTitleColumn = 0;
constexpr int kSwitchColumn = 10;
constexpr int kFirstDistanceColumn = 11;
constexpr int kTitleSize = 100;
constexpr int kDistanceSize = 5;
// Column sizes of segments 0..7 (segment 8 is the memo).
constexpr std::array<int, kLetterSegments - 1> kSegmentColumnSize = {255, 255, 20, 20, 20, 20, 100, 30};

int SegmentColumn(int segment)
{
    return segment + 1;
}

// Another program of a user sharing the data folder may hold the store for
// the moment of its own load or save; such an open is tried again for a
// little while before it counts as failed.
DbError OpenStore(DbEngine& engine, const QString& path, const DbOpenOptions& options, std::unique_ptr<DbDatabase>& db)
{
    DbError e;
    for (int attempt = 0; attempt < 40; ++attempt) {
        e = engine.openDatabase(path, options, db);
        if (e.number != DbErr::FileInUse)
            break;
        QThread::msleep(50);
    }
    return e;
}

bool HasTable(DbDatabase& db)
{
    QList<TableInfo> tables;
    if (db.listTables(tables))
        return false;
    for (const TableInfo& t : tables)
        if (!t.system && t.name.compare(kTemplateTable, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString Text(const QVariant& v)
{
    return v.isValid() ? v.toString() : QString();
}

} // namespace

QList<FieldDef> TemplateStoreFields()
{
    QList<FieldDef> fields;
    fields << FieldDef::text(QStringLiteral("Brieftitel"), kTitleSize)
           << FieldDef::text(QStringLiteral("Absender"), 255) << FieldDef::text(QStringLiteral("Zusatztext"), 255);
    for (int k = 1; k <= 4; ++k)
        fields << FieldDef::text(QStringLiteral("Kurzzeichen") + QString::number(k), 20);
    fields << FieldDef::text(QStringLiteral("BetrifftFeld"), 100) << FieldDef::text(QStringLiteral("Anredefeld"), 30)
           << FieldDef::memo(QStringLiteral("BriefInhalt")) << FieldDef::yesNo(QStringLiteral("KurzZeichen"));
    for (int k = 1; k <= 10; ++k)
        fields << FieldDef::text(QStringLiteral("Rand") + QString::number(k), kDistanceSize);
    return fields;
}

QString TemplateStorePath(const QString& dataFolder)
{
    return dataFolder + QStringLiteral("SERBRIEF") + QStringLiteral(".MDB");
}

QString StoreWriteProtectedText(const QString& drive)
{
    return Lines({MessageText::MediumProtectedOn(drive), QStringLiteral("Es kann keine Datenbank angelegt werden.")});
}

QString EngineMissingText(const QString& libraryFile)
{
    return QStringLiteral("Für das Erzeugen einer MS-Access-Datenbank") + kCrLf + QStringLiteral("wird die Datei ") +
           libraryFile + QStringLiteral(" benötigt...");
}

QString CreateFailedText(const DbError& error)
{
    return QStringLiteral("Fehler Nr. ") + QString::number(error.number) +
           QStringLiteral(" beim Erzeugen einer Datenbank!") + kCrLf + error.text;
}

QString SaveFailedText(const QString& path, const DbError& error)
{
    return QStringLiteral("Die Briefvorlage kann nicht gespeichert werden!") + kCrLf + path + kCrLf + error.text;
}

QString CloseFailedText(const QString& path, const DbError& error)
{
    return SaveFailedText(path, error) + kCrLf + kCrLf + QStringLiteral("Möchten Sie den Brief weiter bearbeiten?") +
           kCrLf + QStringLiteral("Mit \"Nein\" wird das Fenster ohne Speichern geschlossen.");
}

QString FitToColumn(const QString& text, int size)
{
    qsizetype end = 0;
    for (int n = 0; n < size && end < text.size(); ++n)
        end += (text.at(end).isHighSurrogate() && end + 1 < text.size()) ? 2 : 1;
    return text.left(end);
}

QString FitDistance(const QString& text)
{
    if (text.size() <= kDistanceSize)
        return text;
    const std::optional<double> cm = MarginCentimetres(text);
    // Only a text that is a number through and through is rewritten.
    static const QRegularExpression number(QStringLiteral("^ *[0-9]*([,.][0-9]*)? *$"));
    if (cm && number.match(text).hasMatch()) {
        for (int decimals = 2; decimals >= 0; --decimals) {
            QString fitted = QString::asprintf("%0*.*f", decimals > 0 ? 3 + decimals : 2, decimals, *cm);
            fitted.replace(QLatin1Char('.'), QLatin1Char(','));
            if (fitted.size() <= kDistanceSize)
                return fitted;
        }
    }
    return FitToColumn(text, kDistanceSize);
}

Outcome CreateTemplateStore(const QString& path, DbEngine& engine)
{
    if (const int err = TestFolderWritable(path); err != ErrNo::None)
        return Outcome::Ended(OutcomeKind::Protected, StoreWriteProtectedText(DriveOf(path))).withError(err);
    const auto fail = [&engine](const DbError& e) {
        return Outcome::Failed(e.number == DbErr::LibraryMissing ? EngineMissingText(engine.libraryFile())
                                                                 : CreateFailedText(e))
            .withError(e.number, e.text);
    };

    // The database and its table.
    std::unique_ptr<DbDatabase> db;
    DbError e = engine.createDatabase(path, kDbLocaleGeneral, DbFormat::Version20, db);
    if (e.number == DbErr::DatabaseExists)
        e = OpenStore(engine, path, {.exclusive = true}, db);
    if (e)
        return fail(e);
    if (!HasTable(*db)) {
        DbTransaction tx(*db);
        if (tx.error())
            return fail(tx.error());
        if ((e = db->defineTable(kTemplateTable, TemplateStoreFields())) || (e = tx.commit()))
            return fail(e);
    }
    db->close();
    db.reset();

    // Its one record.
    if ((e = OpenStore(engine, path, {.exclusive = true}, db)))
        return fail(e);
    std::unique_ptr<DbTable> table;
    if ((e = db->openTable(kTemplateTable, TableAccess::Writable, table)))
        return fail(e);
    if (table->atEnd()) {
        DbTransaction tx(*db);
        if (tx.error())
            return fail(tx.error());
        if ((e = table->addNew()) || (e = table->update()) || (e = tx.commit()))
            return fail(e);
    }
    table->close();
    db->close();
    return Outcome::Done();
}

DbError LoadTemplate(const QString& path, LetterTemplate& letter, const QString& today, DbEngine& engine)
{
    std::unique_ptr<DbDatabase> db;
    if (DbError e = OpenStore(engine, path, {.readOnly = true}, db))
        return e;
    std::unique_ptr<DbTable> table;
    if (DbError e = db->openTable(kTemplateTable, TableAccess::ReadOnly, table))
        return e;
    if (table->atEnd())
        return {DbErr::NoCurrentRecord, QStringLiteral("The template table holds no record.")};
    if (table->fieldCount() < kColumnCount)
        return {DbErr::ItemNotFound, QStringLiteral("The template table lacks columns.")};

    const QString title = Text(table->value(kTitleColumn));
    letter.setTitle(title.isEmpty() ? LetterTemplate::DefaultTitle(today) : title);
    for (int i = 0; i < kLetterSegments; ++i) {
        letter.setSegment(i, Text(table->value(SegmentColumn(i))));
        letter.setChanged(i, false);
    }
    const QVariant onOff = table->value(kSwitchColumn);
    if (onOff.isValid())
        letter.setReferenceLabels(onOff.toBool());
    for (int k = 0; k < kLetterDistances; ++k)
        letter.setDistance(k, Text(table->value(kFirstDistanceColumn + k)));
    table->close();
    db->close();
    return {};
}

namespace {

// The save's transaction; the marks are left to the caller.
DbError WriteTemplate(const QString& path, const LetterTemplate& letter, DbEngine& engine)
{
    return [&]() -> DbError {
        std::unique_ptr<DbDatabase> db;
        if (DbError e = OpenStore(engine, path, {.exclusive = true}, db))
            return e;
        DbTransaction tx(*db);
        if (tx.error())
            return tx.error();
        std::unique_ptr<DbTable> table;
        if (DbError e = db->openTable(kTemplateTable, TableAccess::Writable, table))
            return e;
        // A store that lost its record gets a new one rather than losing the letter.
        if (DbError e = table->atEnd() ? table->addNew() : table->edit())
            return e;
        if (DbError e = table->setValue(kTitleColumn, FitToColumn(letter.title(), kTitleSize)))
            return e;
        for (int i = 0; i < kLetterSegments; ++i) {
            if (!letter.changed(i))
                continue;
            const QString text = i == SegBody ? letter.segment(i)
                                              : FitToColumn(letter.segment(i), kSegmentColumnSize[size_t(i)]);
            if (DbError e = table->setValue(SegmentColumn(i), text))
                return e;
        }
        if (DbError e = table->setValue(kSwitchColumn, letter.referenceLabels()))
            return e;
        for (int k = 0; k < kLetterDistances; ++k)
            if (DbError e = table->setValue(kFirstDistanceColumn + k, FitDistance(letter.distance(k))))
                return e;
        if (DbError e = table->update())
            return e;
        if (DbError e = tx.commit())
            return e;
        table->close();
        db->close();
        return {};
    }();
}

} // namespace

Outcome SaveTemplate(const QString& path, LetterTemplate& letter, DbEngine& engine)
{
    if (const DbError e = WriteTemplate(path, letter, engine))
        return Outcome::Failed(SaveFailedText(path, e)).withError(e.number, e.text);
    letter.clearChangedMarks();
    return Outcome::Done();
}

OpenedTemplate OpenTemplateStore(const QString& dataFolder, const QString& today, DbEngine& engine)
{
    OpenedTemplate opened;
    opened.path = TemplateStorePath(dataFolder);
    if (FileExists(opened.path)) {
        SetFileAttributes(opened.path, kAttrArchive);
        LoadTemplate(opened.path, opened.letter, today, engine);
    } else {
        opened.ending = CreateTemplateStore(opened.path, engine);
        opened.letter = LetterTemplate::NewStoreDefaults(today);
        opened.created = true;
    }
    return opened;
}

bool CloseTemplateStore(const QString& path, LetterTemplate& letter, const AskFn& ask, DbEngine& engine)
{
    if (const DbError e = WriteTemplate(path, letter, engine)) {
        // The store stays writable for the next attempt.
        return !ask({CloseFailedText(path, e), MsgIcon::Critical, MsgButtons::YesNo, kProgramTitle});
    }
    letter.clearChangedMarks();
    SetFileAttributes(path, kAttrReadOnly);
    return true;
}
