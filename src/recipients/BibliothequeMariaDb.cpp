/*
 * Fills the table of MySQL client functions and digs the raw client handle out of a Qt connection.
 * The two go together: code that wants to bypass Qt takes the `MYSQL*` from Poignee and passes it
 * to the functions bound by Resoudre.
 */
#include "recipients/BibliothequeMariaDb.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>

MYSQL* BibliothequeMariaDb::Poignee(const QSqlDatabase& connexion)
{
    // A connection without a driver gives an invalid variant, refused by the next test.
    const QVariant poignee = connexion.driver() ? connexion.driver()->handle() : QVariant();
    // The type is compared by name, under both spellings, because MYSQL is a typedef of the struct
    // st_mysql.
    if (!poignee.isValid() ||
        (qstrcmp(poignee.typeName(), "MYSQL*") != 0 && qstrcmp(poignee.typeName(), "st_mysql*") != 0))
        return nullptr;
    // The variant stores the pointer itself, so constData() is the address of that pointer and is
    // read through once. The handle still belongs to Qt's driver: it must not be closed here, nor
    // used after the connection closes.
    return *static_cast<MYSQL* const*>(poignee.constData());
}

void BibliothequeMariaDb::Resoudre(ChargeurBibliotheque& c, BibliothequeMariaDb& f)
{
    c.Resoudre(f.mysql_real_query, "mysql_real_query");
    c.Resoudre(f.mysql_use_result, "mysql_use_result");
    c.Resoudre(f.mysql_free_result, "mysql_free_result");
    c.Resoudre(f.mysql_num_fields, "mysql_num_fields");
    c.Resoudre(f.mysql_fetch_field_direct, "mysql_fetch_field_direct");
    c.Resoudre(f.mysql_fetch_row, "mysql_fetch_row");
    c.Resoudre(f.mysql_fetch_lengths, "mysql_fetch_lengths");
    c.Resoudre(f.mysql_error, "mysql_error");
    c.Resoudre(f.mysql_errno, "mysql_errno");
    c.Resoudre(f.mysql_get_socket, "mysql_get_socket");
    c.Resoudre(f.mysql_thread_id, "mysql_thread_id");
    c.Resoudre(f.mysql_stmt_init, "mysql_stmt_init");
    c.Resoudre(f.mysql_stmt_prepare, "mysql_stmt_prepare");
    c.Resoudre(f.mysql_stmt_field_count, "mysql_stmt_field_count");
    c.Resoudre(f.mysql_stmt_result_metadata, "mysql_stmt_result_metadata");
    c.Resoudre(f.mysql_stmt_execute, "mysql_stmt_execute");
    c.Resoudre(f.mysql_stmt_bind_result, "mysql_stmt_bind_result");
    c.Resoudre(f.mysql_stmt_fetch, "mysql_stmt_fetch");
    c.Resoudre(f.mysql_stmt_fetch_column, "mysql_stmt_fetch_column");
    c.Resoudre(f.mysql_stmt_error, "mysql_stmt_error");
    c.Resoudre(f.mysql_stmt_errno, "mysql_stmt_errno");
    c.Resoudre(f.mysql_stmt_close, "mysql_stmt_close");
    c.Resoudre(f.mysql_set_local_infile_handler, "mysql_set_local_infile_handler");
    c.Resoudre(f.mysql_set_local_infile_default, "mysql_set_local_infile_default");
    c.Resoudre(f.mysql_affected_rows, "mysql_affected_rows");
    c.Resoudre(f.mysql_warning_count, "mysql_warning_count");
}
