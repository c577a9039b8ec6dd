#pragma once

class Requete;
class SGBD;

// Frees a dataset through the SGBD object that opened it however the scope ends, exceptions
// included. A null dataset is accepted: freeing it does nothing.
class RequeteLiberee
{
public:
    RequeteLiberee(SGBD& sgbd, Requete* requete) : m_sgbd(sgbd), m_requete(requete) {}
    ~RequeteLiberee();
    RequeteLiberee(const RequeteLiberee&) = delete;
    RequeteLiberee& operator=(const RequeteLiberee&) = delete;

    Requete* operator->() const { return m_requete; }
    Requete& operator*() const { return *m_requete; }
    Requete* get() const { return m_requete; }

private:
    SGBD& m_sgbd;
    Requete* m_requete;
};
