#include "AccessExport.h"

#include "AddressRecord.h"
#include "Charset.h"
#include "Database.h"
#include "FileHelpers.h"
#include "JetFile.h"
#include "StagedFile.h"
#include "TableExport.h"

#include <QDateTime>
#include <QtEndian>

#include <cerrno>

// The database the export writes, page by page:
//
//   0        database definition
//   1        the global usage map (a data page of two map rows)
//   2        table definition of MSysObjects, the catalog
//   3        table definition of MSysACEs, the access rights
//   4        table definition of MSysQueries
//   5        table definition of MSysRelationships
//   6        the usage maps of the four system tables, of their long-value
//            columns and of their indexes
//   7        the catalog's rows
//   8        the rows of MSysACEs
//   9, 10    the catalog's indexes "Id" (its key) and "ParentIdName"
//   11       the index "ObjectId" of MSysACEs
//   12       the index "ObjectIdAttribute" of MSysQueries
//   13–15    the indexes "szObject", "szReferencedObject" and
//            "szRelationship" of MSysRelationships
//   16       table definition of "Adressen"
//   17       its usage maps: the used pages (through the bitmap page), the
//            pages with free space
//   18       its usage bitmap
//   19 …     its rows
//
// The catalog holds what Access itself puts into a new database: the three
// containers "Tables", "Databases" and "Relationships" (Ids 0x0F000001 …,
// parent 0x0F000000), the database object "MSysDb" with its version
// properties, the system tables, the containers of forms, reports and the
// like, the documents "SummaryInfo" and "UserDefined", and the table
// "Adressen". A table's Id is the page of its definition. The access rights
// are those of an unsecured database: full rights for the Admin user and the
// Admins and Users groups. The system tables carry the indexes Access keeps
// on them; "Adressen" has none.

namespace {

using namespace Jet4;

constexpr int kGlobalMapPage = 1;
constexpr int kCatalogPage = 2;
constexpr int kAcesPage = 3;
constexpr int kQueriesPage = 4;
constexpr int kRelationshipsPage = 5;
constexpr int kSystemMapPage = 6;
constexpr int kCatalogDataPage = 7;
constexpr int kAcesDataPage = 8;
constexpr int kCatalogIdIndexPage = 9;
constexpr int kCatalogNameIndexPage = 10;
constexpr int kAcesIndexPage = 11;
constexpr int kQueriesIndexPage = 12;
constexpr int kRelationshipsIndexPage = 13; // and 14, 15
constexpr int kAddressTablePage = 16;
constexpr int kAddressMapPage = 17;
constexpr int kAddressBitmapPage = 18;
constexpr int kFirstAddressPage = 19;

constexpr qint64 kTablesId = 0x0F000001;
constexpr qint64 kDatabasesId = 0x0F000002;
constexpr qint64 kRelationshipsId = 0x0F000003;
constexpr qint64 kContainersParent = 0x0F000000;
constexpr qint64 kMSysDbId = 0x10000000;
constexpr qint64 kSystemFlag = qint64(qint32(0x80000000));
constexpr qint64 kFirstDocumentId = qint64(qint32(0x80000000));
constexpr int kNumberWidth = 5;

const QString kAddressTable = QStringLiteral("Adressen");

Column Fixed(const QString& name, ColumnType type, int length)
{
    return {name, type, length, ColumnFlag::Fixed | ColumnFlag::Updatable | ColumnFlag::System, false};
}

Column Variable(const QString& name, ColumnType type, int length = 0)
{
    return {name, type, length, ColumnFlag::Updatable | ColumnFlag::System, false};
}

Column BinaryColumn(const QString& name)
{
    return {name, ColumnType::Binary, 510, ColumnFlag::Updatable | ColumnFlag::Binary, false};
}

// MSysObjects, column by column in the order Access numbers them.
QList<Column> CatalogColumns()
{
    return {Fixed(QStringLiteral("Id"), ColumnType::Long, 4),
            Fixed(QStringLiteral("ParentId"), ColumnType::Long, 4),
            Variable(QStringLiteral("Name"), ColumnType::Text, 510),
            Fixed(QStringLiteral("Type"), ColumnType::Int, 2),
            Fixed(QStringLiteral("DateCreate"), ColumnType::DateTime, 8),
            Fixed(QStringLiteral("DateUpdate"), ColumnType::DateTime, 8),
            BinaryColumn(QStringLiteral("Owner")),
            Fixed(QStringLiteral("Flags"), ColumnType::Long, 4),
            Variable(QStringLiteral("Database"), ColumnType::Memo),
            Variable(QStringLiteral("Connect"), ColumnType::Memo),
            Variable(QStringLiteral("ForeignName"), ColumnType::Text, 510),
            Variable(QStringLiteral("RmtInfoShort"), ColumnType::Binary, 510),
            Variable(QStringLiteral("RmtInfoLong"), ColumnType::Ole),
            Variable(QStringLiteral("Lv"), ColumnType::Ole),
            Variable(QStringLiteral("LvProp"), ColumnType::Ole),
            Variable(QStringLiteral("LvModule"), ColumnType::Ole),
            Variable(QStringLiteral("LvExtra"), ColumnType::Ole)};
}
enum CatalogColumn { Id, ParentId, Name, Type, DateCreate, DateUpdate, Owner, Flags, LvProp = 14 };

QList<Column> AcesColumns()
{
    return {Fixed(QStringLiteral("ObjectId"), ColumnType::Long, 4), BinaryColumn(QStringLiteral("SID")),
            Fixed(QStringLiteral("ACM"), ColumnType::Long, 4),
            Fixed(QStringLiteral("FInheritable"), ColumnType::Bool, 1)};
}

QList<Column> QueriesColumns()
{
    return {Fixed(QStringLiteral("ObjectId"), ColumnType::Long, 4),
            Fixed(QStringLiteral("Attribute"), ColumnType::Byte, 1),
            Variable(QStringLiteral("Order"), ColumnType::Binary, 510),
            Variable(QStringLiteral("Name1"), ColumnType::Text, 510),
            Variable(QStringLiteral("Name2"), ColumnType::Text, 510),
            Variable(QStringLiteral("Expression"), ColumnType::Memo),
            Fixed(QStringLiteral("Flag"), ColumnType::Int, 2),
            Fixed(QStringLiteral("LvExtra"), ColumnType::Long, 4)};
}

QList<Column> RelationshipsColumns()
{
    return {Variable(QStringLiteral("szRelationship"), ColumnType::Text, 510),
            Fixed(QStringLiteral("grbit"), ColumnType::Long, 4),
            Fixed(QStringLiteral("ccolumn"), ColumnType::Long, 4),
            Fixed(QStringLiteral("icolumn"), ColumnType::Long, 4),
            Variable(QStringLiteral("szObject"), ColumnType::Text, 510),
            Variable(QStringLiteral("szColumn"), ColumnType::Text, 510),
            Variable(QStringLiteral("szReferencedObject"), ColumnType::Text, 510),
            Variable(QStringLiteral("szReferencedColumn"), ColumnType::Text, 510)};
}

// "Adressen": sixteen text columns of variable length, compressed.
QList<Column> AddressColumns()
{
    QList<Column> columns;
    const QStringList names = AccessExportColumnNames();
    for (int i = 0; i < names.size(); ++i)
        columns.append(
            {names.at(i), ColumnType::Text, 2 * (i == 0 ? kNumberWidth : kSegmentWidth), ColumnFlag::Updatable, true});
    return columns;
}

// The owners of the catalog's objects: the Admin user (A6 33), the Users
// group (A7 33), the Admins group of the standard workgroup, and the
// engine itself (A7 31) for the system tables and containers.
const QByteArray kAdminUser = QByteArray::fromHex("A633");
const QByteArray kUsersGroup = QByteArray::fromHex("A733");
const QByteArray kCreatorGroup = QByteArray::fromHex("A736");
const QByteArray kEngineOwner = QByteArray::fromHex("A731");
const QByteArray kAdminsGroup = QByteArray::fromHex(
    "A4F74667E17167EED7B10F8FFEEF76FFAAE3665105BDD29D4D4B3952D9FB9A07660C5BD2D87DDDB31E659019");

constexpr qint64 kFullRights = 0xFFFFF;

QList<QList<Value>> CatalogRows(const QDateTime& now)
{
    const auto row = [&](qint64 id, qint64 parent, const QString& name, qint64 type, const QByteArray& owner,
                         qint64 flags, const QByteArray& properties = {}) {
        QList<Value> r(17);
        r[Id] = id;
        r[ParentId] = parent;
        r[Name] = name;
        r[Type] = type;
        r[DateCreate] = now;
        r[DateUpdate] = now;
        r[Owner] = owner;
        r[Flags] = flags;
        if (!properties.isEmpty())
            r[LvProp] = properties;
        return r;
    };

    PropertyBlock database;
    database.add(QString(), QStringLiteral("AccessVersion"), ColumnType::Text, EncodeText(u"08.50", false));
    QByteArray build(4, '\0');
    qToLittleEndian<qint32>(6620, build.data());
    database.add(QString(), QStringLiteral("Build"), ColumnType::Long, build);

    // Every column of "Adressen" takes zero-length values.
    PropertyBlock addresses;
    for (const QString& column : AccessExportColumnNames())
        addresses.add(column, QStringLiteral("AllowZeroLength"), ColumnType::Bool, QByteArray(1, '\xFF'));

    const qint64 documentType = qint64(qint16(0x800B));
    QList<QList<Value>> rows{
        row(kTablesId, kContainersParent, QStringLiteral("Tables"), 3, kEngineOwner, kSystemFlag),
        row(kDatabasesId, kContainersParent, QStringLiteral("Databases"), 3, kEngineOwner, kSystemFlag),
        row(kRelationshipsId, kContainersParent, QStringLiteral("Relationships"), 3, kEngineOwner, kSystemFlag),
        row(kMSysDbId, kDatabasesId, QStringLiteral("MSysDb"), 2, kAdminUser, kSystemFlag, database.bytes()),
        row(kCatalogPage, kTablesId, QStringLiteral("MSysObjects"), 1, kEngineOwner, kSystemFlag),
        row(kAcesPage, kTablesId, QStringLiteral("MSysACEs"), 1, kEngineOwner, kSystemFlag),
        row(kQueriesPage, kTablesId, QStringLiteral("MSysQueries"), 1, kEngineOwner, kSystemFlag),
        row(kRelationshipsPage, kTablesId, QStringLiteral("MSysRelationships"), 1, kEngineOwner, kSystemFlag),
    };
    const QString containers[] = {QStringLiteral("DataAccessPages"), QStringLiteral("Forms"),
                                  QStringLiteral("Modules"),         QStringLiteral("Reports"),
                                  QStringLiteral("Scripts"),         QStringLiteral("SysRel")};
    qint64 id = kFirstDocumentId;
    for (const QString& name : containers)
        rows.append(row(id++, kContainersParent, name, 3, kAdminUser, 0));
    rows.append(row(id++, kDatabasesId, QStringLiteral("SummaryInfo"), documentType, kAdminUser, 0));
    rows.append(row(id++, kDatabasesId, QStringLiteral("UserDefined"), documentType, kAdminUser, 0));
    rows.append(row(kAddressTablePage, kTablesId, kAddressTable, 1, kAdminUser, 0, addresses.bytes()));
    return rows;
}

// The rights an unsecured database grants on each object.
QList<QList<Value>> AceRows()
{
    QList<QList<Value>> rows;
    const auto ace = [&](qint64 object, const QByteArray& sid, qint64 rights, bool inheritable) {
        rows.append({object, sid, rights, inheritable});
    };
    for (qint64 container = kFirstDocumentId; container < kFirstDocumentId + 6; ++container)
        for (const QByteArray& sid : {kAdminsGroup, kAdminUser, kUsersGroup, kCreatorGroup})
            ace(container, sid, kFullRights, true);
    ace(kFirstDocumentId + 6, kUsersGroup, 0x10000, false);
    ace(kFirstDocumentId + 7, kUsersGroup, 0x10000, false);
    ace(kCatalogPage, kAdminsGroup, 393300, false);
    ace(kCatalogPage, kAdminUser, 393216, false);
    ace(kCatalogPage, kUsersGroup, 20, false);
    ace(kAcesPage, kAdminsGroup, 393300, false);
    ace(kAcesPage, kAdminUser, 393216, false);
    ace(kQueriesPage, kAdminsGroup, 393236, false);
    ace(kQueriesPage, kAdminUser, 393216, false);
    ace(kQueriesPage, kUsersGroup, 20, false);
    ace(kRelationshipsPage, kAdminsGroup, 393236, false);
    ace(kRelationshipsPage, kAdminUser, 917504, false);
    ace(kRelationshipsPage, kUsersGroup, 20, false);
    for (const QByteArray& sid : {kAdminsGroup, kAdminUser, kUsersGroup, kCreatorGroup})
        ace(kAddressTablePage, sid, kFullRights, false);
    ace(kTablesId, kAdminsGroup, 1048319, true);
    ace(kTablesId, kAdminUser, 1048319, true);
    ace(kTablesId, kUsersGroup, 1048319, true);
    ace(kTablesId, kCreatorGroup, 983294, true);
    ace(kDatabasesId, kAdminUser, 393216, false);
    ace(kRelationshipsId, kAdminsGroup, kFullRights, true);
    ace(kRelationshipsId, kAdminUser, 393217, false);
    ace(kRelationshipsId, kUsersGroup, kFullRights, true);
    ace(kRelationshipsId, kCreatorGroup, 983294, true);
    ace(kMSysDbId, kAdminsGroup, 393230, false);
    ace(kMSysDbId, kAdminUser, 393230, false);
    ace(kMSysDbId, kUsersGroup, 14, false);
    return rows;
}

// A system table: its definition, its rows (on one data page) and the
// leaf pages of its indexes.
struct SystemTable {
    QString name;
    int definitionPage;
    QList<Column> columns;
    QList<QList<Value>> rows;
    int dataPage = 0; // 0: no rows
    QList<IndexDefinition> indexes;
    QList<LongValueMaps> longValueMaps;
};

// A map page: a data page of usage map rows that no table owns.
QByteArray MapPage(const QList<QByteArray>& maps)
{
    DataPages page(0);
    for (const QByteArray& m : maps)
        page.add(m);
    return page.bytes();
}

// Everything before the rows of "Adressen" (pages 0 to 18), once their
// pages are known.
QByteArray SystemPages(int addressRows, const QList<int>& addressPages, int pageCount, const QDateTime& now)
{
    const QByteArray noPages = InlineUsageMap(0, {});
    const auto index = [](const QString& name, QList<int> columns, int leafPage, bool primary = false) {
        return IndexDefinition{name, std::move(columns), primary, 0, leafPage};
    };
    QList<SystemTable> tables{
        {QStringLiteral("MSysObjects"),
         kCatalogPage,
         CatalogColumns(),
         CatalogRows(now),
         kCatalogDataPage,
         {index(QStringLiteral("Id"), {Id}, kCatalogIdIndexPage, true),
          index(QStringLiteral("ParentIdName"), {ParentId, Name}, kCatalogNameIndexPage)}},
        {QStringLiteral("MSysACEs"),
         kAcesPage,
         AcesColumns(),
         AceRows(),
         kAcesDataPage,
         {index(QStringLiteral("ObjectId"), {0}, kAcesIndexPage)}},
        {QStringLiteral("MSysQueries"),
         kQueriesPage,
         QueriesColumns(),
         {},
         0,
         {index(QStringLiteral("ObjectIdAttribute"), {0, 1}, kQueriesIndexPage)}},
        {QStringLiteral("MSysRelationships"),
         kRelationshipsPage,
         RelationshipsColumns(),
         {},
         0,
         {index(QStringLiteral("szObject"), {4}, kRelationshipsIndexPage),
          index(QStringLiteral("szReferencedObject"), {6}, kRelationshipsIndexPage + 1),
          index(QStringLiteral("szRelationship"), {0}, kRelationshipsIndexPage + 2)}},
    };

    // The system map page: each table's used-pages and free-space maps, two
    // maps per long-value column, one per index.
    QList<QByteArray> maps;
    const auto addMap = [&](const QByteArray& map) {
        maps.append(map);
        return RowPointer(kSystemMapPage, int(maps.size()) - 1);
    };
    QByteArray definitions;
    QByteArray dataPages;
    QByteArray indexPages;
    for (SystemTable& t : tables) {
        const QList<int> pages = t.dataPage ? QList<int>{t.dataPage} : QList<int>{};
        const quint32 used = addMap(InlineUsageMap(0, pages));
        const quint32 free = addMap(InlineUsageMap(0, pages));
        for (int c = 0; c < t.columns.size(); ++c)
            if (t.columns.at(c).longValue()) {
                const quint32 lvUsed = addMap(noPages);
                t.longValueMaps.append({c, lvUsed, addMap(noPages)});
            }
        QList<QList<QByteArray>> entries(t.indexes.size());
        if (t.dataPage) {
            const RowLayout layout(t.columns);
            DataPages data(t.definitionPage);
            for (const QList<Value>& r : t.rows) {
                const DataPages::Place place = data.add(layout.encode(r));
                Q_ASSERT(place.page == 0); // the system tables' rows fit one page
                for (int i = 0; i < t.indexes.size(); ++i)
                    entries[i].append(Jet4::IndexEntry(IndexKey(t.columns, t.indexes.at(i), r), t.dataPage, place.row));
            }
            dataPages += data.bytes();
        }
        for (int i = 0; i < t.indexes.size(); ++i) {
            t.indexes[i].usedMap = addMap(InlineUsageMap(0, {t.indexes.at(i).leafPage}));
            indexPages += IndexLeafPage(t.definitionPage, entries.at(i));
        }
        definitions += TableDefinitionPage(
            {t.name, true, t.columns, int(t.rows.size()), used, free, t.longValueMaps, t.indexes});
    }

    QByteArray file = DatabaseDefinitionPage(now);
    // The global map marks the pages past the end of the file as free.
    QList<int> beyond;
    for (int p = pageCount; p < (kUsageMapRowSize - 5) * 8; ++p)
        beyond.append(p);
    QByteArray global = MapPage({InlineUsageMap(0, beyond), noPages});
    global[4] = char(kGlobalMapPage);
    file += global;
    file += definitions;
    file += MapPage(maps);
    file += dataPages;
    file += indexPages;

    file += TableDefinitionPage({kAddressTable,
                                 false,
                                 AddressColumns(),
                                 addressRows,
                                 RowPointer(kAddressMapPage, 0),
                                 RowPointer(kAddressMapPage, 1),
                                 {},
                                 {}});
    const int lastPage = addressPages.isEmpty() ? 0 : addressPages.last();
    file += MapPage({ReferenceUsageMap({kAddressBitmapPage}),
                     addressPages.isEmpty() ? noPages : InlineUsageMap(lastPage, {lastPage})});
    file += UsageBitmapPage(0, addressPages);
    Q_ASSERT(file.size() == qsizetype(kFirstAddressPage) * kPageSize);
    return file;
}

} // namespace

QString AccessExportTarget(const Database& db)
{
    return db.basePath + QStringLiteral(".MDB");
}

QStringList AccessExportColumnNames()
{
    QStringList names{QStringLiteral("Nummer:")};
    for (int seg = 0; seg < kSegmentCount; ++seg)
        names << SegmentCaption(seg);
    return names;
}

Outcome ExportAccess(Database& db, AccessVersion, const QString& target)
{
    if (Outcome refused = BeginTableExport(db, target, kAccessExportMinimumSpace); !refused)
        return refused;
    // A lock file an engine left beside the database loses its read-only mark.
    const QString lockFile = db.basePath + QStringLiteral(".LDB");
    if (FileExists(lockFile))
        SetFileAttributes(lockFile, kAttrArchive);

    StagedFile staged; // removed again unless renamed over the target
    int err = 0;
    const auto fail = [&](int error) {
        staged.discard();
        return FailTableExport(db, error);
    };

    const int rows = std::max(0, db.liveCount);
    const RowLayout layout(AddressColumns());
    DataPages pages(kAddressTablePage);
    AddressRecord address;
    QList<Value> values(1 + kSegmentCount);
    for (int position = 1; position <= rows; ++position) {
        if (!db.ReadAddress(position, address))
            return fail(db.dataFile.systemError());
        values[0] = QString::number(position);
        for (int seg = 0; seg < kSegmentCount; ++seg)
            values[1 + seg] = Ansi::Decode(TableValue(address, seg));
        pages.add(layout.encode(values));
    }
    QList<int> addressPages;
    for (int p = 0; p < pages.count(); ++p)
        addressPages.append(kFirstAddressPage + p);
    if (addressPages.size() > kPagesPerBitmapPage)
        return fail(EFBIG);

    const mode_t mode = ReplacementMode(target);
    // The creation time the file carries; SOURCE_DATE_EPOCH (seconds since
    // 1970, the reproducible-builds convention) fixes it, so two exports of
    // the same database can be compared byte for byte.
    bool fixed = false;
    const qint64 epoch = qEnvironmentVariable("SOURCE_DATE_EPOCH").toLongLong(&fixed);
    const QDateTime now = fixed ? QDateTime::fromSecsSinceEpoch(epoch) : QDateTime::currentDateTime();
    if (!staged.createBeside(target, err) ||
        !staged.append(SystemPages(rows, addressPages, kFirstAddressPage + pages.count(), now), err) ||
        !staged.append(pages.bytes(), err) || !staged.flush(err) || !staged.setMode(mode, err) ||
        !staged.renameOver(target, err))
        return fail(err);
    staged.close();
    return EndTableExport(db, target);
}

Outcome ExportAccess(Database& db, AccessVersion version)
{
    return ExportAccess(db, version, AccessExportTarget(db));
}
