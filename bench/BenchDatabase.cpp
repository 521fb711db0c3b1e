#include "BenchDatabase.h"

#include <map>

#include <benchmark/benchmark.h>

#include <QFile>
#include <QFileInfo>

#include "AddressRecord.h"
#include "IndexEntry.h"
#include "TestFiles.h"

#include <QStringList>

#include <algorithm>
#include <numeric>
#include <random>

namespace {

const QStringList kVornamen = {"Anna", "Jürgen",     "Björn",  "Sören",    "Käthe", "Günther", "Hans-Jörg",
                               "Lena", "Maximilian", "Sophie", "Ömer",     "Elif",  "Renée",   "Zoë",
                               "Karl", "Ursula",     "Heinz",  "Brigitte", "Jörg",  "Gisela"};
const QStringList kNachnamen = {
    "Müller",   "Schmidt",    "Schneider", "Fischer",  "Weiß",     "Meyer",    "Wagner",    "Becker",      "Schulz",
    "Hoffmann", "Schäfer",    "Koch",      "Bauer",    "Richter",  "Klein",    "Wolf",      "Schröder",    "Neumann",
    "Schwarz",  "Zimmermann", "Braun",     "Krüger",   "Hofmann",  "Hartmann", "Lange",     "Schmitt",     "Werner",
    "Schmitz",  "Krause",     "Meier",     "Lehmann",  "Schmid",   "Schulze",  "Maier",     "Köhler",      "Herrmann",
    "König",    "Walter",     "Mayer",     "Huber",    "Kaiser",   "Fuchs",    "Peters",    "Lang",        "Scholz",
    "Möller",   "Weiß",       "Jung",      "Hahn",     "Schubert", "Vogel",    "Friedrich", "Keller",      "Günther",
    "Frank",    "Berger",     "Winkler",   "Roth",     "Beck",     "Lorenz",   "Baumann",   "Franke",      "Albrecht",
    "Schuster", "Simon",      "Ludwig",    "Böhm",     "Winter",   "Kraus",    "Martin",    "Schumacher",  "Krämer",
    "Vogt",     "Stein",      "Jäger",     "Otto",     "Sommer",   "Groß",     "Seidel",    "Heinrich",    "Brandt",
    "Haas",     "Schreiber",  "Graf",      "Schulte",  "Dietrich", "Ziegler",  "Kuhn",      "Kühn",        "Pohl",
    "Engel",    "Horn",       "Busch",     "Bergmann", "Thomas",   "Voigt",    "Sauer",     "Arnold",      "Wolff",
    "Pfeiffer", "Öztürk",     "Özdemir",   "Ähnlich",  "Überall",  "Ockenfuß", "Eßer",      "Straßburger", "de la Cruz",
    "van Dijk", "Ølstad"};
const QStringList kOrte = {
    "Berlin",     "Hamburg",   "München", "Köln",    "Frankfurt am Main", "Stuttgart",  "Düsseldorf", "Leipzig",
    "Dortmund",   "Essen",     "Bremen",  "Dresden", "Hannover",          "Nürnberg",   "Duisburg",   "Bochum",
    "Wuppertal",  "Bielefeld", "Bonn",    "Münster", "Öhringen",          "Oberhausen", "Zwickau",    "Lübeck",
    "Göttingen",  "Würzburg",  "Gießen",  "Fürth",   "Saarbrücken",       "Osnabrück",  "Tübingen",   "Jülich",
    "Überlingen", "Ärzen",     "Aachen"};
const QStringList kStrassen = {
    "Hauptstraße",   "Schulstraße",    "Gartenstraße",           "Bahnhofstraße", "Dorfstraße",
    "Bergstraße",    "Birkenweg",      "Lindenstraße",           "Kirchstraße",   "Waldstraße",
    "Ringstraße",    "Schillerstraße", "Goethestraße",           "Am Mühlbach",   "Königsallee",
    "Brückenstraße", "Jahnstraße",     "Friedrich-Ebert-Straße", "Rosenweg",      "Ölmühlenweg"};
const QStringList kFirmen = {"Müller & Söhne GmbH", "Bäckerei Schäfer", "Ingenieurbüro Weiß", "Autohaus König KG",
                             "Stadtwerke",          "Gärtnerei Grün",   "Schreinerei Böhm",   "Steuerkanzlei Groß",
                             "Praxis Dr. Jäger",    "Möbelhaus Krüger"};

} // namespace

QString MakeBenchDatabase(const QString& folder, int count)
{
    count = std::clamp(count, 0, kMaxEntries);
    std::mt19937 random(20000);
    auto pick = [&random](const QStringList& list) { return list[int(random() % unsigned(list.size()))]; };
    auto chance = [&random](int percent) { return int(random() % 100u) < percent; };

    std::vector<AddressRecord> records;
    records.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        AddressRecord r;
        const bool woman = chance(50);
        if (chance(10))
            r.setSegment(AdrSeg::Titel, chance(70) ? "Dr." : "Prof. Dr.");
        r.setSegment(AdrSeg::Vorname, pick(kVornamen));
        r.setSegment(AdrSeg::Nachname, chance(2) ? QString() : pick(kNachnamen));
        r.setSegment(AdrSeg::Anrede, woman ? "Frau" : "Herr");
        if (chance(30)) {
            r.setSegment(AdrSeg::Firma1, pick(kFirmen));
            if (chance(30))
                r.setSegment(AdrSeg::Firma2, "Abteilung " + QString::number(random() % 40 + 1));
        }
        r.setSegment(AdrSeg::Strasse, pick(kStrassen) + ' ' + QString::number(random() % 180 + 1));
        if (chance(10))
            r.setSegment(AdrSeg::Postfach, "Postfach " + QString::number(random() % 90000 + 10000));
        r.setSegment(AdrSeg::Plz, QStringLiteral("%1").arg(random() % 99000 + 1000, 5, 10, QLatin1Char('0')));
        r.setSegment(AdrSeg::Ort, pick(kOrte));
        r.setSegment(AdrSeg::Land, chance(90) ? "Deutschland" : "Österreich");
        r.setSegment(AdrSeg::Telefon,
                     QStringLiteral("0%1/%2").arg(random() % 9000 + 30).arg(random() % 9000000 + 100000));
        if (chance(40))
            r.setSegment(AdrSeg::Telefax,
                         QStringLiteral("0%1/%2").arg(random() % 9000 + 30).arg(random() % 9000000 + 100000));
        if (chance(20))
            r.setSegment(AdrSeg::Notiz, "Kunde seit " + QString::number(1980 + random() % 17));
        records.push_back(r);
    }

    std::vector<int> order(static_cast<size_t>(count));
    std::iota(order.begin(), order.end(), 1);
    std::shuffle(order.begin(), order.end(), random);
    std::vector<IndexEntry> index;
    index.reserve(order.size());
    for (int record : order)
        index.push_back(IndexEntry::Live(record));

    const QString base = folder + QStringLiteral("/KUNDEN");
    if (!TestFiles::Write(base + QStringLiteral(".WDB"), TestFiles::Records(records)) ||
        !TestFiles::Write(base + QStringLiteral(".WID"), TestFiles::Index(index)))
        return QString();
    return base + QStringLiteral(".WDB");
}

bool OpenBenchDatabase(Database& db, const QString& dataFile)
{
    const QFileInfo data(dataFile);
    db.basePath = data.absolutePath() + QLatin1Char('/') + data.completeBaseName();
    db.dataFileName = data.fileName();
    db.folder = data.absolutePath() + QLatin1Char('/');
    db.dataFile = db.OpenDataFile(db.dataFilePath());
    if (!db.dataFile.isOpen())
        return false;
    db.LoadIndex();
    db.ShowRecord();
    return true;
}

void ShowEveryAddress(Database& db)
{
    for (int position = 1; position <= db.liveCount; ++position) {
        db.currentPosition = position;
        db.ShowRecord();
    }
    benchmark::DoNotOptimize(db.segmentText(int(AdrSeg::Nachname)));
}

bool WriteAddressCsv(Database& db, const QString& path, const QStringList& columnNames)
{
    QFile csv(path);
    if (!csv.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray out = columnNames.join(QLatin1Char(',')).toUtf8() + '\n';
    const auto quoted = [&out](const QByteArray& value) {
        out += '"';
        out += QByteArray(value).replace('"', "\"\"");
        out += '"';
    };
    AddressRecord record;
    for (int position = 1; position <= db.liveCount; ++position) {
        db.ReadAddress(position, record);
        quoted(QByteArray::number(position));
        for (int seg = 0; seg < kSegmentCount; ++seg) {
            out += ',';
            quoted(record.segment(seg).toUtf8());
        }
        out += '\n';
    }
    return csv.write(out) == out.size() && csv.flush();
}

BenchDb::BenchDb(int count)
{
    db = std::make_unique<Database>(prompter);
    OpenBenchDatabase(*db, MakeBenchDatabase(dir.path(), count));
}

BenchDb& BenchDb::Shared()
{
    return Of(kCount);
}

BenchDb& BenchDb::Of(int count)
{
    static std::map<int, std::unique_ptr<BenchDb>> made;
    auto& slot = made[count];
    if (!slot)
        slot = std::make_unique<BenchDb>(count);
    return *slot;
}

void BenchCounts(benchmark::internal::Benchmark* b)
{
    b->ArgName("n");
    for (int count : kBenchCounts)
        b->Arg(count);
}
