#include "PrintSetup.h"

#include "PrinterFont.h"
#include "WaitCursor.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QValidator>

#include <algorithm>
#include <climits>
#include <optional>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>

namespace {

// What the set-up dialog was last confirmed with.
struct SetupChoice {
    bool confirmed = false;
    QString printerName;
    QPageLayout layout;
    QPrinter::DuplexMode duplex = QPrinter::DuplexNone;
    QPrinter::ColorMode colour = QPrinter::Color;
};

SetupChoice& LastSetup()
{
    static SetupChoice choice;
    return choice;
}

// The size box of the font dialog: a size with either decimal mark, up to
// the largest size the dialog offers; more is refused as it is typed.
class PointSizeValidator final : public QValidator {
public:
    PointSizeValidator(double largest, QObject* parent) : QValidator(parent), largest_(largest) { }
    State validate(QString& input, int&) const override
    {
        if (input.trimmed().isEmpty())
            return Intermediate;
        const std::optional<double> size = TypedPointSize(input);
        if (!size || *size > largest_)
            return Invalid;
        return *size > 0 ? Acceptable : Intermediate;
    }

private:
    double largest_;
};

// The sizes the font dialog lists for a family (its standard sizes for an
// outline font): the smallest and the largest.
std::pair<double, double> OfferedSizes(const QString& family, const QString& style)
{
    QList<int> sizes = QFontDatabase::pointSizes(family, style);
    if (sizes.isEmpty())
        sizes = QFontDatabase::standardSizes();
    if (sizes.isEmpty())
        return {1, 512};
    return {*std::min_element(sizes.begin(), sizes.end()), *std::max_element(sizes.begin(), sizes.end())};
}

// The font dialog's own size box: the line edit with a validator (the
// family and style boxes are read-only, the sample text has none).
QLineEdit* SizeBox(QFontDialog& dialog)
{
    for (QLineEdit* edit : dialog.findChildren<QLineEdit*>())
        if (!edit->isReadOnly() && edit->validator())
            return edit;
    return nullptr;
}

// Sets the properties of a print dialog (Qt's QPrintPropertiesDialog, with
// the paper box "pageSizeCombo" and the buttons "portrait", "landscape")
// to a page layout when they first show, and tells whether the user
// confirmed them.
class PropertiesSeed final : public QObject {
public:
    PropertiesSeed(QPrintDialog& dialog, std::optional<QPageLayout> start) : dialog_(dialog), start_(std::move(start))
    {
        qApp->installEventFilter(this);
    }
    ~PropertiesSeed() override { qApp->removeEventFilter(this); }
    // True once the properties were confirmed with "OK".
    bool confirmed() const { return confirmed_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show || !watched->inherits("QPrintPropertiesDialog") ||
            watched->parent() != &dialog_ || seeded_.contains(watched))
            return false;
        auto* sheet = static_cast<QDialog*>(watched);
        seeded_.append(sheet);
        // A sheet that is confirmed sets the printer; one that is cancelled
        // goes, and a new one starts from the defaults again.
        connect(sheet, &QDialog::finished, this, [this](int result) { confirmed_ = result == QDialog::Accepted; });
        if (!start_)
            return false;
        if (auto* sizes = sheet->findChild<QComboBox*>(QStringLiteral("pageSizeCombo"))) {
            for (int i = 0; i < sizes->count(); ++i)
                if (sizes->itemData(i).value<QPageSize>().isEquivalentTo(start_->pageSize())) {
                    sizes->setCurrentIndex(i);
                    break;
                }
        }
        const char* orientation = start_->orientation() == QPageLayout::Landscape ? "landscape" : "portrait";
        if (auto* button = sheet->findChild<QRadioButton*>(QLatin1String(orientation)); button && !button->isChecked())
            button->click();
        return false;
    }

private:
    QPrintDialog& dialog_;
    std::optional<QPageLayout> start_;
    QList<QObject*> seeded_;
    bool confirmed_ = false;
};

} // namespace

int ExecPrintDialog(QPrintDialog& dialog, QPrinter& printer, const std::optional<QPageLayout>& start)
{
    PropertiesSeed seed(dialog, start);
    const int result = dialog.exec();
    if (result == QDialog::Accepted && start && !seed.confirmed()) {
        printer.setPageSize(start->pageSize());
        printer.setPageOrientation(start->orientation());
    }
    return result;
}

std::optional<QPageLayout> SetupPageLayout()
{
    const SetupChoice& setup = LastSetup();
    if (!setup.confirmed)
        return std::nullopt;
    return setup.layout;
}

void ApplyPrinterSetup(QPrinter& printer)
{
    const SetupChoice& setup = LastSetup();
    if (!setup.confirmed)
        return;
    if (!setup.printerName.isEmpty())
        printer.setPrinterName(setup.printerName);
    printer.setPageLayout(setup.layout);
    printer.setDuplex(setup.duplex);
    printer.setColorMode(setup.colour);
}

void PrinterSetup(QWidget* owner)
{
    QPrinter printer(QPrinter::HighResolution);
    ApplyPrinterSetup(printer);
    QPrintDialog dialog(&printer, owner);
    dialog.setObjectName(QStringLiteral("Druckereinrichtung"));
    dialog.setWindowTitle(QStringLiteral("Druckereinrichtung"));
    dialog.setOptions(QAbstractPrintDialog::PrintShowPageSize);
    // No page range and no copies: the dialog would show them again whenever
    // it updates its options, so they go to a holder that is never shown.
    auto* holder = new QWidget(&dialog);
    holder->hide();
    for (const char* name : {"gbPrintRange", "copies"}) {
        QWidget* part = dialog.findChild<QWidget*>(QLatin1String(name));
        // The copies box sits in a group with collation and order.
        if (part && qstrcmp(name, "copies") == 0 && qobject_cast<QGroupBox*>(part->parentWidget()))
            part = part->parentWidget();
        if (part)
            part->setParent(holder);
    }
    if (auto* properties = dialog.findChild<QAbstractButton*>(QStringLiteral("properties")))
        properties->setText(QStringLiteral("E&igenschaften"));
    // It sets the printer up; it does not print.
    if (auto* box = dialog.findChild<QDialogButtonBox*>()) {
        for (QAbstractButton* b : box->buttons())
            if (box->buttonRole(b) == QDialogButtonBox::AcceptRole)
                b->setText(QStringLiteral("&OK"));
    }
    {
        WaitCursorPause waiting;
        if (ExecPrintDialog(dialog, printer, SetupPageLayout()) != QDialog::Accepted)
            return;
    }
    SetupChoice& setup = LastSetup();
    setup.confirmed = true;
    setup.printerName = printer.printerName();
    setup.layout = printer.pageLayout();
    setup.duplex = printer.duplex();
    setup.colour = printer.colorMode();
}

bool FontDialog(QWidget* owner, QString& name, int& size, QString& letters)
{
    QFont initial(name);
    initial.setPointSize(std::max(1, size));
    initial.setWeight(letters.contains(QLatin1Char('f')) ? QFont::Bold : QFont::Normal);
    initial.setItalic(letters.contains(QLatin1Char('i')));
    initial.setStrikeOut(letters.contains(QLatin1Char('s')));
    initial.setUnderline(letters.contains(QLatin1Char('u')));

    // The dialog lists a family's styles by name and opens on the one named;
    // a font without a style name would open on whichever it matches first
    // (an oblique face for a plain one). The style nearest in weight and
    // slant is named.
    int best = INT_MAX;
    const QStringList styles = QFontDatabase::styles(name);
    for (const QString& style : styles) {
        const QFont face = QFontDatabase::font(name, style, std::max(1, size));
        const int distance = std::abs(face.weight() - initial.weight()) + (face.italic() != initial.italic()) * 1000;
        if (distance < best) {
            best = distance;
            initial.setStyleName(style);
        }
    }

    QFontDialog dialog(initial, owner);
    dialog.setObjectName(QStringLiteral("Schriftart"));
    dialog.setWindowTitle(QStringLiteral("Schriftart"));
    // A size is typed with a decimal comma or point ("10,5", "10.5"), never
    // read with the point as a thousands separator (105), and kept within
    // the sizes the dialog lists.
    QLineEdit* sizeBox = SizeBox(dialog);
    if (sizeBox)
        sizeBox->setValidator(new PointSizeValidator(OfferedSizes(name, initial.styleName()).second, sizeBox));
    {
        WaitCursorPause waiting;
        if (dialog.exec() != QDialog::Accepted)
            return false;
    }
    const QFont chosen = dialog.selectedFont();
    double points = chosen.pointSizeF() > 0 ? chosen.pointSizeF() : size;
    if (sizeBox)
        if (const std::optional<double> typed = TypedPointSize(sizeBox->text())) {
            const auto [smallest, largest] = OfferedSizes(chosen.family(), chosen.styleName());
            points = std::clamp(*typed, smallest, largest);
        }
    PrintFont font;
    font.bold = chosen.weight() > 499;
    font.italic = chosen.italic();
    font.strikethrough = chosen.strikeOut();
    font.underline = chosen.underline();
    name = chosen.family();
    size = WholePoints(points);
    letters = StyleLetters(font);
    return true;
}

void ChoosePrinterFont(QWidget* owner)
{
    PrintFont& font = PrinterFont();
    QString name = font.name;
    int size = WholePoints(font.size);
    QString letters = StyleLetters(font);
    if (!FontDialog(owner, name, size, letters))
        return;
    font.name = name;
    font.size = size;
    ApplyStyleLetters(font, letters);
}

QFont PrinterQFont()
{
    const PrintFont& font = PrinterFont();
    QFont shown(font.name);
    shown.setPointSize(WholePoints(font.size));
    shown.setBold(font.bold);
    shown.setItalic(font.italic);
    shown.setUnderline(font.underline);
    shown.setStrikeOut(font.strikethrough);
    return shown;
}
