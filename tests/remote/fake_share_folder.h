#pragma once
// A check folder in memory: files in the order they are listed, and a status
// to answer for each kind of call, so that tests can make any call fail.

#include "platform/share_folder.h"

#include <QStringList>
#include <map>

namespace kav::test {

class FakeShareFolder : public platform::ShareFolder {
public:
    struct File {
        QString name;
        QByteArray data;
        bool folder = false;
        bool regular = true;  // false: a link, a FIFO or a device
    };

    QString Path() const override { return QStringLiteral("\\\\fake\\share\\check"); }
    uint32_t Connect(const QString& user, const QString& password) override
    {
        connectedWith = {user, password};
        ++connects;
        return connectStatus;
    }
    uint32_t List(std::vector<platform::ShareEntry>& entries) override
    {
        entries.clear();
        ++lists;
        if (listStatus != 0) {
            return listStatus;
        }
        for (const File& f : files) {
            entries.push_back({f.name, f.data.size(), f.folder, f.regular && !f.folder});
        }
        return 0;
    }
    uint32_t Read(const QString& name, qint64 maxSize, QByteArray& data) override
    {
        if (readStatus != 0) {
            return readStatus;
        }
        for (const File& f : files) {
            if (f.name == name && !f.folder) {
                data = f.data.left(maxSize);
                return 0;
            }
        }
        return platform::share_status::kFileNotFound;
    }
    uint32_t Remove(const QString& name) override
    {
        removed << name;
        if (removeStatus != 0) {
            return removeStatus;
        }
        for (auto it = files.begin(); it != files.end(); ++it) {
            if (it->name == name) {
                files.erase(it);
                return 0;
            }
        }
        return platform::share_status::kFileNotFound;
    }
    uint32_t Rename(const QString& from, const QString& to) override
    {
        renamed << from + u'>' + to;
        if (renameStatus != 0) {
            return renameStatus;
        }
        for (const File& f : files) {
            if (f.name == to) {
                return platform::share_status::kAccessDenied;
            }
        }
        for (File& f : files) {
            if (f.name == from && !f.folder) {
                f.name = to;
                return 0;
            }
        }
        return platform::share_status::kFileNotFound;
    }
    uint32_t Disconnect() override
    {
        ++disconnects;
        return disconnectStatus;
    }

    QStringList Names() const
    {
        QStringList names;
        for (const File& f : files) {
            names << f.name;
        }
        return names;
    }

    std::vector<File> files;
    uint32_t connectStatus = 0, listStatus = 0, readStatus = 0, removeStatus = 0, renameStatus = 0, disconnectStatus = 0;
    int connects = 0, disconnects = 0, lists = 0;
    std::pair<QString, QString> connectedWith;
    QStringList removed;
    QStringList renamed;  // "from>to"
};

}  // namespace kav::test
