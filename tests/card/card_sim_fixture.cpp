#include "tests/card/card_sim_fixture.h"

#include "card/areas/kav_area_common.h"
#include "card/areas/kav_area_undo.h"
#include "card/records/kav_card_fields.h"
#include "card/areas/kav_card_session.h"
#include "card/records/kav_card_state.h"
#include "card/areas/kav_key_ext.h"
#include "card/areas/kav_key_std.h"
#include "card/records/kav_record_builders.h"
#include "core/binding/kav_first.h"
#include "core/state/kav_global.h"
#include "devices/kav_sim_control.h"

#include <QFile>
#include <QRegularExpression>

namespace kav::test {

void CardSimTest::SetUp()
{
    m_progress = std::make_unique<TestCardProgress>();
    m_world = std::make_unique<TempWorld>();
    ASSERT_EQ(KavSimInitQdv(kTestQdvNo), KAV_SIM_OK);
    ASSERT_TRUE(LoadAllKavDlls());
    gCardOpen = 0;
    ForgetHalfWrittenAreas();
    gResult = TKavResult{};
    SetAreaErrorLogWriter(
        [this](const QString& label, const TKavResult& result) { m_errorLog.push_back({label, result}); });
    FreshCard();
}

void CardSimTest::FreshCard()
{
    CloseKey();
    char serial[17] = {};
    ASSERT_EQ(KavSimNewCard(nullptr, 0, 0, serial), KAV_SIM_OK);
    m_serial = QString::fromLatin1(serial);
    gDfInf1 = TKavDfInf1{};
    gDfInf1.cardKind = 'N';
    gCardKind = 1;
    QString message;
    ASSERT_TRUE(OpenKey(message)) << message.toStdString();
    ClearJournal();
}

void CardSimTest::TearDown()
{
    CloseKey();
    FreeAllKavDlls();
    SetAreaErrorLogWriter(nullptr);
    m_world.reset();
    m_progress.reset();
}

QStringList CardSimTest::JournalLines() const
{
    KavSimFlushJournal();
    QFile file(m_world->DeviceDir() + "/journal.log");
    QStringList lines;
    if (!file.open(QIODevice::ReadOnly)) {
        return lines;
    }
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (!line.isEmpty()) {
            lines << QString::fromUtf8(line.mid(line.indexOf(' ') + 1));
        }
    }
    return lines;
}

QStringList CardSimTest::JournalProcedures() const
{
    QStringList names;
    for (const QString& line : JournalLines()) {
        names << line.section(' ', 0, 0);
    }
    return names;
}

void CardSimTest::ClearJournal()
{
    ASSERT_EQ(KavSimClearJournal(), KAV_SIM_OK);
}

void CardSimTest::Inject(const char* procedure, int n, const char* status)
{
    ASSERT_EQ(KavSimInject(procedure, n, status), KAV_SIM_OK) << procedure;
}

TKavAreaPassHead CardSimTest::IssueHead()
{
    return MakePassHead(FactoryIssuerPassword(), kIssuer, kOwner);
}

TKavAreaPassHead CardSimTest::UpdateHead()
{
    return MakePassHead(kIssuer, kIssuer, kOwner);
}

QByteArray CardSimTest::StdName(int slot)
{
    char names[5][kAreaNameField] = {};
    EXPECT_EQ(StdAreaGetNames(names), 0u);
    return QByteArray(names[slot], qstrnlen(names[slot], kAreaNameField));
}

QByteArray CardSimTest::ExtName(int n)
{
    char names[3][kAreaNameField] = {};
    EXPECT_EQ(ExtAreaGetNames(names), 0u);
    return QByteArray(names[n], qstrnlen(names[n], kAreaNameField));
}

}  // namespace kav::test
