// A mail merge of one-page letters into a PDF file over generated databases
// of 100 and 1000 addresses: time per run, pages, file size, and the growth
// of the peak resident memory during one run. Each address is read into one
// scratch record and its letter drawn at once, and the PDF writer streams
// every finished page to the file, so the growth must not depend on the
// number of letters.

#include "BenchDatabase.h"
#include "BenchMemory.h"
#include "Database.h"
#include "LetterRun.h"
#include "LetterTemplate.h"
#include "PdfFile.h"
#include "PrintSurface.h"
#include "ScriptedPrompter.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace {

// A letter of the new-store defaults with a sender, a subject and a body of
// twenty lines: one page each.
LetterTemplate OnePageLetter()
{
    LetterTemplate t = LetterTemplate::NewStoreDefaults(QStringLiteral("01.03.2024"));
    t.setSegment(SegSender, QStringLiteral("Muster GmbH\r\nHauptstraße 1\r\n12345 Musterstadt"));
    t.setSegment(SegSubject, QStringLiteral("Betr.:\tUnser Angebot vom 15.02.2024\r\n\t\r\n"));
    QStringList body;
    for (int k = 1; k <= 20; ++k)
        body << QStringLiteral("Zeile %1 des Brieftextes mit Umlauten: äöüß ÄÖÜ und etwas mehr Text.").arg(k);
    t.setSegment(SegBody, body.join(QStringLiteral("\r\n")));
    t.setReferenceLabels(true);
    return t;
}

bool MergePdf(BenchDb& letters, int* pages = nullptr)
{
    static const LetterTemplate letter = OnePageLetter();
    LetterRange range = InitialLetterRange(letters.db->liveCount);
    const LetterRunEnv env{letters.db.get(), QStringLiteral("Brief"), {}, {}};
    PdfFile pdf(letters.file(QStringLiteral("Briefe.pdf")));
    return pdf.print([&](PrintSurface& s) {
        const LetterRunResult r = PrintLetter(s, letter, LetterRunMode::MailMerge, range, env);
        if (pages)
            *pages = s.pageCount();
        return r.outcome();
    }) == PdfFile::Status::Written;
}

// The first PDF of a process loads the fonts and sets up the writer; a few
// letters printed once before measuring keep that out of the figures.
void WarmUp()
{
    [[maybe_unused]] static const bool done = MergePdf(BenchDb::Of(10));
}

void BM_MailMergePdf(benchmark::State& state)
{
    WarmUp();
    BenchDb& letters = BenchDb::Of(int(state.range(0)));
    int pages = 0;
    MeasuredRuns(state, "the PDF file was not written", [&] { return MergePdf(letters, &pages); });
    state.SetItemsProcessed(state.iterations() * letters.db->liveCount);
    state.counters["pages"] = pages;
    state.counters["pdf_KiB"] = double(QFileInfo(letters.file(QStringLiteral("Briefe.pdf"))).size()) / 1024;
}
BENCHMARK(BM_MailMergePdf)->ArgName("letters")->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace
