#include "LabelRun.h"

#include "AddressRecord.h"
#include "Charset.h"
#include "Database.h"
#include "FileHelpers.h"
#include "PrintGeometry.h"
#include "PrintSurface.h"
#include "PromptedDialogs.h"
#include "Prompter.h"
#include "StagedFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>

namespace {

// Reads the addresses of the range and hands each pair to output: the left
// label and the right one (empty for a left label that ends the run alone).
// Unreadable positions are counted and skipped. Gives false when stop()
// asked to stop or output failed.
template <class Output>
bool EachPair(const LabelRunEnv& env, const LabelRange& range, const std::function<bool()>& stop,
              LabelRunResult& result, Output&& output)
{
    AddressRecord scratch;
    LabelLines left;
    bool haveLeft = false;
    for (int position = range.from; position <= range.to; ++position) {
        if (stop && stop())
            return false;
        if (env.db.ReadAddress(position, scratch)) {
            const LabelLines lines = BuildLabelLines(scratch);
            ++result.labels;
            if (!haveLeft) {
                left = lines;
                haveLeft = true;
                if (position == range.to && !output(left, LabelLines{}))
                    return false;
            } else {
                haveLeft = false;
                if (!output(left, lines))
                    return false;
            }
        } else {
            ++result.skipped;
            if (position == range.to && haveLeft && !output(left, LabelLines{}))
                return false;
        }
        if (env.progress)
            env.progress(position, range.from, range.to);
    }
    return true;
}

// The ending of a run that output its labels: done, with a note on the
// addresses that could not be read.
void EndDone(const LabelRunEnv& env, LabelRunResult& result)
{
    result.ending = Outcome::Done();
    if (result.skipped > 0)
        result.ending.say(SkippedAddressesText(result.skipped), MsgIcon::Information, env.caption);
}

// A run that ends with status and no box.
LabelRunResult& EndQuietly(LabelRunResult& result, LabelRunResult::Status status)
{
    result.status = status;
    result.ending = Outcome::Ended(status == LabelRunResult::Status::Failed ? OutcomeKind::Failed
                                                                            : OutcomeKind::Declined);
    return result;
}

LabelRunResult Refuse(const LabelRunEnv& env, const QString& text, OutcomeKind kind = OutcomeKind::Failed)
{
    LabelRunResult result;
    result.status = LabelRunResult::Status::Refused;
    result.ending = Outcome::Ended(kind, text, MsgIcon::Critical, env.caption);
    return result;
}

} // namespace

QString WriteProtectedText()
{
    return Lines({MessageText::kAttention, MessageText::kMediumProtected,
                  QStringLiteral("Die Daten können nicht gespeichert werden.")});
}

QString NoLabelSlotText()
{
    return QStringLiteral("Es ist kein Etikett festgelegt!") + kCrLf +
           QStringLiteral("Geben Sie mindestens einen oberen und einen linken Rand an.");
}

QString MarginTooLargeText()
{
    return QStringLiteral("Ein Rand ist zu groß!") + kCrLf +
           QStringLiteral("Die Etiketten lägen weit außerhalb des Blattes.");
}

QString SkippedAddressesText(int skipped)
{
    if (skipped == 1)
        return QStringLiteral("Eine Adresse konnte nicht gelesen werden.") + kCrLf +
               QStringLiteral("Für sie wurde kein Etikett erstellt.");
    return QStringLiteral("%1 Adressen konnten nicht gelesen werden.").arg(skipped) + kCrLf +
           QStringLiteral("Für sie wurden keine Etiketten erstellt.");
}

QString LabelFileFailedText(const QString& path, int err)
{
    return QStringLiteral("Die Etiketten-Datei kann nicht gespeichert werden!") + kCrLf + path + kCrLf +
           SystemErrorText(err);
}

QString LabelFilePath(const Database& db)
{
    return db.basePath + QStringLiteral(".ETI");
}

QString LabelFileOptionCaption(const QString& dataFileName)
{
    const qsizetype dot = dataFileName.lastIndexOf(QLatin1Char('.'));
    return QStringLiteral("-> ") + (dot >= 0 ? dataFileName.left(dot) : dataFileName) + QStringLiteral(".ETI");
}

LabelRunResult PrintLabels(PrintSurface& surface, const LabelParameters& params, const LabelRunEnv& env)
{
    const LabelRange range = ReadLabelRange(params.from, params.to);
    MeasurePrintOffsets(surface, params.paper);
    const LabelPositions positions = ComputeLabelPositions(params, params.font.size, PrintOffsetX, PrintOffsetY);
    switch (positions.problem) {
    case LabelPositions::Problem::None:
        break;
    case LabelPositions::Problem::NoSlot:
        return Refuse(env, NoLabelSlotText());
    case LabelPositions::Problem::OutOfRange:
        return Refuse(env, MarginTooLargeText());
    }

    LabelRunResult result;
    if (range.empty())
        return EndQuietly(result, LabelRunResult::Status::Empty);
    PrimePrinterPage(surface, PrimeUse::LabelFirstPage, params.font);
    LabelSheet sheet(surface, positions, FirstLabelNumber(params.firstLabel, int(positions.slots.size())) - 1);
    const bool complete = EachPair(
        env, range, [&surface] { return surface.cancelled(); }, result,
        [&sheet](const LabelLines& left, const LabelLines& right) {
            sheet.placePair(left, right);
            return true;
        });
    if (!complete)
        return EndQuietly(result, LabelRunResult::Status::Cancelled);
    surface.endDoc();
    EndDone(env, result);
    return result;
}

LabelRunResult LabelsToText(const LabelParameters& params, const LabelRunEnv& env)
{
    const LabelRange range = ReadLabelRange(params.from, params.to);
    LabelRunResult result;
    const bool complete = EachPair(env, range, env.cancelled, result,
                                   [&result](const LabelLines& left, const LabelLines& right) {
                                       result.text += LabelPairText(left, right);
                                       return true;
                                   });
    if (!complete) {
        result.text.clear();
        return EndQuietly(result, LabelRunResult::Status::Cancelled);
    }
    EndDone(env, result);
    return result;
}

// Layout of the label file (.ETI): text in Windows-1252, no header. For each
// pair of labels, in the order of the range, the block of LabelPairText
// (lines "left" or "left TAB right", each ended by CR LF, then one CR LF)
// followed by one further CR LF. An empty range gives an empty file.
LabelRunResult WriteLabelFile(const LabelParameters& params, const LabelRunEnv& env)
{
    const LabelRange range = ReadLabelRange(params.from, params.to);
    if (TestFolderWritable(env.db.basePath) != ErrNo::None)
        return Refuse(env, WriteProtectedText(), OutcomeKind::Protected);

    LabelRunResult result;
    const QString path = LabelFilePath(env.db);
    // Another user's link in a shared folder is never written through.
    if (Outcome accepted = CheckTarget(path); !accepted) {
        result.status = LabelRunResult::Status::Declined;
        result.ending = accepted;
        return result;
    }
    if (FileExists(path)) {
        if (!env.ask({MessageText::kOverwriteQuestion}))
            return EndQuietly(result, LabelRunResult::Status::Declined);
        if (Outcome readable = CheckFileReadable(path); !readable) {
            result.status = LabelRunResult::Status::Declined;
            result.ending = readable;
            return result;
        }
        SetFileAttributes(path, kAttrArchive);
    }

    // A link is followed: the file it names is replaced, the link stays.
    const QFileInfo info(path);
    const QString target = info.isSymLink() ? info.symLinkTarget() : path;
    int err = 0;
    bool written = false;
    StagedFile staged;
    if (staged.createBeside(target, err)) {
        // The blocks go into the file in Windows-1252, collected in chunks.
        const bool complete = EachPair(env, range, env.cancelled, result,
                                       [&staged, &err](const LabelLines& left, const LabelLines& right) {
                                           return staged.append(Ansi::Encode(LabelFileBlock(left, right)), err);
                                       });
        if (!complete && err == 0) {
            // Stopped on request: the staged file goes, the old one stays.
            return EndQuietly(result, LabelRunResult::Status::Cancelled);
        }
        written = complete && staged.flush(err) && staged.setMode(ReplacementMode(target), err) &&
                  staged.renameOver(target, err);
        staged.close();
    }
    env.db.showFreeSpace(FreeDiskSpace(DriveOf(env.db.basePath)));
    if (!written) {
        result.error = err != 0 ? err : EIO;
        result.status = LabelRunResult::Status::Failed;
        result.ending = Outcome::Failed(LabelFileFailedText(path, result.error), MsgIcon::Critical, env.caption)
                            .withError(ErrorNumberFromErrno(result.error), SystemMessage(result.error));
        return result;
    }
    EndDone(env, result);
    result.ending.file = target;
    return result;
}
