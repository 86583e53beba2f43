#pragma once
// A simulated QDV whose secret is fixed, so that a database made on it once
// (the seeds of fuzz_database) opens on it in every later run: the device
// folder is a temporary one of the process, the card libraries are bound and
// a B administrator is logged in, as after tokendesk's start-up login.

#include "card/qdv/kav_key_cache.h"
#include "card/qdv/kav_qdv.h"
#include "core/binding/kav_first.h"
#include "core/state/kav_global.h"
#include "devices/kav_sim_control.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <cstring>

namespace kav::fuzz {

inline bool StartFixedQdv(const QTemporaryDir& devices)
{
    static const char kState[] =
        "kav-qdv 1\n"
        "number 41041\n"
        "ready 1\n"
        "secret 6b61762d66757a7a2d64617461626173652d7365656473206f6e6c7920203431\n";
    setenv("KAV_REGISTRY", (devices.path() + QStringLiteral("/registry.reg")).toLocal8Bit().constData(), 1);
    setenv("KAV_DEVICE_DIR", devices.path().toLocal8Bit().constData(), 1);
    QFile state(devices.path() + QStringLiteral("/qdv.state"));
    if (!state.open(QIODevice::WriteOnly) || state.write(kState, sizeof kState - 1) != qint64(sizeof kState - 1)) {
        return false;
    }
    state.close();
    if (KavSimAddAdmin("ZURIV041", "pass0041") != KAV_SIM_OK || !LoadAllKavDlls()) {
        return false;
    }
    std::strcpy(gAdminId, "ZURIV041");
    std::strcpy(gAdminPassword, "pass0041");
    TKavResult login;
    gKeyCache = {};
    return QdvCheckBAdmin("ZURIV041", "pass0041", std::span<char, 6>(gQdvNo, 6), std::span<char, 8>(gStartupKeyId, 8),
                          login) == 0;
}

}  // namespace kav::fuzz
