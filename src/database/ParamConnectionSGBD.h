#pragma once

#include <QString>

// A database setting to test before it is saved (SGBD::TesterConnexion).
struct ParamConnectionSGBD
{
    // Host name; "host:port" gives a port other than the kind's default.
    QString serveur;
    QString base;
    // Kind name as the settings key "Type" spells it ("MYSQL", "SQL SERVER", ...).
    QString typeSGBD;
    // SQL Server only: "SQL SERVER" is a login with user and password; anything else asks for
    // integrated security.
    QString securite;
    QString utilisateur;
    // In clear, for the test only; never logged nor shown.
    QString motDePasse;
};
