#pragma once

#include "core/ChargeurBibliotheque.h"

#include <curl/curl.h>

// libcurl, loaded by the first transfer. Its global state is set up with the load, once.
struct BibliothequeCurl : Bibliotheque<BibliothequeCurl>
{
    static constexpr const char* Nom = "curl";
    static constexpr int Version = 4;
    static void Resoudre(ChargeurBibliotheque& chargeur, BibliothequeCurl& f);

    decltype(&::curl_easy_init) curl_easy_init;
    decltype(&::curl_easy_setopt) curl_easy_setopt;
    decltype(&::curl_easy_perform) curl_easy_perform;
    decltype(&::curl_easy_getinfo) curl_easy_getinfo;
    decltype(&::curl_easy_reset) curl_easy_reset;
    decltype(&::curl_easy_cleanup) curl_easy_cleanup;
    decltype(&::curl_easy_strerror) curl_easy_strerror;
    decltype(&::curl_slist_append) curl_slist_append;
    decltype(&::curl_slist_free_all) curl_slist_free_all;
};
