#pragma once
// The conversion run: the DB info file read line by line, each line checked
// and stored inside one batch, every refused line written to the error file
// beside the input, and the outcome reported. The database side and the wait
// form are handed in, so the run itself holds no widget and no SQL.

#include "datashift/db_info_line.h"

#include <QString>

namespace kav::datashift {

// The target database as the run uses it.
class ConversionTarget {
public:
    virtual ~ConversionTarget() = default;
    // Registered user names and serial numbers; 0 or a result code. Like the
    // catalogue, read inside the batch once it has begun.
    [[nodiscard]] virtual int ListUserNamesAndSerials(NameSet& userNames, NameSet& serials, QString& message) = 0;
    // The area-name catalogue, (re)loaded from the database.
    [[nodiscard]] virtual int LoadAreaNames(QString& message) = 0;
    [[nodiscard]] virtual AreaNameCatalog& AreaNames() = 0;
    // The target's logon format text is "50".
    [[nodiscard]] virtual bool LogonFormat50() const = 0;
    [[nodiscard]] virtual int BeginBatch(QString& message) = 0;
    // One line of the batch, from its first check to its store: a line that
    // is not kept leaves nothing (area names it added included). 0 or a
    // result code.
    [[nodiscard]] virtual int BeginLine(QString& message)
    {
        (void)message;
        return 0;
    }
    [[nodiscard]] virtual int EndLine(bool keep, QString& message)
    {
        (void)keep;
        (void)message;
        return 0;
    }
    // Stores one checked line atomically: on failure nothing of it stays and
    // what earlier lines stored is kept.
    [[nodiscard]] virtual int StoreUser(const DbInfoUser& user, QString& message) = 0;
    [[nodiscard]] virtual bool InBatch() const = 0;
    [[nodiscard]] virtual int EndBatch(QString& message) = 0;
    [[nodiscard]] virtual int Optimize(QString& message) = 0;
};

// What the window does while the run goes on.
class ConversionProgress {
public:
    virtual ~ConversionProgress() = default;
    virtual void Begin() {}  // show the wait form
    virtual void Line() {}   // once per line: keep the window alive
    virtual void End() {}    // close the wait form
};

// The input file's refusals, before anything is changed.
inline constexpr char16_t kEncodingRefused[] =
    u"この文字コードで作成されたファイルには未対応です。\r\nShift_JIS形式でファイルを再作成してください。";
inline constexpr char16_t kOpenRefused[] = u"DB情報ファイルのオープンに失敗しました。";

// Whether the DB info file can be converted at all: its encoding is code
// page 932 or plain ASCII and it can be opened. False with the message.
[[nodiscard]] bool CheckDbInfoFile(const QString& path, QString& message);

// The error file of an input file: its full path followed by ".err".
[[nodiscard]] QString ErrorFilePath(const QString& dbInfoPath);

struct ConversionOutcome {
    // at least one line stored, the whole file read, the batch committed and
    // the database optimised: only then does the run end as completed
    bool ok = false;
    int registered = 0;  // lines stored in the database (none when the commit failed)
    int refused = 0;
    bool fileRefused = false;  // the input file was refused before any line was read
    QString message;           // a message still to show (already shown ones are cleared)
};

// Runs the whole conversion into the prepared target (a new database or one
// to merge into: either way its registered names are read inside the batch).
[[nodiscard]] ConversionOutcome ConvertDbInfoFile(const QString& dbInfoPath, ConversionTarget& target,
                                                  ConversionProgress& progress);

}  // namespace kav::datashift
