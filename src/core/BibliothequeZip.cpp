/*
 * Binds libzip's entry points to the table's pointers. The first name not found sets the loader's
 * reason, the later ones then come back null without a lookup, and Charger() refuses the table as
 * a whole, so no caller gets a half-filled one.
 */
#include "core/BibliothequeZip.h"

void BibliothequeZip::Resoudre(ChargeurBibliotheque& c, BibliothequeZip& f)
{
    c.Resoudre(f.zip_open, "zip_open");
    c.Resoudre(f.zip_close, "zip_close");
    c.Resoudre(f.zip_discard, "zip_discard");
    c.Resoudre(f.zip_get_num_entries, "zip_get_num_entries");
    c.Resoudre(f.zip_get_name, "zip_get_name");
    c.Resoudre(f.zip_file_get_external_attributes, "zip_file_get_external_attributes");
    c.Resoudre(f.zip_fopen, "zip_fopen");
    c.Resoudre(f.zip_fopen_index, "zip_fopen_index");
    c.Resoudre(f.zip_fread, "zip_fread");
    c.Resoudre(f.zip_fclose, "zip_fclose");
    c.Resoudre(f.zip_strerror, "zip_strerror");
    c.Resoudre(f.zip_file_strerror, "zip_file_strerror");
    c.Resoudre(f.zip_error_init_with_code, "zip_error_init_with_code");
    c.Resoudre(f.zip_error_strerror, "zip_error_strerror");
    c.Resoudre(f.zip_error_fini, "zip_error_fini");
}
