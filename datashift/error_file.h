#pragma once
// The error file of a run: one line per refused input line, the reason, a
// comma and the line as read, without whatever may hold a password. The file
// is readable by its owner only.

#include "core/text/csv_file.h"
#include "datashift/db_info_line.h"
#include "platform/whole_file.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringView>

namespace kav::datashift {

// The serial number and the user name name a line; items 22 to 26, which the
// conversion does not read, may hold passwords.
inline constexpr PasswordItemLayout kDbInfoPasswordItems{2, kUnreadItemFirst};
static_assert(NamesBeforePasswords(kDbInfoPasswordItems));

// The error line (with its line break) of a refused input line: raw as read,
// text its decoded form; cut: the input line was longer than what was kept,
// and only its start is written.
[[nodiscard]] inline QByteArray ErrorLine(const QString& message, const QByteArray& raw, const QString& text,
                                          bool cut)
{
    return ErrorFileLine(message, raw, text, kDbInfoPasswordItems, cut);
}

class ErrorFile {
public:
    explicit ErrorFile(const QString& path) : m_file(path, platform::FileAccess::OwnerOnly) {}

    [[nodiscard]] bool IsOpen() const { return m_file.IsOpen(); }
    // Replaces an older file of the name by a new one readable by its owner
    // only; false when that fails.
    [[nodiscard]] bool Open();
    // Written through at once: a full disk shows at the line it refuses, not
    // at the close after the run.
    [[nodiscard]] bool Write(const QByteArray& line) { return m_file.Write(line) && m_file.Flush(); }
    // Gives the file its name once every line is on disk; false (and no
    // file) when a line or the file's commit failed.
    [[nodiscard]] bool Close() { return m_file.Commit(); }

private:
    platform::WholeFileWriter m_file;
};

}  // namespace kav::datashift
