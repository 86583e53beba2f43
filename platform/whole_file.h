#pragma once
// Writing plain files so that a full disk, a failing device or a kill never
// leaves one cut short. Qt's buffered writes report a full disk only at the
// flush, and QSaveFile::commit() (Qt 6.4) renames over the target even when
// that flush failed: a replaced file could end up empty. Here every write is
// checked, the content is synced before the rename, and the rename is checked.

#include <QByteArray>
#include <QString>

namespace kav::platform {

enum class FileAccess {
    Usual,      // a replaced file keeps its permissions; a new one gets the umask's
    OwnerOnly,  // readable and writable by its owner only, from the first byte
};

// Writes content as the whole of path, through a temporary file in the same
// folder renamed over it. Afterwards path holds content whole or, on false,
// what it held before (nothing when it did not exist); error gets the reason.
[[nodiscard]] bool WriteWholeFile(const QString& path, const QByteArray& content,
                                  FileAccess access = FileAccess::Usual, QString* error = nullptr);

// Creates path, which must not exist yet, holding content whole on disk
// (written and synced); on false nothing of that name is left.
[[nodiscard]] bool WriteNewFile(const QString& path, const QByteArray& content,
                                FileAccess access = FileAccess::Usual, QString* error = nullptr);

// Renames from over to, then syncs the folder so that the new name lasts.
[[nodiscard]] bool RenameDurably(const QString& from, const QString& to, QString* error = nullptr);

// The same in two steps, for many renames in few folders: each rename
// checked, then each folder synced once.
[[nodiscard]] bool RenameFile(const QString& from, const QString& to, QString* error = nullptr);
void SyncFolderOf(const QString& path);

// A replacing file written piece by piece (exports, error files): the pieces
// go to a temporary file in the target's folder, and Commit renames it over
// the target only when every piece reached the disk. Without a Commit (a
// failure, an early return) the temporary is removed and the target untouched.
class WholeFileWriter {
public:
    explicit WholeFileWriter(QString path, FileAccess access = FileAccess::Usual);
    ~WholeFileWriter();
    WholeFileWriter(const WholeFileWriter&) = delete;
    WholeFileWriter& operator=(const WholeFileWriter&) = delete;

    // Creates the temporary file; false when it cannot be created.
    [[nodiscard]] bool Open();
    [[nodiscard]] bool IsOpen() const { return m_fd >= 0; }
    // False once any piece failed; later pieces are not written.
    bool Write(const QByteArray& bytes);
    // Pushes what is buffered to the file now, so that a full disk shows at
    // this piece rather than at the commit.
    bool Flush();
    // Writes what is left, syncs, renames over the target; false (and the
    // target untouched) when any of it, or any piece before, failed.
    [[nodiscard]] bool Commit();
    // Removes the temporary file; the target stays as it was.
    void Cancel();

    [[nodiscard]] bool Failed() const { return m_failed; }
    [[nodiscard]] const QString& Path() const { return m_path; }
    [[nodiscard]] const QString& ErrorString() const { return m_error; }

private:
    bool Fail(const QString& what);

    QString m_path;
    QString m_target;  // m_path with a link followed at Open, as a replaced link's file is written
    QString m_temporary;
    FileAccess m_access;
    int m_fd = -1;
    QByteArray m_buffer;
    bool m_failed = false;
    QString m_error;
};

// Appends bytes as one record to the file open for appending on fd. A record
// cut short (a full disk) is taken back, the file truncated to the size it
// had, so that the records written after it stay aligned.
[[nodiscard]] bool AppendRecord(int fd, const QByteArray& bytes);

// The same for the file of that path, created when missing.
[[nodiscard]] bool AppendRecordToFile(const QString& path, const QByteArray& bytes);

}  // namespace kav::platform
