#pragma once
// Dialling the number of the Telefon box: the program does not dial itself,
// it hands the number to the system's dialling service and reports the
// outcome only when the request is refused.

#include <QString>

class Prompter;
struct SettingsState;

// The answers of a dialling service.
namespace DialResult {
constexpr int Done = 0;            // the request was handed on
constexpr int NoApplication = -2;  // no dialling application could be started
constexpr int QueueFull = -3;      // the service is busy
constexpr int InvalidNumber = -4;  // the number was refused
// Any other negative value: another failure.
// There is no dialling service at all: nothing is shown.
constexpr int ServiceMissing = 1;
}

class Dialler {
public:
    virtual ~Dialler() = default;
    // Asks the service to dial number; one of the DialResult values.
    virtual int dial(const QString& number) = 0;
};

// The system's dialling: the dial command of the settings when one is set,
// otherwise a "tel:" link opened by the desktop (whatever application the
// desktop has for it).
//
// The command is split like a shell line (quotes group words) and run without
// a shell; the argument "%1" is replaced by the number, and without one the
// number is the last argument. Results: started 0, not startable NoApplication.
// The link: opened 0, no application for it ServiceMissing, a number that
// makes no valid link InvalidNumber.
class SystemDialler final : public Dialler {
public:
    explicit SystemDialler(const QString& dialCommand = QString());
    int dial(const QString& number) override;

private:
    QString command_;
};

// The dial command of the settings: [Optionen] Waehlbefehl of the user
// settings, else of the program settings file; empty when neither has one.
QString DialCommandSetting(const SettingsState& settings);

// The text of a refused request: "Fehler beim Wählen der Nummer: " and the
// reason; empty for Done and ServiceMissing.
QString DialErrorText(int result);

// Double-click on the Telefon box: dials its text without the spaces on
// either side (an empty text too: the service decides), and shows a refusal
// as a critical message.
void DialNumber(Prompter& prompter, Dialler& dialler, const QString& telefonText);
