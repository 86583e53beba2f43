#include "core/users/kav_area_table.h"

#include "core/users/kav_user_records.h"

#include <QStringList>

namespace kav {

const AreaTableText AreaTable<TKavStdRow>::kText = {
    "std_tbl",
    "std",
    ":std1auto",
    "area_no,areaname_auto,operator_id",
    ":s_areano,:s_areanameauto,:s_operatorid",
    "標準エリア情報の取得に失敗しました。",
    "標準エリアテーブルの更新に失敗しました。",
};

const AreaTableText AreaTable<TKavLogonRow>::kText = {
    "logon_tbl",
    "logon",
    ":logonauto",
    "username,fullname,comment,domain,groupname,groupfunc,function,extcode,alias",
    ":l_username,:l_fullname,:l_comment,:l_domain,:l_groupname,:l_groupfunc,:l_function,:l_extcode,:l_alias",
    "ログオンエリア情報の取得に失敗しました。",
    "ログオンエリアテーブルの更新に失敗しました。",
};

const AreaTableText AreaTable<TKavUAreaRow>::kText = {
    "uarea_tbl",
    "uarea",
    ":uareaauto",
    "",
    "",
    "ユーザーエリア情報の取得に失敗しました。",
    "ユーザーエリアテーブルの更新に失敗しました。",
};

const AreaTableText AreaTable<TKavExtRow>::kText = {
    "ext_tbl",
    "ext",
    ":ext1auto",
    "filename,areaname",
    ":e_filename,:e_areaname",
    "拡張エリア情報の取得に失敗しました。",
    "拡張エリアテーブルの更新に失敗しました。",
};

QString StoredExpiry(const char (&date)[9])
{
    const QString text = AnsiField(date);
    return text.isEmpty() ? QStringLiteral("0") : text;
}

void SetExpiryFromColumn(char (&date)[9], const QString& text)
{
    SetAnsiField(date, text == QLatin1String("0") ? QString() : text);
}

void SplitGroupText(const QString& group, QString& groupName, QString& groupFunc)
{
    const qsizetype semicolon = group.indexOf(u';');
    if (semicolon < 0) {
        groupName = group;
        groupFunc.clear();
    } else {
        groupName = group.left(semicolon);
        groupFunc = group.mid(semicolon);
    }
}

void AreaTable<TKavStdRow>::BindOwn(SqlParams& params, const TKavStdRow& row)
{
    params.Int(":s_areano", row.area_no)
        .Int(":s_areanameauto", row.areaname_auto)
        .Text(":s_operatorid", AnsiField(row.operator_id));
}

void AreaTable<TKavStdRow>::ReadOwn(TKavStdRow& row, const SqliteStatement& stmt, const AreaColumns& columns)
{
    row.area_no = int16_t(stmt.Int(columns.own[0]));
    row.areaname_auto = int32_t(stmt.Int(columns.own[1]));
    SetAnsiField(row.operator_id, stmt.Text(columns.own[2]));
}

void AreaTable<TKavLogonRow>::BindOwn(SqlParams& params, const TKavLogonRow& row)
{
    QString groupName;
    QString groupFunc;
    SplitGroupText(AnsiField(row.group), groupName, groupFunc);
    params.Text(":l_username", AnsiField(row.username))
        .Text(":l_fullname", AnsiField(row.fullname))
        .Text(":l_comment", AnsiField(row.comment))
        .Text(":l_domain", AnsiField(row.domain))
        .Text(":l_groupname", groupName)
        .Text(":l_groupfunc", groupFunc)
        .Int(":l_function", row.function)
        .Text(":l_extcode", AnsiField(row.extcode))
        .Text(":l_alias", AnsiField(row.alias));
}

void AreaTable<TKavLogonRow>::ReadOwn(TKavLogonRow& row, const SqliteStatement& stmt, const AreaColumns& columns)
{
    const auto& own = columns.own;
    SetAnsiField(row.username, stmt.Text(own[0]));
    SetAnsiField(row.fullname, stmt.Text(own[1]));
    SetAnsiField(row.comment, stmt.Text(own[2]));
    SetAnsiField(row.domain, stmt.Text(own[3]));
    SetAnsiField(row.group, stmt.Text(own[4]) + stmt.Text(own[5]));
    row.function = int32_t(stmt.Int(own[6]));
    SetAnsiField(row.extcode, stmt.Text(own[7]));
    SetAnsiField(row.alias, stmt.Text(own[8]));
}

void AreaTable<TKavExtRow>::BindOwn(SqlParams& params, const TKavExtRow& row)
{
    params.Text(":e_filename", WideField(row.filename)).Text(":e_areaname", AnsiField(row.areaname));
}

void AreaTable<TKavExtRow>::ReadOwn(TKavExtRow& row, const SqliteStatement& stmt, const AreaColumns& columns)
{
    (void)SetWideField(row.filename, stmt.Text(columns.own[0]));
    SetAnsiField(row.areaname, stmt.Text(columns.own[1]));
}

template <typename Row>
AreaColumns FindAreaColumns(const SqliteStatement& stmt)
{
    const AreaTableText& t = AreaTable<Row>::kText;
    const QString prefix = QString::fromLatin1(t.prefix);
    AreaColumns columns;
    columns.id = stmt.ColumnIndex(prefix + QStringLiteral("_auto"));
    columns.qdvNo = stmt.ColumnIndex(QStringLiteral("qdv_no"));
    columns.invalidDate = stmt.ColumnIndex(QStringLiteral("invalid_date"));
    columns.sPin = stmt.ColumnIndex(QStringLiteral("s_pin"));
    columns.hPin = stmt.ColumnIndex(QStringLiteral("h_pin"));
    columns.data = stmt.ColumnIndex(prefix + QStringLiteral("_data"));
    const QStringList own = QString::fromLatin1(t.ownColumns).split(u',', Qt::SkipEmptyParts);
    for (qsizetype n = 0; n < own.size() && n < qsizetype(columns.own.size()); ++n) {
        columns.own[size_t(n)] = stmt.ColumnIndex(own[n]);
    }
    return columns;
}

template <typename Row>
void ReadCommonColumns(Row& row, const SqliteStatement& stmt, const AreaColumns& columns)
{
    AreaTable<Row>::Id(row) = int32_t(stmt.Int(columns.id));
    SetQdvNo(row.qdv_no, stmt.Text(columns.qdvNo));
    SetExpiryFromColumn(row.invalid_date, stmt.Text(columns.invalidDate));
    row.s_pin = int16_t(stmt.Int(columns.sPin));
    row.h_pin = int16_t(stmt.Int(columns.hPin));
    AreaTable<Row>::SetBlock(row, stmt.Bytes(columns.data));
    AreaTable<Row>::ReadOwn(row, stmt, columns);
}

template AreaColumns FindAreaColumns<TKavStdRow>(const SqliteStatement&);
template AreaColumns FindAreaColumns<TKavLogonRow>(const SqliteStatement&);
template AreaColumns FindAreaColumns<TKavUAreaRow>(const SqliteStatement&);
template AreaColumns FindAreaColumns<TKavExtRow>(const SqliteStatement&);
template void ReadCommonColumns(TKavStdRow&, const SqliteStatement&, const AreaColumns&);
template void ReadCommonColumns(TKavLogonRow&, const SqliteStatement&, const AreaColumns&);
template void ReadCommonColumns(TKavUAreaRow&, const SqliteStatement&, const AreaColumns&);
template void ReadCommonColumns(TKavExtRow&, const SqliteStatement&, const AreaColumns&);

}  // namespace kav
