#pragma once

#include "database/SGBD.h"

#include <memory>

// Frees a dataset of the SGBD object that opened it, however the scope is left.
struct LiberateurRequete
{
    SGBD* sgbd;
    void operator()(Requete* requete) const { sgbd->LibererRequete(requete); }
};

using RequeteClient = std::unique_ptr<Requete, LiberateurRequete>;

template <typename... Args>
RequeteClient OuvrirRequeteClient(SGBD& sgbd, const QString& format, const Args&... arguments)
{
    return RequeteClient(sgbd.OuvrirRequeteFormat(format, arguments...), LiberateurRequete{&sgbd});
}
