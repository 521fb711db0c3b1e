#pragma once
// The system information dialog "System-Informationen": the program's title
// and version and a table of facts about the computer.

#include <QDialog>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

class QLabel;
class QPushButton;

namespace SysInfo {

// The facts of the table, each queried on its own; one that could not be
// had is empty (no value) and leaves its line empty.
struct Facts {
    QString system; // distribution and kernel: "Debian GNU/Linux 12 (bookworm)  6.01"
    QString processor; // "AMD EPYC", or the architecture
    std::optional<quint64> totalPhysical; // bytes
    std::optional<quint64> freePhysical; // bytes available for new programs
    std::optional<quint64> swapInUse; // bytes of swap in use
    QString currentFolder;
    QString configFolder; // stands for the Windows folder
    QString systemFolder; // the system's library folder
};

Facts Query();

// The thirteen captions, in order; empty entries are empty lines.
QStringList CaptionLines();
// The thirteen value lines matching CaptionLines().
QStringList ValueLines(const Facts& facts);

// "Version 2.7 [64 Bit]": the word size of the build in brackets.
QString VersionLine(int major, int minor, int wordSize);
// The system line: name, two spaces, kernel major "." minor as two digits
// ("6.1.0-18-amd64" → "6.01"); empty when the release cannot be read.
// An empty name is "Linux".
QString SystemText(const QString& name, const QString& kernelRelease);
// The processor's model name from the text of /proc/cpuinfo, else the
// architecture.
QString ProcessorText(const QString& cpuinfo, const QString& architecture);
// One value of /proc/meminfo ("MemAvailable") in bytes.
std::optional<quint64> MeminfoBytes(const QString& meminfo, const QString& key);
// Bytes / 1024 (whole number) with German digit grouping and " KB";
// "0 KB" below 1 KB.
QString KilobytesText(quint64 bytes);
// Per cent of physical memory in use followed by "%"; empty when total is 0.
QString MemoryLoadText(quint64 total, quint64 available);
// A folder in lower case; longer than 35 characters as 16 + "..." + 16.
QString FolderText(const QString& path);
// Raises each character's code by its 1-based position (modulo 2^16).
QString Unscramble(const QString& text);
// The two notice lines, unscrambled.
std::array<QString, 2> NoticeLines();

} // namespace SysInfo

class frmSysInfo : public QDialog {
    Q_OBJECT

public:
    // 6570 × 5055 twips at 15 twips per pixel, less the frame.
    static constexpr int kClientWidth = 430;
    static constexpr int kClientHeight = 307;

    explicit frmSysInfo(QWidget* parent = nullptr);
    // Builds the dialog with the given facts (tests); the constructor above
    // queries the computer.
    frmSysInfo(const SysInfo::Facts& facts, QWidget* parent);

    // Shows the dialog modally; it closes on "&OK" or Esc.
    static void ShowSystemInfo(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void build(const SysInfo::Facts& facts);

    std::array<QLabel*, 7> labels_{};
    QLabel* strip_ = nullptr;
    QPushButton* okButton_ = nullptr;
    int separatorY_ = 0;
};
