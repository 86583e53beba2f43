#pragma once
// The run of commands 206 (import) and 208 (merge) over one CSV file: every
// line checked and, when it passes, written as one user inside one batch
// transaction; a line that is refused or whose write fails goes, with its
// message, to the error file beside the database. Each line is whole or
// absent: its write runs in a savepoint of its own, so a failing line rolls
// back alone and the lines before it stay. Messages go through the UI service;
// the window's part (wait form, status panel) is handed in. The error file is
// readable by its owner only; a line far longer than any valid one is refused
// without being held whole.

#include <QDate>
#include <QString>
#include <cstdint>

namespace kav {

class ImportProgress {
public:
    virtual ~ImportProgress() = default;
    virtual void Begin() {}         // disable the window, show the wait form
    virtual void Line(int count) {  // the count of lines read so far; keep the window alive
        (void)count;
    }
    virtual void Finish() {}  // every line read: show the last count before the closing messages
    virtual void End() {}     // close the wait form, enable the window, clear the status panel
};

struct ImportOutcome {
    // false when the file was refused, the batch did not start, the run
    // stopped before the end of the file or the commit failed
    bool ok = false;
    int stored = 0;  // lines stored in the database (none when the commit failed)
    int refused = 0;
    QString errorFile;  // the error file's path when one was written
};

// The error file of an input file: the database's folder, the input file's
// name and ".err".
[[nodiscard]] QString ImportErrorFilePath(const QString& csvPath);

// The refusal of a line far longer than any valid one, by its number from 1:
// "N行目の長さが上限を超えています。". The remote list refuses such a line alike.
[[nodiscard]] QString LineTooLongMessage(int lineNumber);

// code: 206 or 208 (CommandCode is set to it). today: the date an import's
// expiry dates are compared with.
[[nodiscard]] ImportOutcome ImportUserFile(int16_t code, const QString& csvPath, const QDate& today,
                                           ImportProgress& progress);

}  // namespace kav
