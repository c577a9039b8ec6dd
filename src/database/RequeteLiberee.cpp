#include "database/RequeteLiberee.h"

#include "database/SGBD.h"

RequeteLiberee::~RequeteLiberee()
{
    m_sgbd.LibererRequete(m_requete);
}
