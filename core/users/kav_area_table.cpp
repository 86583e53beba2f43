#include "core/users/kav_area_table.h"

#include "core/users/kav_user_records.h"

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

void AreaTable<TKavStdRow>::ReadOwn(TKavStdRow& row, const SqliteStatement& stmt)
{
    row.area_no = int16_t(stmt.Int(QStringLiteral("area_no")));
    row.areaname_auto = int32_t(stmt.Int(QStringLiteral("areaname_auto")));
    SetAnsiField(row.operator_id, stmt.Text(QStringLiteral("operator_id")));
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

void AreaTable<TKavLogonRow>::ReadOwn(TKavLogonRow& row, const SqliteStatement& stmt)
{
    SetAnsiField(row.username, stmt.Text(QStringLiteral("username")));
    SetAnsiField(row.fullname, stmt.Text(QStringLiteral("fullname")));
    SetAnsiField(row.comment, stmt.Text(QStringLiteral("comment")));
    SetAnsiField(row.domain, stmt.Text(QStringLiteral("domain")));
    SetAnsiField(row.group, stmt.Text(QStringLiteral("groupname")) + stmt.Text(QStringLiteral("groupfunc")));
    row.function = int32_t(stmt.Int(QStringLiteral("function")));
    SetAnsiField(row.extcode, stmt.Text(QStringLiteral("extcode")));
    SetAnsiField(row.alias, stmt.Text(QStringLiteral("alias")));
}

void AreaTable<TKavExtRow>::BindOwn(SqlParams& params, const TKavExtRow& row)
{
    params.Text(":e_filename", WideField(row.filename)).Text(":e_areaname", AnsiField(row.areaname));
}

void AreaTable<TKavExtRow>::ReadOwn(TKavExtRow& row, const SqliteStatement& stmt)
{
    (void)SetWideField(row.filename, stmt.Text(QStringLiteral("filename")));
    SetAnsiField(row.areaname, stmt.Text(QStringLiteral("areaname")));
}

template <typename Row>
void ReadCommonColumns(Row& row, const SqliteStatement& stmt)
{
    const AreaTableText& t = AreaTable<Row>::kText;
    AreaTable<Row>::Id(row) = int32_t(stmt.Int(QString::fromLatin1(t.prefix) + QStringLiteral("_auto")));
    SetQdvNo(row.qdv_no, stmt.Text(QStringLiteral("qdv_no")));
    SetExpiryFromColumn(row.invalid_date, stmt.Text(QStringLiteral("invalid_date")));
    row.s_pin = int16_t(stmt.Int(QStringLiteral("s_pin")));
    row.h_pin = int16_t(stmt.Int(QStringLiteral("h_pin")));
    AreaTable<Row>::SetBlock(row, stmt.Bytes(QString::fromLatin1(t.prefix) + QStringLiteral("_data")));
    AreaTable<Row>::ReadOwn(row, stmt);
}

template void ReadCommonColumns(TKavStdRow&, const SqliteStatement&);
template void ReadCommonColumns(TKavLogonRow&, const SqliteStatement&);
template void ReadCommonColumns(TKavUAreaRow&, const SqliteStatement&);
template void ReadCommonColumns(TKavExtRow&, const SqliteStatement&);

}  // namespace kav
