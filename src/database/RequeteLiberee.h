#pragma once

class Requete;
class SGBD;

// The owner of a dataset opened by an SGBD object: frees it through that object (under its lock)
// however the scope ends, exceptions included. Moves like a unique_ptr; an empty one frees nothing.
class RequeteLiberee
{
public:
    RequeteLiberee() = default;
    RequeteLiberee(SGBD& sgbd, Requete* requete) : m_sgbd(&sgbd), m_requete(requete) {}
    ~RequeteLiberee();
    RequeteLiberee(const RequeteLiberee&) = delete;
    RequeteLiberee& operator=(const RequeteLiberee&) = delete;
    RequeteLiberee(RequeteLiberee&& autre) noexcept;
    RequeteLiberee& operator=(RequeteLiberee&& autre) noexcept;

    Requete* operator->() const { return m_requete; }
    Requete& operator*() const { return *m_requete; }
    Requete* get() const { return m_requete; }
    explicit operator bool() const { return m_requete != nullptr; }
    // Frees the dataset now.
    void reset();

private:
    SGBD* m_sgbd = nullptr;
    Requete* m_requete = nullptr;
};
