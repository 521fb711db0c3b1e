#include "SettingsStore.h"

#include "MessageText.h"

#include <QSettings>
#include <QStringList>

namespace {

const QString kSettingsName = kProgramTitle;
// The profile functions read into a buffer of 2048 characters.
constexpr qsizetype kValueLimit = 2047;

// The value as text. A value edited by hand may hold commas that are not
// quoted, which QSettings reads as a list.
QString SettingText(const QVariant& value)
{
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QStringLiteral(", "));
    return value.toString();
}

QString Joined(const QString& section, const QString& key)
{
    return section.isEmpty() ? key : section + QLatin1Char('/') + key;
}

QString SpellingIn(const QStringList& names, const QString& name)
{
    for (const QString& n : names) {
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return n;
    }
    return QString();
}

// The key as the per-user settings spell it: the stored spelling of the
// section and of the key where they hold them, the given one otherwise.
struct StoredName {
    QString key;
    bool found = false;
};

StoredName Stored(QSettings& settings, const QString& section, const QString& key)
{
    const QString exact = Joined(section, key);
    if (settings.contains(exact))
        return {exact, true};
    QString group = section;
    if (!section.isEmpty()) {
        group = SpellingIn(settings.childGroups(), section);
        if (group.isEmpty())
            return {exact, false};
        settings.beginGroup(group);
    }
    const QString stored = SpellingIn(settings.childKeys(), key);
    if (!section.isEmpty())
        settings.endGroup();
    return {Joined(group, stored.isEmpty() ? key : stored), !stored.isEmpty()};
}

} // namespace

SettingsDocument::SettingsDocument(SettingsMode mode, const QString& file) : mode_(mode)
{
    if (mode == SettingsMode::Registry)
        registry_ = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, kSettingsName,
                                                kSettingsName);
    else if (!file.isEmpty())
        ini_ = std::make_unique<IniFile>(file);
}

SettingsDocument::~SettingsDocument() = default;

std::optional<QString> SettingsDocument::lookUp(const QString& section, const QString& key, bool asWritten) const
{
    if (key.isEmpty())
        return std::nullopt;
    if (registry_) {
        const StoredName stored = Stored(*registry_, section, key);
        if (!stored.found)
            return std::nullopt;
        return SettingText(registry_->value(stored.key));
    }
    if (!ini_)
        return std::nullopt;
    const std::optional<QString> value = asWritten ? ini_->valueAsWritten(section, key) : ini_->value(section, key);
    if (!value)
        return std::nullopt;
    return value->left(kValueLimit);
}

QString SettingsDocument::read(const QString& section, const QString& key, const QString& defaultValue) const
{
    const std::optional<QString> value = lookUp(section, key, false);
    if (value)
        return *value;
    return mode_ == SettingsMode::Registry ? defaultValue : QString();
}

QString SettingsDocument::readAsWritten(const QString& section, const QString& key) const
{
    return lookUp(section, key, true).value_or(QString());
}

void SettingsDocument::write(const QString& section, const QString& key, const QString& value)
{
    if (key.isEmpty())
        return;
    if (registry_)
        registry_->setValue(Stored(*registry_, section, key).key, value);
    else if (ini_)
        ini_->setValue(section, key, value);
}

bool SettingsDocument::save()
{
    if (registry_) {
        registry_->sync();
        return registry_->status() == QSettings::NoError;
    }
    return ini_ && ini_->save();
}

QString ReadSetting(SettingsMode mode, const QString& section, const QString& key, const QString& defaultValue,
                    const QString& file)
{
    return SettingsDocument(mode, file).read(section, key, defaultValue);
}

void WriteSetting(SettingsMode mode, const QString& section, const QString& key, const QString& value,
                  const QString& file)
{
    SettingsDocument document(mode, file);
    document.write(section, key, value);
    document.save(); // a store that cannot be written is ignored
}
