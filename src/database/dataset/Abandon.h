#pragma once

#include <QString>

#include <exception>
#include <optional>
#include <utility>

// Why a data rule refused: the text the user is shown as it stands, and the kind of box.
struct RaisonAbandon
{
    enum class Genre
    {
        Information,
        Avertissement,
        Erreur
    };
    Genre genre = Genre::Information;
    QString texte;
};

// The abort of an operation by an event handler (an insert, edit, post, delete...). Whoever
// started the operation lets it pass up to the screen that catches it, which shows its reason (the
// rules below the screens show nothing themselves); an abort without a reason ends silently.
class Abandon : public std::exception
{
public:
    Abandon() = default;
    explicit Abandon(RaisonAbandon raison) : m_raison(std::move(raison)) {}

    static Abandon Information(const QString& texte)
    {
        return Abandon({RaisonAbandon::Genre::Information, texte});
    }
    static Abandon Avertissement(const QString& texte)
    {
        return Abandon({RaisonAbandon::Genre::Avertissement, texte});
    }
    static Abandon Erreur(const QString& texte) { return Abandon({RaisonAbandon::Genre::Erreur, texte}); }

    const std::optional<RaisonAbandon>& Raison() const noexcept { return m_raison; }
    const char* what() const noexcept override { return "Operation aborted"; }

private:
    std::optional<RaisonAbandon> m_raison;
};
