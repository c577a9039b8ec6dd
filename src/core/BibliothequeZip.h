/*
 * Describes libzip to the generic loader: which file to open and which functions to bind.
 */
#pragma once

#include "core/ChargeurBibliotheque.h"

#include <zip.h>

// libzip, loaded by the first archive read.
struct BibliothequeZip : Bibliotheque<BibliothequeZip>
{
    // With Version, makes the loader look for libzip.so.4.
    static constexpr const char* Nom = "zip";
    static constexpr int Version = 4;
    // Called by the base during the one load, and only if the library itself opened.
    static void Resoudre(ChargeurBibliotheque& chargeur, BibliothequeZip& f);

    // decltype takes the signature from zip.h without calling the function, so nothing here needs
    // linking.
    decltype(&::zip_open) zip_open;
    decltype(&::zip_close) zip_close;
    decltype(&::zip_discard) zip_discard;
    decltype(&::zip_get_num_entries) zip_get_num_entries;
    decltype(&::zip_get_name) zip_get_name;
    decltype(&::zip_file_get_external_attributes) zip_file_get_external_attributes;
    decltype(&::zip_fopen) zip_fopen;
    decltype(&::zip_fopen_index) zip_fopen_index;
    decltype(&::zip_fread) zip_fread;
    decltype(&::zip_fclose) zip_fclose;
    decltype(&::zip_strerror) zip_strerror;
    decltype(&::zip_file_strerror) zip_file_strerror;
    decltype(&::zip_error_init_with_code) zip_error_init_with_code;
    decltype(&::zip_error_strerror) zip_error_strerror;
    decltype(&::zip_error_fini) zip_error_fini;
};
