#pragma once
// The settings store: a value is addressed by section and key. File mode
// keeps the values in an initialisation file (IniFile: profile rules, the
// file's other lines kept as they stand), registry mode in the per-user
// settings of the application "Vennacor" (QSettings NativeFormat).
// Section and key names are matched without regard to case in both modes; a
// value written under a name the store already holds in another spelling
// replaces that entry.

#include "IniFile.h"

#include <QString>

#include <memory>
#include <optional>

class QSettings;

enum class SettingsMode { File, Registry };

// One open settings store: reads come from it, writes collect in it, and
// save() puts them into the file (or the per-user settings) in one write.
class SettingsDocument {
public:
    SettingsDocument(SettingsMode mode, const QString& file);
    ~SettingsDocument();
    SettingsDocument(const SettingsDocument&) = delete;
    SettingsDocument& operator=(const SettingsDocument&) = delete;

    // File mode: the value, cut to 2047 characters (the profile functions'
    // buffer), empty when missing; registry mode: the value, or defaultValue.
    QString read(const QString& section, const QString& key, const QString& defaultValue = QString()) const;
    // The same, but a file value as written there, quotes kept: for values
    // that are themselves quoted text, such as a command line.
    QString readAsWritten(const QString& section, const QString& key) const;
    // Failures (a name or value the store cannot hold) are ignored.
    void write(const QString& section, const QString& key, const QString& value);
    // Stores what was written; false when that failed (callers may ignore it).
    bool save();

private:
    std::optional<QString> lookUp(const QString& section, const QString& key, bool asWritten) const;

    SettingsMode mode_;
    std::unique_ptr<IniFile> ini_;
    std::unique_ptr<QSettings> registry_;
};

// One read or write through a document of its own.
QString ReadSetting(SettingsMode mode, const QString& section, const QString& key, const QString& defaultValue,
                    const QString& file);
void WriteSetting(SettingsMode mode, const QString& section, const QString& key, const QString& value,
                  const QString& file);
