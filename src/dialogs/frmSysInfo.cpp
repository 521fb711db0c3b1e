#include "frmSysInfo.h"

#include "Twips.h"
#include "WaitCursor.h"
#include "WindowFrame.h"

#include "FileHelpers.h"
#include "TextFitting.h"
#include "WindowHelpers.h"
#include "Prompter.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QSysInfo>

#include <sys/sysinfo.h>
#include <sys/utsname.h>

namespace {

// Layout in twips of the client area.
constexpr int kMargin = 120;
constexpr int kStripLeft = 120;
constexpr int kStripWidth = 270;
constexpr int kTitleTop = 150;
constexpr int kTitleHeight = 390;
constexpr int kShadowOffset = 30;
constexpr int kVersionTop = 570;
constexpr int kVersionHeight = 300;
constexpr int kSeparatorTop = 945;
constexpr int kSeparatorGap = 15;
constexpr int kTableTop = 1065;
constexpr int kCaptionRight = 2955;
constexpr int kValueLeft = 3045;
constexpr int kColumnGap = kValueLeft - kCaptionRight;
constexpr int kButtonWidth = 1215;
constexpr int kButtonHeight = 375;
constexpr int kNoticeHeight = 210;

const QString kSansSerif = QStringLiteral("MS Sans Serif");

// The notice lines as kept in the program: each character's code lowered
// by its 1-based position (modulo 2^16); Unscramble() restores them.
constexpr char16_t kNotice1[] = {0x00A8, 0x001E, 0x0053, 0x0061, 0x0069, 0x0068, 0x005A, 0x005B, 0x0066,
                                 0x0068, 0x0023, 0x0014, 0x0034, 0x005E, 0x005D, 0x0055, 0x000F, 0x0040,
                                 0x0052, 0x004F, 0x0053, 0x005E, 0x004E, 0x0008, 0x005D, 0x0055, 0x0057,
                                 0x0046, 0x0048, 0x004A, 0x0042, 0x004C, 0x0053, 0x0043, 0x004B, 0x000A};
constexpr char16_t kNotice2[] = {0x0043, 0x0067, 0x0062, 0x006F, 0x0060, 0x006D, 0x0019, 0x0048, 0x0069, 0x0065,
                                 0x005C, 0x0066, 0x0054, 0x005F, 0x005E, 0x0010, 0x0058, 0x0061, 0x0061, 0x000C,
                                 0x0060, 0x005C, 0x0051, 0x004D, 0x0049, 0x004B, 0x0057, 0x0056, 0x0048, 0x0045,
                                 0x0049, 0x0054, 0x004B, 0x0047, 0x0040, 0x0044, 0xFFFB, 0x0041, 0x003E, 0x004B,
                                 0x003A, 0x003E, 0x00D1, 0x0048, 0x004D, 0x0046, 0xFFFF};

template <size_t N> QString Stored(const char16_t (&codes)[N])
{
    return QString(reinterpret_cast<const QChar*>(codes), qsizetype(N));
}

QFont SansSerif(qreal pointSize, bool bold)
{
    QFont font(kSansSerif);
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}

// A folder as the table shows it: without its trailing '/' (the root stays "/").
QString WithoutSlash(const QString& folder)
{
    if (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        return folder.chopped(1);
    return folder;
}

QString ReadProcFile(const char* path)
{
    QFile file(QString::fromLatin1(path));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    return QString::fromLocal8Bit(file.readAll());
}

// The decorative strip along the left edge: the title window's dark red
// bands running down to black, edged with a thin yellow line.
QPixmap StripPicture(int width, int height)
{
    QPixmap picture(width, height);
    picture.fill(Qt::black);
    QPainter painter(&picture);
    constexpr int kBands = 48;
    const int bandHeight = qMax(1, height / kBands);
    for (int k = 0; k < kBands; ++k)
        painter.fillRect(0, k * bandHeight, width, bandHeight, QColor(qMax(0, 128 - 3 * k), 0, 0));
    painter.fillRect(width - 2, 0, 2, height, QColor(0xFF, 0xFF, 0x00));
    return picture;
}

} // namespace

namespace SysInfo {

QStringList CaptionLines()
{
    return {QStringLiteral("Windows-Version:"),
            QString(),
            QStringLiteral("Prozessor-Typ:"),
            QString(),
            QStringLiteral("Gesamter physikal. Speicher:"),
            QStringLiteral("Freier physikal. Speicher:"),
            QStringLiteral("Größe Auslagerungsdatei:"),
            QString(),
            QStringLiteral("Proz. belegter Arbeitsspeicher:"),
            QString(),
            QStringLiteral("Aktuelles Verzeichnis:"),
            QStringLiteral("Windows-Verzeichnis:"),
            QStringLiteral("Windows-System-Verzeichnis:")};
}

QString VersionLine(int major, int minor, int wordSize)
{
    return QStringLiteral("Version %1.%2 [%3 Bit]").arg(major).arg(minor).arg(wordSize);
}

QString SystemText(const QString& name, const QString& kernelRelease)
{
    static const QRegularExpression version(QStringLiteral("^(\\d+)\\.(\\d+)"));
    const QRegularExpressionMatch match = version.match(kernelRelease);
    if (!match.hasMatch())
        return QString();
    // The distribution without its code name: "Debian GNU/Linux 12 (bookworm)"
    // is "Debian GNU/Linux 12".
    static const QRegularExpression codeName(QStringLiteral("\\s*\\([^()]*\\)$"));
    QString system = name.trimmed().remove(codeName);
    if (system.isEmpty())
        system = QStringLiteral("Linux");
    return system + QStringLiteral("  ") + match.captured(1) + QLatin1Char('.') +
           QStringLiteral("%1").arg(match.captured(2).toInt(), 2, 10, QLatin1Char('0'));
}

QString ProcessorText(const QString& cpuinfo, const QString& architecture)
{
    const QStringList lines = cpuinfo.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0 || line.left(colon).trimmed() != QLatin1String("model name"))
            continue;
        const QString model = line.mid(colon + 1).simplified();
        if (!model.isEmpty())
            return model;
    }
    return architecture;
}

std::optional<quint64> MeminfoBytes(const QString& meminfo, const QString& key)
{
    // "MemAvailable:   24222604 kB"
    const QStringList lines = meminfo.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0 || line.left(colon) != key)
            continue;
        const QStringList parts = line.mid(colon + 1).simplified().split(QLatin1Char(' '));
        bool ok = false;
        const quint64 value = parts.value(0).toULongLong(&ok);
        if (!ok)
            return std::nullopt;
        const bool kilobytes = parts.value(1).compare(QLatin1String("kB"), Qt::CaseInsensitive) == 0;
        return kilobytes ? value * 1024 : value;
    }
    return std::nullopt;
}

QString KilobytesText(quint64 bytes)
{
    const quint64 kilobytes = bytes / 1024;
    if (kilobytes == 0)
        return QStringLiteral("0 KB");
    return QLocale(QLocale::German, QLocale::Germany).toString(kilobytes) + QStringLiteral(" KB");
}

QString MemoryLoadText(quint64 total, quint64 available)
{
    if (total == 0)
        return QString();
    const quint64 used = total > available ? total - available : 0;
    return QString::number(used * 100 / total) + QLatin1Char('%');
}

QString FolderText(const QString& path)
{
    return ShortenMiddle(path.toLower(), 35, 16, 16);
}

QString Unscramble(const QString& text)
{
    QString plain(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        plain[i] = QChar(char16_t(text[i].unicode() + char16_t(i + 1)));
    return plain;
}

std::array<QString, 2> NoticeLines()
{
    return {Unscramble(Stored(kNotice1)), Unscramble(Stored(kNotice2))};
}

Facts Query()
{
    Facts facts;

    struct utsname names { };
    if (::uname(&names) == 0)
        facts.system = SystemText(QSysInfo::prettyProductName(), QString::fromLocal8Bit(names.release));

    facts.processor = ProcessorText(ReadProcFile("/proc/cpuinfo"), QSysInfo::currentCpuArchitecture());

    struct sysinfo info { };
    const bool haveSysinfo = ::sysinfo(&info) == 0;
    const quint64 unit = haveSysinfo && info.mem_unit > 0 ? info.mem_unit : 1;
    if (haveSysinfo) {
        facts.totalPhysical = quint64(info.totalram) * unit;
        facts.swapInUse = (quint64(info.totalswap) - qMin(quint64(info.totalswap), quint64(info.freeswap))) * unit;
    }
    // What new programs can still have: free memory plus the caches the
    // kernel gives back; kernels without that figure give free memory only.
    facts.freePhysical = MeminfoBytes(ReadProcFile("/proc/meminfo"), QStringLiteral("MemAvailable"));
    if (!facts.freePhysical && haveSysinfo)
        facts.freePhysical = quint64(info.freeram) * unit;

    facts.currentFolder = QDir::currentPath();
    facts.configFolder = WindowsFolder();
    facts.systemFolder = QLibraryInfo::path(QLibraryInfo::LibrariesPath);
    return facts;
}

QStringList ValueLines(const Facts& facts)
{
    auto kilobytes = [](const std::optional<quint64>& bytes) { return bytes ? KilobytesText(*bytes) : QString(); };
    QString load;
    if (facts.totalPhysical && facts.freePhysical)
        load = MemoryLoadText(*facts.totalPhysical, *facts.freePhysical);
    auto folder = [](const QString& path) { return WithoutSlash(path).toLower(); };
    return {facts.system,
            QString(),
            facts.processor,
            QString(),
            kilobytes(facts.totalPhysical),
            kilobytes(facts.freePhysical),
            kilobytes(facts.swapInUse),
            QString(),
            load,
            QString(),
            FolderText(WithoutSlash(facts.currentFolder)),
            folder(facts.configFolder),
            folder(facts.systemFolder)};
}

} // namespace SysInfo

frmSysInfo::frmSysInfo(QWidget* parent) : QDialog(parent)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    build(SysInfo::Query());
    QApplication::restoreOverrideCursor();
}

frmSysInfo::frmSysInfo(const SysInfo::Facts& facts, QWidget* parent) : QDialog(parent)
{
    build(facts);
}

void frmSysInfo::build(const SysInfo::Facts& facts)
{
    setObjectName(QStringLiteral("frmSysInfo"));
    setWindowTitle(QStringLiteral("System-Informationen"));
    // A fixed dialog frame without system menu; "&OK" and Esc close it.
    SetWindowFrame(this, FrameButton::None, false);
    setFixedSize(kClientWidth, kClientHeight);

    for (int i = 0; i < int(labels_.size()); ++i) {
        labels_[size_t(i)] = new QLabel(this);
        labels_[size_t(i)]->setObjectName(QStringLiteral("BezSysInfo_%1").arg(i));
    }
    QLabel* captions = labels_[0];
    QLabel* values = labels_[1];
    QLabel* title = labels_[2];
    QLabel* shadow = labels_[3];
    QLabel* version = labels_[4];

    const int stripRight = Px(kStripLeft + kStripWidth);
    const int right = kClientWidth - Px(kMargin);

    strip_ = new QLabel(this);
    strip_->setObjectName(QStringLiteral("ImgSysInfo"));
    strip_->setGeometry(Px(kStripLeft), Px(kMargin), Px(kStripWidth), kClientHeight - 2 * Px(kMargin));
    strip_->setPixmap(StripPicture(strip_->width(), strip_->height()));

    // Title with its shadow behind it, and the version line, centred over
    // the area right of the strip.
    const QRect titleRect(stripRight, Px(kTitleTop), right - stripRight, Px(kTitleHeight));
    for (QLabel* label : {shadow, title}) {
        label->setFont(SansSerif(12, true));
        label->setAlignment(Qt::AlignCenter);
        label->setText(kProgramTitle);
    }
    shadow->setGeometry(titleRect.translated(Px(kShadowOffset), Px(kShadowOffset)));
    title->setGeometry(titleRect);
    QPalette shadowPalette = shadow->palette();
    shadowPalette.setColor(QPalette::WindowText, palette().color(QPalette::Dark));
    shadow->setPalette(shadowPalette);
    title->raise();

    version->setFont(SansSerif(9.75, false));
    version->setAlignment(Qt::AlignCenter);
    version->setGeometry(stripRight, Px(kVersionTop), right - stripRight, Px(kVersionHeight));
    version->setText(SysInfo::VersionLine(VENNACOR_VERSION_MAJOR, VENNACOR_VERSION_MINOR, QSysInfo::WordSize));
    separatorY_ = Px(kSeparatorTop);

    // The facts table: captions right-aligned against the column gap, values
    // left-aligned after it, each sized to its text. Captions wider than the
    // room the design leaves them push the gap to the right; a value wider
    // than the room left is shortened in the middle.
    const QFont tableFont = SansSerif(8.25, false);
    captions->setFont(tableFont);
    values->setFont(tableFont);
    captions->setAlignment(Qt::AlignRight | Qt::AlignTop);
    values->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    captions->setText(SysInfo::CaptionLines().join(QLatin1Char('\n')));
    captions->adjustSize();
    const int captionRight = qMax(Px(kCaptionRight), stripRight + Px(kMargin) + captions->width());
    captions->move(captionRight - captions->width(), Px(kTableTop));

    const int valueLeft = captionRight + Px(kColumnGap);
    const QFontMetrics metrics(tableFont);
    QStringList lines = SysInfo::ValueLines(facts);
    for (QString& line : lines)
        line = FitText(line, right - valueLeft, [&](const QString& t) { return metrics.horizontalAdvance(t); });
    values->setText(lines.join(QLatin1Char('\n')));
    values->adjustSize();
    // A screen reader gets each value in full after its caption, as one
    // line per fact, rather than two columns read one after the other.
    {
        const QStringList captionLines = SysInfo::CaptionLines();
        const QStringList valueLines = SysInfo::ValueLines(facts);
        QStringList spoken;
        for (qsizetype i = 0; i < valueLines.size(); ++i)
            if (!valueLines[i].isEmpty())
                spoken << (i < captionLines.size() && !captionLines[i].isEmpty()
                               ? captionLines[i] + QLatin1Char(' ') + valueLines[i]
                               : valueLines[i]);
        values->setAccessibleName(spoken.join(QLatin1Char('\n')));
    }
    values->move(valueLeft, Px(kTableTop));

    // "&OK" at the bottom right, the notice lines in grey beside it.
    okButton_ = new QPushButton(QStringLiteral("&OK"), this);
    okButton_->setObjectName(QStringLiteral("BefEnde"));
    okButton_->setDefault(true);
    okButton_->setGeometry(right - Px(kButtonWidth), kClientHeight - Px(kMargin) - Px(kButtonHeight), Px(kButtonWidth),
                           Px(kButtonHeight));
    connect(okButton_, &QPushButton::clicked, this, &QDialog::accept);

    const std::array<QString, 2> notices = SysInfo::NoticeLines();
    const int noticeLeft = stripRight + Px(kMargin);
    const int noticeWidth = okButton_->x() - Px(kMargin) - noticeLeft;
    for (int i = 0; i < 2; ++i) {
        QLabel* notice = labels_[size_t(5 + i)];
        notice->setFont(SansSerif(6.75, false));
        QPalette grey = notice->palette();
        grey.setColor(QPalette::WindowText, QColor(0x80, 0x80, 0x80));
        notice->setPalette(grey);
        notice->setGeometry(noticeLeft, okButton_->geometry().bottom() + 1 - (2 - i) * Px(kNoticeHeight), noticeWidth,
                            Px(kNoticeHeight));
        notice->setText(notices[size_t(i)]);
    }

    CenterWindow(this);
}

void frmSysInfo::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    // The etched separator under the version line: shadow over highlight.
    QPainter painter(this);
    const int left = Px(kStripLeft + kStripWidth + kMargin);
    const int right = kClientWidth - Px(kMargin);
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawLine(left, separatorY_, right, separatorY_);
    painter.setPen(palette().color(QPalette::Light));
    painter.drawLine(left, separatorY_ + Px(kSeparatorGap), right, separatorY_ + Px(kSeparatorGap));
}

void frmSysInfo::ShowSystemInfo(QWidget* parent)
{
    frmSysInfo dialog(parent);
    WaitCursorPause waiting;
    dialog.exec();
}
