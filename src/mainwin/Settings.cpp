#include "PromptedDialogs.h"
#include "Settings.h"
#include "SettingsStore.h"

#include "DatabaseList.h"
#include "Prompter.h"

#include <QDir>

#include <algorithm>

namespace {

const QString kOptionen = QStringLiteral("Optionen");
const QString kListe = QStringLiteral("Datenbank-Liste");
const QString kEtiketten = QStringLiteral("Etiketten");
const QString kFormate = QStringLiteral("Etiketten-Formate");
const QString kPapier = QStringLiteral("Papier");
const QString kBeginn = QStringLiteral("Beginn");

// A label sheet as a section keeps it: an unknown paper is A4, a label
// below 1 is 1 (the window fits it to its sheet when it prints).
LabelSheetChoice ReadSheet(const SettingsDocument& document, const QString& section)
{
    LabelSheetChoice sheet;
    sheet.paper = PaperFromName(document.read(section, kPapier)).value_or(Paper::A4);
    sheet.firstLabel = std::clamp(ProfileInt(document.read(section, kBeginn)), 1, 99);
    return sheet;
}

// Written once it is not the first sheet's start on A4, or when the file
// holds it already; a user who never chose keeps a file without it.
void WriteSheet(SettingsDocument& document, const QString& section, const LabelSheetChoice& sheet)
{
    if (sheet == LabelSheetChoice() && document.read(section, kPapier).isEmpty() &&
        document.read(section, kBeginn).isEmpty())
        return;
    document.write(section, kPapier, PaperName(sheet.paper));
    document.write(section, kBeginn, QString::number(sheet.firstLabel));
}

// Switches are read as numbers by the profile rules: empty, missing or
// unreadable ("NaN") is 0.
bool Switch(const QString& text)
{
    return ProfileInt(text) != 0;
}

QString WithSlash(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

} // namespace

SettingsState LoadSettings(Prompter& prompter, const QString& programFolder, const QString& programName, bool lowColour)
{
    SettingsState s;
    s.programFolder = WithSlash(programFolder);
    s.programName = programName;
    s.programIni = s.programFolder + programName + QStringLiteral(".INI");
    s.lowColour = lowColour;

    const SettingsDocument installation(SettingsMode::File, s.programIni);
    auto readInstall = [&](const QString& key) { return installation.read(kOptionen, key); };
    s.reportEngine = Switch(readInstall(QStringLiteral("Druckvorschau")));

    bool registryMode = false;
    QString startFolder;
    SettingsMode userMode = SettingsMode::File;
    if (!Switch(readInstall(QStringLiteral("Netzwerk")))) {
        // Local mode: everything in the program folder.
        s.settingsFolder = s.programFolder;
        s.dataFolder = s.settingsFolder;
        s.userIni = s.programIni;
    } else {
        if (Switch(readInstall(QStringLiteral("Registry")))) {
            registryMode = true;
            userMode = SettingsMode::Registry;
            startFolder = readInstall(QStringLiteral("StartOrdner"));
            if (startFolder.isEmpty())
                startFolder = ReadSetting(SettingsMode::Registry, kOptionen, QStringLiteral("StartOrdner"), QString(),
                                          QString());
            if (startFolder.isEmpty()) {
                prompter.inform(QStringLiteral("Beim ersten Start im Netzwerk-Modus muß ein") + kCrLf +
                                    QStringLiteral("Standard-Ordner bestimmt werden, der für die") + kCrLf +
                                    QStringLiteral("Applikation notwendige Informationen aufneh-") + kCrLf +
                                    QStringLiteral("men kann...") + kCrLf +
                                    QStringLiteral("Sinnvoll ist, daß besagter Ordner nicht lokal,") + kCrLf +
                                    QStringLiteral("sondern auf einem Netzwerk-Laufwerk liegt!"),
                                MsgIcon::Exclamation);
                startFolder = ChooseFolder(prompter, QStringLiteral("Wählen Sie bitte einen Ordner aus und "
                                                                    "aktivieren Sie dann die 'OK'-Schaltfläche..."));
                if (startFolder.isEmpty())
                    prompter.inform(QStringLiteral("Die Netzwerkfunktionalität wurde vom Anwender eingeschränkt!"),
                                    MsgIcon::Information);
                else
                    WriteSetting(SettingsMode::Registry, kOptionen, QStringLiteral("StartOrdner"), startFolder,
                                 QString());
            }
            // Until this user's settings are in the registry, they come from the file.
            if (ReadSetting(SettingsMode::Registry, kOptionen, QStringLiteral("AppInfo"), QString(), QString())
                    .isEmpty())
                userMode = SettingsMode::File;
        }
        const QString base = WithSlash(startFolder.isEmpty() ? WindowsFolder() : startFolder);
        s.settingsFolder = base + programName + QLatin1Char('/');
        QDir().mkpath(s.settingsFolder); // a failure shows at the start-up write test
        s.userIni = s.settingsFolder + programName + QStringLiteral(".INI");
        // A shared start folder keeps the databases beside the settings. The
        // user's own setup keeps its addresses among the user's data, not
        // among the configuration; a default database that is still in the
        // settings folder stays in use there.
        s.dataFolder = s.settingsFolder;
        const QString ownData = UserDataFolder() + programName + QLatin1Char('/');
        const QString dataName = programName + QStringLiteral(".WDB");
        if (startFolder.isEmpty() && (!FileExists(s.settingsFolder + dataName) || FileExists(ownData + dataName))) {
            s.dataFolder = ownData;
            QDir().mkpath(s.dataFolder); // a failure shows at the start-up write test
        }
    }

    const SettingsDocument user(userMode, s.userIni);
    auto readUser = [&](const QString& section, const QString& key) { return user.read(section, key); };
    s.graphicPointers = Switch(readUser(kOptionen, QStringLiteral("GrafikMauszeiger")));
    s.blueScheme = !lowColour && ProfileInt(readUser(kOptionen, QStringLiteral("Farbkonstellation"))) > 0;
    for (int n = 9; n >= 1; --n) {
        const QString path = readUser(kListe, QStringLiteral("Datei%1").arg(n));
        if (!path.isEmpty() && FileExists(path))
            s.databaseListOldestFirst << path;
    }
    s.ownLabels = ReadSheet(user, kEtiketten);
    s.formatLabels = ReadSheet(user, kFormate);
    s.mode = registryMode ? SettingsMode::Registry : SettingsMode::File;
    return s;
}

void SaveSettings(const SettingsState& state, bool graphicPointers, bool blueScheme, const DatabaseList& list)
{
    if (state.mode == SettingsMode::File && FileExists(state.userIni) &&
        GetFileAttributes(state.userIni) != kAttrArchive)
        SetFileAttributes(state.userIni, kAttrArchive);
    // Everything goes into one document, which is stored in one write.
    SettingsDocument document(state.mode, state.userIni);
    auto write = [&](const QString& section, const QString& key, const QString& value) {
        document.write(section, key, value);
    };
    if (state.mode == SettingsMode::Registry)
        write(kOptionen, QStringLiteral("AppInfo"), kProgramTitle);
    write(kOptionen, QStringLiteral("GrafikMauszeiger"), graphicPointers ? QStringLiteral("1") : QStringLiteral("0"));
    if (!state.lowColour)
        write(kOptionen, QStringLiteral("Farbkonstellation"), blueScheme ? QStringLiteral("1") : QStringLiteral("0"));
    for (int n = 1; n <= 9; ++n)
        write(kListe, QStringLiteral("Datei%1").arg(n), list.item(n));
    WriteSheet(document, kEtiketten, state.ownLabels);
    WriteSheet(document, kFormate, state.formatLabels);
    document.save(); // a failed write is ignored; the old file stays whole
}
