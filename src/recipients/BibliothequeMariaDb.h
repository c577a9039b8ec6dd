#pragma once

#include "core/ChargeurBibliotheque.h"

#include <mysql.h>

class QSqlDatabase;

// The MySQL client library (the one Qt's driver loaded): the text export reads its rows straight
// from the driver's handle, report queries run there as prepared statements, and the import feeds
// LOAD DATA LOCAL from its own buffer.
struct BibliothequeMariaDb : Bibliotheque<BibliothequeMariaDb>
{
    static constexpr const char* Nom = "mariadb";
    static constexpr int Version = 3;
    static void Resoudre(ChargeurBibliotheque& chargeur, BibliothequeMariaDb& f);
    // The handle of an open connection of Qt's MySQL driver; null for another driver.
    static MYSQL* Poignee(const QSqlDatabase& connexion);

    decltype(&::mysql_real_query) mysql_real_query;
    decltype(&::mysql_use_result) mysql_use_result;
    decltype(&::mysql_free_result) mysql_free_result;
    decltype(&::mysql_num_fields) mysql_num_fields;
    decltype(&::mysql_fetch_field_direct) mysql_fetch_field_direct;
    decltype(&::mysql_fetch_row) mysql_fetch_row;
    decltype(&::mysql_fetch_lengths) mysql_fetch_lengths;
    decltype(&::mysql_error) mysql_error;
    decltype(&::mysql_errno) mysql_errno;
    decltype(&::mysql_get_socket) mysql_get_socket;
    decltype(&::mysql_thread_id) mysql_thread_id;
    decltype(&::mysql_stmt_init) mysql_stmt_init;
    decltype(&::mysql_stmt_prepare) mysql_stmt_prepare;
    decltype(&::mysql_stmt_field_count) mysql_stmt_field_count;
    decltype(&::mysql_stmt_result_metadata) mysql_stmt_result_metadata;
    decltype(&::mysql_stmt_execute) mysql_stmt_execute;
    decltype(&::mysql_stmt_bind_result) mysql_stmt_bind_result;
    decltype(&::mysql_stmt_fetch) mysql_stmt_fetch;
    decltype(&::mysql_stmt_fetch_column) mysql_stmt_fetch_column;
    decltype(&::mysql_stmt_error) mysql_stmt_error;
    decltype(&::mysql_stmt_errno) mysql_stmt_errno;
    decltype(&::mysql_stmt_close) mysql_stmt_close;
    decltype(&::mysql_set_local_infile_handler) mysql_set_local_infile_handler;
    decltype(&::mysql_set_local_infile_default) mysql_set_local_infile_default;
    decltype(&::mysql_affected_rows) mysql_affected_rows;
    decltype(&::mysql_warning_count) mysql_warning_count;
};
