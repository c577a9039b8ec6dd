#include "database/RequeteLiberee.h"

#include "database/SGBD.h"

#include <utility>

RequeteLiberee::~RequeteLiberee()
{
    reset();
}

RequeteLiberee::RequeteLiberee(RequeteLiberee&& autre) noexcept
    : m_sgbd(autre.m_sgbd), m_requete(std::exchange(autre.m_requete, nullptr))
{
}

RequeteLiberee& RequeteLiberee::operator=(RequeteLiberee&& autre) noexcept
{
    if (this != &autre) {
        reset();
        m_sgbd = autre.m_sgbd;
        m_requete = std::exchange(autre.m_requete, nullptr);
    }
    return *this;
}

void RequeteLiberee::reset()
{
    if (m_requete)
        m_sgbd->LibererRequete(std::exchange(m_requete, nullptr));
}
