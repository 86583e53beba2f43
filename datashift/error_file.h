#pragma once
// The error file of a run: one line per refused input line, the reason, a
// comma and the line as read, without whatever may hold a password. The file
// is readable by its owner only.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringView>

namespace kav::datashift {

// The items of a refused line that may hold passwords, first and last (-1
// for the end of the line). Items 22 to 26 hold them when the line gives
// exactly the 42 items; when it cannot be split for sure (another count,
// items not parted by a comma, or a line that was cut), every item that could
// hold one after a shift: with k items too few the range starts k items
// earlier, with any item in excess it runs to the end of the line.
struct MaskedItems {
    int first = 0;
    int last = 0;
};
[[nodiscard]] MaskedItems PasswordItems(QStringView line, bool cut);

// The error line (with its line break) of a refused input line: raw as read,
// text its decoded form; cut: the input line was longer than what was kept,
// and only its start is written.
[[nodiscard]] QByteArray ErrorLine(const QString& message, const QByteArray& raw, const QString& text, bool cut);

class ErrorFile {
public:
    explicit ErrorFile(const QString& path) : m_file(path) {}

    [[nodiscard]] bool IsOpen() const { return m_file.isOpen(); }
    // Replaces an older file of the name by a new one readable by its owner
    // only; false when that fails.
    [[nodiscard]] bool Open();
    [[nodiscard]] bool Write(const QByteArray& line) { return m_file.write(line) == line.size(); }
    void Close() { m_file.close(); }

private:
    QFile m_file;
};

}  // namespace kav::datashift
