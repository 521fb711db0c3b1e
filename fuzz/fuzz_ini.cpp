// The initialisation file (Vennacor.INI) through the settings store: every
// section and key the input seems to hold is looked up, one value written
// and saved, and the saved file must give that value back while every other
// value read before stays as it was.
#include "FuzzSupport.h"
#include "SettingsStore.h"

#include <QList>
#include <QStringList>
#include <utility>

namespace {

// Section and key names as a reader of the text would guess them: enough
// for the lookups to reach the entries the file has.
QList<std::pair<QString, QString>> GuessedNames(const QByteArray& bytes)
{
    QList<std::pair<QString, QString>> names;
    QString section;
    for (const QByteArray& raw : bytes.split('\n')) {
        const QString line = QString::fromLatin1(raw).trimmed();
        if (line.startsWith(QLatin1Char('[')) && line.contains(QLatin1Char(']')))
            section = line.mid(1, line.lastIndexOf(QLatin1Char(']')) - 1).trimmed();
        else if (const qsizetype eq = line.indexOf(QLatin1Char('=')); eq > 0)
            names.append({section, line.left(eq).trimmed()});
        if (names.size() >= 64)
            break;
    }
    names.append({QStringLiteral("Allgemein"), QStringLiteral("Datenbank")});
    return names;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString folder = Fuzz::FreshFolder();
    const QString path = folder + QStringLiteral("Vennacor.INI");
    const QByteArray bytes = Fuzz::Bytes(data, size);
    Fuzz::WriteFile(path, bytes);
    const QList<std::pair<QString, QString>> names = GuessedNames(bytes);

    QStringList before;
    {
        SettingsDocument doc(SettingsMode::File, path);
        for (const auto& [section, key] : names) {
            before << doc.read(section, key);
            doc.readAsWritten(section, key);
        }
    }
    const QString value = QStringLiteral("  \"Köln\" € ");
    {
        SettingsDocument doc(SettingsMode::File, path);
        doc.write(QStringLiteral("Fuzz"), QStringLiteral("Wert"), value);
        if (!doc.save())
            return 0;
    }
    SettingsDocument doc(SettingsMode::File, path);
    if (doc.read(QStringLiteral("Fuzz"), QStringLiteral("Wert")) != value)
        Fuzz::Broken("a saved value does not read back");
    for (qsizetype k = 0; k < names.size(); ++k) {
        const auto& [section, key] = names[k];
        if (section.compare(QStringLiteral("Fuzz"), Qt::CaseInsensitive) == 0)
            continue;
        if (doc.read(section, key) != before[k])
            Fuzz::Broken("saving one value changed another");
    }
    return 0;
}
