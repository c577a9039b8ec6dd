#pragma once

#include "core/ChargeurBibliotheque.h"

#include <mysql.h>

// The MySQL client library (the one Qt's driver loaded): the text export reads its rows straight
// from the driver's handle.
struct BibliothequeMariaDb : Bibliotheque<BibliothequeMariaDb>
{
    static constexpr const char* Nom = "mariadb";
    static constexpr int Version = 3;
    static void Resoudre(ChargeurBibliotheque& chargeur, BibliothequeMariaDb& f);

    decltype(&::mysql_real_query) mysql_real_query;
    decltype(&::mysql_use_result) mysql_use_result;
    decltype(&::mysql_free_result) mysql_free_result;
    decltype(&::mysql_num_fields) mysql_num_fields;
    decltype(&::mysql_fetch_field_direct) mysql_fetch_field_direct;
    decltype(&::mysql_fetch_row) mysql_fetch_row;
    decltype(&::mysql_fetch_lengths) mysql_fetch_lengths;
    decltype(&::mysql_error) mysql_error;
    decltype(&::mysql_errno) mysql_errno;
};
