#pragma once
// Dialling the number of the Telefon box: the program does not dial itself,
// it hands the number to the system's dialling service and reports the
// outcome only when the request is refused.

#include <QString>
#include <QStringList>
#include <QStringView>
#include <QUrl>

class Prompter;
struct SettingsState;

// The answers of a dialling service.
namespace DialResult {
constexpr int Done = 0; // the request was handed on
constexpr int NoApplication = -2; // no dialling application could be started
constexpr int QueueFull = -3; // the service is busy
constexpr int InvalidNumber = -4; // the number was refused
// Any other negative value: another failure.
// There is no dialling service at all: nothing is shown.
constexpr int ServiceMissing = 1;
} // namespace DialResult

class Dialler {
public:
    virtual ~Dialler() = default;
    // Asks the service to dial number; one of the DialResult values.
    virtual int dial(const QString& number) = 0;
};

// True when a dial program could take number for one of its options: it
// begins with "-". Any other text is handed on as it is written (*31#…,
// 030.123456, 0800 FLOWERS, 0228,,12): it travels as one argument of its
// own and never through a shell.
bool LooksLikeAnOption(QStringView number);

// The "tel:" link of number: the scheme, then the number percent-encoded
// except for its digits, letters and the characters + - . ( ) / , * ; = ~ _,
// so that "#" does not start a fragment, "?" no query and "%" no escape.
QUrl TelLink(const QString& number);

// The system's dialling: the dial command of the settings when one is set,
// otherwise a "tel:" link opened by the desktop (whatever application the
// desktop has for it).
//
// The command is split into its program and arguments once, as a shell would
// split it by blanks and double quotes (QProcess::splitCommand), and run
// without a shell. The number is always one argument of its own: an argument
// that is exactly "%1" is replaced by it; without one the number is appended.
// A command with "%1" inside other text (such as sh -c "echo %1") is refused
// and never started, since the number would become part of a text the
// program interprets. A number that LooksLikeAnOption is refused as
// InvalidNumber before anything is started.
// Results: started 0, refused or not startable NoApplication. The link
// (TelLink): opened 0, no application for it ServiceMissing.
class SystemDialler final : public Dialler {
public:
    explicit SystemDialler(const QString& dialCommand = QString());
    int dial(const QString& number) override;

private:
    bool hasCommand_ = false;
    bool commandUsable_ = false;
    QString program_;
    QStringList arguments_;
    bool placeholder_ = false; // an argument is exactly "%1"
};

// The dial command of the settings: [Optionen] Waehlbefehl of the user
// settings, else of the program settings file; empty when neither has one.
// Read as written in the file, so its quotes and commas are kept.
QString DialCommandSetting(const SettingsState& settings);

// The text of a refused request: "Fehler beim Wählen der Nummer: " and the
// reason; empty for Done and ServiceMissing.
QString DialErrorText(int result);

// The message for a number that begins with "-".
extern const QString kNumberRefusedText;

// Double-click on the Telefon box: dials its text without the spaces on
// either side and otherwise unchanged (an empty text too: the service
// decides), and shows a refusal as a critical message. A text that begins
// with "-" is not handed on: the message kNumberRefusedText says so.
void DialNumber(Prompter& prompter, Dialler& dialler, const QString& telefonText);
