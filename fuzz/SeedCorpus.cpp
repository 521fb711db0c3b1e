// Writes each harness's seed corpus of every harness with the program's own writers:
//
//   fuzz_seeds OUT-FOLDER [SAMPLES-FOLDER]
//
// OUT-FOLDER/<harness>/ receives small valid files made from a few
// addresses (umlauts and "€", empty segments, segments of exactly 30
// characters, one to three company lines): the table exports in each
// variant, the merge data, CSV and vCard exports, the ASCII save, an
// initialisation file, a letter template store and the single-instance
// requests as a later instance sends them. With a folder of foreign sample
// files (dbase/, paradox/, access/), the small ones join the corpus as well,
// a dBASE table together with its memo file.
#include "AccessExport.h"
#include "DbfFile.h"
#include "FuzzSupport.h"
#include "LetterTemplate.h"
#include "ParadoxFile.h"
#include "Reorganisation.h"
#include "SettingsStore.h"
#include "SingleInstance.h"
#include "TemplateStore.h"
#include "TextExport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

#include <cstdio>
#include <initializer_list>
#include <utility>

namespace {

// The root of the corpus. main sets it once from the first argument before a seed writer runs, and
// Seed puts one folder per harness below it, adding the slash itself.
QString out;

// Does not return: std::exit ends the process with code 1, so callers need no error path after it.
// Destructors of the caller's locals do not run, and seeds written earlier stay on disk.
void Fail(const QString& what)
{
    std::fprintf(stderr, "fuzz_seeds: %s\n", qPrintable(what));
    std::exit(1);
}

// Doubles as the check that a writer really made its file: one that cannot be opened ends the
// program. TextSeeds leans on this, since it drops the results of its exports. An empty file
// passes.
QByteArray Read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        Fail(QStringLiteral("%1 was not written").arg(path));
    return file.readAll();
}

// Creates the harness folder on first use. A second seed with the same harness and name replaces
// the first, so callers put the variant or format into the name.
void Seed(const QString& harness, const QString& name, const QByteArray& bytes)
{
    const QString folder = out + QLatin1Char('/') + harness;
    QDir().mkpath(folder);
    QFile file(folder + QLatin1Char('/') + name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        Fail(QStringLiteral("cannot write %1").arg(file.fileName()));
}

// Sets the listed segments in order and leaves the others as a new AddressRecord has them; an
// empty list gives the untouched record.
AddressRecord Address(std::initializer_list<std::pair<AdrSeg, QString>> segments)
{
    AddressRecord record;
    for (const auto& [seg, text] : segments)
        record.setSegment(seg, text);
    return record;
}

QByteArray Addresses()
{
    // The values are picked for their edge cases: a semicolon and quotes in Firma2, a comma in
    // Notiz, leading blanks before Berlin, and a Firma1 of 8 special characters plus A to V, 8 +
    // 22 = 30. The last record sets nothing at all.
    const AddressRecord records[] = {
        Address({{AdrSeg::Titel, QStringLiteral("Dr.")},
                 {AdrSeg::Vorname, QStringLiteral("Jürgen")},
                 {AdrSeg::Nachname, QStringLiteral("Müller")},
                 {AdrSeg::Anrede, QStringLiteral("Sehr geehrter Herr Müller")},
                 {AdrSeg::Firma1, QStringLiteral("Muster & Söhne GmbH")},
                 {AdrSeg::Firma2, QStringLiteral("Einkauf; Lager \"Nord\"")},
                 {AdrSeg::Strasse, QStringLiteral("Große Straße 7")},
                 {AdrSeg::Postfach, QStringLiteral("12 34")},
                 {AdrSeg::Plz, QStringLiteral("50667")},
                 {AdrSeg::Ort, QStringLiteral("Köln")},
                 {AdrSeg::Land, QStringLiteral("D")},
                 {AdrSeg::Telefon, QStringLiteral("0221 123")},
                 {AdrSeg::Telefax, QStringLiteral("0221 124")},
                 {AdrSeg::Notiz, QStringLiteral("Preis 5 € für Öl, Äpfel")}}),
        Address({{AdrSeg::Nachname, QStringLiteral("Weiß-Schmidtbauer von Ahrenßb")},
                 {AdrSeg::Firma1, QStringLiteral("ÄÖÜäöüß€ABCDEFGHIJKLMNOPQRSTUV")},
                 {AdrSeg::Firma2, QStringLiteral("Zweite Zeile")},
                 {AdrSeg::Firma3, QStringLiteral("Dritte Zeile")},
                 {AdrSeg::Notiz, QStringLiteral("012345678901234567890123456789")},
                 {AdrSeg::Ort, QStringLiteral("  Berlin")}}),
        Address({{AdrSeg::Nachname, QStringLiteral("Erster")}, {AdrSeg::Plz, QStringLiteral("54321")}}),
        Address({}),
    };
    // Records lie end to end with no header or separator, so the result is exactly 4 * kRecordSize
    // bytes and a record's place follows from its number alone.
    QByteArray bytes;
    for (const AddressRecord& r : records)
        bytes.append(r.bytes.data(), kRecordSize);
    return bytes;
}

// The text exports take a progress object by reference; this one drops what they report, as there
// is no window to show it in.
struct NoProgress final : ExportProgress {
    void setTitle(const QString&) override { }
    void setPercent(int) override { }
};

// A database of the addresses in a fresh folder, as the exports see it.
struct Source {
    // Must stay declared before open, which is constructed from it: members are initialised in the
    // order of their declaration. File names are appended directly, so the folder has to end in a
    // separator.
    QString folder = Fuzz::FreshFolder();
    Fuzz::OpenDatabase open{folder};
    Source()
    {
        // OpenDatabase has already opened a data file here. It is closed before the contents are
        // replaced, then reopened, so that the index is loaded from the new records and the record
        // shown comes from that index. Changing this order would leave the database on its old
        // contents.
        open.db.dataFile.close();
        Fuzz::WriteFile(folder + QStringLiteral("KUNDEN.WDB"), Addresses());
        open.db.dataFile = open.db.OpenDataFile(open.db.dataFilePath());
        open.db.LoadIndex();
        open.db.ShowRecord();
    }
    QString path(const QString& name) const { return folder + name; }
};

// Ticks every box and leaves only the two format switches to the caller.
ExportChoice Everything(bool ascii, bool cumulative)
{
    ExportChoice choice;
    choice.boxes.fill(true);
    choice.from = 1;
    // The range 1 to 4 matches the four records of Addresses; a record added there is exported
    // only if this limit grows with it.
    choice.to = 4;
    choice.ascii = ascii;
    choice.cumulative = cumulative;
    return choice;
}

// Every variant gets a Source of its own, so each export starts from the same addresses in a
// folder without an earlier T file. A failed export stops the program before anything is seeded
// from it.
void TableSeeds()
{
    for (const DbfVariant v : kDbfVariants) {
        Source s;
        if (!Show(s.open.prompter, ExportDbf(s.open.db, v, s.path(QStringLiteral("T.DBF")))))
            Fail(QStringLiteral("the dBASE export failed"));
        Seed(QStringLiteral("dbf"), QStringLiteral("export-%1.dbf").arg(int(v)), Read(s.path(QStringLiteral("T.DBF"))));
    }
    for (const ParadoxVersion v : {ParadoxVersion::V3, ParadoxVersion::V4, ParadoxVersion::V5}) {
        Source s;
        if (!Show(s.open.prompter, ExportParadox(s.open.db, v, s.path(QStringLiteral("T.DB")))))
            Fail(QStringLiteral("the Paradox export failed"));
        Seed(QStringLiteral("paradox"), QStringLiteral("export-%1.db").arg(ParadoxVersionByte(v)),
             Read(s.path(QStringLiteral("T.DB"))));
    }
    {
        Source s;
        if (!Show(s.open.prompter, ExportAccess(s.open.db, AccessVersion::V20, s.path(QStringLiteral("T.MDB")))))
            Fail(QStringLiteral("the Access export failed"));
        Seed(QStringLiteral("jet"), QStringLiteral("export.mdb"), Read(s.path(QStringLiteral("T.MDB"))));
    }
}

void TextSeeds()
{
    NoProgress progress;
    // Two switches give four files: msword.dat, msword-anschrift.dat, msword-ascii.dat and
    // msword-ascii-anschrift.dat.
    for (const bool ascii : {false, true})
        for (const bool cumulative : {false, true}) {
            Source s;
            const QString target = s.path(QStringLiteral("T.DAT"));
            Show(s.open.prompter,
                 ExportMsWord(s.open.db, Everything(ascii, cumulative), progress, AskThrough(s.open.prompter), target));
            Seed(QStringLiteral("mergedata"),
                 QStringLiteral("msword%1%2.dat").arg(ascii ? "-ascii" : "", cumulative ? "-anschrift" : ""),
                 Read(target));
        }
    // Both vCard versions feed the same harness; the format number in the seed's name keeps the
    // second from replacing the first.
    const std::pair<TextExportFormat, QString> books[] = {
        {TextExportFormat::Utf8Csv, QStringLiteral("utf8csv")},
        {TextExportFormat::VCard40, QStringLiteral("vcard")},
        {TextExportFormat::VCard30, QStringLiteral("vcard")},
    };
    for (const auto& [format, harness] : books) {
        Source s;
        const QString target = s.path(QStringLiteral("T.OUT"));
        Show(s.open.prompter, ExportAddressBook(s.open.db, format, Everything(false, false), progress, target));
        const QByteArray bytes = Read(target);
        Seed(harness, QStringLiteral("export-%1").arg(int(format)), bytes);
        if (format == TextExportFormat::Utf8Csv) {
            // Merge data in UTF-8 with its byte order mark, as spreadsheets save it.
            QByteArray semicolons = bytes;
            // Swaps commas inside the texts too, not just the separators: "Öl, Äpfel" becomes "Öl;
            // Äpfel". That is fine for a seed, which need not match the addresses.
            semicolons.replace(',', ';');
            Seed(QStringLiteral("mergedata"), QStringLiteral("utf8.dat"), semicolons);
        }
    }
    {
        Source s;
        // No target is passed here; the copy is picked up as KUNDEN.DBK next to the data file
        // KUNDEN.WDB.
        Show(s.open.db.prompter(), SaveAsciiCopy(s.open.db, s.open.view, AskThrough(s.open.db.prompter())));
        Seed(QStringLiteral("ascii"), QStringLiteral("save.dbk"), Read(s.path(QStringLiteral("KUNDEN.DBK"))));
    }
}

void SettingsSeeds()
{
    const QString folder = Fuzz::FreshFolder();
    const QString path = folder + QStringLiteral("Vennacor.INI");
    {
        SettingsDocument doc(SettingsMode::File, path);
        doc.write(QStringLiteral("Optionen"), QStringLiteral("Netzwerk"), QStringLiteral("0"));
        doc.write(QStringLiteral("Optionen"), QStringLiteral("Druckvorschau"), QStringLiteral("1"));
        // The blanks at both ends are deliberate, as are the null value, the umlaut in a section
        // name and the quotes inside a value below: they are the cases where writing and reading a
        // line can disagree.
        doc.write(QStringLiteral("Optionen"), QStringLiteral("StartOrdner"), QStringLiteral(" /home/jürgen/Daten "));
        doc.write(QStringLiteral("Datenbank-Liste"), QStringLiteral("Datei1"), QStringLiteral("/tmp/KUNDEN.WDB"));
        doc.write(QStringLiteral("Datenbank-Liste"), QStringLiteral("Datei2"), QString());
        doc.write(QStringLiteral("Wählen"), QStringLiteral("Befehl"), QStringLiteral("\"dial\" --nummer"));
        if (!doc.save())
            Fail(QStringLiteral("the initialisation file was not saved"));
    }
    Seed(QStringLiteral("ini"), QStringLiteral("utf8.ini"), Read(path));
    QByteArray crlf = Read(path);
    // Counts on the saved file having bare line feeds; a CR LF already there would turn into CR CR
    // LF.
    crlf.replace("\n", "\r\n");
    Seed(QStringLiteral("ini"), QStringLiteral("crlf.ini"), crlf);
}

void TemplateSeeds()
{
    const QString folder = Fuzz::FreshFolder();
    const QString path = TemplateStorePath(folder);
    ScriptedPrompter prompter;
    if (!Show(prompter, CreateTemplateStore(path)))
        Fail(QStringLiteral("the template store was not created"));
    // Has to be read before SaveTemplate changes the same file, as this seed is the store without
    // a saved letter.
    Seed(QStringLiteral("templatestore"), QStringLiteral("new.mdb"), Read(path));
    LetterTemplate letter;
    letter.setTitle(QStringLiteral("Brief an Müller"));
    letter.setSegment(0, QStringLiteral("Jürgen Müller · Große Straße 7 · 50667 Köln"));
    letter.setSegment(6, QStringLiteral("Ihre Anfrage vom 1. März"));
    letter.setSegment(8, QStringLiteral("Sehr geehrte Damen und Herren,\r\nPreis 5 €.\r\n"));
    letter.setReferenceLabels(true);
    letter.setDistance(0, QStringLiteral("01,70"));
    // Marks segments 0 to 8 as changed, which takes in the highest index filled above, 8, and also
    // those left without text.
    for (int i = 0; i < 9; ++i)
        letter.setChanged(i, true);
    if (!Show(prompter, SaveTemplate(path, letter)))
        Fail(QStringLiteral("the template was not saved"));
    Seed(QStringLiteral("templatestore"), QStringLiteral("letter.mdb"), Read(path));
    // The store is a database the import reads as well.
    Seed(QStringLiteral("jet"), QStringLiteral("serbrief.mdb"), Read(path));
}

// The requests a later instance sends, caught by a server in its place.
void InstanceSeeds()
{
    // A name of its own keeps this server apart from a running program and from the instance
    // harness, which claims another name.
    const QString name = QStringLiteral("VennacorSeeds");
    const QString socketPath = SingleInstance::SocketPath(name);
    // A socket file left by a run that ended early would make listen fail on Unix, so it is
    // removed first.
    QLocalServer::removeServer(socketPath);
    QLocalServer server;
    if (!server.listen(socketPath))
        Fail(QStringLiteral("cannot listen on %1").arg(socketPath));
    const std::pair<QString, QString> requests[] = {
        {QStringLiteral("raise"), QString()},
        {QStringLiteral("open"), QStringLiteral("/home/jürgen/Daten/KUNDEN.WDB")},
        {QStringLiteral("open-blank"), QStringLiteral("/tmp/Neue Datenbank (2).WDB")},
    };
    for (const auto& [seed, openPath] : requests) {
        SingleInstance later;
        // claim gives true when the caller becomes the running instance. Here the server above
        // already listens, so false is the wanted result: the request went to it.
        if (later.claim(name, openPath))
            Fail(QStringLiteral("the later instance did not hand over"));
        if (!server.waitForNewConnection(2000))
            Fail(QStringLiteral("no request came"));
        QLocalSocket* socket = server.nextPendingConnection();
        QByteArray request;
        // A request ends with a line feed and may arrive in pieces. The loop also stops after two
        // seconds without data or when the sender has disconnected.
        while (!request.endsWith('\n') && socket->waitForReadyRead(2000))
            request += socket->readAll();
        // Takes what is still buffered when the wait ended because the sender closed; with nothing
        // left it adds nothing.
        request += socket->readAll();
        delete socket;
        Seed(QStringLiteral("instance"), seed, request);
    }
}

// The small foreign sample files, in the harnesses' input forms.
void SampleSeeds(const QString& samples)
{
    // A missing subfolder lists no entries, so a samples folder may hold just some of the three
    // kinds.
    const QDir dbase(samples + QStringLiteral("/dbase"));
    for (const QFileInfo& table :
         dbase.entryInfoList({QStringLiteral("*.dbf"), QStringLiteral("*.DBF")}, QDir::Files)) {
        QList<QByteArray> parts{Read(table.filePath())};
        for (const char* ext : {".dbt", ".fpt", ".DBT", ".FPT"}) {
            // completeBaseName drops only the last suffix, so the memo of A.B.dbf is looked for as
            // A.B.dbt.
            const QString memo = table.path() + QLatin1Char('/') + table.completeBaseName() + QLatin1String(ext);
            if (QFileInfo::exists(memo))
                parts << Read(memo);
        }
        // The harness splits its input into two parts at most, so the table and the first memo
        // found are kept. With both a .dbt and a .fpt present the .dbt wins, and a file system
        // that ignores case may find one memo under two spellings.
        Seed(QStringLiteral("dbf"), QStringLiteral("sample-") + table.fileName(), Fuzz::JoinParts(parts.mid(0, 2)));
    }
    const QDir paradox(samples + QStringLiteral("/paradox"));
    for (const QFileInfo& table : paradox.entryInfoList({QStringLiteral("*.db"), QStringLiteral("*.DB")}, QDir::Files))
        Seed(QStringLiteral("paradox"), QStringLiteral("sample-") + table.fileName(), Read(table.filePath()));
    const QDir access(samples + QStringLiteral("/access"));
    // The limit is inclusive: a file of exactly 524288 bytes still joins.
    for (const QFileInfo& file : access.entryInfoList({QStringLiteral("*.mdb")}, QDir::Files))
        if (file.size() <= 512 * 1024)
            Seed(QStringLiteral("jet"), QStringLiteral("sample-") + file.fileName(), Read(file.filePath()));
}

} // namespace

// This program, which writes seed corpora, links the harness support, which wants a harness.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t)
{
    // Exists to satisfy the linker; main below does not call it.
    return 0;
}

int main(int argc, char** argv)
{
    // argc counts the program name, so 2 or 3 means one or two arguments. Wrong usage ends with 2,
    // a failed seed with 1.
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: fuzz_seeds OUT-FOLDER [SAMPLES-FOLDER]\n");
        return 2;
    }
    // Comes before the seed writers, whose databases and local sockets rely on Qt being set up.
    Fuzz::EnsureApplication();
    out = QFile::decodeName(argv[1]);
    TableSeeds();
    TextSeeds();
    SettingsSeeds();
    TemplateSeeds();
    InstanceSeeds();
    // A second argument that is not a folder is passed over, and the program still ends with 0.
    if (argc == 3 && QFileInfo(QFile::decodeName(argv[2])).isDir())
        SampleSeeds(QFile::decodeName(argv[2]));
    return 0;
}
