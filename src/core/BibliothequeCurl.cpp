/*
 * Binds libcurl's functions into the table of pointers for the shared loader, then initialises the
 * library once every symbol has been found.
 */
#include "core/BibliothequeCurl.h"

void BibliothequeCurl::Resoudre(ChargeurBibliotheque& c, BibliothequeCurl& f)
{
    // A local pointer, since nothing after this load needs it. It stays null when its symbol is
    // missing, so the call below depends on the empty Raison().
    decltype(&::curl_global_init) initialiser = nullptr;
    c.Resoudre(initialiser, "curl_global_init");
    c.Resoudre(f.curl_easy_init, "curl_easy_init");
    c.Resoudre(f.curl_easy_setopt, "curl_easy_setopt");
    c.Resoudre(f.curl_easy_perform, "curl_easy_perform");
    c.Resoudre(f.curl_easy_getinfo, "curl_easy_getinfo");
    c.Resoudre(f.curl_easy_reset, "curl_easy_reset");
    c.Resoudre(f.curl_easy_cleanup, "curl_easy_cleanup");
    c.Resoudre(f.curl_easy_strerror, "curl_easy_strerror");
    c.Resoudre(f.curl_slist_append, "curl_slist_append");
    c.Resoudre(f.curl_slist_free_all, "curl_slist_free_all");
    // Not thread-safe in every version: here it runs once, before any handle exists.
    if (c.Raison().isEmpty())
        initialiser(CURL_GLOBAL_DEFAULT);
}
